#!/usr/bin/env python3
"""Cabinet entry lines of BINSPY against `cabextract -l` as a black box.

usage: crosscheck_cabinet.py BINSPY fixtures-folder
For each cabinet the names, sizes and dates (to the minute) of the entries
must agree. Exit 77 (skipped) when cabextract is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

CABINETS = ["stored.cab", "mszip.cab", "signed.cab", "lzx.cab", "wce.cab", "huge.cab", "badimages.cab"]
OURS = re.compile(r"^cabinet entry = (.*?) +(\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d)  [-rhsa]{4} +(\d+)$")
THEIRS = re.compile(r"^ *(\d+) \| (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):\d\d \| (.*)$")


def main():
    binspy, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not shutil.which("cabextract"):
        print("cabextract is not installed")
        return 77
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    failures = 0
    for name in CABINETS:
        path = os.path.join("cabinet", name)
        out = subprocess.run([binspy, path], cwd=fixtures, env=env, capture_output=True, text=True).stdout
        ours = [(m[1], int(m[7]), (m[2], m[3], m[4], m[5], m[6]))
                for m in map(OURS.match, out.splitlines()) if m]
        listing = subprocess.run(["cabextract", "-l", path], cwd=fixtures, env=env,
                                 capture_output=True, text=True).stdout
        theirs = [(m[7], int(m[1]), (m[4], m[3], m[2], m[5], m[6]))
                  for m in map(THEIRS.match, listing.splitlines()) if m]
        if not theirs or ours != theirs:
            failures += 1
            print(f"{name}: BINSPY {ours}\n{' ' * len(name)}  cabextract {theirs}")
        else:
            print(f"{name}: {len(ours)} entries agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
