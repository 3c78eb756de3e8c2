#!/usr/bin/python3
"""The real program's main window as a user meets it, against a seeded
Firestore emulator, on a private virtual display read through the
accessibility bus: cases of the one end-to-end runner (tests/e2e/runner.py).

    window_e2e.py CASE --build BUILD_DIR

Cases:
  store-unusable     the store's key file is broken: one line on stderr, no window
  catalogue-missing  no catalogue in the store: the error box, the window never shown
  outdated-version   a newer released version: the notice, then the program ends
  missing-version    no version document: the notice with v0, then the program ends
  store-down         the store cannot be reached at start: a small window says that the
                     program is connecting, then the catalogue's box with the cause, status 1
  version-unreachable the store goes away before the version check: a connection failure
                     with its cause (not "v0"), then the program ends with a non-zero status
  display-change     real screen size changes: the size fields follow, and an
                     unsupported size shows the warning and ends the program
  remembers          two game windows are listed, the first chosen and resized;
                     the settings a user changes are in the file at once and
                     restored at the next start

Exit 0 = pass, 77 = skipped (needs root, which the start-up gate asks for),
anything else = fail.
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")
sys.path.insert(0, SUPPORT)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

APP_TITLE = "오딘세린도-OCR"
SHOWN_TITLE = APP_TITLE + " v1.94"
MSG_CATALOGUE = "Firestore DB에서 보스 관련 정보들을 가져오지 못했습니다."
MSG_CONNECTING = "Firestore DB에 연결하는 중입니다..."
MSG_VERSION_UNREACHABLE = "Firestore DB에 연결하지 못해 앱 버전을 확인하지 못했습니다."
MSG_UNSUPPORTED = "지원되지 않는 해상도로 변경하였습니다.\n'오딘세린도-OCR'가 제대로 작동하지 않습니다."


def version_message(shown):
    return f"업데이트 버전이 있습니다. v{shown}.\n업데이트 버전을 받아서 실행해 주세요."


# case: (screen size, store documents as firestore_emulator.main_window_docs arguments)
CASES = {
    "store-unusable": ("1920x1080", {}),
    "catalogue-missing": ("1920x1080", {"catalogue": False}),
    "outdated-version": ("1920x1080", {"version": 1.95}),
    "missing-version": ("1920x1080", {"version": None}),
    "store-down": ("1920x1080", {}),
    "version-unreachable": ("1920x1080", {}),
    "display-change": ("2560x1600", {}),
    "remembers": ("1920x1080", {}),
}


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def make_key(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([os.path.join(SUPPORT, "make-service-account"), path], check=True)


def visible_titles(d):
    return [t for _, t, _ in d.x_windows()]


def size_fields(d, w):
    from atspi_driver import text_of

    first = d.after("윈도우크기", "text", w)
    fields = [f for f in d.find_all("text", within=w) if not d.states(f)["enabled"]]
    check(fields and fields[0] == first, "the two disabled size fields follow 윈도우크기")
    return [text_of(f) for f in fields[:2]]


def start_game_windows(testwin, titles):
    """testwin windows with the given titles; returns (process, [window ids])."""
    args = [testwin]
    for i, t in enumerate(titles):
        args += ["--title", t, "--geom", f"300x200+{40 + 350 * i}+40"]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    ids = []
    while len(ids) < len(titles):
        words = proc.stdout.readline().split()
        check(words[:1] == ["ready"], f"testwin said {words!r}")
        ids.append(int(words[2]))
    return proc, ids


def remembers(exe, tmp, env, testwin):
    """Runs inside the virtual display, with the emulator seeded."""
    import json

    from atspi_driver import Driver, close_x_window, text_of

    game, ids = start_game_windows(testwin, ["odin", "Odin"])
    setting_path = os.path.join(tmp, "user_setting.json")
    try:
        proc = subprocess.Popen([exe], cwd=tmp, stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
        try:
            d = Driver(timeout=60)
            w = d.wait_window(SHOWN_TITLE)
            first, second = f"odin- {ids[0]}", f"Odin- {ids[1]}"
            entries = d.wait_until("the game windows listed", lambda: d.choice_entries(first, within=w) or None, 30)
            check(entries == [first, second], f"chooser entries {entries!r}")
            d.press("오딘창 크기조정", within=w)
            info = lambda xid: subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True).stdout
            d.wait_until("the first game window resized",
                         lambda: ("Width: 1600" in info(ids[0]) and "Height: 1005" in info(ids[0])) or None, 30)
            check("Width: 1600" not in info(ids[1]), "the second game window was resized too")

            def saved():
                # The file as it is now; None while it is missing or being written.
                try:
                    with open(setting_path) as f:
                        return json.load(f)
                except (OSError, ValueError):
                    return None

            d.toggle("던전", within=w)
            d.wait_until("the dungeon flag saved", lambda: (saved() or {}).get("botam_pass", [None] * 9)[8] is True or None, 30)
            d.choose("바나하임", shown="니플하임", within=w)
            d.wait_until("the chapter saved", lambda: (saved() or {}).get("max_character_chapter") == 7 or None, 30)
            d.toggle("세린도에게 전송(끄면 클립보드에 저장됩니다)", within=w)
            d.wait_until("the send flag saved", lambda: (saved() or {}).get("send_to_dico_bot") is False or None, 30)
            with open(setting_path, "rb") as f:
                raw = f.read()
            check(raw.startswith(b'{\n    "botam_pass": [\n        true,\n') and not raw.endswith(b"\n"),
                  f"file format: {raw!r}")
            xid = [x for x, t, _ in d.x_windows() if t == SHOWN_TITLE][0]
            close_x_window(xid)
            check(proc.wait(timeout=60) == 0, "closing ends the program normally")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

        # The next start shows what was saved.
        proc = subprocess.Popen([exe], cwd=tmp, stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
        try:
            d = Driver(timeout=60)
            w = d.wait_window(SHOWN_TITLE)
            check(d.states(d.find("check box", "던전", within=w))["checked"], "the dungeon box restored")
            check(not d.states(d.find("check box", "세린도에게 전송(끄면 클립보드에 저장됩니다)", within=w))["checked"],
                  "the send box restored")
            check(d.choice_entries("바나하임", within=w), "the chapter choice restored")
            check(text_of(d.text_after("디코서버ID", within=w)) == "0", "the server ID field")
        finally:
            proc.kill()
            proc.wait()
    finally:
        game.terminate()
        game.wait()


class Relay:
    """tests/support/tcp_relay.py in front of the emulator: the program's way to the store."""

    def __init__(self, target):
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "tcp_relay.py"), "--target", target],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        check(line.startswith("RELAY="), f"the relay said {line!r}")
        self.host = line.strip().split("=", 1)[1]

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        while True:
            answer = self.proc.stdout.readline()
            check(answer, "the relay ended")
            if answer.startswith(("ok", "error")):
                check(answer.startswith("ok"), f"the relay refused {line!r}: {answer!r}")
                return

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def one_box_of_two_lines(d, box, first):
    """The box's text: the first line as given, a cause on the second; returns the cause."""
    text = "\n".join(d.message_texts(box))
    check(text.startswith(first + "\n"), f"texts {d.message_texts(box)!r}")
    cause = text[len(first) + 1:]
    check(cause and "\n" not in cause, f"cause {cause!r}")
    return cause


def run_case(exe, tmp, case, testwin=None):
    """Runs inside the virtual display."""
    from atspi_driver import Driver, name
    from firestore_emulator import Emulator, main_window_docs

    _, docs = CASES[case]
    make_key(os.path.join(tmp, "auth", "cloudvision.json"))
    # The clock icon templates, which the program reads before its first window.
    shutil.copytree(os.path.join(os.path.dirname(os.path.dirname(HERE)), "images"), os.path.join(tmp, "images"))
    firebase = os.path.join(tmp, "auth", "firebase.json")
    make_key(firebase)
    if case == "store-unusable":
        with open(firebase, "w") as f:
            f.write('{"type": "service_account", "private_key": "not a key"')

    with Emulator() as emulator:
        emulator.seed(main_window_docs(**docs))
        env = dict(os.environ, FIRESTORE_EMULATOR_HOST=emulator.host)
        relay = None
        if case in ("store-down", "version-unreachable"):
            relay = Relay(emulator.host)
            env["FIRESTORE_EMULATOR_HOST"] = relay.host
            # Down from the start; or up for the catalogue (the first request) and then down for good.
            relay.command("down" if case == "store-down" else "cut-at-request 2 600")
        if case == "remembers":
            remembers(exe, tmp, env, testwin)
            print(f"{case}: passed")
            return
        err_path = os.path.join(tmp, "stderr.log")
        with open(err_path, "w") as err:
            proc = subprocess.Popen([exe], cwd=tmp, stderr=err, stdout=subprocess.DEVNULL, env=env)
        try:
            d = Driver(timeout=60)
            if case == "store-unusable":
                seen = set()
                deadline = time.monotonic() + 60
                while proc.poll() is None:
                    check(time.monotonic() < deadline, "the program did not end")
                    seen.update(visible_titles(d))
                    time.sleep(0.05)
                check(proc.returncode != 0, f"exit status {proc.returncode}")
                check(not any(t.startswith(APP_TITLE) for t in seen), f"a window appeared: {seen}")
            elif case == "catalogue-missing":
                box = d.wait_dialog("오류")
                check(d.message_texts(box) == [MSG_CATALOGUE], f"texts {d.message_texts(box)!r}")
                check(name(box) == "Error", f"kind of message box: {name(box)!r}")
                check(not any(t.startswith(APP_TITLE) for t in visible_titles(d)), "the main window is visible")
                d.press("OK", within=box)
                rc = proc.wait(timeout=60)
                check(rc == 1, f"a start without the catalogue ends with status 1, got {rc}")
            elif case == "store-down":
                # While the store's request is repeated (15 s), a small window titled with the program's
                # name says that it is connecting (an X window: it draws, but the accessibility bus is
                # not served until the answer has come).
                d.wait_until("the connecting window", lambda: APP_TITLE in visible_titles(d) or None, 20)
                box = d.wait_dialog("오류", timeout=60)
                check(f"DEBUG:root:{MSG_CONNECTING}" in open(err_path, encoding="utf-8").read().splitlines(),
                      "the connecting window was not logged")
                cause = one_box_of_two_lines(d, box, MSG_CATALOGUE)
                check(cause.startswith("UNAVAILABLE: "), f"cause {cause!r}")
                check(not any(t == APP_TITLE for t in visible_titles(d)), "the connecting window stayed")
                d.press("OK", within=box)
                rc = proc.wait(timeout=60)
                check(rc == 1, f"a start that failed ends with status 1, got {rc}")
            elif case == "version-unreachable":
                box = d.wait_dialog("오류", timeout=60)
                cause = one_box_of_two_lines(d, box, MSG_VERSION_UNREACHABLE)
                check(cause.startswith("UNAVAILABLE: "), f"cause {cause!r}")
                check(d.find_dialog("알림") is None, "the version notice as well")
                d.press("OK", within=box)
                rc = proc.wait(timeout=60)
                check(rc != 0, f"a start that failed ends with a non-zero status, got {rc}")
            elif case in ("outdated-version", "missing-version"):
                box = d.wait_dialog("알림")
                shown = "1.95" if case == "outdated-version" else "0"
                check(d.message_texts(box) == [version_message(shown)], f"texts {d.message_texts(box)!r}")
                check(name(box) == "Information", f"kind of message box: {name(box)!r}")
                check(SHOWN_TITLE not in visible_titles(d), "the title carries the version")
                d.press("OK", within=box)
                rc = proc.wait(timeout=60)
                check(rc != 0, f"an outdated version ends with a non-zero status, got {rc}")
            elif case == "display-change":
                w = d.wait_window(SHOWN_TITLE)
                check(size_fields(d, w) == ["2048", "1280"], f"fields at 2560 x 1600: {size_fields(d, w)}")
                subprocess.run([os.path.join(SUPPORT, "set-screen-size"), "1920x1200"], check=True)
                d.wait_until("fields for 1920 x 1200", lambda: size_fields(d, w) == ["1600", "1005"] or None, 30)
                check(not any(t == "경고" for t in visible_titles(d)), "a warning for a supported size")
                subprocess.run([os.path.join(SUPPORT, "set-screen-size"), "1600x900"], check=True)
                box = d.wait_dialog("경고")
                check(d.message_texts(box) == [MSG_UNSUPPORTED], f"texts {d.message_texts(box)!r}")
                check(name(box) == "Warning", f"kind of message box: {name(box)!r}")
                check(size_fields(d, w) == ["0", "0"], f"fields at 1600 x 900: {size_fields(d, w)}")
                d.press("OK", within=box)
                rc = proc.wait(timeout=60)
                check(rc == 0, f"the program ends through the toolkit's exit, got {rc}")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if relay is not None:
                relay.close()

    with open(err_path) as f:
        log = f.read()
    for fatal in ("terminate called", "Aborted", "Segmentation fault", "core dumped"):
        check(fatal not in log, f"{fatal!r} on stderr: {log!r}")
    check("PRIVATE KEY" not in log, "key material on stderr")
    if case == "store-unusable":
        own = [l for l in log.splitlines() if l.startswith("ERROR:root:")]
        check(len(own) == 1 and firebase in own[0], f"one line naming {firebase}: {own!r}")
    else:
        # The log file in the working folder holds every record of stderr.
        with open(os.path.join(tmp, "serindo-ocr.log"), encoding="utf-8") as f:
            in_file = f.read().splitlines()
        records = [l for l in log.splitlines() if l.split(":", 1)[0] in ("DEBUG", "INFO", "WARNING", "ERROR")]
        check(records and all(l in in_file for l in records), f"the log file misses records: {in_file!r}")
    print(f"{case}: passed")


def on_screen(program, case):
    """The case on a virtual display of its size, with the accessibility bus:
    the script again, inside it (run_case)."""
    size, _ = CASES[case]
    testwin = str(program.build / "tests" / "platform" / "testwin")
    inner = [
        os.path.join(SUPPORT, "with-display"), "--size", size, "--atspi", "--",
        "/usr/bin/python3", os.path.abspath(__file__), "--inner", case, program.exe, program.tmp, testwin,
    ]
    r = subprocess.run(inner, timeout=280)
    check(r.returncode == 0, f"the run on its display ended with status {r.returncode}")


def needs_root(args):
    return None if os.geteuid() == 0 else "the start-up gate asks for administrator rights (root)"


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inner"]:
        # On the case's display: --inner CASE EXE TMP TESTWIN.
        case, exe, tmp, testwin = sys.argv[2:6]
        try:
            run_case(exe, tmp, case, testwin)
        except Failure as e:
            print(f"FAIL {case}: {e}", file=sys.stderr)
            sys.exit(1)
        sys.exit(0)
    from cases import Case
    from runner import fresh_folder, main

    table = {name: Case(name, lambda p, name=name: on_screen(p, name), size=size, runners=("window",))
             for name, (size, _) in CASES.items()}
    sys.exit(main("window", lambda args: fresh_folder(args, "serindo-window-e2e-"), skip=needs_root,
                  quiet=(Failure,), cases=table))
