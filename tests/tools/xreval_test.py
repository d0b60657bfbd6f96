#!/usr/bin/env python3
"""End-to-end cases of xreval, one table per library area (cases_<area>.py).

Each case is (arguments, expected standard output) or (arguments, expected
standard output, expected exit code, expected standard error). Arguments are
str (or bytes for texts with any byte value). Every case runs in a fresh empty
folder with TZ=UTC.

usage: xreval_test.py XREVAL CASEFILE
"""
import importlib.util
import os
import subprocess
import sys
import tempfile


def load(path):
    spec = importlib.util.spec_from_file_location("cases", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.CASES


def as_bytes(s):
    return s if isinstance(s, bytes) else s.encode("latin-1")


def main():
    xreval = os.path.abspath(sys.argv[1])
    cases = load(sys.argv[2])
    env = dict(os.environ, TZ="UTC")
    failures = 0
    for case in cases:
        args, out = case[0], case[1]
        code = case[2] if len(case) > 2 else 0
        err = case[3] if len(case) > 3 else None
        with tempfile.TemporaryDirectory() as work:
            p = subprocess.run([xreval] + [as_bytes(a) for a in args], cwd=work, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        problems = []
        if p.stdout != as_bytes(out):
            problems.append("stdout %r, expected %r" % (p.stdout, as_bytes(out)))
        if p.returncode != code:
            problems.append("exit code %d, expected %d" % (p.returncode, code))
        if err is not None and p.stderr != as_bytes(err):
            problems.append("stderr %r, expected %r" % (p.stderr, as_bytes(err)))
        if problems:
            failures += 1
            print("FAIL %r\n  %s" % (args, "\n  ".join(problems)))
    print("%d of %d cases failed" % (failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
