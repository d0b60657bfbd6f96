#!/usr/bin/env python3
"""The toolkit's clipboard is the system's under the compatibility layer:
text and rich text put there by xreval.exe are read back by probe.exe with
the system's calls, what the probe puts there reaches the library, and a
clipboard another program holds open is left as it was.

usage: clipboard_wine.py xreval.exe probe.exe
"""
import sys
import time
import unittest

import winetest

XREVAL = PROBE = ""
RTF = "Rich Text Format"


def lines(r):
    return r.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()


class Clipboard(unittest.TestCase):
    def xreval(self, *exprs):
        r = winetest.run(XREVAL, *exprs)
        self.assertEqual(r.returncode, 0, r.stderr)
        return lines(r)

    def probe(self, *args):
        r = winetest.run(PROBE, "clip", *args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return lines(r)

    def test_library_to_system(self):
        rtf = r"{\rtf1 {\b Hola} mundo}"
        self.xreval("COPYRTFTOCLIPBOARD('%s')" % rtf)
        self.assertEqual(self.probe("get", RTF), ["data=" + rtf.replace("\\", "\\\\")])
        self.assertIn("format " + RTF, self.probe("formats"))
        # A new text replaces the whole content, rich text included.
        self.xreval("COPYTOCLIPBOARD('texto plano')")
        self.assertEqual(self.probe("get", "CF_TEXT"), ["data=texto plano"])
        self.assertEqual(self.probe("get", RTF), ["none"])
        self.xreval("COPYTOCLIPBOARD('')")
        self.assertEqual(self.probe("get", "CF_TEXT"), ["data="])

    def test_system_to_library(self):
        self.probe("put", RTF, r"{\rtf1 {\b Negrita} normal}")
        self.assertEqual(self.xreval("XR_RTF2TXT(XR_GETRTFCLIPBOARD())"), ["Negrita normal"])
        self.probe("put", "CF_TEXT", "solo texto")
        self.assertEqual(self.xreval("XR_RTF2TXT(XR_GETRTFCLIPBOARD())"), ["solo texto"])

    def test_memo_position_puts_every_format_back(self):
        self.probe("put", "CF_TEXT", "uno", RTF, r"{\rtf1 dos}")
        out = self.xreval("--window", r"XR_RTF2MEMOPOS('{\rtf1 abc}', 1)")
        self.assertEqual(len(out), 1)
        self.assertEqual(self.probe("get", "CF_TEXT"), ["data=uno"])
        self.assertEqual(self.probe("get", RTF), [r"data={\\rtf1 dos}"])

    def test_a_clipboard_held_by_another_program_is_left_alone(self):
        self.probe("put", "CF_TEXT", "antes")
        holder = winetest.start(PROBE, "clip", "hold", "8000")
        self.assertEqual(holder.readline().strip(), b"held")
        began = time.monotonic()
        self.xreval("COPYTOCLIPBOARD('despues')")
        # The copy came while the clipboard was still held.
        self.assertLess(time.monotonic() - began, 7)
        holder.communicate(timeout=60)
        self.assertEqual(self.probe("get", "CF_TEXT"), ["data=antes"])


if __name__ == "__main__":
    XREVAL, PROBE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
