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

--relay-modes off,shadow,on: the same scan in relay mode besides, once per packing mode of
serindo-relay: the program's side asks the relay (tests/recognition/scan_bench --relay), the added
latency sits between the program and the relay (a delay proxy here, half of it each way), and the
relay asks an emulator of its own that answers at once, as a relay next to the service would. Each
such row also gives its median wall time / floor ÷ the direct HTTP/1.1 scan's, and the units (images billed)
and images of the scan's own Recognize calls, from the relay's log.

--protocols http1.1,h2: the emulator's plain HTTP/1.1 port, and its HTTPS port that speaks HTTP/2 only
(a certificate made for the run). --before PATH: an older scan_bench (for example main's), run on
HTTP/1.1 alternately with this one, run by run; its bound uses this one's median round trips.

    tests/support/with-display --size 1920x1080 -- /usr/bin/python3 tests/e2e/bench_scan.py --build build \\
        [--runs 5] [--latencies 0,150,300,600] [--protocols http1.1,h2] [--before OLD/scan_bench]
        [--relay-modes off,shadow,on]
"""

import argparse
import re
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import APPROVAL_CODE, CATALOGUE, PROJECT, ROOT, SERVER_ID, Proc, Stack, free_port, wait_for  # noqa: E402

sys.path.insert(0, str(ROOT / "tests" / "support"))
from relay_server import RelayServer  # noqa: E402

RECOGNIZE = re.compile(r"relay: Recognize [^:]*: (\d+) images, (\d+) units")


class DelayProxy:
    """A TCP proxy on loopback that hands every piece of data on delay_ms / 2 after it arrived, in
    each direction, without holding back what follows it: a link with that much round-trip latency
    and room enough for what a scan sends."""

    def __init__(self, target, delay_ms):
        self.target = target.rsplit(":", 1)
        self.delay = delay_ms / 2000.0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.host = f"127.0.0.1:{self.listener.getsockname()[1]}"
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection((self.target[0], int(self.target[1])))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for a, b in ((client, server), (server, client)):
                self._pipe(a, b)

    def _pipe(self, source, sink):
        pending = []
        ready = threading.Condition()

        def read():
            while True:
                try:
                    data = source.recv(65536)
                except OSError:
                    data = b""
                with ready:
                    pending.append((time.monotonic() + self.delay, data))
                    ready.notify()
                if not data:
                    return

        def write():
            while True:
                with ready:
                    while not pending:
                        ready.wait()
                    due, data = pending.pop(0)
                time.sleep(max(0.0, due - time.monotonic()))
                try:
                    if not data:
                        sink.shutdown(socket.SHUT_WR)
                        return
                    sink.sendall(data)
                except OSError:
                    return

        threading.Thread(target=read, daemon=True).start()
        threading.Thread(target=write, daemon=True).start()

    def close(self):
        self.listener.close()


def scan_units(relay, requests):
    """(units, images) of the last `requests` Recognize calls in the relay's log: one scan's."""
    calls = RECOGNIZE.findall(relay.log())[-requests:] if requests else []
    return sum(int(u) for _, u in calls), sum(int(i) for i, _ in calls)


def start_emulator(s, latency, cert, name=None):
    """A Vision emulator answering latency ms late, with a key of its own (its tokens are its own), and
    an HTTPS / HTTP/2 port with the run's certificate. Returns the process, host:port, the h2 port, key."""
    port, h2_port = free_port(), free_port()
    host = f"127.0.0.1:{port}"
    name = name or str(latency)
    auth = s.res / f"auth-{name}"
    auth.mkdir(exist_ok=True)
    key = auth / "cloudvision.json"
    subprocess.run([ROOT / "tests/support/make-service-account", key, f"http://{host}/token", PROJECT], check=True)
    exe = s.build / "tools" / "vision-emulator" / "vision-emulator"
    p = Proc(f"vision-{name}", [exe, "--port", port, "--key", key, "--latency-ms", latency, "--h2-port", h2_port,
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
    return [dict((k, float(v)) for k, v in re.findall(r"(\w+)=(-?[\d.]+)", line))
            for line in r.stdout.splitlines() if line.startswith("RUN ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--latencies", default="0,150,300,600")
    ap.add_argument("--protocols", default="http1.1,h2")
    ap.add_argument("--before", help="an older scan_bench, alternated with this one on HTTP/1.1")
    ap.add_argument("--relay-modes", default="", help="packing modes of serindo-relay to scan through besides")
    args = ap.parse_args()
    relay_modes = [m for m in args.relay_modes.split(",") if m]
    latencies = [int(v) for v in args.latencies.split(",")]
    protocols = args.protocols.split(",")
    summary = []
    with Stack(args.build, name="bench") as s:
        s.start_game(pos=(10, 10))
        s.images_dir()
        cert = make_certificate(s)
        bench = s.build / "tests" / "recognition" / "scan_bench"
        if relay_modes:
            s.start_firestore()
            s.seed_defaults()
        for latency in latencies:
            p, host, h2_port, key = start_emulator(s, latency, cert)
            env = dict(s.env, VISION_EMULATOR_HOST=host)
            base = ["--key", str(key), "--catalogue", str(CATALOGUE)]
            h2 = base + ["--endpoint", f"https://127.0.0.1:{h2_port}", "--ca", str(cert[0])]
            kinds = [(f"this, {proto}", bench, h2 if proto == "h2" else base, env) for proto in protocols]
            if args.before:
                kinds.append(("before, http1.1", Path(args.before), base, env))
            # Relay mode: the latency in front of the relay, an emulator without latency behind it.
            relays, parts = {}, []
            if relay_modes:
                near, near_host, _, near_key = start_emulator(s, 0, cert, name=f"near-{latency}")
                parts.append(near)
                relay_env = dict(s.env, VISION_EMULATOR_HOST=near_host)
                keys = near_key.parent
                subprocess.run([ROOT / "tests/support/make-service-account", keys / "firebase.json",
                                f"http://{near_host}/token", PROJECT], check=True)
                for mode in relay_modes:
                    relay = RelayServer(s.build, s.firestore_host, near_host, auth_dir=keys, project=PROJECT,
                                        args=[f"--packing={mode}", "--recognition-per-hour=1000000"], env=s.env, log_dir=s.logs,
                                        name=f"relay-{mode}-{latency}")
                    proxy = DelayProxy(relay.host, latency)
                    parts.append(relay)
                    name = f"relay, packing {mode}"
                    relays[name] = relay
                    kinds.append((name, bench, ["--relay", f"http://{proxy.host}", "--server-id", SERVER_ID,
                                                "--code", APPROVAL_CODE, "--catalogue", str(CATALOGUE)], relay_env))
            runs = {kind[0]: [] for kind in kinds}
            print(f"--- added latency {latency} ms", flush=True)
            for i in range(args.runs):
                for name, program, program_args, program_env in kinds:
                    print(f"# {name}, run {i + 1}", flush=True)
                    got = run_once(program, program_args, s, program_env)
                    if name in relays:
                        for r in got:
                            r["units"], r["relay_images"] = scan_units(relays[name], int(r["scan_requests"]))
                    runs[name] += got
            p.stop()
            for part in parts:
                part.stop()
            # An older scan_bench measures no round trips: its bound takes this one's on HTTP/1.1.
            measured = [r for name in runs for r in runs[name] if "round_trip_last" in r and "http1.1" in name] or \
                [r for name in runs for r in runs[name] if "round_trip_last" in r]
            trip = statistics.median([r["round_trip"] for r in measured])
            trip_last = statistics.median([r["round_trip_last"] for r in measured])
            for name, *_ in kinds:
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
    if relay_modes:
        print("\nadded latency | scan | (wall / floor) ÷ direct http1.1's (medians) | wall / bound median | "
              "units per scan | images per scan")
        for latency, name, runs in summary:
            if not name.startswith("relay"):
                continue
            direct = next(r for l, n, r in summary if l == latency and n == "this, http1.1")
            # Against the floor of each run: the direct scan's first run may have had to activate the
            # game window (0.1 s more of fixed waits).
            ratio = statistics.median([r["wall"] / r["floor"] for r in runs]) / \
                statistics.median([r["wall"] / r["floor"] for r in direct])
            print(f"{latency:>10} ms | {name} | {ratio:.3f} | "
                  f"{statistics.median([r['wall'] / r['bound'] for r in runs]):.3f} | "
                  f"{spread([r['units'] for r in runs], '{:.0f}')} | "
                  f"{spread([r['relay_images'] for r in runs], '{:.0f}')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
