#!/usr/bin/python3
"""Reads and drives a running program's windows through the accessibility bus,
the way a screen reader or a person would. Run with Debian's /usr/bin/python3
(it has pyatspi) inside `tests/support/with-display --atspi -- ...`.

Library use:

    from atspi_driver import Driver
    d = Driver(app="serindo-ocr")            # restrict to one application (optional)
    frame = d.wait_window("오딘세린도-OCR")    # a frame or dialog titled exactly so
    box = d.wait_dialog("경고")                # a message box (dialog or alert)
    d.message_texts(box)                       # every label text inside, exactly, in order
    d.press("OK", within=box)                  # press a button by its label
    d.set_text("12345", after="디코서버ID", within=frame)  # the text field after a label
    d.text_after("  승인코드 ", within=frame)  # that field's node (role "password text" when masked)
    d.choose("바나하임", shown="니플하임", within=frame)  # pick an entry of a combo box
    d.toggle("던전", within=frame)             # click a check box by its label
    d.wait_until("what", lambda: value_or_None, timeout)  # poll until not None
    d.states(d.find("check box", "던전", within=frame))
        # {"enabled": True, "checked": False, "showing": True, "editable": False, ...}
    d.choice_entries("니플하임", within=frame) # the entries of the combo box showing that text
    d.x_windows()                              # [(xid, title, (x, y, w, h)), ...] of visible X windows
    close_x_window(xid)                        # ask politely, as a title bar's close button does

Every wait raises TimeoutError with a readout of what is on the bus; every
lookup raises LookupError naming what was asked for. Nothing here sleeps longer
than a polling step.

Command-line use (for shell scripts), prints one JSON object per command:

    atspi_driver.py wait-window TITLE [--timeout S]
    atspi_driver.py message TITLE [--press LABEL] [--timeout S]
        -> {"title": ..., "texts": [...], "buttons": [...]}
    atspi_driver.py dump [TITLE]
"""

import argparse
import ctypes
import ctypes.util
import json
import subprocess
import sys
import time

import pyatspi

POLL = 0.1

_STATE_NAMES = {
    "enabled": pyatspi.STATE_ENABLED,
    "sensitive": pyatspi.STATE_SENSITIVE,
    "checked": pyatspi.STATE_CHECKED,
    "showing": pyatspi.STATE_SHOWING,
    "visible": pyatspi.STATE_VISIBLE,
    "editable": pyatspi.STATE_EDITABLE,
    "focused": pyatspi.STATE_FOCUSED,
    "active": pyatspi.STATE_ACTIVE,
    "resizable": pyatspi.STATE_RESIZABLE,
    "modal": pyatspi.STATE_MODAL,
}

WINDOW_ROLES = ("frame", "dialog", "alert", "window", "file chooser")
LABEL_ROLES = ("label", "static")
TEXT_ROLES = ("text", "password text", "entry")


def _safe(fn, default=None):
    try:
        return fn()
    except Exception:  # a node may vanish while we look at it
        return default


def role(node):
    return _safe(node.getRoleName, "")


def name(node):
    return _safe(lambda: node.name, "") or ""


def text_of(node):
    """The node's text: its text interface when it has one, else its name."""
    t = _safe(lambda: node.queryText())
    if t is not None:
        s = _safe(lambda: t.getText(0, -1))
        if s is not None:
            return s
    return name(node)


def walk(node):
    """The node and all its descendants in document order."""
    yield node
    for i in range(_safe(lambda: node.childCount, 0)):
        child = _safe(lambda: node.getChildAtIndex(i))
        if child is not None:
            yield from walk(child)


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_x_window(xid):
    """Sends WM_DELETE_WINDOW to the X window, as a window manager does when
    the user presses the title bar's close button. Works without a window
    manager. Raises OSError when the display cannot be opened."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        raise OSError("cannot open the X display")
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = xid
        ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(dpy, xid, 0, 0, ctypes.byref(ev))
        x.XFlush(dpy)
    finally:
        x.XCloseDisplay(dpy)


class Driver:
    def __init__(self, app=None, timeout=15.0):
        """app: only look at applications of this name (None: every one)."""
        self.app = app
        self.timeout = timeout

    # --- finding ---------------------------------------------------------

    def applications(self):
        desktop = pyatspi.Registry.getDesktop(0)
        apps = []
        for i in range(_safe(lambda: desktop.childCount, 0)):
            a = _safe(lambda: desktop.getChildAtIndex(i))
            if a is None:
                continue
            if self.app is None or name(a) == self.app:
                apps.append(a)
        return apps

    def top_levels(self):
        out = []
        for a in self.applications():
            for i in range(_safe(lambda: a.childCount, 0)):
                w = _safe(lambda: a.getChildAtIndex(i))
                if w is not None and role(w) in WINDOW_ROLES:
                    out.append(w)
        return out

    def wait_until(self, what, probe, timeout=None):
        """Polls probe() until it returns something other than None; raises
        TimeoutError naming `what`. A probe built from lookups (find, after,
        choice_entries, ...) raises LookupError while the window is not there
        yet: that counts as None, and the last such error is named in the
        TimeoutError."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            try:
                found = probe()
                missing = None
            except LookupError as e:
                found, missing = None, e
            if found is not None:
                return found
            if time.monotonic() > deadline:
                last = f" (last lookup: {missing})" if missing is not None else ""
                raise TimeoutError(f"{what} did not appear{last}; on the bus: {self.describe()}")
            time.sleep(POLL)

    def find_window(self, title, roles=WINDOW_ROLES):
        for w in self.top_levels():
            if role(w) in roles and name(w) == title and self.states(w).get("showing", True):
                return w
        return None

    def wait_window(self, title, timeout=None):
        """A showing top-level window (frame or dialog) titled exactly `title`."""
        return self.wait_until(f"window {title!r}", lambda: self.find_window(title), timeout)

    def x_windows(self):
        """Visible X windows as (id, title, (x, y, width, height)), read with xdotool."""
        try:
            ids = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", ""],
                capture_output=True, text=True, timeout=10,
            ).stdout.split()
        except (OSError, subprocess.TimeoutExpired):
            return []
        out = []
        for wid in ids:
            r = subprocess.run(
                ["xdotool", "getwindowname", wid, "getwindowgeometry", "--shell", wid],
                capture_output=True, text=True, timeout=10,
            )
            lines = r.stdout.split("\n")
            if r.returncode != 0 or not lines:
                continue
            geo = dict(l.split("=", 1) for l in lines[1:] if "=" in l)
            try:
                rect = (int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"]))
            except (KeyError, ValueError):
                continue
            out.append((int(wid), lines[0], rect))
        return out

    def find_dialog(self, title):
        roles = ("dialog", "alert")
        found = self.find_window(title, roles)
        if found is not None:
            return found
        # GTK names a message box's accessible after its kind ("Warning"), not
        # after its title: match the X window of that title by its size.
        titled = [rect for _, t, rect in self.x_windows() if t == title]
        if not titled:
            return None
        boxes = [w for w in self.top_levels() if role(w) in roles and self.states(w).get("showing", True)]
        for w in boxes:
            ext = _safe(lambda: self.extents(w))
            if ext and any(abs(ext[2] - r[2]) <= 2 and abs(ext[3] - r[3]) <= 2 for r in titled):
                return w
        return boxes[0] if len(boxes) == 1 else None

    def wait_dialog(self, title, timeout=None):
        """A showing message box or dialog titled exactly `title` (the title
        the window manager shows)."""
        return self.wait_until(f"dialog {title!r}", lambda: self.find_dialog(title), timeout)

    def wait_gone(self, node_or_title, timeout=None):
        """Waits until the window (or every window of that title) has gone."""
        def gone():
            if isinstance(node_or_title, str):
                return True if self.find_window(node_or_title) is None else None
            st = _safe(lambda: node_or_title.getState())
            if st is None or not st.contains(pyatspi.STATE_SHOWING):
                return True
            return None

        return self.wait_until(f"disappearance of {node_or_title!r}", gone, timeout)

    def find_all(self, role_name, label=None, within=None):
        roots = [within] if within is not None else self.top_levels()
        out = []
        for r in roots:
            for n in walk(r):
                if role(n) == role_name and (label is None or name(n) == label or text_of(n) == label):
                    out.append(n)
        return out

    def find(self, role_name, label=None, within=None):
        found = self.find_all(role_name, label, within)
        if not found:
            raise LookupError(f"no {role_name} {label!r}; on the bus: {self.describe()}")
        return found[0]

    def after(self, label, role_name, within=None):
        """The first node of the role (or of one of the roles, given a tuple)
        that follows the label `label` in document order."""
        roles = (role_name,) if isinstance(role_name, str) else tuple(role_name)
        roots = [within] if within is not None else self.top_levels()
        for r in roots:
            seen = False
            for n in walk(r):
                if not seen and role(n) in LABEL_ROLES and text_of(n) == label:
                    seen = True
                elif seen and role(n) in roles:
                    return n
        raise LookupError(f"no {role_name} after label {label!r}")

    # --- reading ---------------------------------------------------------

    def states(self, node):
        st = _safe(lambda: node.getState())
        if st is None:
            return {}
        return {k: st.contains(v) for k, v in _STATE_NAMES.items()}

    def message_texts(self, dialog):
        """Every label text inside the dialog, exactly, in document order
        (the title is not among them; empty labels are left out)."""
        return [text_of(n) for n in walk(dialog) if role(n) == "label" and text_of(n)]

    def buttons(self, within):
        return [name(n) for n in walk(within) if role(n) == "push button"]

    def labels(self, within):
        return [text_of(n) for n in walk(within) if role(n) == "label"]

    def choice_entries(self, shown, within=None):
        """The entries of the combo box whose current text is `shown`
        ("" for a combo box with nothing selected)."""
        combo = self.combo_showing(shown, within)
        return [name(n) for n in walk(combo) if role(n) == "menu item"]

    def extents(self, node):
        """(x, y, width, height) on the screen."""
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def describe(self, within=None, limit=400):
        """A short readout of the tree (role 'name'), for error messages."""
        roots = [within] if within is not None else self.top_levels()
        parts = []
        for r in roots:
            for n in walk(r):
                parts.append(f"{role(n)} {text_of(n)!r}")
                if len(parts) >= limit:
                    return "; ".join(parts) + "; ..."
        return "; ".join(parts) if parts else "(nothing)"

    # --- acting ----------------------------------------------------------

    def _do(self, node, preferred=("click", "press", "activate", "toggle")):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for p in preferred:
            if p in names:
                action.doAction(names.index(p))
                return
        if names:
            action.doAction(0)
            return
        raise LookupError(f"{role(node)} {name(node)!r} has no action")

    def press(self, label, within=None):
        self._do(self.find("push button", label, within))

    def toggle(self, label, within=None):
        self._do(self.find("check box", label, within))

    def set_text(self, text, after=None, node=None, within=None):
        """Replaces the text of a text field (plain or password): the given
        node, or the first text field after the label `after`."""
        if node is None:
            node = self.after(after, TEXT_ROLES, within)
        node.queryEditableText().setTextContents(text)
        return node

    def text_after(self, label, within=None):
        """The text field (plain or password) that follows a label."""
        return self.after(label, TEXT_ROLES, within)

    def combo_showing(self, shown, within=None):
        for combo in self.find_all("combo box", within=within):
            if name(combo) == shown or text_of(combo) == shown:
                return combo
        raise LookupError(f"no combo box showing {shown!r}")

    def choose(self, entry, shown, within=None):
        """Selects `entry` in the combo box currently showing `shown`, as a
        click on that menu entry does (the toolkit sends its choice event)."""
        combo = self.combo_showing(shown, within)
        for n in walk(combo):
            if role(n) == "menu item" and name(n) == entry:
                self._do(n)
                return combo
        raise LookupError(f"combo box {shown!r} has no entry {entry!r}")


def _main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--app", default=None)
    p.add_argument("--timeout", type=float, default=15.0)
    sub = p.add_subparsers(dest="cmd", required=True)
    w = sub.add_parser("wait-window")
    w.add_argument("title")
    m = sub.add_parser("message")
    m.add_argument("title")
    m.add_argument("--press", default=None)
    dmp = sub.add_parser("dump")
    dmp.add_argument("title", nargs="?")
    a = p.parse_args()
    d = Driver(app=a.app, timeout=a.timeout)
    if a.cmd == "wait-window":
        win = d.wait_window(a.title)
        print(json.dumps({"title": name(win), "extents": d.extents(win)}, ensure_ascii=False))
    elif a.cmd == "message":
        box = d.wait_dialog(a.title)
        out = {"title": a.title, "accessible_name": name(box), "texts": d.message_texts(box), "buttons": d.buttons(box)}
        print(json.dumps(out, ensure_ascii=False))
        if a.press:
            d.press(a.press, within=box)
    else:
        win = d.wait_window(a.title) if a.title else None
        print(d.describe(win))
    return 0


if __name__ == "__main__":
    sys.exit(_main())
