#!/usr/bin/python3
"""The real program's start-up as a user sees it, on a private virtual display:
cases of the one end-to-end runner (tests/e2e/runner.py).

    start_e2e.py CASE --build BUILD_DIR

Cases: missing-credentials, invalid-credentials, missing-template, non-admin,
unsupported-resolution, scale-125, main-window, interrupt (Ctrl+C from the
console keeps its default action: the program ends), drive-window (the main
window read and operated as a user does, through the accessibility bus). Each starts what it needs
(a virtual display with the accessibility bus, stand-in credentials in a
temporary working directory) and stops it. Exit 0 = pass, 77 = skipped
(the case needs root and this is not root), anything else = fail.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")
IMAGES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "images")
sys.path.insert(0, SUPPORT)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

WARNING = "경고"
APP_TITLE = "오딘세린도-OCR"
# Once shown, the main window carries the version (the store's released one is the same).
SHOWN_TITLE = APP_TITLE + " v1.94"
MSG_NEED_ADMIN = "관리자권한으로 실행되어야 합니다.. 애플리케이션을 종료합니다."
MSG_RESOLUTION = (
    "윈도우즈 해상도는 다음과 같이 6가지만 지원합니다.\n- 1920 x 1200\n- 1920 x 1080\n"
    "- 2560 x 1440\n- 2560 x 1600\n- 5120 X 1440\n- 3840 X 1600"
)
MSG_SCALE = "디스플레이설정 배율이 100%가 이나거나 측정이 안됩니다.."

# case: (screen size, dpi, expected warning or None for the main window)
SCREEN_CASES = {
    "non-admin": ("1600x900", 120, MSG_NEED_ADMIN),
    "unsupported-resolution": ("1600x900", 96, MSG_RESOLUTION),
    "scale-125": ("1920x1080", 120, MSG_SCALE),
    "main-window": ("1920x1080", 96, None),
    "interrupt": ("1920x1080", 96, None),
    "drive-window": ("1920x1080", 96, None),
}
NOBODY = 65534


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def make_key(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([os.path.join(SUPPORT, "make-service-account"), path], check=True)


def run_without_display(exe, cwd):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([exe], cwd=cwd, env=env, capture_output=True, text=True, timeout=60)


def copy_images(dest):
    """The clock icon templates, which the program reads before its first window."""
    shutil.copytree(IMAGES, os.path.join(dest, "images"), dirs_exist_ok=True)


def log_file_lines(tmp):
    with open(os.path.join(tmp, "serindo-ocr.log"), encoding="utf-8") as f:
        return f.read().splitlines()


def case_missing_credentials(exe, tmp):
    r = run_without_display(exe, tmp)
    key = os.path.join(tmp, "auth", "cloudvision.json")
    check(r.returncode == 1, f"exit status {r.returncode}")
    lines = r.stderr.splitlines()
    check(len(lines) == 1, f"one line on stderr, got {r.stderr!r}")
    check(key in lines[0], f"the line names {key}: {lines[0]!r}")
    check(r.stdout == "", f"nothing on stdout: {r.stdout!r}")
    # The log file is open before the key is read: the failure is in it too.
    check(log_file_lines(tmp) == lines, f"the log file holds the line: {log_file_lines(tmp)!r}")


def case_missing_template(exe, tmp):
    """A missing or broken clock icon template ends the start, naming the file, before any window."""
    make_key(os.path.join(tmp, "auth", "cloudvision.json"))
    copy_images(tmp)
    for name, damage in (("clockicon_s.png", "remove"), ("clockicon.png", "truncate")):
        path = os.path.join(tmp, "images", name)
        if damage == "remove":
            os.remove(path)
        else:
            with open(path, "r+b") as f:
                f.truncate(40)
        r = run_without_display(exe, tmp)
        lines = r.stderr.splitlines()
        check(r.returncode == 1, f"{name}: exit status {r.returncode}")
        check(len(lines) == 1 and path in lines[0], f"{name}: one line naming {path}, got {r.stderr!r}")
        check(log_file_lines(tmp)[-1] == lines[0], f"{name}: the log file holds the line")
        copy_images(tmp)


def case_invalid_credentials(exe, tmp):
    key = os.path.join(tmp, "auth", "cloudvision.json")
    make_key(key)
    import json

    with open(key) as f:
        good = json.load(f)
    secret_line = good["private_key"].splitlines()[1]
    variants = {
        "not json": "{ this is not json",
        "wrong type": json.dumps(dict(good, type="authorized_user")),
        "broken key": json.dumps(dict(good, private_key=good["private_key"][:200] + "\n-----END PRIVATE KEY-----\n")),
        "no token_uri": json.dumps({k: v for k, v in good.items() if k != "token_uri"}),
        "file token_uri": json.dumps(dict(good, token_uri="file:///etc/passwd")),
    }
    for what, text in variants.items():
        with open(key, "w") as f:
            f.write(text)
        r = run_without_display(exe, tmp)
        lines = r.stderr.splitlines()
        check(r.returncode != 0, f"{what}: exit status {r.returncode}")
        check(len(lines) == 1 and key in lines[0], f"{what}: one line naming the file, got {r.stderr!r}")
        check(secret_line not in r.stderr and "PRIVATE KEY" not in r.stderr, f"{what}: key material on stderr")


def x_window_titles(driver):
    return [t for _, t, _ in driver.x_windows()]


CHAPTERS = ["미드가르드", "요툰하임", "니다벨리르", "알브하임", "무스펠하임", "아스가르드", "니플하임", "바나하임"]


def drive_window(d, w):
    """What a user sees in a fresh window, and that the controls answer."""
    from atspi_driver import role, text_of

    def box_checked(label):
        return d.states(d.find("check box", label, within=w))["checked"]

    checked = [n for n in CHAPTERS + ["던전"] if box_checked(n)]
    check(checked == ["미드가르드", "니플하임", "바나하임"], f"checked chapter boxes {checked}")
    check(box_checked("세린도에게 전송(끄면 클립보드에 저장됩니다)"), "send box checked")

    # 1920 x 1080 is class "s": the controller shows that class's game window size.
    size_fields = [d.after("윈도우크기", "text", w)] + d.find_all("text", "1005", within=w)
    check([text_of(f) for f in size_fields] == ["1600", "1005"], f"size fields {[text_of(f) for f in size_fields]}")
    check(not any(d.states(f)["enabled"] for f in size_fields), "size fields disabled")
    check(d.choice_entries("니플하임", within=w) == CHAPTERS, "chapter choice entries")
    check(d.choice_entries("", within=w) == [], "the game-window chooser starts empty")
    code = d.text_after("  승인코드 ", within=w)
    check(role(code) == "password text", f"approval code is masked: {role(code)}")
    check("보스타임 자동인식 시작" in d.buttons(w), "start button")

    d.toggle("던전", within=w)
    d.wait_until("the dungeon box checked", lambda: box_checked("던전") or None, 30)
    d.set_text("123456789012345678", after="디코서버ID", within=w)
    check(text_of(d.text_after("디코서버ID", within=w)) == "123456789012345678", "server id typed")
    d.choose("바나하임", shown="니플하임", within=w)
    d.wait_until("the choice showing 바나하임", lambda: d.choice_entries("바나하임", within=w) or None, 30)
    print("drive-window: states read and controls operated")


def screen_case(exe, tmp, case):
    """Runs inside the virtual display (see main)."""
    from atspi_driver import Driver, close_x_window, name

    size, dpi, message = SCREEN_CASES[case]
    width, height = (int(v) for v in size.split("x"))
    make_key(os.path.join(tmp, "auth", "cloudvision.json"))
    if not os.path.isdir(os.path.join(tmp, "images")):  # the non-admin run has its copy already
        copy_images(tmp)
    env = dict(os.environ)
    emulator = None
    if message is None:
        # The main window opens the store and fetches the catalogue.
        from firestore_emulator import Emulator, main_window_docs

        make_key(os.path.join(tmp, "auth", "firebase.json"))
        emulator = Emulator()
        emulator.seed(main_window_docs())
        env["FIRESTORE_EMULATOR_HOST"] = emulator.host
    err_path = os.path.join(tmp, "stderr.log")
    with open(err_path, "w") as err:
        proc = subprocess.Popen([exe], cwd=tmp, stderr=err, stdout=subprocess.DEVNULL, env=env)
    try:
        d = Driver(timeout=60)
        if message is not None:
            box = d.wait_dialog(WARNING)
            texts = d.message_texts(box)
            check(texts == [message], f"message texts {texts!r}")
            check(d.buttons(box) == ["OK"], f"buttons {d.buttons(box)!r}")
            # GTK names a message box after its kind: this one carries the warning icon.
            check(name(box) == "Warning", f"kind of message box: {name(box)!r}")
            check(APP_TITLE not in x_window_titles(d), "the main window appeared behind the warning")
            d.press("OK", within=box)
            print(f"{case}: the warning read {texts!r}")
            rc = proc.wait(timeout=60)
            check(rc != 0, f"a refused start ends with a non-zero status, got {rc}")
        elif case == "drive-window":
            drive_window(d, d.wait_window(SHOWN_TITLE))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=60)
        elif case == "interrupt":
            d.wait_window(SHOWN_TITLE)
            proc.send_signal(signal.SIGINT)
            rc = proc.wait(timeout=60)
            check(rc == -signal.SIGINT, f"ended by the interrupt, got {rc}")
        else:
            d.wait_window(SHOWN_TITLE)
            deadline = time.monotonic() + 30
            while True:
                wins = [(xid, rect) for xid, t, rect in d.x_windows() if t == SHOWN_TITLE]
                if wins and wins[0][1][2] == 480:
                    break
                check(time.monotonic() < deadline, f"main window geometry: {d.x_windows()}")
                time.sleep(0.1)
            xid, (x, y, w, h) = wins[0]
            check((w, h) == (480, 720), f"size {w} x {h}")
            check((x, y) == ((width - 480) // 2, (height - 720) // 2), f"centred: at {x}, {y}")
            check(WARNING not in x_window_titles(d), "a warning appeared")
            print(f"{case}: main window {w} x {h} at {x}, {y}")
            close_x_window(xid)
            rc = proc.wait(timeout=60)
            check(rc == 0, f"closing the window ends the program normally, got {rc}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        if emulator is not None:
            emulator.stop()
    with open(err_path) as f:
        log = f.read()
    asked = f"DEBUG:root:get_win_res_type - {width} x {height}"
    if case == "non-admin":
        check("get_win_res_type" not in log, "the resolution was asked after the admin check failed")
    else:
        check(asked in log.splitlines(), f"log line {asked!r} missing from {log!r}")


def on_screen(program, case):
    """A case on a virtual display of its own, with the accessibility bus: the
    script again, inside it (screen_case)."""
    exe, tmp = program.exe, program.tmp
    size, dpi, _ = SCREEN_CASES[case]
    inner = [
        os.path.join(SUPPORT, "with-display"), "--size", size, "--dpi", str(dpi), "--atspi", "--",
        "/usr/bin/python3", os.path.abspath(__file__), "--inner", case, exe, tmp,
    ]
    if case == "non-admin" and os.geteuid() == 0:
        # Everything, display and accessibility bus included, as an
        # ordinary user: the program must see no administrator rights.
        # That user may not reach the build tree, so it runs copies.
        shutil.copytree(SUPPORT, os.path.join(tmp, "support"))
        os.makedirs(os.path.join(tmp, "app"))
        script = shutil.copy(os.path.abspath(__file__), os.path.join(tmp, "app"))
        exe_copy = shutil.copy(exe, os.path.join(tmp, "serindo-ocr"))
        work = os.path.join(tmp, "work")
        os.makedirs(work)
        copy_images(work)
        for dirpath, dirnames, filenames in os.walk(tmp):
            for n in [dirpath] + [os.path.join(dirpath, f) for f in filenames]:
                os.chown(n, NOBODY, NOBODY)
        env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work)
        inner = [
            "setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--",
            os.path.join(tmp, "support", "with-display"), "--size", size, "--dpi", str(dpi), "--atspi", "--",
            "/usr/bin/python3", script, "--inner", case, exe_copy, work,
        ]
        r = subprocess.run(inner, env=env, timeout=280)
    else:
        r = subprocess.run(inner, timeout=280)
    check(r.returncode == 0, f"the run on its display ended with status {r.returncode}")


def needs_root(args):
    """The cases on a screen start the main window, which the start-up gate
    keeps from a user without administrator rights (on Linux: root)."""
    if args.case in SCREEN_CASES and args.case != "non-admin" and os.geteuid() != 0:
        return "needs root (administrator rights)"
    return None


def case_table():
    """The cases, for the runner. Imported here: the copy that runs as
    another user (non-admin) has nothing but this script and the support."""
    from cases import Case

    off_screen = {
        "missing-credentials": case_missing_credentials,
        "invalid-credentials": case_invalid_credentials,
        "missing-template": case_missing_template,
    }
    table = {name: Case(name, lambda p, run=run: run(p.exe, p.tmp), runners=("start",))
             for name, run in off_screen.items()}
    table.update({name: Case(name, lambda p, name=name: on_screen(p, name), size=size, runners=("start",))
                  for name, (size, _, _) in SCREEN_CASES.items()})
    return table


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inner"]:
        # On the case's display: --inner CASE EXE TMP.
        case, exe, tmp = sys.argv[2:5]
        try:
            screen_case(exe, tmp, case)
        except Failure as e:
            print(f"FAIL {case}: {e}", file=sys.stderr)
            sys.exit(1)
        sys.exit(0)
    from runner import fresh_folder, main

    sys.exit(main("start", lambda args: fresh_folder(args, "serindo-e2e-"), skip=needs_root, quiet=(Failure,),
                  cases=case_table()))
