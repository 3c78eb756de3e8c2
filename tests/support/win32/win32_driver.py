"""Drives Windows programs under Wine through win32-driver.exe (win32_driver.cpp),
which serves one JSON request per line; this wrapper keeps one driver
process running in the given Wine environment and adds the waits a test
needs.

    d = Win32Driver(exe, env)            # env holds WINEPREFIX and DISPLAY
    frame = d.wait_window("오딘세린도-OCR v1.94")
    d.set_text(d.child(frame, cls="Edit", index=0), "123")
    d.click(d.child(frame, cls="Button", text="보스타임 자동인식 시작"))
    title, texts = d.wait_message(("알림", "오류"))
"""

import json
import subprocess
import time


class DriverError(RuntimeError):
    pass


class Win32Driver:
    def __init__(self, exe, env, timeout=30.0):
        self.timeout = timeout
        self.proc = subprocess.Popen(["wine", str(exe)], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def request(self, op, **args):
        line = json.dumps(dict(op=op, **args), ensure_ascii=False) + "\n"
        try:
            self.proc.stdin.write(line.encode("utf-8"))
            self.proc.stdin.flush()
        except BrokenPipeError as e:
            raise DriverError(f"the driver ended ({self.proc.poll()})") from e
        reply = self.proc.stdout.readline()
        if not reply:
            raise DriverError(f"the driver ended ({self.proc.wait()})")
        answer = json.loads(reply.decode("utf-8"))
        if not answer.pop("ok"):
            raise DriverError(f"{op}: {answer['error']}")
        return answer

    def wait_until(self, what, probe, timeout=None):
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            got = probe()
            if got:
                return got
            if time.monotonic() > deadline:
                raise TimeoutError(f"{what} did not happen within {timeout or self.timeout} s")
            time.sleep(0.1)

    # --- windows ---------------------------------------------------------

    def windows(self, visible=True):
        return [w for w in self.request("windows")["windows"] if w["visible"] or not visible]

    def find_window(self, title, cls=None):
        return next((w for w in self.windows() if w["text"] == title and (cls is None or w["class"] == cls)), None)

    def wait_window(self, title, cls=None, timeout=None):
        return self.wait_until(f"a window titled {title!r}", lambda: self.find_window(title, cls), timeout)

    def wait_gone(self, window, timeout=None):
        def gone():
            return not any(w["hwnd"] == window["hwnd"] for w in self.windows())
        self.wait_until(f"window {window['text']!r} to close", gone, timeout)

    def children(self, window, visible=True):
        return [w for w in self.request("children", hwnd=window["hwnd"])["windows"] if w["visible"] or not visible]

    def child(self, window, cls=None, text=None, index=0):
        found = [w for w in self.children(window)
                 if (cls is None or w["class"] == cls) and (text is None or w["text"] == text)]
        if len(found) <= index:
            raise LookupError(f"no child {cls}/{text!r} #{index} in {window['text']!r}: "
                              f"{[(w['class'], w['text']) for w in self.children(window)]}")
        return found[index]

    def text(self, window):
        return self.request("text", hwnd=window["hwnd"])["text"]

    def describe(self, window):
        return self.request("describe", hwnd=window["hwnd"])["window"]

    def rect(self, window):
        return tuple(self.request("rect", hwnd=window["hwnd"])["rect"])

    # --- controls --------------------------------------------------------

    def set_text(self, control, text):
        self.request("set_text", hwnd=control["hwnd"], text=text)

    def click(self, button):
        """Presses a button without waiting for its handler (which may show a modal box)."""
        self.request("click", hwnd=button["hwnd"])

    def set_check(self, box, checked):
        self.request("set_check", hwnd=box["hwnd"], checked=checked)
        self.wait_until(f"check box {box['text']!r} to be {'on' if checked else 'off'}",
                        lambda: self.is_checked(box) == checked)

    def is_checked(self, box):
        return self.describe(box)["checked"]

    def items(self, combo):
        return self.request("items", hwnd=combo["hwnd"])

    def choose(self, combo, index):
        self.request("choose", hwnd=combo["hwnd"], index=index)

    def tabs(self, tab_control):
        return self.request("tabs", hwnd=tab_control["hwnd"])["tabs"]

    def status(self, status_bar):
        return self.request("status", hwnd=status_bar["hwnd"])["fields"]

    def close_window(self, window):
        self.request("close", hwnd=window["hwnd"])

    def setting_change(self, window):
        """Sends WM_SETTINGCHANGE, as Windows does when a monitor's scale changes, and waits for its answer."""
        self.request("setting_change", hwnd=window["hwnd"])

    # --- message boxes ---------------------------------------------------

    def find_message(self, titles):
        for w in self.windows():
            if w["class"] == "#32770" and w["text"] in titles:
                return w
        return None

    def message_texts(self, box):
        return [c["text"] for c in self.children(box) if c["class"] == "Static" and c["text"]]

    def wait_message(self, titles, timeout=None, press="OK"):
        """The next message box: (title, texts); its OK pressed unless press is None."""
        box = self.wait_until(f"a message box titled one of {titles}", lambda: self.find_message(titles), timeout)
        texts = self.message_texts(box)
        if press:
            self.click(self.child(box, cls="Button", text=press))
            self.wait_gone(box, timeout=15)
        return box["text"], texts

    # --- desktop ---------------------------------------------------------

    def foreground(self):
        return self.request("foreground")["hwnd"]

    def hung(self, window):
        """IsHungAppWindow: the window's thread has taken no message for 5 s (hidden windows too)."""
        return self.request("hung", hwnd=window["hwnd"])["hung"]

    def move_pointer(self, x, y):
        return self.request("cursor", x=x, y=y)

    def mouse_click(self, x, y):
        self.request("mouse_click", x=x, y=y)

    def clipboard(self):
        try:
            return self.request("clipboard")["text"]
        except DriverError:
            return None

    def set_clipboard(self, text):
        self.request("set_clipboard", text=text)

    def hold_clipboard(self):
        """Keeps the clipboard open, as another program reading it would, until release_clipboard."""
        self.request("hold_clipboard")

    def release_clipboard(self):
        self.request("release_clipboard")
