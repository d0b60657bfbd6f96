#!/usr/bin/env python3
"""Cross-checks BINSPY's export, import, symbol and archive-member listings
against LLVM's tools, as black boxes, on the committed fixtures.

usage: crosscheck_linkage.py BINSPY FIXTURES
Exits 77 (skipped) when llvm-readobj-14 or llvm-ar-14 is missing."""
import os
import re
import shutil
import subprocess
import sys

READOBJ = "llvm-readobj-14"
AR = "llvm-ar-14"
failures = []


def run(cmd, cwd):
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    return subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True,
                          errors="surrogateescape").stdout


def check(what, got, want):
    if not want:
        failures.append(f"{what}: LLVM listed nothing to compare")
    elif got != want:
        failures.append(f"{what}:\n  BINSPY: {got}\n  LLVM:   {want}")


def blocks(text, keyword):
    """The bodies of top-level 'keyword {' ... '}' blocks of llvm-readobj output."""
    out, depth, cur, start = [], 0, None, 0
    for line in text.splitlines():
        s = line.strip()
        if s.endswith("{"):
            if cur is None and s == keyword + " {" and depth == 0:
                cur, start = [], depth
            elif cur is not None:
                cur.append(s)
            depth += 1
        elif s.startswith("}"):
            depth -= 1
            if cur is not None and depth == start:
                out.append(cur)
                cur = None
            elif cur is not None:
                cur.append(s)
        elif cur is not None:
            cur.append(s)
    return out


def field(body, name):
    for s in body:
        if s.startswith(name + ":"):
            return s[len(name) + 1:].strip()
    return None


def exports(binspy, fx, path):
    headers = run([READOBJ, "--file-headers", path], fx)
    m = re.search(r"ImageBase: 0x([0-9A-F]+)", headers)
    base = int(m.group(1), 16)
    want = set()
    for b in blocks(run([READOBJ, "--coff-exports", path], fx), "Export"):
        rva = int(field(b, "RVA"), 16)
        name = field(b, "Name")
        if name or rva:
            want.add((int(field(b, "Ordinal")), name, rva))
    got = set()
    for line in run([binspy, "/EXPORTS", path], fx).splitlines():
        m = re.match(r"\t([0-9A-F]{8})  ([ 0-9A-F]{5})         \(no name\)", line)
        if m:
            got.add((int(m.group(2), 16), "", (int(m.group(1), 16) - base) & 0xFFFFFFFF))
            continue
        m = re.match(r"\t([0-9A-F]{8})  ([ 0-9A-F]{5})  ([ 0-9A-F]{5})  ([^ ]+)", line)
        if m:
            got.add((int(m.group(2), 16), m.group(4), (int(m.group(1), 16) - base) & 0xFFFFFFFF))
    check(f"exports of {path}", sorted(got), sorted(want))


def imports(binspy, fx, path):
    text = run([READOBJ, "--coff-imports", path], fx)
    want = []
    for kind in ("Import", "DelayImport"):
        for b in blocks(text, kind):
            want.append(field(b, "Name"))
            for s in b:
                m = re.match(r"Symbol: (\S*) \((\d+)\)", s)
                if m:
                    want.append((m.group(1) or "(ordinal)", int(m.group(2))))
    got = []
    for line in run([binspy, "/IMPORTS", path], fx).splitlines():
        m = re.match(r"\t([ 0-9A-F]{5})  (\S+)$", line)
        if m:
            got.append((m.group(2), int(m.group(1), 16)))
        elif re.match(r"\t[^ \t].*\.dll$", line):
            got.append(line.strip())
    check(f"imports of {path}", got, want)


CLASSES = {2: "external", 3: "static", 6: "label", 103: "filename", 105: "weak external"}


def symbols(binspy, fx, path):
    want = []
    for b in blocks(run([READOBJ, "--symbols", path], fx), "Symbol"):
        sec = int(re.search(r"\((-?\d+)\)", field(b, "Section")).group(1))
        cls = int(re.search(r"\((0x[0-9A-F]+)\)", field(b, "StorageClass")).group(1), 16)
        want.append((field(b, "Name"), int(field(b, "Value")), sec, CLASSES.get(cls, cls)))
    got = []
    for line in run([binspy, "/SYMBOLS:NOAUX", path], fx).splitlines():
        m = re.match(r"[0-9A-F]{4} ([0-9A-F]{8}) (\S+) +.{6} .{4} (.{12,}?) \| (.*)$", line)
        if m:
            sec = {"UNDEF": 0, "ABS": -1, "DEBUG": -2}.get(m.group(2))
            if sec is None:
                sec = int(m.group(2)[4:], 16)
            cls = m.group(3).strip()
            got.append((m.group(4), int(m.group(1), 16), sec, cls))
    # A class the table above does not name is compared by name, value and section only.
    trim = lambda rows, ref: [r if isinstance(w[3], str) else r[:3] for r, w in zip(rows, ref)]
    if len(got) == len(want):
        got, want = trim(got, want), trim(want, want)
    check(f"symbols of {path}", got, want)


def members(binspy, fx, path):
    want = [n for n in run([AR, "t", path], fx).splitlines()]
    got, pending = [], None
    for line in run([binspy, "/ARCHIVEMEMBERS", path], fx).splitlines():
        m = re.match(r"Member at offset [0-9A-F]+: (.{16})", line)
        if m:
            if pending is not None:
                got.append(pending)
            name = m.group(1).rstrip()
            pending = None if name in ("/", "//") else name.rstrip("/")
        elif line.startswith("Long name: ") and pending is not None:
            pending = line[len("Long name: "):].rstrip("/")
    if pending is not None:
        got.append(pending)
    check(f"members of {path}", got, want)


def main():
    binspy, fx = sys.argv[1], sys.argv[2]
    if not (shutil.which(READOBJ) and shutil.which(AR)):
        print("skipped: llvm-readobj-14 or llvm-ar-14 missing")
        return 77
    for p in ("exports/expdll.dll", "imports/handmade32.dll"):
        exports(binspy, fx, p)
    for p in ("imports/imp_x86.exe", "imports/imp_x64.exe"):
        imports(binspy, fx, p)
    for p in ("symbols/symbols64.obj", "relocations/i386_relocs.obj"):
        symbols(binspy, fx, p)
    for p in ("archive/static.lib", "archive/shortimp.lib", "archive/mingw_msimg32.a"):
        members(binspy, fx, p)
    for f in failures:
        print(f)
    print(f"{'no' if not failures else len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
