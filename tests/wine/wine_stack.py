"""The end-to-end stack with the Windows program under Wine: the same servers
on loopback as harness.Stack (the Firestore emulator, the Vision emulator,
both Linux programs), the Win32 game simulator and the Windows program in the
run's Wine prefix, driven through Win32 messages (tests/support/win32).

    with WineStack(build, mingw=..., prefix=..., name="default") as s:
        s.start()
        ...                                   # as harness.Stack

Run inside tests/support/with-display (no accessibility bus is needed)."""

import json
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "support" / "win32"))
import harness  # noqa: E402
from win32_driver import Win32Driver  # noqa: E402
from harness import APP_TITLE, APPROVAL_CODE, SERVER_ID, START_BUTTON, Proc, wait_for  # noqa: E402
from wine_env import exe, start_wineserver, wine_env, wine_stop_all, windows_path  # noqa: E402

MESSAGE_TITLES = ("알림", "오류", "경고")
# What the Wine loader itself may print on standard error.
WINE_NOISE = ("wine32 is missing", "multiarch", "dpkg --add-architecture", "apt-get install wine32")


def right_of(children, label, cls):
    """The control of class cls on the same row as the label text, nearest to its right."""
    static = next((c for c in children if c["class"] == "Static" and c["text"] == label), None)
    if static is None:
        raise LookupError(f"no label {label!r} among {[(c['class'], c['text']) for c in children]}")
    lx, ly, lw, lh = static["rect"]
    row = [c for c in children if c["class"] == cls and c["rect"][0] >= lx + lw - 2 and
           c["rect"][1] < ly + lh and c["rect"][1] + c["rect"][3] > ly]
    if not row:
        raise LookupError(f"no {cls} right of {label!r}")
    return min(row, key=lambda c: c["rect"][0])


class WineStack(harness.Stack):
    line_end = "\r\n"  # the toolkit puts CRLF on the Windows clipboard
    clipboard_outlives_program = True

    def __init__(self, build_dir, mingw, prefix, density=96, **kw):
        self.mingw = Path(mingw).resolve()
        self.exe = exe(self.mingw, "serindo-ocr.exe")
        self.game_exe = exe(self.mingw, "tools/game-sim/game-sim.exe")
        self.driver_exe = exe(self.mingw, "tests/support/win32/win32-driver.exe")
        wine_env(prefix)  # fails now, naming what is missing, rather than in the first step
        super().__init__(build_dir, **kw)
        # Users unpack the program into folders named in Korean (their desktop, "오딘 세린도"):
        # the program runs from such a folder here.
        korean = self.dir / "오딘 세린도"
        self.res.rename(korean)
        self.res = korean
        self.wine = wine_env(prefix, self.env)
        self.env = self.wine
        start_wineserver(self.wine)
        self.density = density

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None and self._driver is not None:
            try:
                shown = [(w["class"], w["text"], w["pid"]) for w in self._driver.windows()]
                print(f"--- windows shown: {shown}", file=sys.stderr)
            except Exception as e:  # the driver itself may be what failed
                print(f"--- windows shown: unknown ({e})", file=sys.stderr)
        return super().__exit__(exc_type, exc, tb)

    def close(self):
        if self._driver is not None:
            self._driver.close()
        super().close()
        wine_stop_all(self.wine)

    def log(self):
        return "\n".join(l for l in super().log().splitlines() if not any(n in l for n in WINE_NOISE))

    @staticmethod
    def wait_for_accessibility_bus(timeout=30.0):
        pass

    def set_density(self, dpi):
        """The display scale the next program sees: LogPixels (96 is 100 %)."""
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], env=self.wine, check=True, timeout=120, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # --- the Windows parts ---------------------------------------------------

    def start_game(self, size=None, pos=(200, 120)):
        scenario_path = self.dir / "scenario.json"
        scenario = dict(self.scenario, catalogue_file=windows_path(self.scenario["catalogue_file"]))
        scenario_path.write_text(json.dumps(scenario, ensure_ascii=False), encoding="utf-8")
        ready = self.dir / "game.ready"
        args = ["wine", self.game_exe, "--scenario", windows_path(scenario_path), "--clicks",
                windows_path(self.clicks_path), "--ready", windows_path(ready), "--images",
                windows_path(self.images_dir()), "--pos", f"{pos[0]},{pos[1]}"]
        if size:
            args += ["--size", f"{size[0]}x{size[1]}"]
        args += list(self.game_args)
        p = Proc("game-sim", args, self.dir, self.env, self.logs)
        self.procs["game-sim"] = p
        wait_for("the game window", lambda: ready.exists() or self._dead(p), 60)
        self.game_window = int(ready.read_text().strip())

    def start_program(self):
        self.prepare_program()
        return self.launch_program()

    def prepare_program(self):
        """The program's folder as a user unpacks it, the settings file and the display scale."""
        self.images_dir()
        self.set_density(self.density)
        if self.settings is not None:
            (self.res / "user_setting.json").write_text(json.dumps(self.settings, indent=4), encoding="utf-8")
        # The program runs from its folder, beside its resources, as the packaged one does.
        shutil.copy(self.exe, self.res / "serindo-ocr.exe")

    def launch_program(self):
        p = Proc("serindo-ocr", ["wine", windows_path(self.res / "serindo-ocr.exe")], self.res, self.program_env(),
                 self.logs)
        self.procs["serindo-ocr"] = p
        return p

    def launch_second_program(self, folder=None, name="serindo-ocr-2"):
        folder = folder or self.res
        p = Proc(name, ["wine", windows_path(folder / "serindo-ocr.exe")], folder, self.program_env(), self.logs)
        self.procs[name] = p
        return p

    def program_pid(self, proc=None):
        return None  # the Windows process id is not the one the harness started

    def main_window_count(self):
        return sum(1 for w in self.driver.windows() if w["text"] == APP_TITLE)

    def foreground_is(self, window):
        return self.driver.foreground() == window["hwnd"]

    def window_hung(self, window):
        return self.driver.hung(window)

    def outcome_in_front(self, window):
        """True when the foreground window is the main window or the message box now up."""
        front = self.driver.foreground()
        box = self.driver.find_message(MESSAGE_TITLES)
        return front == window["hwnd"] or (box is not None and front == box["hwnd"])

    # --- driving it through Win32 messages -----------------------------------

    @property
    def driver(self):
        if self._driver is None:
            self._driver = Win32Driver(self.driver_exe, self.wine, timeout=60.0)
        return self._driver

    def main_window(self, timeout=120.0):
        return self.driver.wait_window(APP_TITLE, timeout=timeout)

    def fill_guild(self, server_id=SERVER_ID, code=APPROVAL_CODE):
        d = self.driver
        children = d.children(self.main_window())
        d.set_text(right_of(children, "디코서버ID", "Edit"), server_id)
        d.set_text(right_of(children, "  승인코드 ", "Edit"), code)

    def press(self, label):
        d = self.driver
        d.click(d.child(self.main_window(), cls="Button", text=label))

    def press_start(self):
        return self.press(START_BUTTON)

    def button_shown(self, label):
        return any(c["class"] == "Button" and c["text"] == label for c in self.driver.children(self.main_window()))

    def wait_message(self, timeout=120.0, press="OK", titles=MESSAGE_TITLES):
        return self.driver.wait_message(titles, timeout=timeout, press=press)

    def no_message(self):
        return self.driver.find_message(MESSAGE_TITLES) is None

    def main_window_shown(self):
        return self.driver.find_window(APP_TITLE) is not None

    def close_program_window(self):
        self.driver.close_window(self.main_window())

    def game_geometry(self):
        return self.driver.rect({"hwnd": self.game_window})

    def move_pointer(self, x, y):
        self.driver.move_pointer(x, y)

    def clipboard(self):
        return self.driver.clipboard()

    def set_clipboard(self, text):
        self.driver.set_clipboard(text)
