#!/usr/bin/python3
"""End-to-end cases on Linux: the whole program against the Firestore emulator,
the Vision emulator and the game simulator, driven as a user would through the
accessibility bus. The cases are the table of cases.py, shared with the Wine
runner (tests/wine/wine_e2e.py).

    with-display --atspi -- /usr/bin/python3 tests/e2e/e2e.py CASE --build BUILD_DIR [--keep DIR]

Each case starts its own stack (display, ports, resource folder) and stops it.
Exit 0 = pass, 77 = skipped (the program needs root and this is not root),
anything else = fail.
"""

import argparse
import functools
import os
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from cases import cases_for  # noqa: E402
from harness import Stack  # noqa: E402

CASES = cases_for("linux")
SKIP = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--keep", help="copy logs and screenshots here")
    args = ap.parse_args()
    if os.geteuid() != 0:
        # The program's start-up gate refuses a user without administrator
        # rights, which on Linux is root.
        print(f"{args.case}: needs root (administrator rights); skipped", file=sys.stderr)
        return SKIP
    start = time.monotonic()
    try:
        CASES[args.case].run(functools.partial(Stack, args.build, keep=args.keep))
    except Exception:
        traceback.print_exc()
        print(f"FAILED {args.case} after {time.monotonic() - start:.1f} s")
        return 1
    print(f"PASSED {args.case} in {time.monotonic() - start:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
