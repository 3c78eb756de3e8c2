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

import functools
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Stack  # noqa: E402
from runner import main, plain  # noqa: E402


def needs_root(args):
    # The program's start-up gate refuses a user without administrator
    # rights, which on Linux is root.
    return None if os.geteuid() == 0 else "needs root (administrator rights)"


if __name__ == "__main__":
    sys.exit(main("linux", lambda args: plain(functools.partial(Stack, args.build, keep=args.keep)), skip=needs_root))
