#!/usr/bin/python3
"""Scan benchmark: the scan of the default scenario (default pass flags, max chapter 6) against the
game simulator and the Vision emulator, with the emulator's answers held back by added latencies
(default 0, 150, 300 and 600 ms, a fresh emulator each), as a distant recognition service answers.
Prints each run (tests/recognition/scan_bench) and, per latency and protocol, the minimum, median and
maximum of the wall time, of wall time / floor and of wall time / bound, where the floor is the fixed
waits (0.1 s activation when needed + 0.5 snapshot + 0.2 open + 0.5 per scanned chapter + 0.2 close)
and the bound the floor plus two round trips (the last chapter's texts, then the blessed check that
only their answer can ask for; both measured by scan_bench before each run, with as many images as
the last chapter has bosses and with one), and the connections, requests and images per scan.
Asserts nothing.

--protocols http1.1,h2: the emulator's plain HTTP/1.1 port, and its HTTPS port that speaks HTTP/2 only
(a certificate made for the run). --before PATH: an older scan_bench (for example main's), run on
HTTP/1.1 alternately with this one, run by run; its bound uses this one's median round trips.

    tests/support/with-display --size 1920x1080 -- /usr/bin/python3 tests/e2e/bench_scan.py --build build \\
        [--runs 5] [--latencies 0,150,300,600] [--protocols http1.1,h2] [--before OLD/scan_bench]
"""

import argparse
import re
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import CATALOGUE, PROJECT, ROOT, Proc, Stack, free_port, wait_for  # noqa: E402


def start_emulator(s, latency, cert):
    """A Vision emulator answering latency ms late, with a key of its own (its tokens are its own), and
    an HTTPS / HTTP/2 port with the run's certificate. Returns the process, host:port, the h2 port, key."""
    port, h2_port = free_port(), free_port()
    host = f"127.0.0.1:{port}"
    auth = s.res / f"auth-{latency}"
    auth.mkdir(exist_ok=True)
    key = auth / "cloudvision.json"
    subprocess.run([ROOT / "tests/support/make-service-account", key, f"http://{host}/token", PROJECT], check=True)
    exe = s.build / "tools" / "vision-emulator" / "vision-emulator"
    p = Proc(f"vision-{latency}", [exe, "--port", port, "--key", key, "--latency-ms", latency, "--h2-port", h2_port,
                                   "--tls-cert", cert[0], "--tls-key", cert[1]], s.dir, s.env, s.logs)
    wait_for(f"the Vision emulator with {latency} ms",
             lambda: (s._listening(port) and s._listening(h2_port)) or s._dead(p), 30)
    return p, host, h2_port, key


def make_certificate(s):
    cert, key = s.res / "h2-cert.pem", s.res / "h2-key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


def spread(values, fmt):
    return f"{fmt.format(min(values))} / {fmt.format(statistics.median(values))} / {fmt.format(max(values))}"


def run_once(program, args, s, env):
    r = subprocess.run([str(program)] + args + ["--runs", "1"], cwd=s.res, env=env, capture_output=True, text=True)
    sys.stdout.write(r.stdout)
    if r.returncode != 0:
        sys.stderr.write(r.stderr)
        raise SystemExit(r.returncode)
    return [dict((k, float(v)) for k, v in re.findall(r"(\w+)=([\d.]+)", line))
            for line in r.stdout.splitlines() if line.startswith("RUN ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--latencies", default="0,150,300,600")
    ap.add_argument("--protocols", default="http1.1,h2")
    ap.add_argument("--before", help="an older scan_bench, alternated with this one on HTTP/1.1")
    args = ap.parse_args()
    latencies = [int(v) for v in args.latencies.split(",")]
    protocols = args.protocols.split(",")
    summary = []
    with Stack(args.build, name="bench") as s:
        s.start_game(pos=(10, 10))
        s.images_dir()
        cert = make_certificate(s)
        bench = s.build / "tests" / "recognition" / "scan_bench"
        for latency in latencies:
            p, host, h2_port, key = start_emulator(s, latency, cert)
            env = dict(s.env, VISION_EMULATOR_HOST=host)
            base = ["--key", str(key), "--catalogue", str(CATALOGUE)]
            h2 = base + ["--endpoint", f"https://127.0.0.1:{h2_port}", "--ca", str(cert[0])]
            kinds = [(f"this, {proto}", bench, h2 if proto == "h2" else base) for proto in protocols]
            if args.before:
                kinds.append(("before, http1.1", Path(args.before), base))
            runs = {name: [] for name, _, _ in kinds}
            print(f"--- added latency {latency} ms", flush=True)
            for i in range(args.runs):
                for name, program, program_args in kinds:
                    print(f"# {name}, run {i + 1}", flush=True)
                    runs[name] += run_once(program, program_args, s, env)
            p.stop()
            # An older scan_bench measures no round trips: its bound takes this one's on HTTP/1.1.
            measured = [r for name in runs for r in runs[name] if "round_trip_last" in r and "http1.1" in name] or \
                [r for name in runs for r in runs[name] if "round_trip_last" in r]
            trip = statistics.median([r["round_trip"] for r in measured])
            trip_last = statistics.median([r["round_trip_last"] for r in measured])
            for name, _, _ in kinds:
                for r in runs[name]:
                    if "round_trip_last" not in r:  # an older scan_bench: this one's round trips
                        r["round_trip"], r["round_trip_last"] = trip, trip_last
                    r["bound"] = r["floor"] + r["round_trip_last"] + r["round_trip"]
                summary.append((latency, name, runs[name]))
    print("\nadded latency | scan | wall s min / median / max | wall / floor | wall / bound | round trips s "
          "(last chapter + 1 image) | connections per scan | requests per scan | images per scan")
    for latency, name, runs in summary:
        walls = [r["wall"] for r in runs]
        print(f"{latency:>10} ms | {name} | {spread(walls, '{:.2f}')} | "
              f"{spread([r['wall'] / r['floor'] for r in runs], '{:.2f}')} | "
              f"{spread([r['wall'] / r['bound'] for r in runs], '{:.3f}')} | "
              f"{statistics.median([r['round_trip_last'] for r in runs]):.3f} + "
              f"{statistics.median([r['round_trip'] for r in runs]):.3f} | "
              f"{spread([r['connections'] for r in runs], '{:.0f}')} | "
              f"{spread([r['requests'] for r in runs], '{:.0f}')} | {spread([r['images'] for r in runs], '{:.0f}')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
