#!/usr/bin/env python3
"""Cross-checks BINSPY's CodeView dump of the clang objects against
llvm-readobj-14 --codeview, run as a black box: the kinds of all symbol
records in order, the leaves of all type records in order, and the names of
the records that both print (object, constant, user-defined type and data symbols;
structures, classes, unions and enumerations).

usage: crosscheck_codeview.py BINSPY FIXTURES_DIR
Exits 77 (skipped) when llvm-readobj-14 is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

FIXTURES = ["codeview/cv32.obj", "codeview/cv64.obj", "codeview/cvconst64.obj"]
NAMED_SYMBOLS = {0x1101, 0x1107, 0x1108, 0x110C, 0x110D}
NAMED_TYPES = {0x1504, 0x1505, 0x1506, 0x1507}


def ours(binspy, path, cwd):
    text = subprocess.run([binspy, "/DEBUG:CVALL", path], cwd=cwd, capture_output=True, text=True, errors="replace",
                          env=dict(os.environ, TZ="UTC")).stdout
    symbols, types, sym_names, type_names = [], [], [], []
    mode, pending = None, None
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if "CodeView symbol information" in line:
            mode = "sym"
        elif "CodeView type information" in line:
            mode = "type"
        m = re.match(r"^\t\s*([0-9A-F]+) type \((.*)\)$", line)
        if m and i > 0 and re.match(r"^\t\s*[0-9A-F]+ length$", lines[i - 1]):
            kind = int(m.group(1), 16)
            (symbols if mode == "sym" else types).append(kind)
            named = NAMED_SYMBOLS if mode == "sym" else NAMED_TYPES
            pending = (mode, kind) if kind in named else None
            continue
        m = re.match(r'^\t\s*[0-9A-F]+ length of name: "(.*)"$', line)
        if m and pending:
            (sym_names if pending[0] == "sym" else type_names).append((pending[1], m.group(1)))
            pending = None
    return symbols, types, sym_names, type_names


def theirs(tool, path):
    text = subprocess.run([tool, "--codeview", path], capture_output=True, text=True, check=True).stdout
    symbols, types, sym_names, type_names = [], [], [], []
    pending = None
    for line in text.split("\n"):
        m = re.match(r"^\s+Kind: S_\w+ \((0x[0-9A-F]+)\)$", line)
        if m:
            kind = int(m.group(1), 16)
            symbols.append(kind)
            pending = ("sym", kind) if kind in NAMED_SYMBOLS else None
            continue
        m = re.match(r"^    TypeLeafKind: \w+ \((0x[0-9A-F]+)\)$", line)
        if m:
            kind = int(m.group(1), 16)
            types.append(kind)
            pending = ("type", kind) if kind in NAMED_TYPES else None
            continue
        if re.match(r"^      TypeLeafKind:", line):
            pending = None
            continue
        m = re.match(r"^\s+(?:ObjectName|UDTName|DisplayName|Name): ?(.*)$", line)
        if m and pending:
            (sym_names if pending[0] == "sym" else type_names).append((pending[1], m.group(1)))
            pending = None
    return symbols, types, sym_names, type_names


def main():
    binspy, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    tool = shutil.which("llvm-readobj-14")
    if not tool:
        print("llvm-readobj-14 not installed; skipped")
        return 77
    failed = False
    labels = ["symbol kinds", "type leaves", "symbol names", "type names"]
    for rel in FIXTURES:
        a = ours(binspy, rel, fixtures)
        b = theirs(tool, os.path.join(fixtures, rel))
        for label, x, y in zip(labels, a, b):
            if not y:
                print(f"{rel}: the peer tool printed no {label}")
                failed = True
            elif x != y:
                print(f"{rel}: {label} differ:\n  BINSPY: {x}\n  peer:   {y}")
                failed = True
        print(f"{rel}: {len(a[0])} symbols, {len(a[1])} types, {len(a[2]) + len(a[3])} names compared")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
