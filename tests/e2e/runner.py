"""The one main of the end-to-end runners (tests/e2e/e2e.py on Linux,
tests/wine/wine_e2e.py under Wine): it reads the case's name and the
runner's paths, runs the case of cases.py on the runner's stack and says
how it went.

Exit 0 = pass, 77 = skipped, anything else = fail.
"""

import argparse
import contextlib
import sys
import time
import traceback

from cases import cases_for

SKIP = 77


def main(runner, stack, options=(), skip=None, quiet=()):
    """runner: "linux" or "wine" (the cases' runners).
    stack(args): a context manager that gives the case's stack factory.
    options: (flag, help) pairs of the runner's required paths, besides --build.
    skip(args): why the case cannot run here, or None.
    quiet: exception types that fail the case with their message alone
    (a missing piece, which says what provides it)."""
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
