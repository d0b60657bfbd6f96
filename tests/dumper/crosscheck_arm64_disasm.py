#!/usr/bin/env python3
"""The /DISASM listing of ARM64 images against llvm-objdump-14 -d as a black
box: every instruction word of every code section must read the same after
the spelling is brought to one form (numbers as values whatever their radix,
targets as addresses, floating-point immediates as values), or its difference
must belong to one of the classes listed below with its reason.

usage: crosscheck_arm64_disasm.py BINSPY IMAGE...
Exit 77 (skipped) without llvm-objdump-14.
"""
import collections
import re
import shutil
import subprocess
import sys

# Deliberate differences, each with its reason; anything else is a fault.
CLASSES = {
    "extend-long alias": "sshll and ushll by 0 print as sxtl and uxtl, the reference manual's preferred "
                         "disassembly; the peer prints the base instruction",
    "system register name": "system registers outside the listing's table of registers in common use print "
                            "in the generic s<op0>_<op1>_c<n>_c<m>_<op2> form; the peer names more of them",
    "system space with op0 0": "words of the system space with op0 0 that are no hint, barrier or PSTATE "
                               "access are unallocated in the manual; the peer prints them as register moves",
    "tag arithmetic op3": "addg and subg with bits 14-15 set are unallocated in the manual; the peer decodes them",
    "raw data past the virtual size": "the listing covers the section's raw data (its size of raw data, the "
                                      "linker's padding included); the peer stops at the virtual size",
    "bfc with lsb 0": "bfm of the zero register with imms >= immr is bfxil by the manual's alias condition; "
                      "the peer prints bfc",
}


MATTR = ("--mattr=+v8.5a,+fullfp16,+crypto,+sha3,+sm4,+dotprod,+fp16fml,+rcpc,+rcpc-immo,+lse,+rdm,"
         "+complxnum,+flagm,+mte")


def norm(text):
    text = re.sub(r"\s+", " ", text.replace("\t", " ").lower()).strip()
    if " " not in text:
        return text, []
    mnemonic, operands = text.split(" ", 1)
    tokens = []
    for tok in re.split(r"(, |\[|\]|\{|\}|!)", operands):
        tok = tok.strip()
        if not tok or tok == ",":
            continue
        m = re.fullmatch(r"(#)?(-)?(0x[0-9a-f]+|[0-9a-f]{8,16})(\s*<.*>)?", tok)
        if m and (m.group(1) or m.group(3).startswith("0x") or len(m.group(3)) >= 8):
            v = int(m.group(3), 16)
            tokens.append(("n", -v if m.group(2) else v))
            continue
        m = re.fullmatch(r"#?(-?[0-9]+)", tok)
        if m:
            tokens.append(("n", int(m.group(1))))
            continue
        m = re.fullmatch(r"#(-?[0-9]+\.[0-9e+-]*)", tok)
        if m:
            tokens.append(("f", float(m.group(1))))
            continue
        tokens.append(("t", tok))
    return mnemonic, tokens


def classify(word, ours, theirs):
    om, ot = norm(ours)
    tm, tt = norm(theirs)
    if om in ("sxtl", "sxtl2", "uxtl", "uxtl2") and tm in ("sshll", "sshll2", "ushll", "ushll2"):
        return "extend-long alias"
    if om == tm and om in ("mrs", "msr") and any(t[1].startswith("s") and "_c" in t[1] for t in ot if t[0] == "t"):
        return "system register name"
    if ours.startswith("undefined") and (word & 0xFFD80000) == 0xD5000000 and tm in ("msr", "mrs", "sys", "sysl"):
        return "system space with op0 0"
    if ours.startswith("undefined") and tm in ("addg", "subg"):
        return "tag arithmetic op3"
    if om == "bfxil" and tm == "bfc":
        return "bfc with lsb 0"
    return None


def listing(binspy, image):
    out = subprocess.run([binspy, "/DISASM:NOSOURCE", image], capture_output=True, text=True).stdout
    lines = {}
    for line in out.splitlines():
        m = re.match(r"  \[([0-9A-F]+)\] ([0-9A-F]{8})\s+(.*)$", line)
        if m:
            lines[int(m.group(1), 16)] = (int(m.group(2), 16), m.group(3))
    return lines


def peer(image):
    # The peer knows the extensions only when told; the listing decodes them all.
    out = subprocess.run(["llvm-objdump-14", "-d", "--no-show-raw-insn", MATTR, image], capture_output=True,
                         text=True).stdout
    lines = {}
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(.*)$", line)
        if m:
            lines[int(m.group(1), 16)] = m.group(2).split("//")[0].strip()
    return lines


def main():
    if not shutil.which("llvm-objdump-14"):
        print("llvm-objdump-14 not installed")
        return 77
    binspy = sys.argv[1]
    faults = 0
    for image in sys.argv[2:]:
        ours, theirs = listing(binspy, image), peer(image)
        counts = collections.Counter()
        same = 0
        if not theirs:
            print("%s: the peer lists no instructions" % image)
            faults += 1
            continue
        last = max(theirs)
        for address, (word, text) in sorted(ours.items()):
            other = theirs.get(address)
            if other is None and address > last:
                counts["raw data past the virtual size"] += 1
                continue
            if other is None:
                faults += 1
                print("%s %X: no peer line" % (image, address))
                continue
            if other.startswith("adr\t"):
                m = re.match(r"adr\t(\w+), #(-?\d+)", other)
                other = "adr\t%s, 0x%x" % (m.group(1), (address + int(m.group(2))) % 2**64)
            ours_undefined = text.startswith("undefined instruction")
            peer_undefined = other.startswith("<unknown>") or other.startswith(".inst")
            if ours_undefined and peer_undefined or norm(text) == norm(other):
                same += 1
                continue
            cls = classify(word, text, other)
            if cls:
                counts[cls] += 1
                continue
            faults += 1
            if faults <= 40:
                print("%s %X %08X: ours '%s', peer '%s'" % (image, address, word, text, other))
        if len(ours) < len(theirs):
            print("%s: %d instructions listed, the peer %d" % (image, len(ours), len(theirs)))
            faults += 1
        print("%s: %d words, %d the same" % (image, len(ours), same))
        for cls, n in counts.most_common():
            print("  %-28s %7d  (%s)" % (cls, n, CLASSES[cls]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
