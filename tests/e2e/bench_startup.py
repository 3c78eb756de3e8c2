#!/usr/bin/python3
"""Start-up benchmark: how long the program takes from process start to its main window on the
screen, and how much memory it then holds while idle, against the local Firestore and Vision
emulators. Prints every run and the minimum, median and maximum; asserts nothing.

    tests/support/with-display --size 1920x1080 -- /usr/bin/python3 tests/e2e/bench_startup.py \\
        --build build [--runs 9] [--program other/serindo-ocr]

--program measures another build of the program (say, one of an earlier commit) on the same stack.
"""

import argparse
import ctypes
import ctypes.util
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import APP_TITLE, Proc, Stack  # noqa: E402

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class MapWatch:
    """Sees every top-level window being mapped on the display (no window manager needed)."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("no X display")
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(ctypes.c_void_p(self.dpy))

    def drain(self):
        ev = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))

    def wait_mapped(self, timeout):
        """Time (monotonic) at which the next non-override-redirect top-level window was mapped."""
        import select
        deadline = time.monotonic() + timeout
        ev = XEvent()
        fd = self.x.XConnectionNumber(self.dpy)
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(ev))
                if ev.type == MAP_NOTIFY and not ev.xmap.override_redirect:
                    return time.monotonic(), ev.xmap.window
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no window was mapped")
            select.select([fd], [], [], left)


def rss_mb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return float("nan")


def shared_libraries(pid):
    libs = set()
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        parts = line.split()
        if len(parts) >= 6 and ".so" in parts[-1]:
            libs.add(parts[-1])
    return len(libs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--program", help="the executable to measure (default: BUILD/serindo-ocr)")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--idle", type=float, default=3.0, help="seconds idle before the memory is read")
    args = ap.parse_args()
    program = Path(args.program or Path(args.build) / "serindo-ocr").resolve()
    with Stack(args.build, name="startup") as s:
        s.start_vision()
        s.start_firestore()
        s.seed_defaults()
        s.images_dir()
        watch = MapWatch()
        starts, rss, libs = [], [], 0
        print(f"start-up of {program}")
        print(f"{'run':>4} {'to window s':>12} {'idle RSS MB':>12}")
        for run in range(1, args.runs + 1):
            watch.drain()
            t0 = time.monotonic()
            p = Proc(f"program-{run}", [program], s.res, s.env, s.logs)
            try:
                t1, _ = watch.wait_mapped(60)
                time.sleep(args.idle)
                if not p.alive():
                    raise RuntimeError(f"the program ended early:\n{p.stderr()[-2000:]}")
                starts.append(t1 - t0)
                rss.append(rss_mb(p.popen.pid))
                libs = shared_libraries(p.popen.pid)
            finally:
                p.stop()
            print(f"{run:>4} {starts[-1]:>12.3f} {rss[-1]:>12.1f}")
        print(f"process start to mapped window: min {min(starts):.3f} s, median {statistics.median(starts):.3f} s, "
              f"max {max(starts):.3f} s ({len(starts)} runs)")
        print(f"idle resident memory after {args.idle:.0f} s: min {min(rss):.1f} MB, "
              f"median {statistics.median(rss):.1f} MB, max {max(rss):.1f} MB")
        print(f"shared libraries mapped: {libs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
