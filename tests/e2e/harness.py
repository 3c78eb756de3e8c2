"""Starts the whole system for one end-to-end run and stops it again.

Used by the end-to-end tests, scripts/demo and the scan benchmark. Run inside
`tests/support/with-display --atspi -- /usr/bin/python3 ...` (a private display
with the accessibility bus); everything else is started here, on free loopback
ports, in a temporary resource folder that is the program's working directory:

    with Stack(build_dir, scenario={...}, settings={...}) as s:
        s.start()                       # store, Vision, game window, program
        frame = s.main_window()
        s.start_scan()                  # types ID and code, presses start
        box = s.wait_message()          # (title, texts) of the next message box
        docs = s.boss_times()           # BossTime documents as the bot reads them

Every process is started in its own process group and stopped by its id when
the stack closes, also after a failure.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))

FIRESTORE_TOOLS = ROOT / "tools" / "firestore"
SCENARIOS = ROOT / "tools" / "game-sim" / "scenarios"
CATALOGUE = SCENARIOS / "catalogue.json"

APP_TITLE = "오딘세린도-OCR v1.94"
PROJECT = "serindo-demo"
SERVER_ID = "123456789012345678"
APPROVAL_CODE = "482915"

MSG_SENT = "보스시간표를 세린도에게 보냈습니다."
MSG_CHAP_BOSS_LOAD_FAILED = "Firestore DB에서 보스 관련 정보들을 가져오지 못했습니다."
MSG_SEND_FAILED = "보스시간표를 세린도에게 보내지 못했습니다."
MSG_KEPT = ("읽은 보스시간표는 보관했습니다. 연결되면 '보스시간표 다시 보내기'를 눌러 주세요.\n"
            "(새로 읽거나 프로그램을 끄면 보관한 보스시간표는 지워집니다.)")
RESEND_BUTTON = "보스시간표 다시 보내기"
MSG_COPIED = "보스시간표를 클립보드에 복사했습니다."
MSG_REGISTER_GUILD = '디스코드 서버에 "세린도" 봇을 초대하고 길드등록을 한 후에 사용이 가능합니다.'
MSG_NOT_MATCH = "승인코드가 일치하지 않습니다."
MSG_INVALID_CODE = "승인코드를 제대로 입력해 주세요: 6자리 숫자코드"
START_BUTTON = "보스타임 자동인식 시작"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, probe, timeout=30.0, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what} did not happen within {timeout} s")
        time.sleep(step)


def catalogue():
    return json.loads(CATALOGUE.read_text(encoding="utf-8"))["chapBossList"]


def _die_with_harness():
    # Runs in the child before exec: if the harness itself is killed (a CTest
    # timeout sends SIGKILL, which no cleanup code survives), the kernel ends
    # the child too, so no server outlives the test that started it.
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class Proc:
    """A child process in its own group, with its output in files."""

    def __init__(self, name, args, cwd, env, logdir, stdin=subprocess.DEVNULL):
        self.name = name
        self.out_path = Path(logdir) / f"{name}.out"
        self.err_path = Path(logdir) / f"{name}.err"
        self.popen = subprocess.Popen(
            [str(a) for a in args], cwd=cwd, env=env, stdin=stdin,
            stdout=open(self.out_path, "wb"), stderr=open(self.err_path, "wb"),
            start_new_session=True, preexec_fn=_die_with_harness)

    def alive(self):
        return self.popen.poll() is None

    def stdout(self):
        return self.out_path.read_text(encoding="utf-8", errors="replace")

    def stderr(self):
        return self.err_path.read_text(encoding="utf-8", errors="replace")

    def stop(self, timeout=10.0):
        if self.popen.poll() is not None:
            return self.popen.returncode
        try:
            os.killpg(self.popen.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return self.popen.wait(timeout)


class Stack:
    # How the platform's clipboard ends lines, and whether a program's text stays on it after the
    # program ends (X11 has no clipboard without its owner unless a clipboard manager runs).
    line_end = "\n"
    clipboard_outlives_program = False

    def __init__(self, build_dir, scenario=None, settings=None, guild=None, sim_class=None,
                 keep=None, name="e2e", game_args=()):
        """scenario: the game's scenario (defaults to tools/game-sim/scenarios/default.json);
        settings: the user_setting.json to start with (None: the program's defaults);
        guild: the guild document's fields (None: {"approvalCode": APPROVAL_CODE}; False: no
        guild); keep: a folder to copy logs and screenshots into; game_args: more options for the
        game simulator, such as ("--ignore-clicks",)."""
        self.build = Path(build_dir).resolve()
        self.name = name
        if scenario is None:
            scenario = json.loads((SCENARIOS / "default.json").read_text(encoding="utf-8"))
        self.scenario = dict(scenario)
        if sim_class:
            self.scenario["class"] = sim_class
        self.scenario.setdefault("class", "s")
        self.scenario.setdefault("catalogue_file", str(CATALOGUE))
        if not Path(self.scenario["catalogue_file"]).is_absolute():
            self.scenario["catalogue_file"] = str(SCENARIOS / self.scenario["catalogue_file"])
        self.settings = settings
        self.game_args = tuple(game_args)
        self.guild = {"approvalCode": APPROVAL_CODE, "guildName": "발할라"} if guild is None else guild
        self.keep = Path(keep) if keep else None
        self.procs = {}
        self.dir = Path(tempfile.mkdtemp(prefix=f"serindo-{name}-"))
        self.logs = self.dir / "logs"
        self.logs.mkdir()
        self.res = self.dir / "res"
        self.res.mkdir()
        self.clicks_path = self.logs / "clicks.jsonl"
        self.env = dict(os.environ)
        self.env.pop("FIRESTORE_EMULATOR_HOST", None)
        self.env.pop("VISION_EMULATOR_HOST", None)
        self.env["GCLOUD_PROJECT"] = PROJECT
        self._driver = None
        self.game_window = None
        self.pressers = []
        self.relay_servers = []
        self.relay_mode = False

    # --- lifecycle --------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.screenshot("failure")
            for name, p in self.procs.items():
                print(f"--- {name} (standard error, last lines)", file=sys.stderr)
                print("\n".join(p.stderr().splitlines()[-40:]), file=sys.stderr)
            for relay in self.relay_servers:
                print(f"--- {relay.name} (its log, last lines)", file=sys.stderr)
                print("\n".join(relay.log().splitlines()[-40:]), file=sys.stderr)
            print(f"--- clicks: {self.clicks()}", file=sys.stderr)
        self.close()
        return False

    @staticmethod
    def wait_for_accessibility_bus(timeout=30.0):
        """Waits until a client can register with the accessibility bus. On a loaded machine the bus
        may answer its address before its registry answers, and a client that registers too early
        ends with a fatal error, so the probe runs in a process of its own."""
        if os.environ.get("GTK_A11Y") != "atspi":
            return
        probe = "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"
        deadline = time.monotonic() + timeout
        while True:
            r = subprocess.run(["/usr/bin/python3", "-c", probe], capture_output=True, timeout=60)
            if r.returncode == 0:
                return
            if time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus does not answer: " + r.stderr.decode(errors="replace"))
            time.sleep(0.3)

    def start(self, program=True, vision_args=()):
        self.wait_for_accessibility_bus()
        self.start_vision(vision_args)
        self.start_firestore()
        self.seed_defaults()
        self.start_game()
        if program:
            self.start_program()

    def close(self):
        for p in self.pressers:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            p.wait()
        for name in reversed(list(self.procs)):
            self.procs[name].stop()
        for relay in self.relay_servers:
            relay.close()
        if self.keep:
            self.keep.mkdir(parents=True, exist_ok=True)
            for f in self.logs.iterdir():
                shutil.copy(f, self.keep / f.name)
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the parts --------------------------------------------------------

    def start_vision(self, args=()):
        """args: more options for the emulator, such as ("--latency-ms", 500)."""
        port = free_port()
        self.vision_host = f"127.0.0.1:{port}"
        auth = self.res / "auth"
        auth.mkdir(exist_ok=True)
        token_uri = f"http://{self.vision_host}/token"
        for key in ("cloudvision.json", "firebase.json"):
            subprocess.run([ROOT / "tests/support/make-service-account", auth / key, token_uri, PROJECT],
                           check=True)
        exe = self.build / "tools" / "vision-emulator" / "vision-emulator"
        p = Proc("vision", [exe, "--port", port, "--key", auth / "cloudvision.json", *args],
                 self.dir, self.env, self.logs)
        self.procs["vision"] = p
        wait_for("the Vision emulator", lambda: self._listening(port) or self._dead(p), 30)
        self.env["VISION_EMULATOR_HOST"] = self.vision_host

    def start_firestore(self):
        p = Proc("firestore", ["node", FIRESTORE_TOOLS / "emulator.js", "--host", "127.0.0.1", "--port", "0"],
                 FIRESTORE_TOOLS, self.env, self.logs)
        self.procs["firestore"] = p
        line = wait_for("the Firestore emulator",
                        lambda: self._dead(p) or next((l for l in p.stdout().splitlines()
                                                       if l.startswith("FIRESTORE_EMULATOR_HOST=")), None), 60)
        self.firestore_host = line.split("=", 1)[1].strip()
        self.env["FIRESTORE_EMULATOR_HOST"] = self.firestore_host

    def stop_firestore(self):
        self.procs["firestore"].stop()

    def start_store_relay(self, target=None):
        """Puts tests/support/tcp_relay.py between the program and the store (or target, such as a
        relay server), so a case can take it away from the program (relay()); the admin tools keep
        talking to the store directly."""
        p = Proc("store-relay", ["/usr/bin/python3", ROOT / "tests/support/tcp_relay.py", "--target",
                                 target or self.firestore_host], self.dir, self.env, self.logs,
                 stdin=subprocess.PIPE)
        self.procs["store-relay"] = p
        line = wait_for("the store relay", lambda: self._dead(p) or next(
            (l for l in p.stdout().splitlines() if l.startswith("RELAY=")), None), 30)
        self.relay_host = line.split("=", 1)[1].strip()

    def start_relay_server(self, args=(), name="relay"):
        """A serindo-relay (tests/support/relay_server.py) on the emulators, holding the stand-in
        keys that start_vision made; stopped with the stack. Several may run side by side."""
        sys.path.insert(0, str(ROOT / "tests" / "support"))
        from relay_server import RelayServer
        keys = self.dir / "relay-keys" if self.relay_mode else self.res / "auth"
        relay = RelayServer(self.build, self.firestore_host, self.vision_host, auth_dir=keys,
                            project=PROJECT, args=args, env=self.env, log_dir=self.logs, name=name)
        self.relay_servers.append(relay)
        return relay

    def use_relay(self, url):
        """The program's folder in relay mode: auth/relay.json naming url, and no key file at all."""
        auth = self.res / "auth"
        keys = self.dir / "relay-keys"  # for further relay servers; the program never sees them
        keys.mkdir(exist_ok=True)
        for key in ("cloudvision.json", "firebase.json"):
            if (auth / key).exists():
                shutil.move(auth / key, keys / key)
        (auth / "relay.json").write_text(json.dumps({"relay": url}), encoding="utf-8")
        self.relay_mode = True

    def start_relay_mode(self, args=(), between=False):
        """Relay mode: a relay server, the program's folder pointing at it (through the TCP relay
        of start_store_relay when between, so a case can take the relay away), then the program."""
        relay = self.start_relay_server(args)
        url = relay.url
        if between:
            self.start_store_relay(target=relay.host)
            url = f"http://{self.relay_host}"
        self.use_relay(url)
        return relay

    def relay(self, command):
        """One command to the store relay (see its script); waits for its "ok"."""
        p = self.procs["store-relay"]
        answered = len([l for l in p.stdout().splitlines() if l.startswith(("ok", "error"))])
        p.popen.stdin.write((command + "\n").encode())
        p.popen.stdin.flush()
        answer = wait_for(f"the relay's answer to {command!r}", lambda: self._dead(p) or (lambda a: a[answered] if len(
            a) > answered else None)([l for l in p.stdout().splitlines() if l.startswith(("ok", "error"))]), 30)
        if not answer.startswith("ok"):
            raise RuntimeError(f"the store relay refused {command!r}: {answer}")

    def relay_said(self, prefix):
        """True once the relay has printed a line starting with prefix ("cut at request")."""
        return any(l.startswith(prefix) for l in self.procs["store-relay"].stdout().splitlines())

    def program_env(self):
        """The program's environment: the store through the TCP relay when one runs; in relay mode
        no emulator at all, so nothing but the relay can answer the program."""
        env = dict(self.env)
        if self.relay_mode:
            env.pop("FIRESTORE_EMULATOR_HOST", None)
            env.pop("VISION_EMULATOR_HOST", None)
        elif getattr(self, "relay_host", None):
            env["FIRESTORE_EMULATOR_HOST"] = self.relay_host
        return env

    def seed(self, docs, merge=False):
        args = ["node", FIRESTORE_TOOLS / "seed.js", "--project", PROJECT] + (["--merge"] if merge else []) + ["-"]
        subprocess.run([str(a) for a in args], input=json.dumps(docs, ensure_ascii=False).encode(),
                       env=self.env, check=True, timeout=60)

    def seed_defaults(self):
        docs = {
            "OdinData/OdinChapterBoss": {"chapBossList": catalogue()},
            "OdinVersionControl/velkaro": {"Version": 1.94},
        }
        if self.guild is not False:
            docs[f"OdinGuild2/{SERVER_ID}"] = self.guild
        self.seed(docs)

    def dump(self, path, kinds=False):
        args = ["node", FIRESTORE_TOOLS / "dump.js", "--project", PROJECT] + (["--kinds"] if kinds else []) + [path]
        out = subprocess.run([str(a) for a in args], env=self.env, check=True, capture_output=True, timeout=60)
        return json.loads(out.stdout)

    def boss_times(self, kinds=False, server_id=SERVER_ID):
        return self.dump(f"OdinGuild2/{server_id}/BossTime", kinds)

    def start_game(self, size=None, pos=(200, 120)):
        scenario_path = self.dir / "scenario.json"
        scenario_path.write_text(json.dumps(self.scenario, ensure_ascii=False), encoding="utf-8")
        ready = self.dir / "game.ready"
        args = [self.build / "tools" / "game-sim" / "game-sim", "--scenario", scenario_path,
                "--clicks", self.clicks_path, "--ready", ready, "--images", self.images_dir(),
                "--pos", f"{pos[0]},{pos[1]}"]
        if size:
            args += ["--size", f"{size[0]}x{size[1]}"]
        args += list(self.game_args)
        p = Proc("game-sim", args, self.dir, self.env, self.logs)
        self.procs["game-sim"] = p
        wait_for("the game window", lambda: ready.exists() or self._dead(p), 15)
        self.game_window = int(ready.read_text().strip())

    def images_dir(self):
        images = self.res / "images"
        if not images.exists():
            shutil.copytree(ROOT / "images", images) if (ROOT / "images").exists() else images.mkdir()
        return images

    def start_program(self):
        self.images_dir()
        if self.settings is not None:
            (self.res / "user_setting.json").write_text(json.dumps(self.settings, indent=4), encoding="utf-8")
        p = Proc("serindo-ocr", [self.build / "serindo-ocr"], self.res, self.program_env(), self.logs)
        self.procs["serindo-ocr"] = p
        return p

    def launch_second_program(self, folder=None, name="serindo-ocr-2"):
        """Starts the program once more, beside the first: in the same folder, or in `folder`."""
        p = Proc(name, [self.build / "serindo-ocr"], folder or self.res, self.program_env(), self.logs)
        self.procs[name] = p
        return p

    def copy_program_folder(self, name):
        """A second folder beside the program's, as the user would copy it: its files without the log
        and the lock of the program running there."""
        folder = self.dir / name
        shutil.copytree(self.res, folder, ignore=shutil.ignore_patterns("serindo-ocr.log*", "serindo-ocr.lock"))
        return folder

    def program_pid(self, proc=None):
        """The process id the program's own system gives it (None where the harness cannot tell)."""
        return (proc or self.program).popen.pid

    def main_window_count(self):
        """How many of the programs started have their main window shown."""
        def shown(proc):
            try:
                self.program_window_id(proc)
                return True
            except LookupError:
                return False
        return sum(1 for name, p in self.procs.items() if name.startswith("serindo-ocr") and shown(p))

    @property
    def program(self):
        return self.procs["serindo-ocr"]

    def foreground_is(self, window):
        """True when the window (as main_window gives it) has the input focus; None where that
        cannot be told."""
        return None

    def outcome_in_front(self, window):
        """True when the main window or its message box is the foreground window; None where that
        cannot be told (X11 without a window manager has no foreground of Windows' kind)."""
        return None

    def window_hung(self, window):
        """Whether the system counts the window as not responding; None where it has no such test."""
        return None

    # --- helpers ----------------------------------------------------------

    @staticmethod
    def _listening(port):
        with socket.socket() as s:
            s.settimeout(0.2)
            return s.connect_ex(("127.0.0.1", port)) == 0

    @staticmethod
    def _dead(p):
        if not p.alive():
            raise RuntimeError(f"{p.name} ended early ({p.popen.returncode}):\n{p.stderr()[-4000:]}")
        return None

    def clicks(self):
        if not self.clicks_path.exists():
            return []
        return [json.loads(l) for l in self.clicks_path.read_text(encoding="utf-8").splitlines() if l.strip()]

    def log(self):
        return self.program.stderr()

    def log_lines(self, level=None):
        out = []
        for line in self.log().splitlines():
            if level is None or line.startswith(level + ":"):
                out.append(line)
        return out

    def screenshot(self, name):
        path = self.logs / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], check=False, timeout=30,
                       stderr=subprocess.DEVNULL)
        return path

    # --- driving the program as a person does ------------------------------

    @property
    def driver(self):
        if self._driver is None:
            from atspi_driver import Driver
            self._driver = Driver(timeout=30.0)
        return self._driver

    def main_window(self, timeout=60.0):
        return self.driver.wait_window(APP_TITLE, timeout=timeout)

    def fill_guild(self, server_id=SERVER_ID, code=APPROVAL_CODE):
        frame = self.main_window()
        self.driver.set_text(server_id, after="디코서버ID", within=frame)
        d = self.driver
        d.set_text(code, node=d.after("  승인코드 ", "password text", within=frame))

    def press(self, label):
        """Presses a button of the main window through the accessibility bus without waiting:
        the action returns only when the program's handler does, and a handler may show a
        modal message or wait for a running scan."""
        code = ("import sys; sys.path.insert(0, sys.argv[1]); from atspi_driver import Driver; "
                "d = Driver(timeout=30.0); d.press(sys.argv[3], within=d.wait_window(sys.argv[2]))")
        p = subprocess.Popen(["/usr/bin/python3", "-c", code, str(ROOT / "tests" / "support"), APP_TITLE, label],
                             env=self.env, start_new_session=True, stdout=subprocess.DEVNULL,
                             stderr=open(self.logs / f"press-{len(self.pressers)}.err", "wb"))
        self.pressers.append(p)
        return p

    def press_start(self):
        return self.press(START_BUTTON)

    def button_shown(self, label):
        """True while the main window shows a button with this label."""
        d = self.driver
        return any(d.states(n).get("showing") for n in d.find_all("push button", label, within=self.main_window()))

    def start_scan(self, server_id=SERVER_ID, code=APPROVAL_CODE):
        self.fill_guild(server_id, code)
        self.press_start()

    def wait_message(self, timeout=120.0, press="OK", titles=("알림", "오류", "경고")):
        """The next message box: (title, texts); pressed away unless press is None."""
        d = self.driver

        def probe():
            for title in titles:
                w = d.find_dialog(title)
                if w is not None:
                    return title, w
            return None

        title, box = wait_for("a message box", probe, timeout, 0.1)
        texts = d.message_texts(box)
        if press:
            d.press(press, within=box)
            d.wait_gone(box, timeout=15)
        return title, texts

    def no_message(self):
        return all(self.driver.find_dialog(t) is None for t in ("알림", "오류", "경고"))

    def program_window_id(self, proc=None):
        pid = (proc or self.program).popen.pid
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True, timeout=10).stdout.split()
        for wid in ids:
            name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, timeout=10).stdout
            if name.decode("utf-8", "replace").strip() == APP_TITLE:
                return int(wid)
        raise LookupError(f"no window titled {APP_TITLE!r} of process {pid}")

    def main_window_shown(self):
        try:
            self.program_window_id()
            return True
        except LookupError:
            return False

    def close_program_window(self):
        subprocess.run([ROOT / "tests/support/close-window", str(self.program_window_id())], check=True,
                       timeout=10)

    def wait_click(self, pred, timeout=60.0):
        """Waits for a click in the game's log that satisfies pred; returns it."""
        return wait_for("a click in the game", lambda: next((c for c in self.clicks() if pred(c)), None),
                        timeout, 0.02)

    def game_geometry(self):
        """(left, top, width, height) of the game window now."""
        return next(r for wid, _t, r in self.driver.x_windows() if wid == self.game_window)

    def end_program(self, timeout=60):
        """Closes the main window and waits until the program has ended; returns its status."""
        self.close_program_window()
        return self.program.popen.wait(timeout)

    def move_pointer(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True, timeout=10)

    def clipboard(self):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
        return out.stdout.decode("utf-8") if out.returncode == 0 else None

    def set_clipboard(self, text):
        p = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE,
                             start_new_session=True)
        p.communicate(text.encode("utf-8"), timeout=10)
