#!/usr/bin/python3
"""Scan benchmark: the scan of the default scenario (default pass flags, max chapter 6) against the
game simulator and the Vision emulator, with its wall time beside the floor set by the fixed waits
(0.1 + 0.5 + 0.2 + 0.5 per scanned chapter + 0.2 s) and the time per boss spent outside the waits and
the recognition round trips. Target: that rest under 5 % of the scan.

    tests/support/with-display --size 1920x1080 -- /usr/bin/python3 tests/e2e/bench_scan.py --build build [--runs 3]
"""

import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import CATALOGUE, Stack  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", default="3")
    args = ap.parse_args()
    with Stack(args.build, name="bench") as s:
        s.start_vision()
        s.start_game(pos=(10, 10))
        s.images_dir()
        r = subprocess.run([str(Path(args.build).resolve() / "tests" / "scan" / "scan_bench"),
                            "--key", "auth/cloudvision.json", "--catalogue", str(CATALOGUE), "--runs", args.runs],
                           cwd=s.res, env=s.env)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
