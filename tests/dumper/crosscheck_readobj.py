#!/usr/bin/env python3
"""Cross-checks BINSPY's section headers against llvm-readobj-14 --sections,
run as a black box, on the COFF fixtures: number, name, virtual size and
address, raw size and offset, relocation offset and count, characteristics
and alignment must agree.

usage: crosscheck_readobj.py BINSPY FIXTURES_DIR
Exits 77 (skipped) when llvm-readobj-14 is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

FIXTURES = ["coff/sample32.obj", "coff/sample64.obj", "coff/exports64.obj", "coff/sample32.exe",
            "coff/sample64.exe", "coff/exports64.dll", "coff/hand32.exe", "coff/hand64.dll",
            "coff/hand.obj", "coff/mingw32.obj", "coff/mingw64.obj", "coff/mingw32.exe",
            "coff/mingw64.exe"]


def readobj_sections(tool, path):
    text = subprocess.run([tool, "--sections", path], capture_output=True, text=True, check=True).stdout
    sections = []
    for block in re.findall(r"Section \{(.*?)\n  \}", text, re.S):
        f = dict(re.findall(r"^\s+(\w+): (.*)$", block, re.M))
        ch = int(re.search(r"Characteristics \[ \((0x[0-9A-Fa-f]+)\)", block).group(1), 16)
        align = re.search(r"IMAGE_SCN_ALIGN_(\d+)BYTES", block)
        sections.append({
            "number": int(f["Number"]),
            "name": f["Name"].split(" (")[0],
            "virtual size": int(f["VirtualSize"], 16),
            "virtual address": int(f["VirtualAddress"], 16),
            "size of raw data": int(f["RawDataSize"], 0),
            "offset to raw data": int(f["PointerToRawData"], 16),
            "offset to relocation table": int(f["PointerToRelocations"], 16),
            "number of relocations": int(f["RelocationCount"]),
            "characteristics": ch,
            "alignment": int(align.group(1)) if align else None,
        })
    return sections


def binspy_sections(binspy, path):
    run = subprocess.run([binspy, "/HEADERS", path], capture_output=True, text=True,
                         env=dict(os.environ, TZ="UTC"))
    assert run.returncode == 0, run.stdout
    sections = []
    for m in re.finditer(r"\nSECTION #(\d+)\n(.*?)(?=\n\n|\Z)", run.stdout, re.S):
        lines = m.group(2).split("\n")
        s = {"number": int(m.group(1))}
        name = re.match(r"\s*(\S+) name(?: \((.*)\))?$", lines[0])
        s["name"] = name.group(2) or name.group(1)
        for line in lines[1:]:
            v = re.match(r"\s*([0-9A-F]+) (.*?):?$", line)
            if v and not line.startswith("\t"):
                s[v.group(2)] = int(v.group(1), 16)
            a = re.match(r"\t   (\d+) byte alignment$", line)
            if a:
                s["alignment"] = int(a.group(1))
        s.setdefault("alignment", None)
        sections.append(s)
    return sections


def main():
    binspy, fixtures = sys.argv[1], sys.argv[2]
    tool = shutil.which("llvm-readobj-14")
    if not tool:
        print("llvm-readobj-14 is not installed; skipped")
        return 77
    failures = 0
    for rel in FIXTURES:
        path = os.path.join(fixtures, rel)
        want = readobj_sections(tool, path)
        got = binspy_sections(binspy, path)
        if len(want) != len(got):
            print(f"{rel}: {len(got)} sections, llvm-readobj has {len(want)}")
            failures += 1
            continue
        for w, g in zip(want, got):
            # Alignment 16 is what BINSPY prints for "no alignment bits";
            # llvm-readobj names no alignment then.
            if w["alignment"] is None and g["alignment"] == 16 and not (w["characteristics"] & 0x00F00000):
                g = dict(g, alignment=None)
            if w["characteristics"] & 0x8:
                g = dict(g, alignment=w["alignment"])  # "No padding" prints no alignment line
            for key, value in w.items():
                if g.get(key) != value:
                    print(f"{rel} section {w['number']}: {key} is {g.get(key)!r}, llvm-readobj says {value!r}")
                    failures += 1
    print(f"{len(FIXTURES) - min(failures, len(FIXTURES))} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
