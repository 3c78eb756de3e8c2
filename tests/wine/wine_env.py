"""The Wine side of the tests of the Windows program: the environment of a
prepared prefix (tests/wine/make-prefix), Windows paths for host files, and
what every Wine test checks before it starts, so that a missing piece fails
with a message naming the command that provides it, never a silent skip."""

import contextlib
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent


class Missing(RuntimeError):
    pass


def require(what, present, provider):
    if not present:
        raise Missing(f"{what} is missing ({provider})")


def wine_env(prefix, base=None):
    """The environment for running programs in the prefix, on the current display."""
    env = dict(os.environ if base is None else base)
    require("the Wine prefix " + str(prefix), (Path(prefix) / "system.reg").exists(),
            "tests/wine/make-prefix PREFIX makes one; CTest's wine.prefix test does it once per run")
    for tool in ("wine", "wineserver"):
        require(tool, shutil.which(tool), "scripts/setup installs Wine")
    env.update(WINEPREFIX=str(prefix), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml=",
               # Wine needs a UTF-8 locale for Korean file names, whatever the caller's is.
               LC_ALL="C.UTF-8", LANG="C.UTF-8")
    env.pop("LANGUAGE", None)
    return env


@contextlib.contextmanager
def private_prefix(template):
    """A copy of the run's prepared prefix (tests/wine/copy-prefix) for one test alone: its own
    wineserver, desktop, clipboard and registry, so Wine tests run side by side. Made beside the
    template (TEMPLATE.copies/, which tests/wine/remove-prefix removes with it); everything Wine
    started in it is ended and the copy removed when the test ends."""
    template = Path(template).resolve()
    wine_env(template)  # names what is missing before anything is copied
    copies = template.parent / (template.name + ".copies")
    copies.mkdir(exist_ok=True)
    holder = Path(tempfile.mkdtemp(prefix="test-", dir=copies))
    copy = holder / "prefix"
    try:
        subprocess.run([str(HERE / "copy-prefix"), str(template), str(copy)], check=True, timeout=300)
        yield copy
    finally:
        if (copy / "system.reg").exists():
            wine_stop_all(wine_env(copy))
        shutil.rmtree(holder, ignore_errors=True)


def windows_path(path):
    """The host path as Windows programs in the prefix see it (drive Z: is the host's root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def exe(build, relative, provider="scripts/build-windows builds it"):
    path = Path(build) / relative
    require(f"{path}", path.exists(), provider)
    return path


def start_wineserver(env):
    """Starts the prefix's server afresh, with none of our pipes: a server still running holds the
    desktop of another display, and one started by the first Wine program would inherit that
    program's pipes and hold them open after the program has ended."""
    wine_stop_all(env)
    subprocess.run(["wineserver"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=60)


def wine_stop_all(env):
    """Ends every program of the prefix (wineserver -k) and waits for the server."""
    subprocess.run(["wineserver", "-k"], env=env, check=False, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, check=False, timeout=60)
