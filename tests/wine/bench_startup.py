#!/usr/bin/python3
"""Start-up benchmark of the Windows program under Wine: from starting
`wine serindo-ocr.exe` to its main window listed by the Win32 driver, against
the local Firestore and Vision emulators, in a prepared prefix. Prints every
run and the minimum, median and maximum; asserts nothing.

    tests/support/with-display -- /usr/bin/python3 tests/wine/bench_startup.py \\
        --build build --mingw build/mingw --prefix PREFIX [--runs 5]

The driver polls every 0.1 s, so a figure is up to 0.1 s late.
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from wine_stack import APP_TITLE, WineStack  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--mingw", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    with WineStack(a.build, mingw=a.mingw, prefix=a.prefix, name="startup") as s:
        s.start_vision()
        s.start_firestore()
        s.seed_defaults()
        d = s.driver
        s.prepare_program()
        d.windows()  # the driver and the prefix's server are up before the first run
        times = []
        print(f"{'run':>4} {'to window s':>12}")
        for run in range(1, a.runs + 1):
            t0 = time.monotonic()
            s.launch_program()
            d.wait_until("the main window", lambda: d.find_window(APP_TITLE), 120)
            times.append(time.monotonic() - t0)
            print(f"{run:>4} {times[-1]:>12.2f}")
            s.end_program()
        print(f"wine serindo-ocr.exe to its main window: min {min(times):.2f} s, "
              f"median {statistics.median(times):.2f} s, max {max(times):.2f} s ({len(times)} runs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
