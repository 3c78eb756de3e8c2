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

import contextlib
import functools
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
from runner import main  # noqa: E402
from wine_env import Missing, private_prefix  # noqa: E402
from wine_stack import WineStack  # noqa: E402


@contextlib.contextmanager
def wine_stack(args):
    with private_prefix(args.prefix) as prefix:
        yield functools.partial(WineStack, args.build, mingw=args.mingw, prefix=prefix, keep=args.keep)


if __name__ == "__main__":
    sys.exit(main("wine", wine_stack,
                  options=[("--mingw", "the MinGW build (serindo-ocr.exe and the test tools)"),
                           ("--prefix", "the Wine prefix of the run")],
                  quiet=(Missing,)))
