"""The end-to-end cases: one table, read by both runners, the Linux one
(tests/e2e/e2e.py: the Linux program, the X11 game simulator, AT-SPI) and the
Wine one (tests/wine/wine_e2e.py: the Windows program, the Win32 game
simulator, Win32 messages). A case gets a stack factory (harness.Stack or its
Wine form) and drives the program only through the stack's operations.

    cases.py --list linux|wine      prints "NAME DISPLAY_SIZE" per case of that runner
"""

import datetime as dt
import json
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import (APPROVAL_CODE, MSG_COPIED, MSG_INVALID_CODE, MSG_KEPT, MSG_NOT_MATCH,  # noqa: E402
                     MSG_CHAP_BOSS_LOAD_FAILED, MSG_REGISTER_GUILD, MSG_SENT, RESEND_BUTTON, SERVER_ID, wait_for)

MSG_UNREACHABLE = "길드 서버에 연결하지 못해 아무것도 보내지 않았습니다."
MSG_RESEND_LEFT_NEWER = "그 사이 더 새로 읽은 보스시간이 올라온 보스 {}개는 보내지 않았습니다."
MSG_CATALOGUE = "Firestore DB에서 보스 관련 정보들을 가져오지 못했습니다."
MSG_SCAN_FAILED = "보스시간표를 읽지 못했습니다."
MSG_GAME_DID_NOT_REACT = "오딘이 클릭에 반응하지 않아 보스시간표를 열지 못했습니다."
MSG_GAME_SIZE_WRONG = "오딘창 크기를 맞추지 못해 클릭하지 않았습니다."
MSG_DELIVERY_UNDER_WAY = "보스시간표를 세린도에게 보내는 중입니다. 보내기가 끝난 후에 다시 시작해 주세요."
LOG_ALREADY_RUNNING = "INFO:root:이 폴더에서 이미 실행 중인 프로그램의 창을 앞으로 가져오고 끝냄: "
LOG_HOLDER_WINDOW = "INFO:root:이 폴더의 프로그램 창을 앞으로 가져옴: 프로세스 "
LOG_DISCARDED = "ERROR:root:보내지 못한 보스시간표를 버림: "
MSG_OTHER_WINDOW = "다른 창이 오딘창을 가리고 있어 클릭하지 않았습니다: "
LOG_GAME_BROUGHT_BACK = "DEBUG:root:클릭 전에 오딘창을 다시 맨 앞으로 가져옴: "
LOG_TIMETABLE_LATE = "DEBUG:root:보스시간표가 늦게 열림: "
VISION_SCOPE = "https://www.googleapis.com/auth/cloud-vision"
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


def clicks_once_closed(s):
    """The game's clicks once the timetable was closed: the scan hands its records over before its
    close click, whose check of the game window (it brings the game back over the delivery's box)
    may come after the box."""
    s.wait_click(lambda c: c["hit"] == "close", timeout=30)
    return s.clicks()


# --- cases -------------------------------------------------------------------

def _case_default(make):
    """The default pass flags with max chapter 6: chapters 1 to 5 and the dungeon (at chapter 7's
    point) are read; a blessed 티르, an unblessed 토르 and 오딘, a boss without its icon, a text
    that is no time span and one that is "남음" alone; the records reach the guild's area."""
    with make(name="default") as s:
        s.start()
        frame = s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message(press=None)
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        # The outcome comes to the front, not behind the game that had the scan's input.
        front = s.outcome_in_front(frame)
        check(front in (None, True), "the outcome's box is not in front of the game")
        s.wait_message()
        s.screenshot("after-scan")
        docs, kinds = s.boss_times(), s.boss_times(kinds=True)
        check_records(docs, kinds, s.scenario, DEFAULT_PASS, 6, t0, t1)

        seq = scan_clicks(clicks_once_closed(s))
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
        game = s.game_geometry()
        check(game == (10, 10, 1600, 1005), f"game window at {game}")


def _case_slow_recognition(make):
    """Recognition answering 2.5 s late, so every chapter's answers arrive after the next click: the
    records are those of the default case, the log names the bosses in chapter and slot order with
    each blessed result right after its boss, and every record's reference time is when its chapter
    was on the screen (after its wait, before the next click), not when its answer arrived."""
    with make(name="slow") as s:
        s.start(vision_args=("--latency-ms", 2500))
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message(timeout=180)
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        docs, kinds = s.boss_times(), s.boss_times(kinds=True)
        expect = check_records(docs, kinds, s.scenario, DEFAULT_PASS, 6, t0, t1)
        check(scan_clicks(clicks_once_closed(s)) == expected_click_sequence(DEFAULT_PASS, 6), f"clicks {s.clicks()}")

        # The log: one line per boss with text, in scan order; a blessed result right after its boss.
        log = [l for l in s.log_lines() if l.startswith("INFO:root:")]
        order = [n for n, (_e, _t, icon, _b) in expect.items() if icon]  # expect keeps scan order
        named = [l[len("INFO:root:"):].split(" : ", 1)[0] for l in log if " : " in l
                 and not l.startswith("INFO:root:축복받은 검토 결과")]
        named = [n for n in named if n in expect]
        check(named == order, f"bosses in the log {named} != scan order {order}")
        for boss, verdict in (("티르", "축복받은 티르"), ("토르", "그냥 토르"), ("오딘", "그냥 오딘")):
            at = log.index(f"INFO:root:{boss} : 출현중")
            check(log[at + 1] == f"INFO:root:축복받은 검토 결과 : {verdict}", f"after {boss}: {log[at + 1]!r}")

        # Reference times: within the time its chapter was shown.
        clicks = s.clicks()
        shown = {}
        for i, c in enumerate(clicks):
            if c["hit"] == "chapter":
                shown[c["name"]] = (dt.datetime.fromtimestamp(c["t"] / 1000),
                                    dt.datetime.fromtimestamp(clicks[i + 1]["t"] / 1000))
        for name, doc in docs.items():
            entry, text, _icon, _blessed = expect[name]
            span = dt.timedelta(0) if text == "출현중" else parse_span(text)[0]
            ref = dt.datetime.strptime(doc["fmDateTime"], FMT) - span
            clicked, left = shown[entry["chapName"]]
            lo = (clicked + dt.timedelta(seconds=0.5)).replace(microsecond=0)
            check(lo <= ref <= left, f"{name}: reference time {ref} outside its chapter's {lo}..{left}")


def _case_clipboard(make):
    """The send box off: the timetable goes to the clipboard, sorted, with its two line kinds; nothing
    is written. Then, with every chapter passed, an empty list leaves the clipboard as it was."""
    flags = [True, False, True, True, True, True, True, True, False]
    with make(name="clipboard", settings=settings(flags, send=False)) as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_COPIED]), f"message {title} {texts}")
        if s.clipboard_outlives_program:
            # Where the clipboard keeps what a program put there, it is read once the program has ended.
            s.end_program()
        text = s.clipboard()
        eol = s.line_end
        check(text is not None and text.endswith(eol) and "\r" not in text.replace(eol, ""), f"clipboard {text!r}")
        lines = text[:-len(eol)].split(eol)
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

    with make(name="clipboard-empty", settings=settings([True] * 9, send=False)) as s:
        s.start()
        s.main_window()
        s.set_clipboard("앞서 복사한 글")
        s.start_scan()
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_COPIED]), f"message {title} {texts}")
        check(s.clipboard() == "앞서 복사한 글", f"clipboard changed to {s.clipboard()!r}")
        seq = scan_clicks(clicks_once_closed(s))
        check(seq == [("open", None), ("close", None)], f"clicks {seq}")


MSG_COPY_FAILED = "보스시간표를 클립보드에 복사하지 못했습니다."


def _case_clipboard_held(make):
    """Another program keeps the clipboard open (Windows): the copy waits about a second for it, then
    the failed-copy box, with the reason in the log; the clipboard keeps what it held."""
    flags = [True] * 8 + [False]  # the dungeon alone
    with make(name="clipboard-held", settings=settings(flags, send=False)) as s:
        s.start()
        s.main_window()
        s.set_clipboard("before")
        s.driver.hold_clipboard()
        try:
            s.start_scan()
            title, texts = s.wait_message()
        finally:
            s.driver.release_clipboard()
        check((title, texts) == ("오류", [MSG_COPY_FAILED]), f"message {title} {texts}")
        errors = [l for l in s.log_lines("ERROR") if MSG_COPY_FAILED in l]
        check(len(errors) == 1 and "OpenClipboard" in errors[0], f"the reason logged: {errors}")
        check(s.clipboard() == "before", f"clipboard {s.clipboard()!r}")


def _case_pointer_abort(make):
    """The pointer moved to (0, 0) while a chapter is read: the scan ends at its next click, nothing
    is delivered, the timetable stays open, the program runs on and the next scan works. Moved there
    while the last chapter is read, the scan ends at the close point after its hand-over: the
    records are delivered and the timetable stays open."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="abort", settings=settings(flags)) as s:
        # Answers 1.5 s late keep the last chapter's reading open long enough for the pointer to get
        # to (0, 0) before the close point on a loaded machine; the scan's clicks do not wait for them.
        s.start(vision_args=("--latency-ms", 1500))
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


def _case_vision_down(make):
    """The recognition service goes away mid-scan: that scan ends with an error line and an error
    box that says reading the timetable failed, with the reason on its second line; nothing is
    delivered and the program runs on."""
    flags = [True, False, False, False, True, True, True, True, False]
    with make(name="vision-down", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.procs["vision"].stop()
        title, texts = s.wait_message(timeout=90)
        errors = [l for l in s.log_lines() if l.startswith("ERROR:root:보스시간 읽기 중 예외 발생: ")]
        check(len(errors) == 1, f"error lines {errors}")
        reason = errors[0][len("ERROR:root:보스시간 읽기 중 예외 발생: "):]
        # One text of two lines (a runner may read the lines as two texts).
        check(title == "오류" and "\n".join(texts) == MSG_SCAN_FAILED + "\n" + reason, f"message {title} {texts}")
        time.sleep(1.0)
        check(s.no_message(), "a second message appeared")
        check(s.boss_times() == {}, "records were delivered")
        check(s.program.alive(), "the program ended")
        check(not any(c["hit"] == "close" for c in s.clicks()), f"the scan went on: {scan_clicks(s.clicks())}")


def _case_token_over_tls(make):
    """The recognition service's token comes over HTTPS from a service whose certificate chains to a
    CA that only the system's Root store trusts (the Wine prefix's test CA): the scan's first reading
    gets its token there, with the recognition scope. The recognition service is then the real
    address, which the environment's proxy (a closed port on this machine) never reaches, so that
    scan ends as with the service gone, and not for a certificate."""
    from tls_services import TokenService  # the Wine runner's folder (tests/wine)
    flags = [True, False, False, False, True, True, True, True, False]
    with make(name="token-tls", settings=settings(flags)) as s:
        tls = Path(s.env["WINEPREFIX"]) / "test-tls"
        check((tls / "localhost.crt").exists(), f"no test CA in the prefix ({tls}): tests/wine/make-prefix makes it")
        tokens = TokenService(tls / "localhost.crt", tls / "localhost.key")
        try:
            s.start(program=False)
            subprocess.run([harness.ROOT / "tests/support/make-service-account", s.res / "auth" / "cloudvision.json",
                            tokens.url(), harness.PROJECT], check=True, timeout=60)
            s.env.pop("VISION_EMULATOR_HOST", None)
            closed = f"http://127.0.0.1:{harness.free_port()}"
            s.env.update(https_proxy=closed, HTTPS_PROXY=closed, no_proxy="127.0.0.1,localhost",
                         NO_PROXY="127.0.0.1,localhost")
            s.start_program()
            s.main_window()
            s.start_scan()
            title, texts = s.wait_message(timeout=90)
            check(len(tokens.claims) >= 1, "no token was asked for over HTTPS")
            claims = tokens.claims[0] or {}
            check(claims.get("aud") == tokens.url() and claims.get("scope") == VISION_SCOPE, f"claims {claims}")
            errors = [l for l in s.log_lines() if l.startswith("ERROR:root:보스시간 읽기 중 예외 발생: ")]
            check(len(errors) == 1, f"error lines {errors}")
            check("certificate" not in errors[0].lower() and "token" not in errors[0].lower(),
                  f"the reading failed before the recognition service: {errors[0]}")
            check(title == "오류" and texts and texts[0].startswith(MSG_SCAN_FAILED), f"message {title} {texts}")
            check(s.boss_times() == {}, "records were delivered")
        finally:
            tokens.close()


def _case_start_during_scan(make):
    """A second start while a scan runs waits for it: two whole scans one after the other, two
    deliveries."""
    flags = [True, False, True, True, True, True, True, True, False]
    with make(name="restart", settings=settings(flags)) as s:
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


def _case_close_during_scan(make):
    """Closing the window during a scan: the window leaves the screen at once and the program goes
    on taking messages (under Wine never counted as not responding) while the scan runs to its end,
    whose records are delivered; the notice stands alone, and the program ends with status 0 when it
    is dismissed. Recognition answers 3 s late, so the wait outlasts the system's 5 s."""
    flags = [True, False, False, False, True, True, True, True, False]
    with make(name="close", settings=settings(flags)) as s:
        s.start(vision_args=("--latency-ms", 3000))
        frame = s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        can_tell = s.window_hung(frame) is not None  # only Windows counts windows as not responding
        s.close_program_window()
        closed = time.monotonic()
        wait_for("the main window to leave the screen", lambda: not s.main_window_shown(), 10)
        hung = []
        while s.no_message():
            if s.window_hung(frame):
                hung.append(round(time.monotonic() - closed, 1))
            check(time.monotonic() - closed < 120, "no message within 120 s of the close")
            time.sleep(0.5)
        waited = time.monotonic() - closed
        check(not hung, f"the closed window counted as not responding at {hung} s")
        title, texts = s.wait_message(press=None)
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check(not s.main_window_shown(), "the main window stayed on the screen under the notice")
        s.wait_message()
        rc = s.program.popen.wait(60)
        seq = scan_clicks(s.clicks())
        check(seq == expected_click_sequence(flags, 6), f"the scan did not run to its end: {seq}")
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")
        check(set(s.boss_times()) >= {"흐룽니르", "브로크", "프레이", "가름"}, f"records {sorted(s.boss_times())}")
        if can_tell:
            check(waited >= 5, f"the scan ended {waited:.1f} s after the close: too soon to show a hang")


def _case_close_store_away(make):
    """The store gone after a delivery failed and kept its records: closing does not check the
    version again, gives the kept records up with their line and ends at once with status 0, with
    no box (not after the store's 15 s of retries)."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="closeaway", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_store_relay()
        s.start_program()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.relay("down")
        title, texts = s.wait_message(timeout=120)
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(title == "오류" and kept, f"message {title} {texts}")
        closed = time.monotonic()
        s.close_program_window()
        rc = s.program.popen.wait(60)
        took = time.monotonic() - closed
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")
        check(took < 5, f"the close took {took:.1f} s")
        log = s.log_lines()
        check(any(l.startswith(LOG_DISCARDED) for l in log), "the kept records were dropped without their line")
        check(s.boss_times() == {}, "records were written")


def _case_close_during_delivery(make):
    """The store gone while the scan's records are delivered: a start pressed meanwhile is told at
    once that a delivery is under way; closing then takes the window off the screen at once, the
    delivery's error box follows once its retries are over (alone: no resend offer, the program is
    ending), the records are given up with their line, and the program ends with status 0."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="closedeliver", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_store_relay()
        s.start_program()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.relay("down")
        wait_for("the scan to end", lambda: any(c["hit"] == "close" for c in s.clicks()), 60)
        time.sleep(0.5)  # the delivery is on its way
        pressed = time.monotonic()
        s.press_start()
        title, texts = s.wait_message(timeout=30)
        answered = time.monotonic() - pressed
        check((title, texts) == ("알림", [MSG_DELIVERY_UNDER_WAY]), f"message {title} {texts}")
        check(answered < 5, f"the start was answered after {answered:.1f} s")
        clicks = len(s.clicks())
        s.close_program_window()
        wait_for("the main window to leave the screen", lambda: not s.main_window_shown(), 10)
        title, texts = s.wait_message(timeout=120, press=None)
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(title == "오류" and cause.startswith("UNAVAILABLE: ") and not kept, f"message {title} {texts}")
        s.wait_message()
        rc = s.program.popen.wait(60)
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")
        check(len(s.clicks()) == clicks, "the start pressed during the delivery scanned")
        check(any(l.startswith(LOG_DISCARDED) for l in s.log_lines()), "no line for the records given up")


def _case_close_newer_version(make):
    """A newer version published while the program runs: closing shows no update box (the version
    is checked once, when the window first appears) and ends with status 0."""
    with make(name="closenewer") as s:
        s.start()
        s.main_window()
        s.seed({"OdinVersionControl/velkaro": {"Version": 1.95}}, merge=True)
        rc = s.end_program()
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")


def _case_second_start(make):
    """A second start in the same folder while the program runs: it asks the first program's window
    to the front and ends at once with status 0 and its info line, without a window of its own and
    without writing into the first one's log; the first runs on."""
    with make(name="second") as s:
        s.start()
        frame = s.main_window()
        second = s.launch_second_program()
        rc = second.popen.wait(60)
        check(rc == 0, f"the second start ended with {rc}:\n{second.stderr()[-3000:]}")
        check(any(l.startswith(LOG_ALREADY_RUNNING) for l in second.stderr().splitlines()),
              f"no info line: {second.stderr()[-2000:]}")
        check(s.program.alive() and s.main_window_shown(), "the first program's window went")
        log_file = s.res / "serindo-ocr.log"
        check(LOG_ALREADY_RUNNING.split(":", 2)[2] not in log_file.read_text(encoding="utf-8"),
              "the second start wrote into the first one's log file")
        check(s.outcome_in_front(frame) in (None, True), "the first program's window is not in front")
        rc = s.end_program()
        check(rc == 0, f"exit status {rc}")


def _case_second_start_elsewhere(make):
    """Programs in two folders, under one title: a further start in the first folder brings forward
    the program that holds that folder's lock (the process its lock records), not the other
    folder's window, which came up last."""
    with make(name="second-elsewhere") as s:
        s.start()
        frame = s.main_window()
        other = s.launch_second_program(s.copy_program_folder("res-b"), name="serindo-ocr-b")
        wait_for("the other folder's window", lambda: s.main_window_count() == 2 or s._dead(other), 120)
        third = s.launch_second_program()
        rc = third.popen.wait(60)
        lines = third.stderr().splitlines()
        check(rc == 0, f"the further start ended with {rc}:\n{third.stderr()[-3000:]}")
        check(any(l.startswith(LOG_ALREADY_RUNNING) for l in lines), f"no info line: {third.stderr()[-2000:]}")
        brought = [l[len(LOG_HOLDER_WINDOW):] for l in lines if l.startswith(LOG_HOLDER_WINDOW)]
        check(brought, f"no window of this folder's program was brought forward: {third.stderr()[-2000:]}")
        pid = s.program_pid()
        check(pid is None or brought == [str(pid)], f"brought forward process {brought}, not {pid}")
        check(s.program.alive() and other.alive(), "a program ended")
        check(s.outcome_in_front(frame) in (None, True), "the first folder's window is not in front")
        check(s.end_program() == 0, "the first program did not end cleanly")


def _case_close_during_box(make):
    """Closing the window while a message box is up (a refused start): the box stays until it is
    dismissed, and then the program ends normally. (On Linux the toolkit holds the close back
    while a modal box is up.)"""
    with make(name="closebox") as s:
        s.start()
        s.main_window()
        s.start_scan(SERVER_ID, "111111")
        title, texts = s.wait_message(press=None)
        check((title, texts) == ("알림", [MSG_NOT_MATCH]), f"message {title} {texts}")
        s.close_program_window()
        time.sleep(1.0)
        check(s.program.alive(), "the program ended with its box up")
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_NOT_MATCH]), f"message after the close {title} {texts}")
        rc = s.program.popen.wait(60)
        check(rc == 0, f"exit status {rc}; log:\n{s.log()[-3000:]}")
        check(s.clicks() == [], f"the game was clicked: {s.clicks()}")


def _case_guild_refused(make):
    """A wrong approval code, a malformed one and an unregistered guild: their messages; the game is
    not touched and nothing is written."""
    with make(name="guild") as s:
        s.start()
        s.main_window()
        for sid, code, msg in [(SERVER_ID, "111111", MSG_NOT_MATCH), (SERVER_ID, "12a456", MSG_INVALID_CODE),
                               ("999999999999999999", APPROVAL_CODE, MSG_REGISTER_GUILD)]:
            s.start_scan(sid, code)
            title, texts = s.wait_message()
            check((title, texts) == ("알림", [msg]), f"{sid}/{code}: message {title} {texts}")
        time.sleep(1.0)
        check(s.clicks() == [], f"the game was clicked: {s.clicks()}")
        game = s.game_geometry()
        check(game[:2] == (200, 120), f"the game window was moved: {game}")
        check(s.boss_times() == {}, "records were written")


def store_failure(texts, first):
    """The lines of a failed delivery's box: its message, then the store's cause, then (when the
    records were kept) the note saying so. Returns (cause, kept)."""
    text = "\n".join(texts)  # one text of several lines (a runner may read the lines as several texts)
    check(text.startswith(first + "\n"), f"box {text!r} does not start with {first!r} and a cause")
    rest = text[len(first) + 1:]
    kept = rest.endswith("\n" + MSG_KEPT)
    cause = rest[:-len(MSG_KEPT) - 1] if kept else rest
    check(cause and "\n" not in cause, f"cause line {cause!r}")
    return cause, kept


def _case_store_fails(make):
    """A catalogue with a boss the store could not take as a document id (a "/" in its name) is
    refused at start-up, before any scan could send a batch the store would refuse whole: the
    catalogue's error box names the entry on its second line and the start ends non-zero. Then,
    with a good catalogue, the store stopped before delivery: the guild cannot be read, so the
    delivery says, after its retries, that the guild server could not be reached (not that the
    guild is unregistered), why, and that the records are kept; so does the next start, which
    starts no scan."""
    cat = harness.catalogue()
    cat[1]["bossList"][2]["bossName"] = "스림/2"  # not a valid document id
    flags = [True, False, True, True, True, True, True, True, True]
    with make(name="store-refused", settings=settings(flags)) as s:
        s.wait_for_accessibility_bus()
        s.start_vision()
        s.start_firestore()
        s.seed({"OdinData/OdinChapterBoss": {"chapBossList": cat}, "OdinVersionControl/velkaro": {"Version": 1.94},
                f"OdinGuild2/{SERVER_ID}": {"approvalCode": APPROVAL_CODE}})
        s.start_program()
        title, texts = s.wait_message()
        text = "\n".join(texts)
        check(title == "오류" and text.startswith(MSG_CHAP_BOSS_LOAD_FAILED + "\n"), f"message {title} {texts}")
        check('"스림/2"' in text and '"bossName"' in text, f"the box does not name the entry: {text!r}")
        rc = s.program.popen.wait(60)
        check(rc != 0, f"a refused catalogue ended the start with status {rc}")
        check(s.boss_times() == {}, f"written: {s.boss_times()}")

    with make(name="store", settings=settings(flags)) as s:
        s.start()
        s.main_window()
        before = len(s.clicks())
        s.start_scan()
        wait_for("the second scan's first chapter", lambda: any(c["hit"] == "chapter" for c in s.clicks()[before:]))
        s.stop_firestore()
        title, texts = s.wait_message()
        check(title == "오류", f"message {title} {texts}")
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(cause.startswith("UNAVAILABLE: ") and kept, f"cause {cause!r}, kept {kept}")
        check(s.program.alive(), "the program ended")

        # With the store still gone, the start button's guild check says the same and starts no scan.
        before = len(s.clicks())
        s.start_scan()
        title, texts = s.wait_message()
        check(title == "오류", f"start: message {title} {texts}")
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(cause.startswith("UNAVAILABLE: ") and not kept, f"start: cause {cause!r}, kept {kept}")
        time.sleep(1.0)
        check(s.clicks()[before:] == [], f"a scan started: {scan_clicks(s.clicks()[before:])}")


def _case_store_outage(make):
    """The store's connection is cut at the delivery's commit and the store stays away for 4 s: the
    commit is sent again once it is back, every record arrives, and the user sees the "sent"
    notice, with no error box and no error line."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="outage", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_store_relay()
        s.start_program()
        s.main_window()
        t0 = now()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        # The delivery reads the guild (the first request from now on), then commits (the second).
        s.relay("cut-at-request 2 4")
        title, texts = s.wait_message(timeout=120)
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check(s.relay_said("cut at request 2"), "the relay never cut the commit")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
        log = s.log_lines()
        check(any(l.startswith("INFO:root:Firestore Commit: attempt 1 failed, trying again in ") for l in log),
              "the commit was not sent again")
        check(not any(l.startswith("ERROR:") for l in log), f"error lines {[l for l in log if 'ERROR' in l]}")


def _case_resend(make):
    """The store gone for longer than the retries' bound during the delivery: after the bound, the
    error box with the cause, saying the records are kept; nothing written. The store back, the
    resend button sends the same records without a scan: the "sent" notice and every record as the
    scan read it. The button then goes."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="resend", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_store_relay()
        s.start_program()
        s.main_window()
        t0 = now()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.relay("down")
        wait_for("the scan to end", lambda: any(c["hit"] == "close" for c in s.clicks()), 60)
        t_closed = time.monotonic()
        title, texts = s.wait_message(timeout=120)
        waited = time.monotonic() - t_closed
        t1 = now()
        check(title == "오류", f"message {title} {texts}")
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(cause.startswith("UNAVAILABLE: ") and kept, f"cause {cause!r}, kept {kept}")
        check(waited >= 10, f"the box came {waited:.1f} s after the scan, before the retries' bound")
        check(s.boss_times() == {}, f"written while the store was away: {s.boss_times()}")
        check(wait_for("the resend button", lambda: s.button_shown(RESEND_BUTTON), 30), "no resend button")
        s.screenshot("resend-offered")
        clicks = len(s.clicks())

        s.relay("up")
        s.press(RESEND_BUTTON)
        title, texts = s.wait_message(timeout=120)
        check((title, texts) == ("알림", [MSG_SENT]), f"message after the resend {title} {texts}")
        check(len(s.clicks()) == clicks, "the game was clicked again: the records were read anew")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
        check(any(l.startswith("INFO:root:보관한 보스시간표를 다시 보냄: ") for l in s.log_lines()), "no resend line")
        check(wait_for("the resend button to go", lambda: not s.button_shown(RESEND_BUTTON), 30),
              "the resend button stayed")


# --- relay mode: the keys stay with the deployment's relay --------------------

MSG_RELAY_FILE_FAILED = "릴레이 설정 파일을 읽지 못해 프로그램을 시작할 수 없습니다: "
MSG_THROTTLED = "승인코드가 여러 번 틀려서 잠시 동안 승인코드를 확인하지 않습니다."


def no_code_in(lines, what):
    check(not any(APPROVAL_CODE in l for l in lines), f"the approval code reached {what}")


def _case_relay_scan(make):
    """Relay mode: the program's folder holds auth/relay.json and no key file, and the program
    sees no emulator; the catalogue, the version, the guild check, every recognition and the
    delivery go through serindo-relay. Every record as the default case has it, the notice, and no
    approval code in either log."""
    with make(name="relay-scan") as s:
        s.start(program=False)
        relay = s.start_relay_mode()
        check(sorted(p.name for p in (s.res / "auth").iterdir()) == ["relay.json"],
              f"the program's auth folder holds {sorted(p.name for p in (s.res / 'auth').iterdir())}")
        s.start_program()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, DEFAULT_PASS, 6, t0, t1)
        log = s.log_lines()
        check(any(l.startswith("INFO:root:relay mode: ") for l in log), "no relay mode line")
        check("INFO:root:축복받은 검토 결과 : 축복받은 티르" in log, "no blessed check through the relay")
        no_code_in(log, "the program's log")
        no_code_in(relay.log().splitlines(), "the relay's log")
        units, images = relay.units()
        check(images == 36, f"the relay recognised {images} images, not the scan's 36")


def _case_relay_wrong_code(make):
    """Relay mode, a wrong code: the Part's "승인코드가 일치하지 않습니다.", the game untouched,
    nothing written; another guild's ID with this guild's code is refused the same way, and
    nothing is written into either guild's area."""
    with make(name="relay-code") as s:
        s.start(program=False)
        other = "223456789012345678"
        s.seed({f"OdinGuild2/{other}": {"approvalCode": "739104", "guildName": "아스가르드"}})
        s.start_relay_mode()
        s.start_program()
        s.main_window()
        for sid, code in [(SERVER_ID, "111111"), (other, APPROVAL_CODE)]:
            s.start_scan(sid, code)
            title, texts = s.wait_message()
            check((title, texts) == ("알림", [MSG_NOT_MATCH]), f"{sid}/{code}: message {title} {texts}")
        s.start_scan("999999999999999999", APPROVAL_CODE)
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_REGISTER_GUILD]), f"unregistered: message {title} {texts}")
        time.sleep(1.0)
        check(s.clicks() == [], f"the game was clicked: {s.clicks()}")
        check(s.boss_times() == {} and s.boss_times(server_id=other) == {}, "records were written")


def _case_relay_save_id(make):
    """Relay mode, the ID save button: the relay says whether the guild is registered, with no
    code sent. An unregistered guild's ID gets the notice and is not saved; the registered guild's
    ID is saved, and the log says its fields stay with the relay. The relay stopped for longer than
    the retries' bound: the error box with the cause, nothing saved."""
    with make(name="relay-save-id", settings=settings(DEFAULT_PASS, 6, True, 0)) as s:
        s.start(program=False)
        relay = s.start_relay_mode()
        s.start_program()
        s.main_window()
        setting_path = s.res / "user_setting.json"
        wait_for("the settings file", lambda: setting_path.exists(), 30)

        def saved_id():
            return json.loads(setting_path.read_text(encoding="utf-8-sig"))["discord_server_id"]

        s.fill_guild("999999999999999999", "")
        s.press("ID저장")
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_REGISTER_GUILD]), f"unregistered: message {title} {texts}")
        check(saved_id() == 0, f"an unregistered guild's ID was saved: {saved_id()}")

        s.fill_guild(SERVER_ID, "")
        s.press("ID저장")
        check(wait_for("the ID saved", lambda: saved_id() == int(SERVER_ID), 30), f"saved {saved_id()}")
        check(any(l.startswith("INFO:root:") and "stay with the relay" in l for l in s.log_lines()),
              "no log line for the registered guild")
        relay_log = relay.log()
        check(relay_log.count("CheckGuild (registration only) ") == 2, "the relay was not asked twice")
        no_code_in(relay_log.splitlines(), "the relay's log")

        relay.pause()
        try:
            s.fill_guild("223456789012345678", "")
            s.press("ID저장")
            title, texts = s.wait_message(timeout=90)
        finally:
            relay.resume()
        check(title == "오류", f"relay away: message {title} {texts}")
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(cause.startswith(("UNAVAILABLE: ", "DEADLINE_EXCEEDED: ")) and not kept, f"relay away: cause {cause!r}")
        check(saved_id() == int(SERVER_ID), f"saved while the relay was away: {saved_id()}")


def wrong_codes(s, count, sid=SERVER_ID):
    for i in range(count):
        s.start_scan(sid, f"{111111 + i}")
        title, texts = s.wait_message()
        check((title, texts) == ("알림", [MSG_NOT_MATCH]), f"wrong code {i + 1}: message {title} {texts}")


def throttled_seconds(s):
    """The box after too many wrong codes: its seconds until attempts are taken again."""
    title, texts = s.wait_message()
    text = "\n".join(texts)
    check(title == "알림" and text.startswith(MSG_THROTTLED + "\n"), f"not the throttled box: {title} {texts}")
    m = re.fullmatch(r"(\d+)(초|분) 후에 다시 시도해 주세요\.", text.split("\n", 1)[1])
    check(m, f"no time to wait in {text!r}")
    return int(m.group(1)) * (60 if m.group(2) == "분" else 1)


GUESS_WINDOW = 20


def _case_relay_guessing(make):
    """Guessing bounded: after 5 wrong codes the right one is refused too, with the box that says
    when to try again; once that time has passed the right code is taken and the scan's records
    arrive. A short window (--guess-window-seconds) for the test."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="relay-guess", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_relay_mode([f"--guess-window-seconds={GUESS_WINDOW}"])
        s.start_program()
        s.main_window()
        wrong_codes(s, 5)
        s.start_scan()
        wait = throttled_seconds(s)
        check(0 < wait <= GUESS_WINDOW, f"wait {wait} s")
        check(s.clicks() == [], "the game was clicked while refused")
        time.sleep(wait + 1)
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"after the wait: message {title} {texts}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)


def _case_relay_shared_allowance(make):
    """Two relay instances on one store share one allowance: 3 wrong codes through the first, 2
    through the second (the program started again with the second's address), and the second
    then refuses the right code."""
    with make(name="relay-shared") as s:
        s.start(program=False)
        s.start_relay_mode([f"--guess-window-seconds={GUESS_WINDOW * 3}"])
        second = s.start_relay_server([f"--guess-window-seconds={GUESS_WINDOW * 3}"], name="relay2")
        s.start_program()
        s.main_window()
        wrong_codes(s, 3)
        s.end_program()
        s._driver = None
        s.use_relay(second.url)
        s.start_program()
        s.main_window()
        wrong_codes(s, 2)
        s.start_scan()
        throttled_seconds(s)
        check(s.clicks() == [], "the game was clicked while refused")


def _case_relay_outage(make):
    """The relay away for 4 s during the delivery (tests/support/tcp_relay.py cuts its connection
    at the Deliver call): the call is made again once the relay is back, every record arrives and
    the "sent" notice shows, with no error line. Then away for longer than the retries' bound at
    the delivery's guild check: the error box with the cause and the kept-records note; the relay
    back, the resend button sends the records without a scan."""
    flags = [True] * 8 + [False]  # the dungeon alone: its calls are counted below
    with make(name="relay-outage", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_relay_mode(between=True)
        s.start_program()
        s.main_window()
        t0 = now()
        s.start_scan()
        # From the dungeon's click: its texts (1), its 오딘's blessed check (2), then the
        # delivery's guild check (3) and the delivery (4).
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.relay("cut-at-request 4 4")
        title, texts = s.wait_message(timeout=120)
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check(s.relay_said("cut at request 4"), "the relay never cut the delivery")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
        log = s.log_lines()
        check(any(l.startswith("INFO:root:relay Deliver: attempt 1 failed, trying again in ") for l in log),
              "the delivery was not sent again")
        check(not any(l.startswith("ERROR:") for l in log), f"error lines {[l for l in log if 'ERROR' in l]}")

        clicks = len(s.clicks())
        t0 = now()
        s.start_scan()
        wait_for("the dungeon's click", lambda: any(c["hit"] == "chapter" for c in s.clicks()[clicks:]), 60, 0.02)
        s.relay("cut-at-request 3 20")
        title, texts = s.wait_message(timeout=120)
        check(title == "오류", f"message {title} {texts}")
        cause, kept = store_failure(texts, MSG_UNREACHABLE)
        check(cause.startswith("UNAVAILABLE: ") and kept, f"cause {cause!r}, kept {kept}")
        check(wait_for("the resend button", lambda: s.button_shown(RESEND_BUTTON), 30), "no resend button")
        time.sleep(6)  # the relay comes back 20 s after the cut
        t1 = now()
        s.press(RESEND_BUTTON)
        title, texts = s.wait_message(timeout=120)
        check((title, texts) == ("알림", [MSG_SENT]), f"message after the resend {title} {texts}")
        check(len([c for c in s.clicks()[clicks:] if c["hit"] == "open"]) == 1, "the game was read again")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
def _case_resend_newer(make):
    """As the resend case, but while our records wait another member's scan writes a newer reading
    of one boss: the resend leaves that boss as the other member wrote it, writes the rest, and its
    notice says that one boss was left."""
    flags = [True, False, False, True, True, True, True, True, False]
    with make(name="resend-newer", settings=settings(flags)) as s:
        s.start(program=False)
        s.start_store_relay()
        s.start_program()
        s.main_window()
        s.start_scan()
        s.wait_click(lambda c: c["hit"] == "chapter")
        s.relay("down")
        title, texts = s.wait_message(timeout=120)
        check(title == "오류" and store_failure(texts, MSG_UNREACHABLE)[1], f"message {title} {texts}")
        check(wait_for("the resend button", lambda: s.button_shown(RESEND_BUTTON), 30), "no resend button")

        readable = sorted(n for n, e in expected_bosses(s.scenario, flags, 6).items()
                          if e[2] and (e[1] == "출현중" or parse_span(e[1])))
        theirs_boss = readable[0]
        theirs = {"bossName": theirs_boss, "fmDateTime": "2099-01-01 00:00:00", "fmDateTimeTo": "2099-01-01 00:01:00"}
        s.seed({f"OdinGuild2/{SERVER_ID}/BossTime/{theirs_boss}": theirs})
        s.relay("up")
        s.press(RESEND_BUTTON)
        title, texts = s.wait_message(timeout=120)
        check((title, "\n".join(texts)) == ("알림", MSG_SENT + "\n" + MSG_RESEND_LEFT_NEWER.format(1)),
              f"message after the resend {title} {texts}")
        stored = s.boss_times()
        check(stored.get(theirs_boss) == theirs, f"{theirs_boss}: the newer reading was replaced: {stored.get(theirs_boss)}")
        check(set(stored) == set(readable), f"documents {sorted(stored)} != {readable}")
        check(all(stored[n]["fmDateTime"] < "2099" for n in readable if n != theirs_boss), f"documents {stored}")
        check(any(l == f"INFO:root:스캔 뒤에 바뀐 보스시간은 다시 보내지 않음: {theirs_boss}" for l in s.log_lines()),
              "the left boss was not logged")
        check(wait_for("the resend button to go", lambda: not s.button_shown(RESEND_BUTTON), 30),
              "the resend button stayed")


def _case_deaf_game(make):
    """A game that drops injected input (it still logs each click): the open click changes nothing
    where the timetable shows, so the scan ends there with the failed-scan box and its reason on the
    second line, and the reason logged; nothing more is clicked, nothing is written, the program
    runs on."""
    with make(name="deaf", game_args=("--ignore-clicks",)) as s:
        s.start()
        s.main_window()
        s.start_scan()
        title, texts = s.wait_message()
        check(title == "오류" and "\n".join(texts) == MSG_SCAN_FAILED + "\n" + MSG_GAME_DID_NOT_REACT,
              f"message {title} {texts}")
        check(f"ERROR:root:보스시간 읽기 중 예외 발생: {MSG_GAME_DID_NOT_REACT}" in s.log_lines(), "no error line")
        time.sleep(1.0)
        check(scan_clicks(s.clicks()) == [("ignored", None)], f"clicks {scan_clicks(s.clicks())}")
        pts = [(c["x"], c["y"]) for c in s.clicks()]
        check(pts == [(29, 339)], f"the click that went unanswered was not the open point: {pts}")
        check(s.boss_times() == {}, "records were written")
        check(s.no_message() and s.program.alive(), "a second message, or the program ended")


def _case_cover_takes_front(make):
    """After the first chapter's click another program's window shows up over the chapter names and
    takes the front, as a messenger's notice does: no click lands on it; the scan brings the game
    back above it and every record is right."""
    with make(name="cover", game_args=("--cover-after", "2", "--cover-title", "메신저 알림")) as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        seq = scan_clicks(clicks_once_closed(s))
        check(seq == expected_click_sequence(DEFAULT_PASS, 6), f"clicks {seq}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, DEFAULT_PASS, 6, t0, t1)
        back = [l for l in s.log_lines() if l.startswith(LOG_GAME_BROUGHT_BACK)]
        check(back and '"메신저 알림"' in back[0], f"the game was not brought back: {back}")


def _case_cover_on_top(make):
    """The window that shows up over the chapter names stays on top of every other window: the scan
    stops at its next click with the reason naming that window; no click lands on it and nothing is
    written."""
    with make(name="cover-top", game_args=("--cover-after", "2", "--cover-topmost")) as s:
        s.start()
        s.main_window()
        s.start_scan()
        title, texts = s.wait_message()
        reason = MSG_OTHER_WINDOW + '"업데이트 알림"'
        check(title == "오류" and "\n".join(texts) == MSG_SCAN_FAILED + "\n" + reason, f"message {title} {texts}")
        check(f"ERROR:root:보스시간 읽기 중 예외 발생: {reason}" in s.log_lines(), "the reason was not logged")
        time.sleep(1.0)
        seq = scan_clicks(s.clicks())
        check(seq == expected_click_sequence(DEFAULT_PASS, 6)[:2], f"clicks {seq}")
        check(s.boss_times() == {}, "records were written")


def _case_slow_open(make):
    """A timetable that shows 0.5 s after the open click and takes no click before: the scan waits
    for it, clicks the first chapter only once it showed, and every record is right."""
    with make(name="slow-open", game_args=("--open-delay", "500")) as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        seq = scan_clicks(clicks_once_closed(s))
        check(seq == expected_click_sequence(DEFAULT_PASS, 6), f"clicks {seq}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, DEFAULT_PASS, 6, t0, t1)
        clicks = s.clicks()
        check(clicks[1]["t"] - clicks[0]["t"] >= 500, f"the first chapter was clicked before the timetable showed")
        check(any(l.startswith(LOG_TIMETABLE_LATE) for l in s.log_lines()), "no line for the late timetable")


def _case_fixed_size_game(make):
    """A game window fixed at 1280 x 800 (it tells the system and puts its size back): moved to
    (10, 10), it refuses the class's size, and the scan start says so at once in the failed-scan
    box with the size it has and the one it needs, not after the window verbs' 10 s wait; nothing is
    clicked, nothing written."""
    with make(name="fixed", game_args=("--fixed-size", "--size", "1280x800")) as s:
        s.start()
        s.main_window()
        s.start_scan()
        title, texts = s.wait_message()
        reason = MSG_GAME_SIZE_WRONG + " (지금 1280 x 800, 필요한 크기 1600 x 1005)"
        check(title == "오류" and "\n".join(texts) == MSG_SCAN_FAILED + "\n" + reason, f"message {title} {texts}")
        log = s.log_lines()
        check(f"ERROR:root:보스시간 읽기 중 예외 발생: {reason}" in log, "the refusal was not logged")
        check(not any("within 10 s" in l for l in log), f"a verb waited out its deadline: {log[-5:]}")
        time.sleep(1.0)
        check(s.clicks() == [], f"the game was clicked: {scan_clicks(s.clicks())}")
        check(s.game_geometry() == (10, 10, 1280, 800), f"game window at {s.game_geometry()}")
        check(s.boss_times() == {}, "records were written")


def _case_large(make):
    """Class "l" (a 2560 x 1600 display, a 2048 x 1280 game window): the tables of that class."""
    flags = [True, False, True, True, True, True, True, True, False]
    with make(name="large", settings=settings(flags), sim_class="l") as s:
        s.start()
        s.main_window()
        t0 = now()
        s.start_scan()
        title, texts = s.wait_message()
        t1 = now()
        check((title, texts) == ("알림", [MSG_SENT]), f"message {title} {texts}")
        check_records(s.boss_times(), s.boss_times(kinds=True), s.scenario, flags, 6, t0, t1)
        pts = [(c["x"], c["y"]) for c in clicks_once_closed(s)]
        check(pts[0] == (33, 372) and pts[-1] == (1638, 403), f"open/close points {pts}")
        game = s.game_geometry()
        check(game == (10, 10, 2048, 1280), f"game window at {game}")



# --- start-up and the main window, for the Windows program -------------------
# Their Linux counterparts are tests/app/start_e2e.py and tests/ui/window_e2e.py,
# whose expectations these share.

CHAPTERS = ["미드가르드", "요툰하임", "니다벨리르", "알브하임", "무스펠하임", "아스가르드", "니플하임", "바나하임"]
SEND_BOX = "세린도에게 전송(끄면 클립보드에 저장됩니다)"
MSG_RESOLUTION = ("윈도우즈 해상도는 다음과 같이 6가지만 지원합니다.\n- 1920 x 1200\n- 1920 x 1080\n"
                  "- 2560 x 1440\n- 2560 x 1600\n- 5120 X 1440\n- 3840 X 1600")
MSG_SCALE = "디스플레이설정 배율이 100%가 이나거나 측정이 안됩니다.."


def expected_setting_file(setting, eol):
    """The settings file as the program writes it: four blanks of indent, the keys in their order, no
    line end at the end, eol between lines."""
    import json
    return json.dumps(setting, indent=4, ensure_ascii=False).replace("\n", eol).encode("utf-8")


MSG_KEY_FILE_FAILED = "인증 파일을 읽지 못해 프로그램을 시작할 수 없습니다: "
MSG_IMAGE_FILE_FAILED = "이미지 파일을 읽지 못해 프로그램을 시작할 수 없습니다: "
MSG_LOG_FILE_FAILED = "로그 파일을 열 수 없어 파일에 기록하지 않고 계속합니다: "


def _case_store_down_at_start(make):
    """The store cannot be reached when the program starts: while the catalogue's read is repeated, a
    small window titled with the program's name says that it is connecting; after the retries'
    bound, the catalogue's error box with the store's cause on its second line, no main window, and
    the program ends with status 1. (On Linux: tests/ui/window_e2e.py, store-down.)"""
    with make(name="store-down") as s:
        s.start(program=False)
        s.start_store_relay()
        s.relay("down")
        s.start_program()
        connecting = harness.APP_TITLE.split(" ")[0]
        wait_for("the connecting window", lambda: any(w["text"] == connecting for w in s.driver.windows()), 60)
        title, texts = s.wait_message(timeout=60, press=None)
        check(title == "오류", f"message {title} {texts}")
        cause, _ = store_failure(texts, MSG_CATALOGUE)
        check(cause.startswith("UNAVAILABLE: "), f"cause {cause!r}")
        check(not any(w["text"] == connecting for w in s.driver.windows()), "the connecting window stayed")
        check(not s.main_window_shown(), "the main window appeared")
        s.wait_message()
        rc = s.program.popen.wait(60)
        check(rc == 1, f"a start that failed ends with status 1, got {rc}")


def _case_missing_key(make):
    """What ends the start before the main window is seen on Windows, where standard error reaches
    nobody: an error box naming the file, the fault and what to do, besides the log's one line (on
    standard error and in the log file), and status 1 (non-zero once the toolkit runs). A log file
    that cannot be opened is a warning box, and the start goes on."""
    with make(name="missing-key") as s:
        s.prepare_program()
        log_file = s.res / "serindo-ocr.log"

        def start(titles):
            p = s.launch_program()
            seen = [s.wait_message(titles=(t,)) for t in titles]
            rc = p.popen.wait(120)
            check(not any(w["text"].startswith(harness.APP_TITLE) for w in s.driver.windows()), "a window appeared")
            return rc, ["\n".join(texts) for _, texts in seen], s.log_lines()

        def check_box(text, headline, file):
            lines = text.split("\n")
            # A key file's box says on a fourth line what a relay deployment needs instead.
            count = 4 if headline == MSG_KEY_FILE_FAILED else 3
            check(len(lines) == count and lines[0] == headline + file and file.replace("\\", "/") in lines[1],
                  f"the box names {file}, then the fault: {text!r}")
            if count == 4:
                check("relay.json" in lines[3], f"the box names what relay mode needs: {text!r}")

        # No recognition key: the first thing the program reads.
        rc, (text,), lines = start(["오류"])
        check(rc == 1, f"exit status {rc}")
        check_box(text, MSG_KEY_FILE_FAILED, "auth\\cloudvision.json")
        check("auth\\README.txt" in text, f"the box points to the README: {text!r}")
        check(len(lines) == 1 and "cloudvision.json" in lines[0], f"one line naming the key file: {lines}")
        in_file = log_file.read_text(encoding="utf-8").splitlines()
        check(in_file == lines, f"the log file holds the line: {in_file}")

        # A log file that cannot be opened (a folder in its place): the warning, then the start goes on.
        log_file.unlink()
        log_file.mkdir()
        rc, (warning, text), lines = start(["경고", "오류"])
        check(rc == 1, f"exit status {rc}")
        check(warning.startswith(MSG_LOG_FILE_FAILED) and "serindo-ocr.log" in warning.split("\n")[0],
              f"the warning names the log file: {warning!r}")
        check_box(text, MSG_KEY_FILE_FAILED, "auth\\cloudvision.json")
        log_file.rmdir()

        # A missing clock icon template, read right after the recognition key.
        s.start_vision()  # both keys
        (s.res / "images" / "clockicon.png").unlink()
        rc, (text,), lines = start(["오류"])
        check(rc == 1, f"exit status {rc}")
        check_box(text, MSG_IMAGE_FILE_FAILED, "images\\clockicon.png")
        shutil.copy(harness.ROOT / "images" / "clockicon.png", s.res / "images" / "clockicon.png")

        # No store key: the gate passes, the main window's construction fails.
        (s.res / "auth" / "firebase.json").unlink()
        rc, (text,), lines = start(["오류"])
        check(rc != 0, f"exit status {rc}")
        check_box(text, MSG_KEY_FILE_FAILED, "auth\\firebase.json")
        check("auth\\README.txt" in text, f"the box points to the README: {text!r}")

        # A relay file that names plain http elsewhere: refused before anything else is read.
        (s.res / "auth" / "relay.json").write_text('{"relay": "http://relay.example.org"}', encoding="utf-8")
        rc, (text,), lines = start(["오류"])
        check(rc == 1, f"exit status {rc}")
        check_box(text, MSG_RELAY_FILE_FAILED, "auth\\relay.json")
        check('{"relay": "https://..."}' in text, f"the box says what the file holds: {text!r}")
        (s.res / "auth" / "relay.json").unlink()


def _refused_start(make, name, message, **kw):
    with make(name=name, **kw) as s:
        s.start_vision()  # its keys; the gate refuses before the store is opened
        s.start_program()
        title, texts = s.wait_message(titles=("경고",))
        check((title, texts) == ("경고", [message]), f"warning {title} {texts}")
        rc = s.program.popen.wait(60)
        check(rc != 0, f"a refused start ends with a non-zero status, got {rc}")
        check(not any(w["text"] == harness.APP_TITLE for w in s.driver.windows()), "the main window appeared")


def _case_unsupported_resolution(make):
    """A 1600 x 900 display: the resolution warning, then the program ends."""
    _refused_start(make, "resolution", MSG_RESOLUTION)


def _case_scale_125(make):
    """A display scale of 125 % (LogPixels 120): the scale warning, then the program ends."""
    _refused_start(make, "scale", MSG_SCALE, density=120)


def _case_main_window(make):
    """The main window's texts and states as a user first sees them, the settings file written with
    the defaults byte for byte, and each change a user makes in the file at once."""
    with make(name="window") as s:
        s.env["GRPC_VERBOSITY"] = "DEBUG"  # gRPC names the resolver it chose
        s.start()
        frame = s.main_window()
        d = s.driver
        kids = wait_for("the game window listed", lambda: (lambda k: k if any(
            c["class"] == "ComboBox" and c["text"].startswith("odin- ") for c in k) else None)(d.children(frame)), 60)
        boxes = {c["text"]: c for c in kids if "checked" in c}
        check(list(boxes) == CHAPTERS + ["던전", SEND_BOX], f"check boxes {list(boxes)}")
        checked = [n for n, c in boxes.items() if c["checked"]]
        check(checked == ["미드가르드", "니플하임", "바나하임", SEND_BOX], f"checked {checked}")
        buttons = [c["text"] for c in kids if c["class"] == "Button" and "checked" not in c]
        for label in ["오딘창 다시 찾기", "오딘창 크기조정", "ID저장", harness.START_BUTTON]:
            check(label in buttons, f"button {label!r} missing from {buttons}")
        statics = [c["text"] for c in kids if c["class"] == "Static"]
        for label in ["윈도우크기", "보스시간 인식하지 않을 챕터만 체크", "캐릭터가 갈 수 있는 최대 챕터 : ", "디코서버ID",
                      "  승인코드 "]:
            check(label in statics, f"label {label!r} missing from {statics}")
        edits = [c for c in kids if c["class"] == "Edit"]
        sizes = [(c["text"], c["enabled"]) for c in edits if c["text"] in ("1600", "1005")]
        check(sizes == [("1600", False), ("1005", False)], f"size fields {sizes}")
        combos = [c for c in kids if c["class"] == "ComboBox"]
        games = [d.items(c) for c in combos if c["text"].startswith("odin- ")]
        check(games == [{"items": [f"odin- {s.game_window}"], "selected": 0}], f"game chooser {games}")
        chapter_choice = [c for c in combos if c["text"] == "니플하임"]
        chapters = [d.items(c) for c in chapter_choice]
        check(chapters == [{"items": CHAPTERS, "selected": 6}], f"chapter choice {chapters}")
        status = [c for c in kids if c["class"] == "msctls_statusbar32"]
        check(len(status) == 1, f"status bars {status}")

        setting_path = s.res / "user_setting.json"
        defaults = settings(DEFAULT_PASS, 6, True, 0)
        wait_for("the default settings written", lambda: setting_path.exists(), 30)
        raw = setting_path.read_bytes()
        check(raw == expected_setting_file(defaults, s.line_end), f"settings file {raw!r}")

        # Each change a user makes is in the file at once, in the same format.
        d.set_check(boxes["던전"], True)
        flags = DEFAULT_PASS[:8] + [True]
        want = expected_setting_file(settings(flags, 6, True, 0), s.line_end)
        wait_for("the dungeon flag saved", lambda: setting_path.read_bytes() == want, 30)
        d.choose(chapter_choice[0], 7)
        want = expected_setting_file(settings(flags, 7, True, 0), s.line_end)
        wait_for("the chapter saved", lambda: setting_path.read_bytes() == want, 30)
        d.set_check(boxes[SEND_BOX], False)
        want = expected_setting_file(settings(flags, 7, False, 0), s.line_end)
        wait_for("the send flag saved", lambda: setting_path.read_bytes() == want, 30)

        # A settings change, as Windows sends when a monitor's scale changes, re-checks the
        # scale (Wine cannot change it while a program runs): still 100 %, so the program runs on.
        d.setting_change(frame)
        wait_for("the scale re-checked", lambda: "DEBUG:root:check_display_scale" in s.log_lines("DEBUG"), 30)
        time.sleep(0.3)
        check(s.no_message(), "a message appeared after the scale re-check")
        rc = s.end_program()
        check(rc == 0, f"closing the window ends the program normally, got {rc}")
        # Host names go through the system's resolver, not c-ares.
        log = s.log()
        check("Using native dns resolver" in log and "Using ares dns resolver" not in log,
              "gRPC uses the native DNS resolver")

@dataclass(frozen=True)
class Case:
    name: str
    run: object  # run(make_stack)
    size: str = "1920x1080"
    runners: tuple = ("linux", "wine")


CASES = [
    Case("default", _case_default),
    Case("clipboard", _case_clipboard),
    Case("clipboard_held", _case_clipboard_held, runners=("wine",)),
    Case("pointer_abort", _case_pointer_abort),
    Case("start_during_scan", _case_start_during_scan),
    Case("close_during_scan", _case_close_during_scan),
    Case("close_during_box", _case_close_during_box, runners=("wine",)),
    Case("close_store_away", _case_close_store_away),
    Case("close_during_delivery", _case_close_during_delivery),
    Case("close_newer_version", _case_close_newer_version),
    Case("second_start", _case_second_start),
    Case("second_start_elsewhere", _case_second_start_elsewhere),
    Case("guild_refused", _case_guild_refused),
    Case("store_fails", _case_store_fails),
    Case("store_outage", _case_store_outage),
    Case("resend", _case_resend),
    Case("resend_newer", _case_resend_newer),
    Case("vision_down", _case_vision_down),
    Case("large", _case_large, size="2560x1600"),
    Case("deaf_game", _case_deaf_game),
    Case("fixed_size_game", _case_fixed_size_game),
    Case("cover_takes_front", _case_cover_takes_front),
    Case("cover_on_top", _case_cover_on_top),
    Case("slow_open", _case_slow_open),
    Case("slow_recognition", _case_slow_recognition, runners=("linux",)),
    Case("store_down_at_start", _case_store_down_at_start, runners=("wine",)),
    Case("missing_key", _case_missing_key, runners=("wine",)),
    Case("unsupported_resolution", _case_unsupported_resolution, size="1600x900", runners=("wine",)),
    Case("scale_125", _case_scale_125, runners=("wine",)),
    Case("main_window", _case_main_window, runners=("wine",)),
    Case("token_over_tls", _case_token_over_tls, runners=("wine",)),
    Case("relay_scan", _case_relay_scan),
    Case("relay_wrong_code", _case_relay_wrong_code),
    Case("relay_save_id", _case_relay_save_id),
    Case("relay_guessing", _case_relay_guessing),
    Case("relay_shared_allowance", _case_relay_shared_allowance, runners=("linux",)),
    Case("relay_outage", _case_relay_outage),
]


def cases_for(runner):
    return {c.name: c for c in CASES if runner in c.runners}


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        for c in cases_for(sys.argv[2]).values():
            print(c.name, c.size)
        sys.exit(0)
    print(__doc__, file=sys.stderr)
    sys.exit(2)
