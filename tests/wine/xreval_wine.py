#!/usr/bin/env python3
"""Runs one table of the evaluator's cases (tests/tools/cases_<area>.py)
against xreval.exe under the compatibility layer, through the same driver as
the native program. Cases whose arguments hold bytes beyond ASCII are left
out: the layer hands a program its command line converted through the Unix
locale, not byte for byte.

usage: xreval_wine.py XREVAL_WRAPPER CASEFILE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
import xreval_test  # noqa: E402


def ascii_only(case):
    return all(all(b < 0x80 for b in xreval_test.as_bytes(a)) for a in case[0])


if __name__ == "__main__":
    cases = [c for c in xreval_test.load(sys.argv[2]) if ascii_only(c)]
    xreval_test.load = lambda path: cases
    sys.exit(xreval_test.main())
