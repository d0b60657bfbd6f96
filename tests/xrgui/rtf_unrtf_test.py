#!/usr/bin/env python3
"""Plain text of real RTF documents (written by hand, and saved by a word
processor: tests/fixtures/gen/make_rtf_wordprocessor.sh) through
XR_RTF2TXT, against `unrtf --text` as a black box.

unrtf ends every paragraph with a line feed where the rich-text control
separates paragraphs with CR LF, so trailing line ends are not compared.
unrtf writes the characters of the 0x80-0x9F range of code page 1252 (the
euro sign, dashes, curly quotes) as other bytes, so at those places any one
byte is accepted."""
import glob
import os
import subprocess
import sys

XREVAL = sys.argv[1]
FIXTURES = sys.argv[2]


def unrtf_text(path):
    out = subprocess.run(["unrtf", "--text", path], capture_output=True, check=True).stdout
    lines = out.split(b"\n")
    # The translation notes end at a line of dashes.
    for i, line in enumerate(lines):
        if line.startswith(b"-----"):
            return b"\n".join(lines[i + 1:])
    return out


def ours(path):
    folder, name = os.path.split(path)
    p = subprocess.run([XREVAL, f"XR_RTF2TXT(MEMOREAD('{name}'))"], cwd=folder, capture_output=True, check=True)
    return p.stdout[:-1]  # the line feed xreval ends its line with


def same(a, b):
    if len(a) != len(b):
        return False
    return all(x == y or 0x80 <= x <= 0x9F for x, y in zip(a, b))


failures = 0
files = sorted(glob.glob(os.path.join(FIXTURES, "*.rtf")))
if len(files) < 5:
    print("fixtures missing")
    sys.exit(1)
for f in files:
    a = ours(f).replace(b"\r\n", b"\n").rstrip(b"\n")
    b = unrtf_text(f).rstrip(b"\n")
    if not same(a, b):
        failures += 1
        print(f"FAIL {os.path.basename(f)}:\n  ours:  {a!r}\n  unrtf: {b!r}")
    elif len(a) < 4:
        failures += 1
        print(f"FAIL {os.path.basename(f)}: no text")
sys.exit(1 if failures else 0)
