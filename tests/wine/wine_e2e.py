#!/usr/bin/python3
"""End-to-end cases of the Windows program under Wine: the table of
tests/e2e/cases.py, run against serindo-ocr.exe, the Win32 game simulator and
the Linux Firestore and Vision emulators on loopback, driven through Win32
messages (tests/support/win32).

    with-display --size WxH -- wine_e2e.py CASE --build LINUX_BUILD --mingw MINGW_BUILD --prefix PREFIX [--keep DIR]

The prefix is the run's (tests/wine/make-prefix); each case runs in a private
copy of it (wine_env.private_prefix), so cases run side by side. A missing piece (Wine, the prefix, an executable) fails the
case with a message naming what provides it.
"""

import argparse
import functools
import sys
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
from cases import cases_for  # noqa: E402
from wine_env import Missing, private_prefix  # noqa: E402
from wine_stack import WineStack  # noqa: E402

CASES = cases_for("wine")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True, help="the Linux build (the Vision emulator)")
    ap.add_argument("--mingw", required=True, help="the MinGW build (serindo-ocr.exe and the test tools)")
    ap.add_argument("--prefix", required=True, help="the Wine prefix of the run")
    ap.add_argument("--keep", help="copy logs and screenshots here")
    args = ap.parse_args()
    start = time.monotonic()
    try:
        with private_prefix(args.prefix) as prefix:
            CASES[args.case].run(functools.partial(WineStack, args.build, mingw=args.mingw, prefix=prefix,
                                                   keep=args.keep))
    except Missing as e:
        print(f"FAILED {args.case}: {e}")
        return 1
    except Exception:
        traceback.print_exc()
        print(f"FAILED {args.case} after {time.monotonic() - start:.1f} s")
        return 1
    print(f"PASSED {args.case} in {time.monotonic() - start:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
