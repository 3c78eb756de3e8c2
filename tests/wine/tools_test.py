#!/usr/bin/python3
"""The Wine test tools on their own, under Wine: the Win32 game stand-in
(tools/game-sim) and the Win32 UI driver (tests/support/win32).

    with-display -- tools_test.py --prefix PREFIX --mingw MINGW_BUILD --build LINUX_BUILD

- game-sim draws the same scenario at the same positions as the X11 one (the
  clock icons pixel for pixel, nearly all of the window the same), answers and
  logs real clicks, and, while it is active, raises itself over a window that
  another program put back over it (as Wine does after activating the game
  from a button handler) and says so;
- the driver reads every text of the toolkit's control kinds, sets a text
  field, chooses a list item, toggles a check box, presses a button whose
  handler shows a message box, reads and presses that box, and round-trips
  Korean text with CRLF line ends through the Win32 clipboard.
"""

import argparse
import json
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "support" / "win32"))
import harness  # noqa: E402
from win32_driver import Win32Driver  # noqa: E402
from wine_env import ROOT, exe, private_prefix, start_wineserver, wine_env, wine_stop_all, windows_path  # noqa: E402

POS = (200, 120)


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def clicks(path):
    if not path.exists():
        return []
    return [json.loads(l) for l in path.read_text(encoding="utf-8").splitlines() if l.strip()]


def screenshot(path):
    subprocess.run(["import", "-window", "root", str(path)], check=True, timeout=60)


def differing_pixels(a, b, crop=None):
    args = ["compare", "-metric", "AE"]
    if crop:
        w, h, x, y = crop
        args = ["compare", "-metric", "AE", "-extract", f"{w}x{h}+{x}+{y}"]
    r = subprocess.run(args + [str(a), str(b), "null:"], capture_output=True, text=True, timeout=60)
    return int(float(r.stderr.split()[0]))


def start_x11_sim(build, scenario, tmp):
    ready = tmp / "x11.ready"
    p = harness.Proc("game-sim-x11", [Path(build) / "tools/game-sim/game-sim", "--scenario", scenario, "--images",
                                      ROOT / "images", "--ready", ready, "--pos", f"{POS[0]},{POS[1]}"],
                     tmp, None, tmp)
    harness.wait_for("the X11 game window", lambda: ready.exists() or harness.Stack._dead(p), 30)
    return p


def start_win32_sim(mingw, env, scenario, tmp, log):
    ready = tmp / "win32.ready"
    p = harness.Proc("game-sim-win32",
                     ["wine", exe(mingw, "tools/game-sim/game-sim.exe"), "--scenario", windows_path(scenario),
                      "--images", windows_path(ROOT / "images"), "--clicks", windows_path(log), "--ready",
                      windows_path(ready), "--pos", f"{POS[0]},{POS[1]}"], tmp, env, tmp)
    harness.wait_for("the Win32 game window", lambda: ready.exists() or harness.Stack._dead(p), 60)
    return p, int(ready.read_text().strip())


def test_same_drawing(d, mingw, build, env, tmp):
    """The open timetable of the default scenario, drawn by both backends."""
    scenario = ROOT / "tools/game-sim/scenarios/default.json"
    layout_open = (POS[0] + 29, POS[1] + 339)
    x11 = start_x11_sim(build, scenario, tmp)
    subprocess.run(["xdotool", "mousemove", str(layout_open[0]), str(layout_open[1]), "click", "1"], check=True,
                   timeout=10)
    time.sleep(1.0)
    screenshot(tmp / "x11.png")
    x11.stop()

    log = tmp / "clicks.jsonl"
    win, hwnd = start_win32_sim(mingw, env, scenario, tmp, log)
    game = d.wait_window("odin", cls="game-sim")
    check(game["hwnd"] == hwnd and tuple(game["rect"]) == (POS[0], POS[1], 1600, 1005), f"game window {game}")
    d.mouse_click(*layout_open)
    d.wait_until("the open click in the log", lambda: clicks(log))
    time.sleep(1.0)
    screenshot(tmp / "win32.png")

    # The clock icons are images: the same pixels at the same places.
    for j, (x, y) in enumerate([(449, 527), (449, 717), (677, 527), (677, 717)]):
        n = differing_pixels(tmp / "x11.png", tmp / "win32.png", (25, 29, POS[0] + x, POS[1] + y))
        check(n == 0, f"zone {j}: {n} pixels of the icon differ")
    # Only the glyphs' edges differ (anti-aliased there, not here).
    n = differing_pixels(tmp / "x11.png", tmp / "win32.png", (1600, 1005, POS[0], POS[1]))
    check(n < 1600 * 1005 * 0.03, f"{n} of the window's pixels differ")
    print(f"same drawing: {n} of {1600 * 1005} pixels differ (text edges)")
    return win, log


def test_clicks(d, log):
    """Real clicks: a chapter, a miss, the close button; logged as the X11 backend logs them."""
    cat = harness.catalogue()
    chap = cat[2]["clickPosSmall"]
    for x, y in [(chap["x"], chap["y"]), (5, 5), (1343, 294)]:
        d.mouse_click(POS[0] + x, POS[1] + y)
        time.sleep(0.3)
    got = d.wait_until("four clicks in the log", lambda: len(clicks(log)) >= 4 and clicks(log))
    check([(c["hit"], c.get("name"), c["x"], c["y"], c["button"]) for c in got] ==
          [("open", None, 29, 339, 1), ("chapter", cat[2]["chapName"], chap["x"], chap["y"], 1),
           ("none", None, 5, 5, 1), ("close", None, 1343, 294, 1)], f"clicks {got}")
    check(got[1]["chapter"] == 2, f"chapter index {got[1]}")


def test_controls(d, control_window):
    """Every control kind read and driven; the notifications the toolkit acts on arrive."""

    def said(line):
        return d.wait_until(f"{line!r} from the control window",
                            lambda: line in control_window.stdout().splitlines())

    w = d.wait_window("드라이버 시험창")
    texts = {(c["class"], c["text"]) for c in d.children(w)}
    for expected in [("Static", "디코서버ID"), ("Button", "세린도에게 보내기"), ("Button", "알림 보기")]:
        check(expected in texts, f"{expected} not among {texts}")
    edit = d.child(w, cls="Edit")
    d.set_text(edit, "123456789012345678 오딘")
    said("EN_CHANGE 1 123456789012345678 오딘")
    check(d.text(edit) == "123456789012345678 오딘", "the field's text")

    combo = d.child(w, cls="ComboBox")
    check(d.items(combo) == {"items": ["odin- 101", "odin- 202", "오딘- 303"], "selected": 0}, "the list's items")
    d.choose(combo, 2)
    said("CBN_SELENDOK 2 2")
    said("CBN_SELCHANGE 2 2")
    check(d.items(combo)["selected"] == 2 and d.text(combo) == "오딘- 303", "the chosen item")

    box = d.child(w, cls="Button", text="세린도에게 보내기")
    check(box["checked"] is False, f"check box at start {box}")
    d.set_check(box, True)
    said("BN_CLICKED 3 checked")
    d.set_check(box, True)  # already on: nothing is sent
    d.set_check(box, False)
    said("BN_CLICKED 3 unchecked")
    check(control_window.stdout().count("BN_CLICKED 3") == 2, "a check box already on was clicked again")

    check(d.tabs(d.child(w, cls="SysTabControl32")) == ["보스타임", "설정"], "tab titles")
    check(d.status(d.child(w, cls="msctls_statusbar32")) == ["준비", "1600 x 1005"], "status bar fields")

    d.click(d.child(w, cls="Button", text="알림 보기"))
    title, texts = d.wait_message(("알림", "오류"))
    check((title, texts) == ("알림", ["보스시간표를 클립보드에 복사했습니다."]), f"message {title} {texts}")
    said("MESSAGE_CLOSED 4 ")

    d.set_clipboard("첫째 줄\r\n둘째 줄\r\n")
    check(d.clipboard() == "첫째 줄\r\n둘째 줄\r\n", f"clipboard {d.clipboard()!r}")
    check(d.move_pointer(0, 0) == {"x": 0, "y": 0}, "the pointer did not move")


def test_hold_top(d, game_proc, control_window):
    """Activated by another program that then puts its own window back over it without taking the
    activation (what Wine 8 does to a program that activates another's window from a handler), the
    game raises itself, says so, and stays active and on top."""
    w = d.wait_window("드라이버 시험창")
    game = d.wait_window("odin", cls="game-sim")
    lx, ly, lw, lh = d.child(w, cls="Static", text="디코서버ID")["rect"]
    rect = d.rect(w)
    inside = (rect[0] + 40, rect[1] + 40)

    def game_on_top():
        return d.foreground() == game["hwnd"] and d.request("window_at", x=inside[0], y=inside[1])["hwnd"] == \
            game["hwnd"]

    # On a loaded machine Wine now and then hands the activation to its desktop window instead of the
    # game; that is the precondition failing, not the game: activate again (at most three times).
    for attempt in range(3):
        covered = control_window.stdout().splitlines().count("COVERED 5 ")
        d.mouse_click(lx + lw // 2, ly + lh // 2)
        d.wait_until("the control window to be active", lambda: d.foreground() == w["hwnd"])
        d.click(d.child(w, cls="Button", text="오딘 활성화"))
        d.wait_until("the control window over the game",
                     lambda: control_window.stdout().splitlines().count("COVERED 5 ") > covered)
        try:
            d.wait_until("the game active and on top", game_on_top, 10)
            break
        except TimeoutError:
            active = d.foreground()
            if active not in (game["hwnd"], w["hwnd"]) and attempt < 2:
                print(f"hold top: the activation went to window {active}, not the game; again")
                continue
            raise AssertionError(f"the game is not active and on top: active {active}, on top "
                                 f"{d.request('window_at', x=inside[0], y=inside[1])['hwnd']}, game {game['hwnd']}, "
                                 f"control window {w['hwnd']}") from None
    time.sleep(1.0)
    check(game_on_top(), "the game lost the top a second later")
    raised = [l for l in game_proc.stderr().splitlines() if "raised itself" in l]
    check(raised and "드라이버 시험창" in raised[-1], f"the game did not say it raised itself: {raised}")
    print("hold top: " + raised[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--mingw", required=True)
    ap.add_argument("--build", required=True)
    a = ap.parse_args()
    a.mingw, a.build = Path(a.mingw).resolve(), Path(a.build).resolve()
    # A copy of the run's prefix for this test alone: its own desktop and clipboard.
    with private_prefix(a.prefix) as prefix:
        return run(a, prefix)


def run(a, prefix):
    env = wine_env(prefix)
    start_wineserver(env)
    tmp = Path(tempfile.mkdtemp(prefix="serindo-wine-tools-"))
    procs = []
    try:
        with Win32Driver(exe(a.mingw, "tests/support/win32/win32-driver.exe"), env) as d:
            game, log = test_same_drawing(d, a.mingw, a.build, env, tmp)
            procs.append(game)
            test_clicks(d, log)
            cw = harness.Proc("control-window", ["wine", exe(a.mingw, "tests/support/win32/driver-control-window.exe")],
                              tmp, env, tmp)
            procs.append(cw)
            test_controls(d, cw)
            test_hold_top(d, game, cw)
        print("PASSED tools under Wine")
        return 0
    except Exception:
        traceback.print_exc()
        subprocess.run(["import", "-window", "root", str(tmp / "failure.png")], check=False, timeout=60)
        for p in procs:
            print(f"--- {p.name}:\n{p.stdout()[-2000:]}\n{p.stderr()[-2000:]}", file=sys.stderr)
        print(f"FAILED (files in {tmp})")
        return 1
    finally:
        for p in procs:
            p.stop()
        wine_stop_all(env)


if __name__ == "__main__":
    sys.exit(main())
