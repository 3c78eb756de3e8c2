#!/usr/bin/python3
"""The Windows prefix cache: what collect-cache removes and keeps, and the use
stamp scripts/windows-prefix touches when it hands a complete prefix out.

    test_prefix_cache.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
COLLECT = ROOT / "scripts/windows-deps/collect-cache"
PREFIX_SCRIPT = ROOT / "scripts/windows-prefix"
DAY = 86400


def make_entry(cache, rel, age_days, stamp=".complete", libraries=None, used_days=None):
    """A cache folder with one file and a stamp (and a use stamp) of the given ages."""
    d = cache / rel
    d.mkdir(parents=True)
    (d / "lib").mkdir()
    (d / "lib" / "libx.a").write_bytes(b"x" * 4096)
    now = time.time()
    if stamp:
        (d / stamp).touch()
        os.utime(d / stamp, (now - age_days * DAY,) * 2)
    if used_days is not None:
        (d / ".last-used").touch()
        os.utime(d / ".last-used", (now - used_days * DAY,) * 2)
    if libraries:
        (d / ".libraries").write_text("".join(f"{n} {k} 1.0-1\n" for n, k in libraries))
    os.utime(d, (now - age_days * DAY,) * 2)


class CollectCache(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        # A space in the path: every path in the script must be quoted.
        self.cache = Path(self.tmp.name) / "cache dir" / "windows"
        self.cache.mkdir(parents=True)

    def tearDown(self):
        self.tmp.cleanup()

    def collect(self, days, *live):
        return subprocess.run([str(COLLECT), str(self.cache), str(days), *live], capture_output=True, text=True)

    def present(self):
        found = set()
        for top in ("libs", "sources", "build"):
            if (self.cache / top).is_dir():
                found |= {f"{top}/{p.name}" for p in (self.cache / top).iterdir()}
        found |= {p.name for p in self.cache.glob("prefix-*")}
        return found

    def test_what_goes_and_what_stays(self):
        # (entry, age in days, use stamp age or None, kept after a 7-day collection)
        cases = [
            ("prefix-live", 30, None, True),  # the current prefix, however old
            ("libs/a-live", 30, None, True),
            ("sources/a_1.0-1", 30, None, True),  # a pinned source package
            ("prefix-oldused", 30, 1, True),  # another checkout's, used yesterday
            ("libs/b-listed", 30, None, True),  # old, but listed by that kept prefix
            ("prefix-stale", 30, 20, False),  # nobody used it for 20 days
            ("libs/c-onlystale", 30, None, False),  # listed by the stale prefix only
            ("libs/d-merged", 30, 2, True),  # merged into a prefix 2 days ago
            ("libs/e-recent", 3, None, True),  # built 3 days ago
            ("libs/f-old", 8, None, False),
            ("sources/b_0.9-1", 40, None, False),  # no longer pinned
            ("sources/c_2.0-1", 1, None, True),
            ("build/g-failed", 10, None, False),  # left by a failed build
            ("build/h-failed", 1, None, True),
            ("prefix-x.tmp.123", 10, None, False),  # a merge that was stopped
        ]
        lists = {"prefix-oldused": [("b", "listed")], "prefix-stale": [("c", "onlystale")]}
        for rel, age, used, _ in cases:
            stamp = None if rel.startswith("build/") or ".tmp." in rel else ".complete"
            make_entry(self.cache, rel, age, stamp=stamp, libraries=lists.get(rel), used_days=used)
        (self.cache / "build" / "prefix.mk").write_text("all:\n")

        r = self.collect(7, "prefix-live", "libs/a-live", "sources/a_1.0-1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.present() - {"build/prefix.mk"}, {rel for rel, _, _, kept in cases if kept})
        self.assertTrue((self.cache / "build" / "prefix.mk").exists())
        self.assertRegex(r.stderr, r"^windows-prefix: removed 6 cache entries unused for 7 days \(\d+ MB\)\n$")

        # Nothing more to remove: the second run says nothing.
        r = self.collect(7, "prefix-live", "libs/a-live", "sources/a_1.0-1")
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_zero_days_keeps_only_the_live_entries(self):
        make_entry(self.cache, "prefix-live", 0, used_days=0, libraries=[("a", "live")])
        make_entry(self.cache, "prefix-other", 0, used_days=0, libraries=[("b", "other")])
        make_entry(self.cache, "libs/a-live", 0)
        make_entry(self.cache, "libs/b-other", 0)
        r = self.collect(0, "prefix-live", "libs/a-live")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.present(), {"prefix-live", "libs/a-live"})

    def test_bad_arguments_remove_nothing(self):
        make_entry(self.cache, "libs/f-old", 30)
        for args in ([str(self.cache), "seven"], [str(self.cache / "missing"), "7"], [str(self.cache), "-1"]):
            r = subprocess.run([str(COLLECT), *args], capture_output=True, text=True)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn("usage", r.stderr)
        self.assertEqual(self.present(), {"libs/f-old"})


class HandOut(unittest.TestCase):
    def test_a_complete_prefix_gets_its_use_stamp(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, SERINDO_CACHE_DIR=tmp)
            path = subprocess.run([str(PREFIX_SCRIPT), "--path"], env=env, capture_output=True, text=True, check=True)
            prefix = Path(path.stdout.strip())
            self.assertEqual(prefix.parent, Path(tmp) / "windows")
            prefix.mkdir(parents=True)
            (prefix / ".complete").touch()
            (prefix / ".last-used").touch()
            os.utime(prefix / ".last-used", (time.time() - 30 * DAY,) * 2)
            r = subprocess.run([str(PREFIX_SCRIPT)], env=env, capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stdout.strip()), (0, str(prefix)), r.stderr)
            self.assertLess(time.time() - (prefix / ".last-used").stat().st_mtime, 600)


if __name__ == "__main__":
    unittest.main()
