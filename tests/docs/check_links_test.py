#!/usr/bin/python3
"""check-links on small checkouts: what it must accept and what it must report."""

import importlib.machinery
import pathlib
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
check_links = importlib.machinery.SourceFileLoader("check_links", str(HERE / "check-links")).load_module()

GOOD_PAGE = """# A page

## The demo (`scripts/demo`)

## Hardening: limits, retries, the log and what is kept

## 오딘창 크기조정

## The window's tests

## Notes

## Notes
"""

# Each case: the files of a checkout, and a piece of every line check-links must print (none: clean).
CASES = [
    ("anchors by GitHub's rule, duplicates, Korean, percent-encoded, same page",
     {"README.md": "[a](docs/a.md#the-demo-scriptsdemo) [b](docs/a.md#hardening-limits-retries-the-log-and-what-is-kept)\n"
                   "[c](docs/a.md#오딘창-크기조정) [d](docs/a.md#%EC%98%A4%EB%94%98%EC%B0%BD-%ED%81%AC%EA%B8%B0%EC%A1%B0%EC%A0%95)\n"
                   "[e](docs/a.md#the-windows-tests) [f](docs/a.md#notes-1) [g](#top) [h](https://example.invalid/x#y)\n\n# Top\n",
      "docs/a.md": GOOD_PAGE},
     []),
    ("a page reached through another page, a link to a folder and to a file that is not Markdown",
     {"README.md": "[a](docs/a.md)\n", "docs/a.md": "[b](b.md) [src](../src) [c](../src/x.cpp#L10)\n",
      "docs/b.md": "# B\n", "src/x.cpp": ""},
     []),
    ("a missing file",
     {"README.md": "[a](docs/gone.md)\n"},
     ["README.md:1: docs/gone.md: no such file"]),
    ("a missing anchor, in another page and in the same one",
     {"README.md": "[a](docs/a.md#the-demo)\n\n[b](#nowhere)\n", "docs/a.md": GOOD_PAGE},
     ["README.md:1: docs/a.md#the-demo: no heading of docs/a.md has the anchor #the-demo",
      "README.md:3: #nowhere: no heading of README.md"]),
    ("a third duplicate heading that does not exist",
     {"README.md": "[a](docs/a.md#notes-2)\n", "docs/a.md": GOOD_PAGE},
     ["#notes-2"]),
    ("a page no link leads to",
     {"README.md": "# R\n", "docs/a.md": "# A\n", "docs/sub/b.md": "[r](../../README.md)\n"},
     ["docs/a.md: no link from README.md leads to it", "docs/sub/b.md: no link from README.md leads to it"]),
    ("links in code are no links; a heading in a fence is no heading",
     {"README.md": "`[a](gone.md)`\n\n```\n[b](gone.md)\n# Fenced\n```\n\n[c](#fenced)\n"},
     ["README.md:8: #fenced"]),
    ("a link out of the checkout, an absolute path, an anchor into a source file",
     {"README.md": "[a](../outside.md) [b](/etc/passwd) [c](src/x.cpp#main)\n", "src/x.cpp": ""},
     ["leads out of the checkout", "an absolute path", "an anchor into a file that is not Markdown"]),
    ("a reference definition and a broken link inside a docs page",
     {"README.md": "[a][x]\n\n[x]: docs/a.md\n", "docs/a.md": "[b](../READ.md)\n"},
     ["docs/a.md:1: ../READ.md: no such file"]),
]


class CheckLinks(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                root = pathlib.Path(tmp) / "checkout"
                for rel, text in files.items():
                    path = root / rel
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text, encoding="utf-8")
                problems = check_links.check(root)
                self.assertEqual(len(problems), len(expected), problems)
                for piece in expected:
                    self.assertTrue(any(piece in p for p in problems), (piece, problems))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
