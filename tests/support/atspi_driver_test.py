#!/usr/bin/python3
"""The accessibility driver's waiting, without a display: a probe whose lookup
does not find the window yet is polled again, not given up at once."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_driver import Driver  # noqa: E402


class OffTheBus(Driver):
    def describe(self, within=None, limit=400):
        return "(nothing)"


def answers(*items):
    """A probe that gives the items one after another, raising the errors."""
    items = list(items)

    def probe():
        item = items.pop(0) if len(items) > 1 else items[0]
        if isinstance(item, Exception):
            raise item
        return item

    return probe


class WaitUntil(unittest.TestCase):
    def test_a_lookup_that_finds_nothing_yet_is_polled_again(self):
        probe = answers(LookupError("no combo box showing 'odin 1'"), None, LookupError("no text"), ["odin 1"])
        self.assertEqual(OffTheBus().wait_until("the game windows listed", probe, 10), ["odin 1"])

    def test_the_time_limit_names_the_last_failed_lookup(self):
        with self.assertRaises(TimeoutError) as caught:
            OffTheBus().wait_until("the game windows listed", answers(LookupError("no combo box showing 'odin 1'")), 0.3)
        self.assertIn("the game windows listed did not appear (last lookup: no combo box showing 'odin 1')",
                      str(caught.exception))

    def test_other_errors_end_the_wait_at_once(self):
        with self.assertRaises(ZeroDivisionError):
            OffTheBus().wait_until("anything", answers(ZeroDivisionError()), 10)


if __name__ == "__main__":
    unittest.main()
