#!/usr/bin/env python3
"""Cross-checks BINSPY /PDATA against llvm-readobj-14 --unwind, run as a
black box, on x64 images and objects nobody here wrote (GCC-built mingw-w64
DLLs and objects, Wine's PE DLLs) and on the hand-made image: every
function-table entry (begin, end, unwind address, in table order) and, for
each entry, the unwind record it reaches (version, flags, prolog size, code
count, frame register and offset, every unwind code with its operands, the
exception handler's address, the chained entry's begin address) must agree,
and BINSPY must report no error.

usage: crosscheck_unwind.py BINSPY FIXTURES_DIR [FILE...]
Without FILEs a fixed set of installed files is checked (those not installed
are left out). Exits 77 (skipped) when llvm-readobj-14 or every file is
missing.
"""
import os
import re
import shutil
import subprocess
import sys

MINGW = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
WINE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
# Small enough for the peer to read in a few seconds (it takes about a minute
# over libstdc++ and libgnat, which a run by hand can name).
DEFAULT_FILES = [
    MINGW + "/adalib/libgnarl-12.dll", MINGW + "/libgcc_s_seh-1.dll", MINGW + "/libquadmath-0.dll",
    "/usr/x86_64-w64-mingw32/lib/crt2.o", WINE + "/msvcrt.dll", WINE + "/comctl32.dll", WINE + "/advapi32.dll",
]

REGISTERS = ["RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI",
             "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"]


def size_text(size):
    if size >= 0x100000:
        return "%d MB" % (size // 0x100000)
    if size < 1024:
        return "%d bytes" % size
    return "%d kB" % (size // 1024)


def paren_value(text):
    return int(re.search(r"\((0x[0-9A-Fa-f]+)\)", text).group(1), 16)


def plus_value(text):
    """An object's field as the peer shows it: "sym +0x12 (0x..)" -> 0x12."""
    m = re.search(r"\+(0x[0-9A-Fa-f]+) \(", text)
    return int(m.group(1), 16) if m else 0


def readobj(tool, path, image_base):
    """[(begin, end, unwind, record or None)] with addresses as RVAs (images)
    or field values (objects); a record is a dict of comparable facts."""
    text = subprocess.run([tool, "--unwind", path], capture_output=True, text=True, check=True).stdout
    entries = []
    for block in re.split(r"\n  RuntimeFunction \{\n", text)[1:]:
        f = dict(re.findall(r"^    (StartAddress|EndAddress|UnwindInfoAddress): (.*)$", block, re.M))
        if image_base:
            begin, end, unwind = (paren_value(f[k]) - image_base for k in
                                  ("StartAddress", "EndAddress", "UnwindInfoAddress"))
        else:
            begin, end, unwind = (plus_value(f[k]) for k in ("StartAddress", "EndAddress", "UnwindInfoAddress"))
        info = re.search(r"    UnwindInfo \{\n(.*?)\n    \}", block, re.S)
        record = None
        if info:
            body = info.group(1)
            v = dict(re.findall(r"^      (\w+): (.*)$", body, re.M))
            frame = v["FrameRegister"]
            record = {
                "version": int(v["Version"]),
                "flags": int(re.search(r"Flags \[ \((0x[0-9A-Fa-f]+)\)", body).group(1), 16),
                "prolog": int(v["PrologSize"]),
                "count": int(v["UnwindCodeCount"]),
                "frame": "none" if frame == "-" else frame.split()[0],
                "frame offset": 0 if v["FrameOffset"] == "-" else int(v["FrameOffset"], 0),
                "codes": [],
            }
            codes = re.search(r"UnwindCodes \[\n(.*?)\n?      \]", body, re.S).group(1)
            for line in codes.splitlines():
                m = re.match(r"\s+0x([0-9A-F]+): (\w+) ?(.*)$", line)
                if not m:
                    continue
                offset, op, args = int(m.group(1), 16), m.group(2), dict(
                    a.split("=") for a in m.group(3).split(", ") if "=" in a)
                if op in ("PUSH_NONVOL",):
                    arg = args["reg"]
                elif op == "ALLOC_SMALL":
                    arg = "%x" % int(args["size"])
                elif op == "ALLOC_LARGE":
                    arg = size_text(int(args["size"]))
                elif op == "SET_FPREG":
                    arg = None  # the frame register and offset are the header's
                elif op == "PUSH_MACHFRAME":
                    arg = "1" if args["errcode"] == "yes" else "0"
                else:  # SAVE_NONVOL(_FAR), SAVE_XMM(_FAR), SAVE_XMM128(_FAR)
                    arg = "%s %x" % (args["reg"], int(args["offset"], 16))
                record["codes"].append((offset, op, arg))
            if record["flags"] & 3:
                handler = re.search(r"^      Handler: (.*)$", body, re.M).group(1)
                record["handler"] = (paren_value(handler) - image_base) if image_base else plus_value(handler)
            elif record["flags"] & 4:
                chained = re.search(r"Chained \{\n\s+StartAddress: (.*)$", body, re.M).group(1)
                record["chained"] = (paren_value(chained) - image_base) if image_base else plus_value(chained)
        entries.append((begin, end, unwind, record))
    return entries


def binspy(tool, path):
    run = subprocess.run([tool, "/PDATA", path], capture_output=True, text=True)
    table = []
    records = {}
    current = None
    lines = run.stdout.split("\n")
    k = 0
    while k < len(lines):
        line = lines[k]
        m = re.match(r"^([0-9A-F]{8})  ([0-9A-F]{8})  ([0-9A-F]{8})  ", line)
        if m and current is None:
            table.append(tuple(int(x, 16) for x in m.groups()))
        m = re.match(r"^\[unwind ([0-9a-f]{8})\]$", line)
        if m:
            current = {"codes": []}
            records[int(m.group(1), 16)] = current
            head = [lines[k + j] for j in range(1, 7)]
            current["version"] = int(head[0].split()[0], 16)
            current["prolog"] = int(head[1].split()[0], 16)
            current["count"] = int(head[2].split()[0], 16)
            current["frame"] = re.search(r"\((\w+)\)", head[3]).group(1)
            current["frame offset"] = int(head[4].split()[0], 16)
            current["flags"] = int(head[5].split()[0], 16)
            k += 7
            continue
        m = re.match(r"^\t\s+([0-9A-F]+) offset$", line)
        if m and current is not None:
            offset = int(m.group(1), 16)
            op = re.match(r"^\t\s+[0-9A-F]+ code \(UWOP_(\w+)\)$", lines[k + 1]).group(1)
            info = lines[k + 2]
            k += 3
            scaled = []
            while k + 1 < len(lines) and lines[k] == "" and "scaled offset" in lines[k + 1]:
                scaled.append(lines[k + 1])
                k += 2
            if op == "PUSH_NONVOL":
                arg = re.search(r"info \((\w+)\)", info).group(1)
            elif op == "ALLOC_SMALL":
                arg = re.search(r"info \(= (\w+) bytes\)", info).group(1)
            elif op == "ALLOC_LARGE":
                arg = re.search(r"info \(= (.*)\)", info).group(1)
            elif op == "SET_FPREG":
                arg = None
            elif op == "PUSH_MACHFRAME":
                arg = "%x" % int(info.split()[0], 16)
            else:
                reg = re.search(r"info \((\w+)\)", info).group(1)
                value = re.search(r"\(= (\w+)\)|\(hi = (\w+)\)", scaled[-1])
                arg = "%s %s" % (reg, value.group(1) or value.group(2))
            current["codes"].append((offset, op, arg))
            continue
        m = re.match(r"^\s*([0-9A-F]+) exception handler \(", line)
        if m and current is not None:
            current["handler"] = int(m.group(1), 16)
        m = re.match(r"^\s*([0-9A-F]+) chained info$", line)
        if m and current is not None:
            current["chained"] = int(m.group(1), 16)
        k += 1
    return run.returncode, run.stdout, table, records


def image_base_of(tool, path):
    text = subprocess.run([tool, "--file-headers", path], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^\s+ImageBase: (0x[0-9A-Fa-f]+)", text, re.M)
    return int(m.group(1), 16) if m else 0


def check(tool, binspy_path, path):
    """Returns (entries, codes, faults) for one file."""
    faults = []
    base = image_base_of(tool, path)
    peer = readobj(tool, path, base)
    # The peer lists all-zero entries (it shows where the fields lie); BINSPY
    # leaves them out.
    peer = [e for e in peer if e[3] is not None or (e[0], e[1], e[2]) != (0, 0, 0) and base]
    peer = [e for e in peer if not (e[3] is None and base and e[0] < 0)]
    rc, text, table, records = binspy(binspy_path, path)
    if rc != 0 or "BINSPY: error:" in text:
        errors = [line for line in text.splitlines() if line.startswith("BINSPY: error:")]
        faults.append("BINSPY exit %d: %s" % (rc, errors[:3]))
    if len(peer) != len(table):
        faults.append("%d entries, the peer lists %d" % (len(table), len(peer)))
    codes = 0
    for index, (mine, theirs) in enumerate(zip(table, peer)):
        # An object's peer names begin and end from the nearest symbol, so
        # only the unwind field (relocated to the section) compares there.
        if (mine if base else mine[2]) != (theirs[:3] if base else theirs[2]):
            faults.append("entry %d: %s, the peer %s" % (index, [hex(x) for x in mine],
                                                         [hex(x) for x in theirs[:3]]))
            continue
        record = records.get(mine[2])
        if theirs[3] is None or record is None:
            faults.append("entry %d: record at %x: BINSPY %s, peer %s" % (index, mine[2], record is not None,
                                                                          theirs[3] is not None))
            continue
        for key, value in theirs[3].items():
            if record.get(key) != value:
                faults.append("entry %d (record %x): %s %r, the peer %r" % (index, mine[2], key, record.get(key),
                                                                             value))
        codes += len(record["codes"])
    return len(table), codes, faults


def main():
    tool = shutil.which("llvm-readobj-14")
    if not tool or len(sys.argv) < 3:
        print("llvm-readobj-14 not installed: skipped")
        return 77
    files = sys.argv[3:] or [f for f in DEFAULT_FILES if os.path.exists(f)]
    files += [os.path.join(sys.argv[2], f) for f in ("pdata/x64_unwind.dll", "x64/code64.dll")]
    total_entries = total_codes = 0
    failed = 0
    for path in files:
        entries, codes, faults = check(tool, sys.argv[1], path)
        total_entries += entries
        total_codes += codes
        for fault in faults[:10]:
            print("%s: %s" % (path, fault))
        if faults:
            failed += 1
            print("%s: %d differences" % (path, len(faults)))
    print("%d files, %d entries, %d unwind codes compared; %d files differ" % (len(files), total_entries,
                                                                              total_codes, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
