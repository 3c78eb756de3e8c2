#!/usr/bin/python3
"""End-to-end cases: the whole program against the Firestore emulator, the
Vision emulator and the game simulator, driven as a user would.

    with-display --atspi -- /usr/bin/python3 tests/e2e/e2e.py CASE --build BUILD_DIR [--keep DIR]

Each case starts its own stack (display, ports, resource folder) and stops it.
Exit 0 = pass, 77 = skipped (the program needs root and this is not root),
anything else = fail.
"""

import argparse
import datetime as dt
import json
import os
import re
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import (APPROVAL_CODE, MSG_COPIED, MSG_INVALID_CODE, MSG_NOT_MATCH, MSG_REGISTER_GUILD,  # noqa: E402
                     MSG_SEND_FAILED, MSG_SENT, SERVER_ID, Stack, wait_for)

SKIP = 77
MSG_UNREACHABLE = "길드 서버에 연결하지 못해 아무것도 보내지 않았습니다."
FMT = "%Y-%m-%d %H:%M:%S"
DEFAULT_PASS = [True, False, False, False, False, False, True, True, False]
UNIT = {"day": dt.timedelta(days=1), "hour": dt.timedelta(hours=1), "minute": dt.timedelta(minutes=1),
        "second": dt.timedelta(seconds=1)}


class Failure(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def settings(pass_flags=DEFAULT_PASS, max_chap=6, send=True, server_id=0):
    return {"botam_pass": pass_flags, "max_character_chapter": max_chap, "send_to_dico_bot": send,
            "discord_server_id": server_id}


# --- what the game shows and what the scan must make of it -------------------

def default_text(chapter, boss):
    return f"{chapter + 1}시간 {boss * 7 + 3}분 남음"


def parse_span(text):
    """(timedelta, margin) of a Korean span, or None when it is not one."""
    t = re.sub(r"\s", "", text).replace("남음", "")
    m = re.fullmatch(r"(?:(\d+)일)?(?:(\d+)시간)?(?:(\d+)분)?(?:(\d+)초)?", t)
    if not m:
        return None
    d, h, mi, s = (int(x) if x else None for x in m.groups())
    margin = "second" if s is not None else "minute" if mi is not None else "hour" if h is not None else \
        "day" if d is not None else None
    return dt.timedelta(days=d or 0, hours=h or 0, minutes=mi or 0, seconds=s or 0), margin


def expected_bosses(scenario, pass_flags, max_chap):
    """Per boss name: (chapter entry, shown text, icon, blessed) of every boss the scan reads."""
    cat = harness.catalogue()
    shown = [(i, cat[i]) for i in range(max_chap + 1)] + [(max_chap + 1, cat[-1])]
    out = {}
    for pos, (index, entry) in enumerate(shown):
        flag = 8 if pos == len(shown) - 1 else pos
        if pass_flags[flag]:
            continue
        for j, boss in enumerate(entry["bossList"]):
            name = boss["bossName"]
            o = scenario.get("bosses", {}).get(name)
            text, icon, blessed = default_text(index, j), True, False
            if isinstance(o, str):
                text = o
            elif isinstance(o, dict):
                text, icon, blessed = o.get("text", text), o.get("icon", True), o.get("blessed", False)
            out[name] = (entry, text, icon, blessed)
    return out


def check_records(docs, kinds, scenario, pass_flags, max_chap, t0, t1):
    """Every BossTime document field by field, as the bot reads it."""
    expect = expected_bosses(scenario, pass_flags, max_chap)
    readable = {n: e for n, e in expect.items() if e[2] and (e[1] == "출현중" or parse_span(e[1]))}
    check(set(docs) == set(readable), f"documents {sorted(docs)} != expected {sorted(readable)}")
    lo = t0.replace(microsecond=0) - dt.timedelta(seconds=1)
    hi = t1 + dt.timedelta(seconds=1)
    for name, (entry, text, _icon, blessed) in readable.items():
        doc = docs[name]
        k = kinds[name]
        frm = dt.datetime.strptime(doc["fmDateTime"], FMT)
        to = dt.datetime.strptime(doc["fmDateTimeTo"], FMT)
        check(doc["bossName"] == name, f"{name}: bossName {doc['bossName']!r}")
        check(doc["chapName"] == entry["chapName"], f"{name}: chapName {doc['chapName']!r}")
        check(doc["chapAlias"] == entry["chapAlias"], f"{name}: chapAlias {doc['chapAlias']!r}")
        check(k["chapNumber"] == {"integerValue": str(entry["chapNumber"])},
              f"{name}: chapNumber as stored {k['chapNumber']}")
        if text == "출현중":
            check(list(doc) == ["fmDateTime", "fmDateTimeTo", "errorMargin", "bossName", "chapNumber",
                                "chapName", "chapAlias", "blessed"] or set(doc) == {
                "fmDateTime", "fmDateTimeTo", "errorMargin", "bossName", "chapNumber", "chapName", "chapAlias",
                "blessed"}, f"{name}: fields {list(doc)}")
            check(frm == to and lo <= frm <= hi, f"{name}: appearing-now times {frm} {to} outside {lo}..{hi}")
            check(doc["errorMargin"] == "second", f"{name}: errorMargin {doc['errorMargin']!r}")
            check(doc["blessed"] is blessed, f"{name}: blessed {doc['blessed']!r}, expected {blessed}")
        else:
            span, margin = parse_span(text)
            check("blessed" not in doc, f"{name}: a counting-down record with 'blessed'")
            check(doc["errorMargin"] == margin, f"{name}: errorMargin {doc['errorMargin']!r}, expected {margin}")
            check(lo + span <= frm <= hi + span, f"{name}: fmDateTime {frm} outside {lo + span}..{hi + span}")
            if margin is None:  # "남음" alone: no unit, both ends at the scan time
                check(doc["errorMargin"] is None and frm == to, f"{name}: {doc}")
            else:
                check(to - frm == UNIT[margin], f"{name}: window {frm}..{to} is not one {margin}")
    return expect


def scan_clicks(clicks):
    return [(c["hit"], c.get("name")) for c in clicks]


def expected_click_sequence(pass_flags, max_chap):
    cat = harness.catalogue()
    names = [cat[i]["chapName"] for i in range(max_chap + 1)] + [cat[-1]["chapName"]]
    seq = [("open", None)]
    for pos, name in enumerate(names):
        flag = 8 if pos == len(names) - 1 else pos
        if not pass_flags[flag]:
            seq.append(("chapter", name))
    return seq + [("close", None)]


def now():
    return dt.datetime.now()


# --- cases -------------------------------------------------------------------

def case_default(build, keep):
    """The default pass flags with max chapter 6: chapters 1 to 5 and the dungeon (at chapter 7's
    point) are read; a blessed 티르, an unblessed 토르 and 오딘, a boss without its icon, a text
    that is no time span and one that is "남음" alone; the records reach the guild's area."""
    with Stack(build, keep=keep, name="default") as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        s.screenshot("after-scan")
        docs, kinds = s.boss_times(), s.boss_times(kinds=True)
        check_records(docs, kinds, s.scenario, DEFAULT_PASS, 6, t0, t1)

        seq = scan_clicks(s.clicks())
        check(seq == expected_click_sequence(DEFAULT_PASS, 6), f"clicks {seq}")
        cat = harness.catalogue()
        pts = [(c["x"], c["y"]) for c in s.clicks()]
        check(pts[0] == (29, 339) and pts[-1] == (1343, 294), f"open/close points {pts[0]} {pts[-1]}")
        dungeon_click = s.clicks()[-2]
        check((dungeon_click["x"], dungeon_click["y"]) == (cat[7]["clickPosSmall"]["x"], cat[7]["clickPosSmall"]["y"]),
              f"the dungeon was clicked at {dungeon_click}, not at chapter 7's point")

        log = s.log_lines()
        for line in ["DEBUG:root:미드가르드 보탐 체크 패쓰", "DEBUG:root:니플하임 보탐 체크 패쓰",
                     "DEBUG:root:loc: (0, 0, 0, 0)", "DEBUG:root:시계아이콘 위치 못찾음:두린",
                     "INFO:root:티르 : 출현중", "INFO:root:축복받은 검토 결과 : 축복받은 티르",
                     "INFO:root:축복받은 검토 결과 : 그냥 토르", "INFO:root:축복받은 검토 결과 : 그냥 오딘",
                     "INFO:root:스림 : 1일4시간"]:
            check(line in log, f"log line {line!r} missing")
        check(not any(l.startswith("DEBUG:root:바나하임 보탐") for l in log), "flag 7 was consulted")
        check(any(l.startswith("INFO:root:신모라 : ") for l in log), "no recognition line for 신모라")
        check(not any("승인코드" in l or APPROVAL_CODE in l for l in log), "the approval code reached the log")
        # The game window was sized and placed for the scan.
        geo = s.driver.x_windows()
        game = [r for wid, t, r in geo if wid == s.game_window]
        check(game and game[0] == (10, 10, 1600, 1005), f"game window at {game}")


def case_clipboard(build, keep):
    """The send box off: the timetable goes to the clipboard, sorted, with its two line kinds; nothing
    is written. Then, with every chapter passed, an empty list leaves the clipboard as it was."""
    flags = [True, False, True, True, True, True, True, True, False]
    with Stack(build, keep=keep, name="clipboard", settings=settings(flags, send=False)) as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_COPIED]), f"message {title} {texts}")
        text = s.clipboard()
        check(text is not None and text.endswith("\n") and "\r" not in text, f"clipboard {text!r}")
        lines = text[:-1].split("\n")
        expect = expected_bosses(s.scenario, flags, 6)
        cat = harness.catalogue()
        past = [l for l in lines if l.startswith("출현중 혹은 지나감 - ")]
        check(past == ["출현중 혹은 지나감 - " + cat[-1]["chapName"]], f"appearing lines {past}")
        timed = [l for l in lines if l not in past]
        got = []
        for l in timed:
            m = re.fullmatch(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) : (.+) - (.+)", l)
            check(m, f"line {l!r}")
            when, boss, chap = m.groups()
            entry, shown, _, _ = expect[boss]
            span, _ = parse_span(shown)
            t = dt.datetime.strptime(when, FMT)
            check(t0.replace(microsecond=0) - dt.timedelta(seconds=1) + span <= t <= t1 + span, f"time of {l!r}")
            check(chap == entry["chapName"], f"chapter of {l!r}")
            got.append((when, boss))
        check([w for w, _ in got] == sorted(w for w, _ in got), f"not sorted: {timed}")
        names = {b for _, b in got} | {"오딘"}
        check(names == set(expect), f"bosses {sorted(names)} != {sorted(expect)}")
        check(lines[0] in past, "the appearing-now line is not first")
        check(s.boss_times() == {}, "records were written in clipboard mode")

    with Stack(build, keep=keep, name="clipboard-empty", settings=settings([True] * 9, send=False)) as s:
        s.start()
        s.main_window()
        s.set_clipboard("앞서 복사한 글")
        s.start_scan()
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_COPIED]), f"message {title} {texts}")
        check(s.clipboard() == "앞서 복사한 글", f"clipboard changed to {s.clipboard()!r}")
        seq = scan_clicks(s.clicks())
        check(seq == [("open", None), ("close", None)], f"clicks {seq}")


def case_pointer_abort(build, keep):
    """The pointer moved to (0, 0) while a chapter is read: the scan ends at its next click, nothing
    is delivered, the timetable stays open, the program runs on and the next scan works. Moved there
    while the last chapter is read, the scan ends at the close point after its hand-over: the
    records are delivered and the timetable stays open."""
    flags = [True, False, False, True, True, True, True, True, False]
    with Stack(build, keep=keep, name="abort", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.move_pointer(0, 0)
        wait_for("the scan to end with an error",
                 lambda: any(l.startswith("ERROR:root:보스시간 읽기 중 예외 발생: ") for l in s.log_lines()), 60)
        time.sleep(1.0)
        seq = scan_clicks(s.clicks())
        check(seq == [("open", None), ("chapter", "요툰하임")], f"clicks after the abort {seq}")
        check(s.no_message(), "a message appeared after the abort")
        check(s.boss_times() == {}, "records were delivered after the abort")
        check(s.program.alive(), "the program ended")
        # The next start works as usual (the timetable is still open).
        s.move_pointer(800, 900)
        s.start_scan()
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check(set(s.boss_times()) >= {"흐룽니르", "브로크", "가름"}, f"records {sorted(s.boss_times())}")
        # Aborted at the close point: the list had been handed over and is delivered, the timetable
        # stays open.
        s.seed({f"OdinGuild2/{SERVER_ID}/BossTime/{n}": None for n in s.boss_times()})
        before = len(s.clicks())
        errors = len([l for l in s.log_lines() if l.startswith("ERROR:root:")])
        s.start_scan()
        s.wait_click(lambda c: c.get("name") == "던전" and s.clicks().index(c) >= before)
        s.move_pointer(0, 0)
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        wait_for("the error line of the refused close click",
                 lambda: len([l for l in s.log_lines() if l.startswith("ERROR:root:")]) > errors, 30)
        check(not any(c["hit"] == "close" for c in s.clicks()[before:]), "the timetable was closed")
        check("가름" in s.boss_times(), f"records {sorted(s.boss_times())}")


def case_vision_down(build, keep):
    """The recognition service goes away mid-scan: that scan ends with an error line, nothing is
    delivered and the program runs on."""
    flags = [True, False, False, False, True, True, True, True, False]
    with Stack(build, keep=keep, name="vision-down", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.procs["vision"].stop()
        wait_for("the scan to end with an error",
                 lambda: any(l.startswith("ERROR:root:보스시간 읽기 중 예외 발생: ") for l in s.log_lines()), 90)
        time.sleep(1.0)
        check(s.no_message(), "a message appeared")
        check(s.boss_times() == {}, "records were delivered")
        check(s.program.alive(), "the program ended")
        check(not any(c["hit"] == "close" for c in s.clicks()), f"the scan went on: {scan_clicks(s.clicks())}")


def case_start_during_scan(build, keep):
    """A second start while a scan runs waits for it: two whole scans one after the other, two
    deliveries."""
    flags = [True, False, True, True, True, True, True, True, False]
    with Stack(build, keep=keep, name="restart", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.press_start()
        msgs = [s.wait_message(), s.wait_message()]
        check(msgs == [("알림", [MSG_SENT])] * 2, f"messages {msgs}")
        seq = scan_clicks(s.clicks())
        one = expected_click_sequence(flags, 6)
        check(seq == one + one, f"clicks {seq}")


def case_close_during_scan(build, keep):
    """Closing the window during a scan: the window closes only after the scan has run to its end,
    whose records are delivered."""
    flags = [True, False, False, False, True, True, True, True, False]
    with Stack(build, keep=keep, name="close", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.close_program_window()
        # The scan runs to its end and its records are still delivered: the confirmation stands
        # alone once the window has gone, and the program ends when it is dismissed.
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        rc = s.program.popen.wait(60)
        seq = scan_clicks(s.clicks())
        check(seq == expected_click_sequence(flags, 6), f"the scan did not run to its end: {seq}")
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")
        check(set(s.boss_times()) >= {"흐룽니르", "브로크", "프레이", "가름"}, f"records {sorted(s.boss_times())}")


def case_guild_refused(build, keep):
    """A wrong approval code, a malformed one and an unregistered guild: their messages; the game is
    not touched and nothing is written."""
    with Stack(build, keep=keep, name="guild") as s:
        s.start()
        s.main_window()
        for sid, code, msg in [(SERVER_ID, "111111", MSG_NOT_MATCH), (SERVER_ID, "12a456", MSG_INVALID_CODE),
                               ("999999999999999999", APPROVAL_CODE, MSG_REGISTER_GUILD)]:
            s.start_scan(sid, code)
            title, texts = s.wait_message()
            check((title, texts) == ("알림", [msg]), f"{sid}/{code}: message {title} {texts}")
        time.sleep(1.0)
        check(s.clicks() == [], f"the game was clicked: {s.clicks()}")
        game = [r for wid, t, r in s.driver.x_windows() if wid == s.game_window]
        check(game and game[0][:2] == (200, 120), f"the game window was moved: {game}")
        check(s.boss_times() == {}, "records were written")


def case_store_fails(build, keep):
    """The write fails: our error box, nothing half-written (a boss whose name the store cannot take
    as a document id fails the whole batch). Then the store stopped before delivery: the guild
    cannot be read, so the delivery says that the guild server could not be reached (not that the
    guild is unregistered) and writes nothing."""
    cat = harness.catalogue()
    cat[1]["bossList"][2]["bossName"] = "스림/2"  # not a valid document id
    flags = [True, False, True, True, True, True, True, True, True]
    scenario = {"class": "s", "max_chap": 6, "catalogue": {"chapBossList": cat}}
    with Stack(build, keep=keep, name="store", settings=settings(flags), scenario=scenario) as s:
        s.wait_for_accessibility_bus()
        s.start_vision()
        s.start_firestore()
        s.seed({"OdinData/OdinChapterBoss": {"chapBossList": cat}, "OdinVersionControl/velkaro": {"Version": 1.94},
                f"OdinGuild2/{SERVER_ID}": {"approvalCode": APPROVAL_CODE}})
        s.start_game()
        s.start_program()
        s.main_window()
        s.start_scan()
        title, texts = s.wait_message()
        check((title, texts) == ("오류", [MSG_SEND_FAILED]), f"message {title} {texts}")
        check(s.boss_times() == {}, f"half-written: {s.boss_times()}")

        before = len(s.clicks())
        s.start_scan()
        wait_for("the second scan's first chapter", lambda: any(c["hit"] == "chapter" for c in s.clicks()[before:]))
        s.stop_firestore()
        title, texts = s.wait_message()
        check((title, texts) == ("오류", [MSG_UNREACHABLE]), f"message {title} {texts}")
        check(s.program.alive(), "the program ended")


def case_large(build, keep):
    """Class "l" (a 2560 x 1600 display, a 2048 x 1280 game window): the tables of that class."""
    flags = [True, False, True, True, True, True, True, True, False]
    with Stack(build, keep=keep, name="large", settings=settings(flags), sim_class="l") as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
        pts = [(c["x"], c["y"]) for c in s.clicks()]
        check(pts[0] == (33, 372) and pts[-1] == (1638, 403), f"open/close points {pts}")
        game = [r for wid, t, r in s.driver.x_windows() if wid == s.game_window]
        check(game and game[0] == (10, 10, 2048, 1280), f"game window at {game}")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--build", required=True)
    ap.add_argument("--keep", help="copy logs and screenshots here")
    args = ap.parse_args()
    if os.geteuid() != 0:
        # The program's start-up gate refuses a user without administrator
        # rights, which on Linux is root.
        print(f"{args.case}: needs root (administrator rights); skipped", file=sys.stderr)
        return SKIP
    start = time.monotonic()
    try:
        CASES[args.case](args.build, args.keep)
    except Exception:
        traceback.print_exc()
        print(f"FAILED {args.case} after {time.monotonic() - start:.1f} s")
        return 1
    print(f"PASSED {args.case} in {time.monotonic() - start:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
