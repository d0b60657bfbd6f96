#!/usr/bin/env python3
"""The console interrupt on POSIX: SIGINT or SIGTERM while BINSPY writes a
long dump ends it with exit code 1; the abort line is the last text and
appears once, and everything before it is an unbroken prefix of the full dump
(the buffered text is written, nothing twice, nothing after the abort line).

usage: interrupt_test.py BINSPY GENERATOR (make_large_image.py)
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

ABORT = b"BINSPY: aborted by user.\n"


def raw_lines_match_image(dump, image):
    """Long raw dumps give their pages back as they go: the bytes printed far
    into each section must still be the file's bytes."""
    with open(image, "rb") as f:
        data = f.read()
    # The generated image: image base 0x400000, sections of equal size from
    # file offset 0x400 and address 0x401000 onwards, aligned to 0x1000.
    import re
    checked = 0
    for m in re.finditer(rb"\n\[([0-9A-F]{8})\] ((?:[0-9A-F]{2} ){16})", dump):
        addr = int(m.group(1), 16)
        if addr % 0x10000:
            continue
        rva = addr - 0x400000
        third = (len(data) - 0x400) // 3
        step = (third + 0xFFF) & ~0xFFF
        section = (rva - 0x1000) // step
        offset = 0x400 + section * third + (rva - 0x1000 - section * step)
        want = bytes(data[offset:offset + 16]).hex(" ").upper().encode() + b" "
        if m.group(2) != want:
            print(f"raw data at {addr:08X} is {m.group(2)!r}, the file has {want!r}")
            return False
        checked += 1
    if checked < 40:
        print(f"only {checked} raw-data lines checked")
        return False
    return True


def main():
    binspy, generator = sys.argv[1], sys.argv[2]
    failures = 0
    runs = []
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "big.exe")
        subprocess.run([sys.executable, generator, image, "6"], check=True)
        args = [binspy, "/HEADERS", "/RAWDATA", image]
        full = subprocess.run(args, capture_output=True, check=True).stdout
        failures += not raw_lines_match_image(full, image)
        runs = [(signal.SIGINT, "pipe"), (signal.SIGTERM, "pipe"), (signal.SIGINT, "file")]
        for sig, sink in runs:
            if sink == "pipe":
                proc = subprocess.Popen(args, stdout=subprocess.PIPE)
                # Read a little, then leave the pipe full so the dump is
                # blocked in a write when the signal comes.
                head = proc.stdout.read(200000)
                time.sleep(0.2)
                proc.send_signal(sig)
                rest = proc.stdout.read()
                code = proc.wait(timeout=30)
                got = head + rest
            else:
                # Into a file the dump never blocks: the signal finds it busy.
                out_path = os.path.join(tmp, "out.txt")
                with open(out_path, "wb") as out:
                    proc = subprocess.Popen(args, stdout=out)
                    time.sleep(0.05)
                    proc.send_signal(sig)
                    code = proc.wait(timeout=30)
                with open(out_path, "rb") as f:
                    got = f.read()
            problems = []
            if code != 1:
                problems.append(f"exit code {code}")
            if not got.endswith(ABORT):
                problems.append(f"does not end with the abort line: {got[-80:]!r}")
            if got.count(ABORT) != 1:
                problems.append(f"{got.count(ABORT)} abort lines")
            body = got[: -len(ABORT)]
            if not full.startswith(body):
                problems.append("the text before the abort line is not a prefix of the dump")
            if len(body) >= len(full):
                problems.append("the dump was not interrupted")
            for p in problems:
                print(f"{signal.Signals(sig).name} into a {sink}: {p}")
            failures += len(problems) > 0
    print(f"{len(runs) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
