#!/usr/bin/env python3
"""A cabinet that unpacks to 1 GiB from under 2 MB (one MSZIP folder of
32,768 blocks of zeros, every block a valid one) must not take that memory:
the entry is reported with the cabinet message, the small entry in the next
folder is still listed, and the dump's peak memory stays far below the
entry's size. The cabinet is made here, in a temporary folder.

usage: cabinet_bomb_test.py BINSPY
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile
import zlib

BLOCKS = 32768
SIZE = BLOCKS * 32768  # 1 GiB


def cabinet(folders, files):
    """A cabinet of format 1.3 without reserve or set: folders are
    (compression, [(data, uncompressed size), ...]), files (name, size,
    offset in folder, folder). Blocks carry checksum 0 (not computed)."""
    file_bytes = b"".join(struct.pack("<IIHHHH", size, offset, folder, 0x5022, 0x1862, 0x20) + name + b"\0"
                          for name, size, offset, folder in files)
    data_at = 36 + 8 * len(folders) + len(file_bytes)
    folder_bytes, data = [], []
    at = data_at
    for compression, blocks in folders:
        folder_bytes.append(struct.pack("<IHH", at, len(blocks), compression))
        for block, size in blocks:
            data.append(struct.pack("<IHH", 0, len(block), size) + block)
            at += 8 + len(block)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, at, 0, 36 + 8 * len(folders), 0, 3, 1, len(folders),
                                   len(files), 0, 0, 0)
    return header + b"".join(folder_bytes) + file_bytes + b"".join(data)


def main():
    binspy = sys.argv[1]
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = b"CK" + c.compress(bytes(32768)) + c.flush()
    small = b"after the bomb\r\n"
    data = cabinet([(1, [(zeros, 32768)] * BLOCKS), (0, [(small, len(small))])],
                   [(b"zeros.bin", SIZE, 0, 0), (b"after.txt", len(small), 0, 1)])
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bomb.cab")
        with open(path, "wb") as f:
            f.write(data)
        run = subprocess.run([binspy, path], capture_output=True, text=True, timeout=300)
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    lines = run.stdout.splitlines()
    failures = []
    try:
        at = next(i for i, l in enumerate(lines) if l.startswith("cabinet entry = zeros.bin"))
        if lines[at + 1] != "BINSPY: error: Internal error (FDICopy).":
            failures.append("the large entry is not reported: %r" % lines[at + 1])
    except (StopIteration, IndexError):
        failures.append("the large entry is not listed")
    if not any(l.startswith("cabinet entry = after.txt") for l in lines):
        failures.append("the entry after it is not listed")
    if run.returncode != 1:
        failures.append("exit code %d, expected 1" % run.returncode)
    if peak_kib > 256 * 1024:
        failures.append("peak memory %d MiB for a cabinet of %d KiB" % (peak_kib // 1024, len(data) // 1024))
    for f in failures:
        print(f)
    if failures:
        print(run.stdout[-2000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
