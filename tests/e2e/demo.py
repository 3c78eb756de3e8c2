#!/usr/bin/python3
"""The main job as a user does it, on local stand-ins for the cloud services:
types the Discord server ID and the approval code, presses "보스타임 자동인식 시작",
dismisses the confirmation and prints the BossTime documents as the guild's bot
reads them. Screenshots and logs go to OUT. Exit status 0 only when the scan
delivered.

    demo.py --build BUILD_DIR --out OUT
"""

import argparse
import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import MSG_SENT, SERVER_ID, Stack  # noqa: E402


SHOTS = [
    ("1-main-window.png", "the main window as it opens, the server ID and approval code still empty"),
    ("2-guild-typed.png", "the server ID and the approval code typed"),
    ("3-scanning.png", "mid-scan: the game's boss timetable at one chapter, opened by the program's clicks"),
    ("4-confirmation.png", "the scan done, the timetable closed: the box \"" + MSG_SENT + "\""),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    began = time.monotonic()

    def step(text):
        print(f"demo:   [{time.monotonic() - began:5.1f} s] {text}", flush=True)

    with Stack(args.build, keep=out, name="demo") as s:
        step("starting the Firestore emulator, the Vision emulator and the game simulator")
        s.start(program=False)
        step("starting serindo-ocr")
        s.start_program()
        s.main_window()
        time.sleep(0.5)
        s.screenshot("1-main-window")
        step(f"typing the server ID {SERVER_ID} and the approval code, pressing the start button")
        s.fill_guild()
        s.screenshot("2-guild-typed")
        start = time.monotonic()
        s.press_start()
        s.wait_click(lambda c: c["hit"] == "chapter", timeout=60)
        step("scanning: the program is clicking through the game's boss timetable")
        time.sleep(0.3)
        s.screenshot("3-scanning")
        title, texts = s.wait_message(press=None)
        took = time.monotonic() - start
        s.screenshot("4-confirmation")
        s.wait_message()
        step(f"the program said [{title}] {' / '.join(texts)} after {took:.1f} s of scanning")
        docs = s.boss_times()
        print(f"demo: OdinGuild2/{SERVER_ID}/BossTime as the bot reads it ({len(docs)} documents):")
        order = ["fmDateTime", "fmDateTimeTo", "errorMargin", "bossName", "chapNumber", "chapName", "chapAlias",
                 "blessed"]
        for name, doc in sorted(docs.items(), key=lambda kv: kv[1].get("fmDateTime", "")):
            fields = {k: doc[k] for k in order if k in doc} | {k: v for k, v in doc.items() if k not in order}
            print(f"  {name}: " + json.dumps(fields, ensure_ascii=False))
        ok = texts == [MSG_SENT] and len(docs) > 0
    print(f"demo: screenshots in {out}:")
    for name, what in SHOTS:
        if (out / name).exists():
            print(f"  {name:20} {what}")
    print("demo: logs there too: clicks.jsonl (every click the game received), <part>.err and <part>.out (each "
          "part's output: serindo-ocr, firestore, vision, game-sim), build.log, display.log")
    if not ok:
        print("demo: the scan did not deliver", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
