"""The Firestore emulator of tools/firestore for tests that run the real
program: started on a free loopback port, seeded, stopped again.

    from firestore_emulator import Emulator
    with Emulator() as emu:
        emu.seed({"OdinVersionControl/velkaro": {"Version": 1.94}})
        subprocess.run([exe], env=dict(os.environ, FIRESTORE_EMULATOR_HOST=emu.host))

main_window_docs() gives what the main window needs to be built and shown:
a nine-entry catalogue and the released version.
"""

import json
import os
import subprocess

TOOLS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools", "firestore")
CHAPTERS = ["미드가르드", "요툰하임", "니다벨리르", "알브하임", "무스펠하임", "아스가르드", "니플하임", "바나하임", "던전"]


def main_window_docs(version=1.94, catalogue=True):
    entries = [
        {
            "chapNumber": i + 1,
            "chapName": name,
            "chapAlias": f"c{i}",
            "clickPosSmall": {"x": 100 + i, "y": 200},
            "clickPos": {"x": 130 + i, "y": 260},
            "bossList": [{"bossName": f"보스{i}"}],
        }
        for i, name in enumerate(CHAPTERS)
    ]
    return {
        "OdinData/OdinChapterBoss": {"chapBossList": entries} if catalogue else None,
        "OdinVersionControl/velkaro": {"Version": version} if version is not None else None,
    }


class Emulator:
    def __init__(self):
        self.proc = subprocess.Popen(
            ["node", os.path.join(TOOLS, "emulator.js"), "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        )
        line = self.proc.stdout.readline().strip()
        prefix = "FIRESTORE_EMULATOR_HOST="
        if not line.startswith(prefix):
            self.stop()
            raise RuntimeError(f"the emulator did not start: {line!r}")
        self.host = line[len(prefix):]

    def seed(self, docs):
        env = dict(os.environ, FIRESTORE_EMULATOR_HOST=self.host)
        subprocess.run(["node", os.path.join(TOOLS, "seed.js"), "-"], input=json.dumps(docs), text=True,
                       env=env, check=True, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
