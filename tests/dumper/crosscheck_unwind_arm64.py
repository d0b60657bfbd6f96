#!/usr/bin/env python3
"""Cross-checks BINSPY /PDATA on ARM64 images against llvm-readobj-14
--unwind, run as a black box: C++ code with frames of every size, saved
integer and floating-point registers, variadic functions, cleanups and
catch handlers is built here with clang-14 --target=aarch64-windows-msvc at
several optimisation levels and linked by lld-link into a DLL. Every
function-table entry (start, unwind record address or packed fields) and,
for each unwind record, its header fields, epilogue scopes (start offset,
start index), every unwind code of the prologue and of each epilogue (by its
bytes), and the exception handler with its first data word must agree, and
BINSPY must report no error.

A generated image holds a packed entry of every form (CR, H, RegI, RegF,
local area sizes); their fields and the prologue each describes must agree,
except the forms deliberate() lists, where the peer lags the published
layout.

(clang-14 writes no unwind data for thumbv7-windows, so ARMNT has no peer
images here; its hand-made fixtures are golden tests.)

usage: crosscheck_unwind_arm64.py BINSPY [IMAGE...]
Exits 77 (skipped) when clang-14, lld-link or llvm-readobj-14 is missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE = r"""
extern "C" void ext(int*, int);
extern "C" int sink(double, double);
struct Guard { ~Guard(); int v; };
Guard::~Guard() { ext(&v, 1); }
extern "C" __declspec(dllexport) int big(int n) { int buf[3000]; for (int i = 0; i < n; ++i) ext(buf + i, i); return buf[n]; }
extern "C" __declspec(dllexport) int huge(int n) { int buf[300000]; ext(buf, n); return buf[n]; }
extern "C" __declspec(dllexport) int fp(double a, double b, double c, double d) {
  double x[4] = {a, b, c, d}; int s = 0;
  for (int i = 0; i < 4; ++i) s += sink(x[i], a * b * c * d);
  return s; }
extern "C" __declspec(dllexport) int vars(int n, ...) { int a[10]; ext(a, n); return a[1]; }
__declspec(dllexport) int cleanup(int n) { Guard g; g.v = n; ext(&g.v, n); if (n > 3) return cleanup(n - 1) + 1; return 0; }
__declspec(dllexport) int withtry(int n) { try { ext(&n, n); } catch (int e) { return e; } return n; }
extern "C" __declspec(dllexport) int many(int a, int b, int c, int d, int e, int f, int g, int h) {
  int r[20]; ext(r, a); ext(r + 1, b); int x = a * b + c * d - e * f + g * h; ext(&x, 1);
  if (x > 100) { ext(r + 2, x); return r[3]; }
  return x + r[5]; }
extern "C" __declspec(dllexport) double regs(double a, double b, int n) {
  double s = 0; int t = 0;
  for (int i = 0; i < n; ++i) { s += sink(a * i, b); t += i * n; ext(&t, i); }
  return s + t + a * b; }
extern "C" __declspec(dllexport) int leafy(int n) { int x = n; ext(&x, 0); return x; }
"""

STUBS = r"""
void ext(int* p, int n) { if (n) *p = n; }
int sink(double a, double b) { return (int)(a + b); }
int __CxxFrameHandler3(void) { return 0; }
int __C_specific_handler(void) { return 0; }
void _CxxThrowException(void* a, void* b) { }
void __std_terminate(void) { }
void __chkstk(void) { }
void* type_info_vftable[2] __asm__("??_7type_info@@6B@");
"""


def build(tmp, opt):
    src, stubs = os.path.join(tmp, "a.cpp"), os.path.join(tmp, "stubs.c")
    with open(src, "w") as f:
        f.write(SOURCE)
    with open(stubs, "w") as f:
        f.write(STUBS)
    objs = []
    for path in (src, stubs):
        obj = os.path.join(tmp, os.path.basename(path) + opt + ".obj")
        subprocess.run(["clang-14", "--target=aarch64-windows-msvc", opt, "-c", path, "-o", obj], check=True,
                       capture_output=True)
        objs.append(obj)
    dll = os.path.join(tmp, "arm64%s.dll" % opt)
    subprocess.run(["lld-link", "/dll", "/noentry", "/nodefaultlib", "/machine:arm64", "/out:" + dll] + objs,
                   check=True, capture_output=True)
    return dll


def hexes(text):
    """Opcode lines of the peer: "0xc2ee ; ..." -> "C2 EE"."""
    out = []
    for m in re.finditer(r"^\s+0x([0-9a-f]+)\s+;", text, re.M):
        h = m.group(1).upper()
        out.append(" ".join(h[i:i + 2] for i in range(0, len(h), 2)))
    return out


def peer(tool, path):
    text = subprocess.run([tool, "--unwind", path], capture_output=True, text=True, check=True).stdout
    base = int(re.search(r"ImageBase: (0x[0-9A-Fa-f]+)",
                         subprocess.run([tool, "--file-headers", path], capture_output=True, text=True,
                                        check=True).stdout).group(1), 16)
    entries = []
    for block in re.split(r"\n  RuntimeFunction \{\n", text)[1:]:
        e = {"start": int(re.search(r"Function: (0x[0-9A-Fa-f]+)", block).group(1), 16) - base}
        rec = re.search(r"ExceptionRecord: (0x[0-9A-Fa-f]+)", block)
        if rec:
            e["record"] = int(rec.group(1), 16) - base
            v = dict(re.findall(r"^      (\w+): (.*)$", block, re.M))
            r = {"function length": int(v["FunctionLength"]), "version": int(v["Version"]),
                 "X": int(v["ExceptionData"] == "Yes"), "E": int(v["EpiloguePacked"] == "Yes"),
                 "code bytes": int(v["ByteCodeLength"])}
            if r["E"]:
                r["epilogue start index"] = int(v["EpilogueOffset"])
            else:
                r["epilogue count"] = int(v["EpilogueScopes"])
            r["prologue"] = hexes(re.search(r"Prologue \[\n(.*?)\n      \]", block, re.S).group(1))
            scopes = []
            for s in re.finditer(r"EpilogueScope \{\n\s+StartOffset: (\d+)\n\s+EpilogueStartIndex: (\d+)\n"
                                 r"\s+Opcodes \[\n(.*?)\n\s+\]", block, re.S):
                scopes.append((int(s.group(1)) * 4, int(s.group(2)), hexes(s.group(3))))
            r["scopes"] = scopes
            packed_epilogue = re.search(r"      Epilogue \[\n(.*?)\n      \]", block, re.S)
            if packed_epilogue:
                r["packed epilogue"] = hexes(packed_epilogue.group(1))
            handler = re.search(r"Routine: (0x[0-9A-Fa-f]+)\n\s+Parameter: (0x[0-9A-Fa-f]+)", block)
            if handler:
                r["handler"] = (int(handler.group(1), 16) - base, int(handler.group(2), 16))
            e["unwind"] = r
        else:
            v = dict(re.findall(r"^    (\w+): (.*)$", block, re.M))
            e["packed"] = {"flag": 2 if v.get("Fragment") == "Yes" else 1,
                           "function length": int(v["FunctionLength"]), "RegF": int(v["RegF"]),
                           "RegI": int(v["RegI"]), "H": int(v["HomedParameters"] == "Yes"),
                           "CR": int(v["CR"]), "frame size": int(v["FrameSize"]),
                           "prologue": [l.strip() for l in re.search(r"Prologue \[\n(.*?)\n    \]", block,
                                                                     re.S).group(1).splitlines()
                                        if l.strip() != "end"]}
        entries.append(e)
    return entries


def ours(binspy, path):
    run = subprocess.run([binspy, "/PDATA", path], capture_output=True, text=True)
    lines = run.stdout.split("\n")
    entries, records = [], {}
    current = None
    codes = None
    for line in lines:
        m = re.match(r"^([0-9A-F]{8})  ([0-9A-F]{8})  ", line)
        if m and not records:
            entries.append({"start": int(m.group(1), 16), "word": int(m.group(2), 16), "packed": {},
                            "prologue": []})
            continue
        m = re.match(r"^\t\t(\S.*)$", line)
        if m and entries and not records:
            entries[-1]["prologue"].append(m.group(1))
            continue
        m = re.match(r"^\t\s+([0-9A-F]+) (flag|function length|RegF|RegI|H|CR|frame size)\b", line)
        if m and entries and not records:
            entries[-1]["packed"][m.group(2)] = int(m.group(1), 16)
            continue
        m = re.match(r"^\[unwind ([0-9a-f]{8})\]$", line)
        if m:
            current = {"scopes": [], "codes": {}}
            records[int(m.group(1), 16)] = current
            continue
        if current is None:
            continue
        m = re.match(r"^\s+([0-9A-F]+) (function length|version|X|E|epilogue start index|epilogue count|"
                     r"code words)\b", line)
        if m:
            current[m.group(2)] = int(m.group(1), 16)
            continue
        m = re.match(r"^\t\s+([0-9A-F]+) start offset \(bytes\), start index (\d+)$", line)
        if m:
            current["scopes"].append((int(m.group(1), 16), int(m.group(2))))
            continue
        m = re.match(r"^\t\s*(\d+): ((?:[0-9A-F]{2} ?)+?)\s{2,}(\S+)", line)
        if m:
            current["codes"][int(m.group(1))] = (m.group(2).strip(), m.group(3))
            continue
        m = re.match(r"^\s+([0-9A-F]+) exception handler \(", line)
        if m:
            current["handler"] = [int(m.group(1), 16)]
        m = re.match(r"^\s+([0-9A-F]+) exception handler data", line)
        if m:
            current["handler"].append(int(m.group(1), 16))
    return run.returncode, run.stdout, entries, records


def sequence(codes, start):
    """The codes from byte index start through the first end code."""
    out, i = [], start
    while i in codes:
        data, name = codes[i]
        out.append(data)
        if name in ("end", "end_c"):
            break
        i += len(data.split())
    return out


def check(binspy, tool, path):
    faults = []
    theirs = peer(tool, path)
    rc, text, mine, records = ours(binspy, path)
    if rc != 0 or "BINSPY: error:" in text:
        errors = [line for line in text.splitlines() if line.startswith("BINSPY: error:")]
        faults.append("BINSPY exit %d: %s" % (rc, errors[:3]))
    if len(mine) != len(theirs):
        faults.append("%d entries, the peer lists %d" % (len(mine), len(theirs)))
    codes = 0
    for k, (m, t) in enumerate(zip(mine, theirs)):
        if m["start"] != t["start"]:
            faults.append("entry %d: start %x, the peer %x" % (k, m["start"], t["start"]))
        if "packed" in t:
            for key, value in t["packed"].items():
                if key == "prologue":
                    continue
                if m["packed"].get(key) != value:
                    faults.append("entry %d: packed %s %r, the peer %r" % (k, key, m["packed"].get(key), value))
            # The peer lists the prologue in unwinding order.
            if not deliberate(t["packed"]) and m["prologue"] != t["packed"]["prologue"][::-1]:
                faults.append("entry %d: prologue %r, the peer %r" % (k, m["prologue"], t["packed"]["prologue"]))
            continue
        if m["word"] != t["record"]:
            faults.append("entry %d: record %x, the peer %x" % (k, m["word"], t["record"]))
            continue
        r, u = records.get(m["word"]), t["unwind"]
        if r is None:
            faults.append("entry %d: record %x not printed" % (k, m["word"]))
            continue
        checks = [("function length", r.get("function length"), u["function length"]),
                  ("version", r.get("version"), u["version"]), ("X", r.get("X"), u["X"]),
                  ("E", r.get("E"), u["E"]), ("code bytes", 4 * r.get("code words", -1), u["code bytes"]),
                  ("prologue", sequence(r["codes"], 0), u["prologue"])]
        if u["E"]:
            checks.append(("epilogue start index", r.get("epilogue start index"), u["epilogue start index"]))
            if "packed epilogue" in u:
                checks.append(("epilogue", sequence(r["codes"], u["epilogue start index"]), u["packed epilogue"]))
        else:
            checks.append(("epilogue count", r.get("epilogue count"), u["epilogue count"]))
            checks.append(("scopes", r["scopes"], [(s[0], s[1]) for s in u["scopes"]]))
            for offset, index, ops in u["scopes"]:
                checks.append(("epilogue at %d" % index, sequence(r["codes"], index), ops))
        if "handler" in u:
            checks.append(("handler", r.get("handler"), list(u["handler"])))
        for name, got, want in checks:
            if got != want:
                faults.append("entry %d (record %x): %s %r, the peer %r" % (k, m["word"], name, got, want))
        codes += len(r["codes"])
    return len(mine), codes, faults


def packed_image(tmp):
    """An image of one packed entry for each form the packed layout can
    describe: CR 0-3, H, RegI 0-10, RegF 0-7 and local areas of 0, 16, 512
    and 4096 bytes (the frame size field permitting)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "gen"))
    import make_function_tables as gen
    pdata = b""
    k = 0
    for cr in range(4):
        for h in range(2):
            for reg_i in range(11):
                for reg_f in range(8):
                    int_size = reg_i * 8 + (8 if cr == 1 else 0)
                    fp_size = (reg_f + 1) * 8 if reg_f else 0
                    save = (int_size + fp_size + 64 * h + 15) & ~15
                    for extra in (0, 16, 0x200, 0x1000):
                        frame = save + extra + (16 if cr >= 2 else 0)
                        if frame // 16 < 512:
                            pdata += struct.pack("<II", 0x1000 + 4 * k,
                                                 gen.arm64_packed(1, 4, reg_f, reg_i, h, cr, frame))
                            k += 1
    text = b"\x1F\x20\x03\xD5" * (k + 1)
    pdata_rva = 0x1000 + (len(text) + 0xFFF) // 0x1000 * 0x1000
    path = os.path.join(tmp, "packed.dll")
    with open(path, "wb") as f:
        f.write(gen.pe_image(0xAA64, [(b".text", 0x1000, text, 0x60000020), (b".pdata", pdata_rva, pdata, 0x40000040)],
                             {3: (pdata_rva, len(pdata))}, 0x180000000))
    return path


def deliberate(packed):
    """Packed forms where the peer (of LLVM 14) lags the published layout:
    CR 2 (chained with a signed return address: pacibsp first) it reads as
    unchained, and CR 1 with an odd RegI (lr paired with the last integer
    register) it calls invalid."""
    return packed["CR"] == 2 or (packed["CR"] == 1 and packed["RegI"] % 2 == 1)


def main():
    tool = shutil.which("llvm-readobj-14")
    if len(sys.argv) < 2 or not tool or not shutil.which("clang-14") or not shutil.which("lld-link"):
        print("clang-14, lld-link or llvm-readobj-14 not installed: skipped")
        return 77
    binspy = sys.argv[1]
    failed = total_entries = total_codes = 0
    with tempfile.TemporaryDirectory() as tmp:
        images = sys.argv[2:] or [build(tmp, opt) for opt in ("-O0", "-O1", "-O2", "-Os")] + [packed_image(tmp)]
        for path in images:
            entries, codes, faults = check(binspy, tool, path)
            total_entries += entries
            total_codes += codes
            for fault in faults[:10]:
                print("%s: %s" % (os.path.basename(path), fault))
            if faults:
                failed += 1
    print("%d images, %d entries, %d unwind codes compared; %d images differ" % (len(images), total_entries,
                                                                                total_codes, failed))
    return 1 if failed or total_entries == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
