"""serindo-relay for tests that run the program against it: started on a free
loopback port in a folder of its own holding stand-in keys, stopped again.

    from relay_server import RelayServer
    with RelayServer(build_dir, firestore_host, vision_host, auth_dir=res / "auth",
                     args=["--guess-window-seconds=5"]) as relay:
        (res / "auth" / "relay.json").write_text(json.dumps({"relay": relay.url}))
        ...
        relay.units()          # images billed so far (from the relay's log)

auth_dir: a folder holding firebase.json and cloudvision.json (copied), such as
the one tests/e2e/harness.py makes for the program, whose cloudvision.json the
Vision emulator already honours. Without it, fresh keys are made with
make-service-account and their token_uri pointing at the Vision emulator
(start the emulator with --key <relay.folder>/auth/cloudvision.json then).

The relay's standard error (its log) is in relay.log_path; pause() and resume()
stop and continue the process (a relay that is away for a while).

As a command: relay_server.py --build DIR --firestore HOST:PORT --vision HOST:PORT
[--auth DIR] [-- RELAY ARGS...] prints RELAY=http://127.0.0.1:PORT and runs until
its standard input ends.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MAKE_KEY = ROOT / "tests" / "support" / "make-service-account"
LISTENING = re.compile(r"^listening on (\S+):(\d+)$")
UNITS = re.compile(r"(\d+) units for (\d+) images so far")


def _die_with_parent():
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG


class RelayServer:
    def __init__(self, build_dir, firestore_host, vision_host, auth_dir=None, project="serindo-test",
                 args=(), env=None, log_dir=None, name="relay", start=True, timeout=30.0):
        self.build = Path(build_dir).resolve()
        self.exe = self.build / "serindo-relay"
        self.name = name
        self.folder = Path(tempfile.mkdtemp(prefix=f"serindo-{name}-"))
        auth = self.folder / "auth"
        auth.mkdir()
        for key in ("firebase.json", "cloudvision.json"):
            if auth_dir:
                shutil.copy(Path(auth_dir) / key, auth / key)
            else:
                subprocess.run([str(MAKE_KEY), str(auth / key), f"http://{vision_host}/token", project], check=True)
        self.env = dict(os.environ if env is None else env)
        self.env["FIRESTORE_EMULATOR_HOST"] = firestore_host
        self.env["VISION_EMULATOR_HOST"] = vision_host
        self.env.pop("PORT", None)
        self.args = [str(a) for a in args]
        logs = Path(log_dir) if log_dir else self.folder
        self.log_path = logs / f"{name}.err"
        self.out_path = logs / f"{name}.out"
        self.popen = None
        self.host = None
        self.url = None
        if start:
            self.start(timeout)

    def start(self, timeout=30.0):
        self.popen = subprocess.Popen(
            [str(self.exe), "--listen", "127.0.0.1:0", *self.args], cwd=self.folder, env=self.env,
            stdin=subprocess.DEVNULL, stdout=open(self.out_path, "wb"), stderr=open(self.log_path, "ab"),
            start_new_session=True, preexec_fn=_die_with_parent)
        deadline = time.monotonic() + timeout
        while True:
            m = next((LISTENING.match(l) for l in self.out_path.read_text(errors="replace").splitlines()
                      if LISTENING.match(l)), None)
            if m:
                self.host = f"{m.group(1)}:{m.group(2)}"
                self.url = f"http://{self.host}"
                return self
            if self.popen.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"serindo-relay did not start: {self.log()[-2000:]}")
            time.sleep(0.05)

    def log(self):
        return self.log_path.read_text(encoding="utf-8", errors="replace") if self.log_path.exists() else ""

    def units(self):
        """(units billed, images recognised) so far, as the relay's last Recognize line says."""
        found = UNITS.findall(self.log())
        return (int(found[-1][0]), int(found[-1][1])) if found else (0, 0)

    def pause(self):
        os.killpg(self.popen.pid, signal.SIGSTOP)

    def resume(self):
        os.killpg(self.popen.pid, signal.SIGCONT)

    def stop(self, timeout=10.0):
        if self.popen and self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGCONT)
                os.killpg(self.popen.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.popen.pid, signal.SIGKILL)
                self.popen.wait()
        return self.popen.returncode if self.popen else None

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Runs serindo-relay on a free loopback port.")
    parser.add_argument("--build", required=True)
    parser.add_argument("--firestore", required=True)
    parser.add_argument("--vision", required=True)
    parser.add_argument("--auth")
    parser.add_argument("rest", nargs="*")
    a = parser.parse_args(argv)
    with RelayServer(a.build, a.firestore, a.vision, auth_dir=a.auth, args=a.rest, log_dir=".") as relay:
        print(f"RELAY={relay.url}", flush=True)
        sys.stdin.read()


if __name__ == "__main__":
    main(sys.argv[1:])
