#!/usr/bin/python3
"""Scan benchmark: the scan of the default scenario (default pass flags, max chapter 6) against the
game simulator and the Vision emulator, with the emulator's answers held back by added latencies
(default 0, 150, 300 and 600 ms, a fresh emulator each), as a distant recognition service answers.
Prints each run (tests/scan/scan_bench) and, per latency, the minimum, median and maximum of the wall
time and of wall time / floor, where the floor is the fixed waits (0.1 s activation when needed + 0.5
snapshot + 0.2 open + 0.5 per scanned chapter + 0.2 close), and the connections, requests and images
per scan. Asserts nothing.

    tests/support/with-display --size 1920x1080 -- /usr/bin/python3 tests/e2e/bench_scan.py --build build \\
        [--runs 5] [--latencies 0,150,300,600]
"""

import argparse
import re
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import CATALOGUE, PROJECT, ROOT, Proc, Stack, free_port, wait_for  # noqa: E402


def start_emulator(s, latency):
    """A Vision emulator answering latency ms late, with a key of its own (its tokens are its own)."""
    port = free_port()
    host = f"127.0.0.1:{port}"
    auth = s.res / f"auth-{latency}"
    auth.mkdir(exist_ok=True)
    key = auth / "cloudvision.json"
    subprocess.run([ROOT / "tests/support/make-service-account", key, f"http://{host}/token", PROJECT], check=True)
    exe = s.build / "tools" / "vision-emulator" / "vision-emulator"
    p = Proc(f"vision-{latency}", [exe, "--port", port, "--key", key, "--latency-ms", latency], s.dir, s.env, s.logs)
    wait_for(f"the Vision emulator with {latency} ms", lambda: s._listening(port) or s._dead(p), 30)
    return p, host, key


def spread(values, fmt):
    return f"{fmt.format(min(values))} / {fmt.format(statistics.median(values))} / {fmt.format(max(values))}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--latencies", default="0,150,300,600")
    args = ap.parse_args()
    latencies = [int(v) for v in args.latencies.split(",")]
    summary = []
    with Stack(args.build, name="bench") as s:
        s.start_game(pos=(10, 10))
        s.images_dir()
        for latency in latencies:
            p, host, key = start_emulator(s, latency)
            env = dict(s.env, VISION_EMULATOR_HOST=host)
            print(f"--- added latency {latency} ms", flush=True)
            r = subprocess.run([str(s.build / "tests" / "scan" / "scan_bench"), "--key", str(key),
                                "--catalogue", str(CATALOGUE), "--runs", str(args.runs)],
                               cwd=s.res, env=env, capture_output=True, text=True)
            p.stop()
            sys.stdout.write(r.stdout)
            if r.returncode != 0:
                sys.stderr.write(r.stderr)
                return r.returncode
            runs = [dict((k, float(v)) for k, v in re.findall(r"(\w+)=([\d.]+)", line))
                    for line in r.stdout.splitlines() if line.startswith("RUN ")]
            summary.append((latency, runs))
    print("\nadded latency | wall s min / median / max | wall / floor min / median / max | "
          "connections per scan | requests per scan | images per scan")
    for latency, runs in summary:
        walls = [r["wall"] for r in runs]
        ratios = [r["wall"] / r["floor"] for r in runs]
        print(f"{latency:>10} ms | {spread(walls, '{:.2f}')} | {spread(ratios, '{:.2f}')} | "
              f"{spread([r['connections'] for r in runs], '{:.0f}')} | "
              f"{spread([r['requests'] for r in runs], '{:.0f}')} | {spread([r['images'] for r in runs], '{:.0f}')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
