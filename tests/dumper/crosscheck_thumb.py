#!/usr/bin/env python3
"""Differential of the Thumb-2 listing against llvm-objdump-14 over clang-14
-O2 code for thumbv7-windows linked by lld-link.

The code comes from tests/fixtures/gen/make_thumb_code.sh (generated C with
integer, floating-point and vectorisable loops). Every instruction boundary
must agree; every difference in text must fall into one of the classes below
(each with its reason), else it is reported as a fault.

usage: crosscheck_thumb.py BINSPY GEN_SCRIPT WORK [FUNCTIONS]
(the test runs 600 functions; 12000 give several MB of code)
"""
import re
import subprocess
import sys

import shutil

binspy, gen, work = sys.argv[1], sys.argv[2], sys.argv[3]
if not all(shutil.which(t) for t in ("clang-14", "lld-link", "llvm-objdump-14")):
    print("clang-14, lld-link or llvm-objdump-14 missing: skipped")
    sys.exit(77)
functions = sys.argv[4] if len(sys.argv) > 4 else "1200"

image = subprocess.run(["sh", gen, work, functions], check=True, capture_output=True,
                       text=True).stdout.strip().splitlines()[-1]

ours_out = subprocess.run([binspy, "/DISASM", image], capture_output=True, text=True).stdout
theirs_out = subprocess.run(["llvm-objdump-14", "-d", "--triple=thumbv7-windows", "--mattr=+neon,+vfp4", image],
                            capture_output=True, text=True, check=True).stdout

OURS = re.compile(r"^  \[([0-9A-F]{8})\] ([0-9A-F]{4}(?: [0-9A-F]{4})?) +(\S+)\s*(.*)$")
THEIRS = re.compile(r"^\s*([0-9a-f]+):\s((?:[0-9a-f]{2} )+)\s*\t(\S+)(?:\t(.*))?$")

ours = {}
ours_length = {}
ours_halfwords = {}
for line in ours_out.splitlines():
    m = OURS.match(line)
    if m:
        ours[int(m.group(1), 16)] = (m.group(3), m.group(4).strip())
        ours_length[int(m.group(1), 16)] = 2 * len(m.group(2).split())
        ours_halfwords[int(m.group(1), 16)] = [int(h, 16) for h in m.group(2).split()]
theirs = {}
theirs_bytes = {}
for line in theirs_out.splitlines():
    m = THEIRS.match(line)
    if m:
        a = int(m.group(1), 16)
        theirs[a] = (m.group(3), (m.group(4) or "").strip())
        theirs_bytes[a] = bytes(int(x, 16) for x in m.group(2).split())

CONDS = "eq|ne|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|cs|cc|al"


def fp_value(text):
    try:
        return float(text)
    except ValueError:
        return None


def normalise_theirs(addr, mnem, ops):
    # Width qualifiers: the listing shows the halfwords, so no .w or .n.
    mnem = re.sub(r"\.[wn]$", "", mnem)
    ops = ops.split(" @ ")[0].strip()
    ops = re.sub(r"(#-?\d+) <[^>]*>$", r"\1", ops)
    # Targets: "0x1000101c <.text+0x1c>" -> "1000101C".
    ops = re.sub(r"0x([0-9a-f]+) <[^>]*>", lambda m: "%08X" % int(m.group(1), 16), ops)
    if re.match(r"^(b|bl|blx|cbn?z)", mnem):
        ops = re.sub(r"0x([0-9a-f]+)$", lambda m: "%08X" % int(m.group(1), 16), ops)
    return mnem, ops


REASONS = {}


def reason(name, why):
    REASONS.setdefault(name, [why, 0, None])
    REASONS[name][1] += 1
    return True


def explained(addr, om, oo, tm, to):
    # Literal loads, adr and their VFP and preload forms: the address the
    # offset from the aligned pc stands for, as branch targets print.
    lit = re.match(r"^(.*?)\[pc, #(-?\d+)\]$", to)
    if lit is not None:
        target = ((addr + 4) & ~3) + int(lit.group(2))
        if oo == lit.group(1) + "%08X" % (target & 0xFFFFFFFF):
            return reason("pc-relative address", "literal loads show the address they read, not [pc, #imm]")
    adr = re.match(r"^(r\d+|sp|lr), #(-?\d+)$", to)
    if tm.startswith("adr") and adr is not None:
        target = ((addr + 4) & ~3) + int(adr.group(2))
        if oo == adr.group(1) + ", " + "%08X" % (target & 0xFFFFFFFF):
            return reason("adr address", "adr shows the address it forms, not the offset")
    # Floating-point immediates: the shortest exact decimal ("#1.0") where
    # llvm writes an exponent form ("#1.000000e+00").
    fo = re.match(r"^(.*)#(-?[0-9.e+-]+)$", oo)
    ft = re.match(r"^(.*)#(-?[0-9.e+-]+)$", to)
    if fo and ft and fo.group(1) == ft.group(1) and om == tm and "e" in ft.group(2):
        if fp_value(fo.group(2)) == fp_value(ft.group(2)):
            return reason("floating-point immediate", "shortest decimal with one fraction digit")
    # Advanced SIMD modified immediates: the element value in hexadecimal.
    if om == tm and fo and ft and fo.group(1) == ft.group(1):
        try:
            if int(fo.group(2), 0) == int(ft.group(2), 0):
                return reason("immediate radix", "modified immediates of vector moves print in hexadecimal")
        except ValueError:
            pass
    # vorr with both sources the same register is the vector register move.
    vm = re.match(r"^(q\d+|d\d+), (q\d+|d\d+), (q\d+|d\d+)$", to)
    if tm == "vorr" and om == "vmov" and vm and vm.group(2) == vm.group(3) and oo == vm.group(1) + ", " + vm.group(2):
        return reason("vmov alias", "vorr of one register with itself prints as the preferred vmov")
    # A load or store multiple without registers has no defined effect; the
    # listing shows it as written.
    if tm == "<unknown>" and om in ("stm", "ldm", "push", "pop") and oo.endswith("{}"):
        return reason("empty register list", "load and store multiple without registers print as {}")
    # Should-be-zero bits: the architecture makes such encodings
    # unpredictable, not undefined; the listing decodes them as the
    # instruction, the peer refuses some of them (bx and blx with bits 0-2
    # set, saturate and bitfield forms with bit 10 of the first halfword or
    # bit 5 of the second set) and accepts others.
    hws = ours_halfwords[addr]
    if tm == "<unknown>":
        if len(hws) == 1 and (hws[0] & 0xFF00) == 0x4700 and hws[0] & 7:
            return reason("should-be-zero bits", "unpredictable encodings decode as the instruction")
        if len(hws) == 2 and (hws[0] & 0xFB10) == 0xF300 and (hws[0] & 0x0400 or hws[1] & 0x0020):
            return reason("should-be-zero bits", "unpredictable encodings decode as the instruction")
    # The flags as the target of a coprocessor read: the reference manual's
    # spelling, as vmrs prints it (the peer writes it in lower case there).
    if om == tm and oo == to.replace("apsr_nzcv", "APSR_nzcv"):
        return reason("APSR_nzcv spelling", "the flags register prints as APSR_nzcv in mrc as in vmrs")
    # The Windows divide-by-zero trap: llvm names udf #249 by its use.
    if tm == "__brkdiv0" and om == "udf" and oo == "#249":
        return reason("udf #249", "llvm names the platform's divide-by-zero trap")
    return False


faults = []
boundary = []
agree = 0
both_refuse = 0
for a in sorted(ours):
    if a not in theirs:
        # The peer steps one byte past what it cannot decode and reads on
        # from odd addresses until it meets the instruction stream again;
        # only starts both walks share are compared.
        continue
    om, oo = ours[a]
    tm, to = normalise_theirs(a, *theirs[a])
    if tm == "<unknown>":
        if om == "undefined":
            both_refuse += 1
        elif not explained(a, om, oo, tm, to):
            faults.append("%08X ours %-12s %s | llvm <unknown>" % (a, om, oo))
        continue
    if ours_length[a] != len(theirs_bytes[a]):
        boundary.append(a)
        continue
    if (om, oo) == (tm, to):
        agree += 1
        continue
    if not explained(a, om, oo, tm, to):
        faults.append("%08X ours %-12s %s | llvm %-12s %s" % (a, om, oo, tm, to))

print("instructions: %d agree, %d explained, %d refused by both, %d faults, %d boundary differences"
      % (agree, sum(r[1] for r in REASONS.values()), both_refuse, len(faults), len(boundary)))
for name, (why, count, _) in sorted(REASONS.items()):
    print("  %-26s %7d  %s" % (name, count, why))
for f in faults[:80]:
    print("FAULT", f)
for a in boundary[:20]:
    print("BOUNDARY %08X ours=%s (%d bytes) llvm=%s (%d bytes)" % (a, ours.get(a), ours_length[a], theirs.get(a),
                                                               len(theirs_bytes[a])))
sys.exit(1 if faults or boundary else 0)
