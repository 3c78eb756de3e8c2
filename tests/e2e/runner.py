"""The one main of the end-to-end runners (tests/e2e/e2e.py on Linux,
tests/wine/wine_e2e.py under Wine, and the start-up and main-window cases of
tests/app/start_e2e.py and tests/ui/window_e2e.py): it reads the case's name
and the runner's paths, runs the case of the runner's table (cases.py's by
default) on the runner's stack and says how it went.

Exit 0 = pass, 77 = skipped, anything else = fail.
"""

import argparse
import contextlib
import shutil
import sys
import tempfile
import time
import traceback
from dataclasses import dataclass
from pathlib import Path

from cases import cases_for

SKIP = 77


def main(runner, stack, options=(), skip=None, quiet=(), cases=None):
    """runner: "linux" or "wine" (the cases' runners), or the name of a table of its own.
    stack(args): a context manager that gives the case's stack factory.
    options: (flag, help) pairs of the runner's required paths, besides --build.
    skip(args): why the case cannot run here, or None.
    quiet: exception types that fail the case with their message alone
    (a missing piece, which says what provides it).
    cases: the runner's table, name -> an object whose run(make_stack) runs
    the case; cases.py's cases of the runner when not given."""
    if cases is None:
        cases = cases_for(runner)
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(cases))
    ap.add_argument("--build", required=True, help="the Linux build (emulators, simulators, the program)")
    for flag, help in options:
        ap.add_argument(flag, required=True, help=help)
    ap.add_argument("--keep", help="copy logs and screenshots here")
    args = ap.parse_args()
    if skip and (why := skip(args)):
        print(f"{args.case}: {why}; skipped", file=sys.stderr)
        return SKIP
    start = time.monotonic()
    try:
        with stack(args) as make_stack:
            cases[args.case].run(make_stack)
    except quiet as e:
        print(f"FAILED {args.case}: {e}")
        return 1
    except Exception:
        traceback.print_exc()
        print(f"FAILED {args.case} after {time.monotonic() - start:.1f} s")
        return 1
    print(f"PASSED {args.case} in {time.monotonic() - start:.1f} s")
    return 0


def plain(factory):
    """A stack that needs no set-up around the case."""
    return contextlib.nullcontext(factory)


@dataclass
class Program:
    """The program of the Linux build and a fresh working folder for it: the
    stack of the cases that start the program themselves."""
    build: Path
    exe: str
    tmp: str


@contextlib.contextmanager
def fresh_folder(args, prefix):
    """A stack giving the case the program of args.build and a new empty
    folder (named with prefix), removed with all it holds afterwards."""
    tmp = tempfile.mkdtemp(prefix=prefix)
    try:
        build = Path(args.build).resolve()
        yield Program(build=build, exe=str(build / "serindo-ocr"), tmp=tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
