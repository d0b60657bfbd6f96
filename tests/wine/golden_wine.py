#!/usr/bin/env python3
"""Runs the dumper's golden cases of one folder against the Windows build:
the output must be byte for byte the expected text of the native build. Only
the system's own text in a message that quotes it differs by system, so in
such a line only the message prefix is compared.

usage: golden_wine.py BINSPY.exe tests/golden/<folder>
"""
import difflib
import glob
import os
import re
import shlex
import sys

import winetest

# A message whose text is the operating system's own (an error number the
# dumper's table has no text for): on POSIX the C library's wording, on
# Windows the system's. Such a line matches when the message prefix does.
PREFIX = re.compile(r"^BINSPY: (?:fatal error|error|warning): ")
POSIX_TEXTS = {os.strerror(e) for e in range(1, 134)}


def system_lines_apart(got, want):
    """The output with each system message taken as the expected one."""
    got_lines, want_lines = got.split("\n"), want.split("\n")
    for i, line in enumerate(want_lines):
        m = PREFIX.match(line)
        if m and line[m.end():] in POSIX_TEXTS and i < len(got_lines) and got_lines[i].startswith(m.group(0)):
            got_lines[i] = line
    return "\n".join(got_lines)


def main():
    binspy, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    fixtures = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(folder))), "fixtures")
    env = winetest.session_env()
    failures, cases = 0, sorted(glob.glob(os.path.join(folder, "*.args")))
    for args_path in cases:
        base = args_path[: -len(".args")]
        with open(args_path, encoding="utf-8") as f:
            args = shlex.split(f.read(), comments=True)
        r = winetest.run(binspy, *args, cwd=fixtures, env=env)
        got = r.stdout.decode("utf-8", errors="surrogateescape")
        with open(base + ".expected", encoding="utf-8", errors="surrogateescape", newline="") as f:
            want = f.read()
        want_exit = 0
        if os.path.exists(base + ".exit"):
            with open(base + ".exit") as f:
                want_exit = int(f.read().strip())
        problems = []
        if system_lines_apart(got, want) != want:
            problems.extend(difflib.unified_diff(want.splitlines(keepends=True), got.splitlines(keepends=True),
                                                 fromfile=base + ".expected", tofile="BINSPY.exe output"))
        if r.returncode != want_exit:
            problems.append("exit code %d, expected %d\n" % (r.returncode, want_exit))
        if r.stderr:
            problems.append("unexpected stderr: %r\n" % r.stderr[:2000])
        if problems:
            failures += 1
            print("FAIL %s" % os.path.basename(base))
            sys.stdout.writelines(problems[:200])
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
