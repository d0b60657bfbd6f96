#!/usr/bin/env python3
"""Cross-checks the table of contents that BINSPY prints for the newer
program databases against llvm-pdbutil-14 dump -streams, run as a black box:
the number of streams and every stream's size must agree; llvm-pdbutil-14
dump -summary gives the block size and, where it reads the root stream (the
toolchain files), the age and GUID.

usage: crosscheck_pdb.py BINSPY FIXTURES_DIR
Exits 77 (skipped) when llvm-pdbutil-14 is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

# hand70_scattered.pdb is left out: its 64-byte blocks are below the
# smallest block size the peer tool reads.
FIXTURES = ["pdb/sample32.pdb", "pdb/sample64.pdb", "pdb/yaml_streams.pdb", "pdb/hand70.pdb"]


def pdbutil_streams(tool, path):
    text = subprocess.run([tool, "dump", "-streams", path], capture_output=True, text=True, check=True).stdout
    return [int(size) for size in re.findall(r"^\s*Stream\s+\d+ \(\s*(\d+) bytes\)", text, re.M)]


def pdbutil_summary(tool, path):
    text = subprocess.run([tool, "dump", "-summary", path], capture_output=True, text=True).stdout
    block = int(re.search(r"^\s*Block Size: (\d+)", text, re.M).group(1))
    age = re.search(r"^\s*Age: (\d+)", text, re.M)
    guid = re.search(r"^\s*GUID: \{([0-9A-F-]+)\}", text, re.M)
    return block, age and int(age.group(1)), guid and guid.group(1)


def binspy_toc(binspy, path):
    run = subprocess.run([binspy, path], capture_output=True, text=True, env=dict(os.environ, TZ="UTC"))
    assert run.returncode == 0, run.stdout
    out = run.stdout
    block = int(re.search(r"^\s*([0-9A-F]+) block size$", out, re.M).group(1), 16)
    count = int(re.search(r"^\s*([0-9A-F]+) number of streams$", out, re.M).group(1), 16)
    sizes = {int(i, 16): int(s, 16) for s, i in
             re.findall(r"^\s*([0-9A-F]+) size of stream ([0-9A-F]+) \(first block: [0-9A-F]+\)$", out, re.M)}
    age = int(re.search(r"^\s*([0-9A-F]+) unknown$", out.split("ROOT HEADER")[1], re.M).group(1), 16)
    guid = re.search(r"^\s+- GUID: ([0-9A-F-]+)$", out, re.M).group(1)
    return block, count, [sizes[i] for i in range(len(sizes))], age, guid


def main():
    binspy, fixtures = sys.argv[1], sys.argv[2]
    tool = shutil.which("llvm-pdbutil-14")
    if not tool:
        print("llvm-pdbutil-14 not installed; skipped")
        return 77
    failures = 0
    for rel in FIXTURES:
        path = os.path.join(fixtures, rel)
        want = pdbutil_streams(tool, path)
        block, count, sizes, age, guid = binspy_toc(binspy, path)
        want_block, want_age, want_guid = pdbutil_summary(tool, path)
        checks = [("block size", block, want_block), ("stream count", count, len(want)),
                  ("stream sizes", sizes, want)]
        if want_age is not None:
            checks += [("age", age, want_age), ("GUID", guid, want_guid)]
        elif not rel.startswith("pdb/hand"):
            failures += 1
            print(f"{rel}: llvm-pdbutil read no root stream")
        for what, got, expected in checks:
            if got != expected:
                failures += 1
                print(f"{rel}: {what}: BINSPY {got}, llvm-pdbutil {expected}")
    print(f"{len(FIXTURES)} program databases compared, {failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
