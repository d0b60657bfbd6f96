#!/usr/bin/env python3
"""Runs BINSPY on one golden case and compares its output with the expected text.

usage: run_golden.py BINSPY path/to/case.args
The arguments are split like a shell would (no expansion) and the program runs
in tests/fixtures with TZ=UTC. Set GOLDEN_UPDATE=1 to write the .expected and
.exit files from the current output instead (review them line by line before
committing).
"""
import difflib
import os
import shlex
import subprocess
import sys


def main():
    binspy, args_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    base = args_path[: -len(".args")]
    here = os.path.dirname(os.path.abspath(__file__))
    fixtures = os.path.join(os.path.dirname(here), "fixtures")
    with open(args_path, encoding="utf-8") as f:
        args = shlex.split(f.read(), comments=True)
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    run = subprocess.run([binspy] + args, cwd=fixtures, env=env, capture_output=True, timeout=120)
    got = run.stdout.decode("utf-8", errors="surrogateescape")
    exit_path = base + ".exit"
    if os.environ.get("GOLDEN_UPDATE") == "1":
        with open(base + ".expected", "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
            f.write(got)
        if run.returncode != 0:
            with open(exit_path, "w") as f:
                f.write(f"{run.returncode}\n")
        elif os.path.exists(exit_path):
            os.remove(exit_path)
        print(f"updated {base}.expected")
        return 0
    with open(base + ".expected", encoding="utf-8", errors="surrogateescape", newline="") as f:
        want = f.read()
    want_exit = 0
    if os.path.exists(exit_path):
        with open(exit_path) as f:
            want_exit = int(f.read().strip())
    ok = True
    if got != want:
        ok = False
        sys.stdout.writelines(difflib.unified_diff(
            want.splitlines(keepends=True), got.splitlines(keepends=True),
            fromfile=base + ".expected", tofile="BINSPY output"))
    if run.returncode != want_exit:
        ok = False
        print(f"exit code {run.returncode}, expected {want_exit}")
    if run.stderr:
        # Every message of the dumper belongs in its one output stream.
        ok = False
        sys.stdout.write("unexpected stderr:\n" + run.stderr.decode("utf-8", errors="replace"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
