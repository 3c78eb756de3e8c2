#!/usr/bin/env python3
"""Runs the steps of packaging/relay/Dockerfile in fresh Debian 12 roots, as a
container builder would (no container engine runs here): one debootstrap
minbase root is made and copied for each stage, then every FROM, ENV, COPY
(with .dockerignore, and --from a stage), RUN (in a chroot with /dev and /proc,
as the stage's USER in its WORKDIR), USER, WORKDIR and ENTRYPOINT is carried
out in order. At the end the image's entry point runs as its user, with
stand-in keys where Cloud Run mounts the secrets, and must listen.

Slow (a root, the build packages, a build): skipped (77) unless
SERINDO_IMAGE_TEST=1. Needs root and the network (Debian's mirror, npm's
registry), so it runs outside scripts/test's loopback namespace:

    SERINDO_IMAGE_TEST=1 tests/relay/image_steps_test.py      # or: ctest -L image, in build/

SERINDO_IMAGE_MIRROR names the Debian mirror (default: deb.debian.org);
SERINDO_IMAGE_KEEP=1 keeps the roots (the folder is printed). Prints each
step's time and the total.
"""

import fnmatch
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DOCKERFILE = ROOT / "packaging" / "relay" / "Dockerfile"


def log(text):
    print(text, flush=True)


def ignored_patterns():
    f = ROOT / ".dockerignore"
    if not f.exists():
        return []
    return [l.strip().lstrip("/") for l in f.read_text().splitlines() if l.strip() and not l.startswith("#")]


def is_ignored(rel, patterns):
    """As .dockerignore matches: a pattern names paths from the context's root (a
    folder that matches takes what it holds along); "**/" matches at any depth."""
    parts = rel.split("/")
    prefixes = ["/".join(parts[:i]) for i in range(1, len(parts) + 1)]
    for p in patterns:
        if p.startswith("**/"):
            if any(fnmatch.fnmatch(part, p[3:]) for part in parts):
                return True
        elif any(fnmatch.fnmatch(prefix, p) for prefix in prefixes):
            return True
    return False


def copy_context(src_rel, dest):
    patterns = ignored_patterns()
    src = (ROOT / src_rel).resolve()
    if src.is_file():
        dest.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dest if not str(dest).endswith("/") else dest / src.name)
        return
    for dirpath, dirnames, filenames in os.walk(src):
        rel_dir = os.path.relpath(dirpath, ROOT)
        rel_dir = "" if rel_dir == "." else rel_dir
        dirnames[:] = [d for d in dirnames if not is_ignored(os.path.join(rel_dir, d) if rel_dir else d, patterns)]
        for name in filenames:
            rel = os.path.join(rel_dir, name) if rel_dir else name
            if is_ignored(rel, patterns):
                continue
            target = dest / os.path.relpath(os.path.join(dirpath, name), src)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(os.path.join(dirpath, name), target, follow_symlinks=False)


def instructions():
    lines, current = [], ""
    for raw in DOCKERFILE.read_text().splitlines():
        if raw.strip().startswith("#") or not raw.strip():
            continue
        current += raw.rstrip("\\").strip() + " " if raw.endswith("\\") else raw.strip()
        if not raw.endswith("\\"):
            lines.append(current)
            current = ""
    for line in lines:
        word, _, rest = line.partition(" ")
        yield word.upper(), rest.strip()


class Stage:
    def __init__(self, path, name):
        self.path = path
        self.name = name
        self.env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root"}
        # A shared machine limits the build's jobs as for every other build.
        if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            self.env["CMAKE_BUILD_PARALLEL_LEVEL"] = os.environ["CMAKE_BUILD_PARALLEL_LEVEL"]
        self.user = None
        self.workdir = "/"
        self.entrypoint = None
        self.mounted = []

    def mount(self):
        for what, args in (("dev", ["--bind", "/dev"]), ("proc", ["-t", "proc", "proc"])):
            target = self.path / what
            target.mkdir(exist_ok=True)
            subprocess.run(["mount", *args, str(target)], check=True)
            self.mounted.append(target)
        shutil.copy("/etc/resolv.conf", self.path / "etc" / "resolv.conf")

    def unmount(self):
        for target in reversed(self.mounted):
            subprocess.run(["umount", "-l", str(target)], check=False)
        self.mounted = []

    def chroot(self, command, user=None, **kw):
        user = user if user is not None else self.user
        args = ["chroot"] + ([f"--userspec={user}:{user}"] if user else []) + [str(self.path), "/usr/bin/env", "-i"]
        args += [f"{k}={v}" for k, v in self.env.items()]
        args += ["/bin/sh", "-c", f"cd {shlex.quote(self.workdir)} && {command}"]
        return subprocess.run(args, **kw)


def main():
    if os.environ.get("SERINDO_IMAGE_TEST") != "1":
        print("skipped: set SERINDO_IMAGE_TEST=1 (root, the network, about 3 GB and 20 minutes)")
        return 77
    if os.geteuid() != 0:
        print("needs root (debootstrap, chroot)")
        return 1
    mirror = os.environ.get("SERINDO_IMAGE_MIRROR", "http://deb.debian.org/debian")
    work = Path(tempfile.mkdtemp(prefix="serindo-image-", dir="/var/tmp"))
    log(f"image steps in {work}")
    started = time.monotonic()
    times = []
    stages = {}
    final = None

    def step(what, fn):
        t = time.monotonic()
        log(f"--- {what}")
        fn()
        times.append((what, time.monotonic() - t))
        log(f"    {times[-1][1]:.0f} s")

    try:
        base = work / "base"
        step("debootstrap --variant=minbase bookworm", lambda: subprocess.run(
            ["debootstrap", "--variant=minbase", "bookworm", str(base), mirror], check=True,
            stdout=subprocess.DEVNULL))
        for n, (word, rest) in enumerate(instructions()):
            if word == "FROM":
                m = re.match(r"(\S+)(?:\s+AS\s+(\S+))?$", rest, re.I)
                image, name = m.group(1), m.group(2) or f"stage{n}"
                if not image.startswith("debian:bookworm"):
                    raise RuntimeError(f"only Debian 12 stages are carried out, not {image}")
                if final:
                    final.unmount()
                final = Stage(work / name, name)
                # cp -a keeps the root's device nodes as nodes (a copy that reads
                # them would read /dev/zero for ever).
                step(f"FROM {rest}", lambda: subprocess.run(["cp", "-a", str(base), str(final.path)], check=True))
                final.mount()
                stages[name] = final
                # A machine whose network inspects TLS gives its builds the
                # network's certificate (NODE_EXTRA_CA_CERTS, as npm here has it).
                extra = os.environ.get("NODE_EXTRA_CA_CERTS")
                if extra and Path(extra).is_file():
                    shutil.copy(extra, final.path / "etc" / "serindo-network-ca.crt")
                    final.env["NODE_EXTRA_CA_CERTS"] = "/etc/serindo-network-ca.crt"
            elif word == "ENV":
                k, _, v = rest.partition("=")
                final.env[k] = v
            elif word == "COPY":
                parts = shlex.split(rest)
                source_stage = None
                if parts[0].startswith("--from="):
                    source_stage = stages[parts.pop(0).split("=", 1)[1]]
                *sources, dest = parts
                dest_path = final.path / dest.lstrip("/")

                def copy():
                    for s in sources:
                        if source_stage:
                            src = source_stage.path / s.lstrip("/")
                            dest_path.parent.mkdir(parents=True, exist_ok=True)
                            shutil.copy2(src, dest_path)
                        else:
                            copy_context(s, dest_path)
                step(f"COPY {rest}", copy)
            elif word == "RUN":
                step(f"RUN {rest[:100]}", lambda: final.chroot(rest, check=True))
            elif word == "USER":
                final.user = rest
            elif word == "WORKDIR":
                final.workdir = rest
                (final.path / rest.lstrip("/")).mkdir(parents=True, exist_ok=True)
            elif word == "ENTRYPOINT":
                final.entrypoint = json.loads(rest)
            else:
                raise RuntimeError(f"an instruction this script does not carry out: {word}")

        # The image as Cloud Run runs it.
        def check_image():
            exe = final.entrypoint[0]
            ldd = final.chroot(f"ldd {exe}", user="root", capture_output=True, text=True)
            if ldd.returncode != 0 or "not found" in ldd.stdout:
                raise RuntimeError("the relay's libraries are not all in the image:\n" + ldd.stdout)
            uid = final.chroot("id -u", capture_output=True, text=True, check=True).stdout.strip()
            if uid == "0":
                raise RuntimeError("the image runs as root")
            if final.chroot("touch /relay/x 2>/dev/null", check=False).returncode == 0:
                raise RuntimeError("the relay's user may write its folder")
            for secret, name in (("firebase", "firebase.json"), ("cloudvision", "cloudvision.json")):
                folder = final.path / "secrets" / secret
                folder.mkdir(parents=True, exist_ok=True)
                subprocess.run([str(ROOT / "tests/support/make-service-account"), str(folder / name),
                                "http://127.0.0.1:9/token"], check=True)
                os.chmod(folder / name, 0o444)
            final.env.update({"FIRESTORE_EMULATOR_HOST": "127.0.0.1:9", "VISION_EMULATOR_HOST": "127.0.0.1:9",
                              "PORT": "0"})
            args = " ".join(shlex.quote(a) for a in final.entrypoint) + " --listen 127.0.0.1:0"
            proc = subprocess.Popen(
                ["chroot", f"--userspec={final.user}:{final.user}", str(final.path), "/usr/bin/env", "-i",
                 *[f"{k}={v}" for k, v in final.env.items()], "/bin/sh", "-c", f"cd {final.workdir} && exec {args}"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            line = proc.stdout.readline().strip()
            proc.send_signal(signal.SIGTERM)
            err = proc.communicate(timeout=20)[1]
            if not line.startswith("listening on 127.0.0.1:") or proc.returncode != 0:
                raise RuntimeError(f"the image's relay did not listen and stop cleanly ({line!r}, "
                                   f"status {proc.returncode}):\n{err[-3000:]}")
            log(f"    the image's relay: {line}, stopped with status 0; "
                f"{(final.path / exe.lstrip('/')).stat().st_size / 1e6:.1f} MB")
        step("the image runs", check_image)
        if final:
            final.unmount()
        size = subprocess.run(["du", "-sm", str(final.path)], capture_output=True, text=True).stdout.split()[0]
        log(f"the image's root: {size} MB")
        log("steps: " + "; ".join(f"{w.split(' ')[0]} {t:.0f} s" for w, t in times))
        log(f"all steps: {time.monotonic() - started:.0f} s")
        return 0
    finally:
        for s in stages.values():
            s.unmount()
        still = [m for m in Path("/proc/mounts").read_text().split("\n") if str(work) in m]
        if os.environ.get("SERINDO_IMAGE_KEEP") == "1" or still:
            # Never remove a root that still has the machine's /dev inside it.
            log(f"kept {work}" + (f" (still mounted: {still})" if still else ""))
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
