#!/usr/bin/env python3
"""Installing like a native tool: the manual pages pass groff's warnings
check, `cmake --install` puts the programs in bin/ and a page for each in
share/man/man1/, and the Debian package that CPack builds holds the same
files; its BINSPY, unpacked with dpkg -x into a temporary root, dumps a
fixture exactly as the golden file says.

usage: install_test.py BUILD_DIR ManPages|Install
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = ""
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = ["BINSPY", "XR_Run", "xreval"]


class ManPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for program in PROGRAMS:
            page = os.path.join(SOURCE, "man", program + ".1")
            r = subprocess.run(["groff", "-wall", "-man", "-Tutf8", "-z", page], capture_output=True,
                               env=dict(os.environ, LC_ALL="C.UTF-8"))
            self.assertEqual(r.returncode, 0, program)
            self.assertEqual(r.stderr.decode(), "", program)
            with open(page, encoding="utf-8") as f:
                text = f.read()
            self.assertIn(".TH " + program + " 1", text)
            for section in (".SH NAME", ".SH SYNOPSIS", ".SH EXIT STATUS"):
                self.assertIn(section, text, program)


class Install(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="xrinstall")

    def tearDown(self):
        self.tmp.cleanup()

    def assert_installed(self, root):
        for program in PROGRAMS:
            binary = os.path.join(root, "bin", program)
            self.assertTrue(os.access(binary, os.X_OK), binary)
            self.assertTrue(os.path.isfile(os.path.join(root, "share", "man", "man1", program + ".1")), program)

    def dump_matches_golden(self, binspy):
        fixtures = os.path.join(SOURCE, "tests", "fixtures")
        golden = os.path.join(SOURCE, "tests", "golden", "coff", "hand32_headers_rawdata_comments")
        with open(golden + ".args") as f:
            args = f.read().split()
        with open(golden + ".expected", encoding="utf-8") as f:
            want = f.read()
        r = subprocess.run([binspy] + args, cwd=fixtures, capture_output=True,
                           env=dict(os.environ, TZ="UTC", LC_ALL="C"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode("utf-8"), want)

    def test_cmake_install_then_debian_package(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        self.assert_installed(prefix)
        self.dump_matches_golden(os.path.join(prefix, "bin", "BINSPY"))

        out = os.path.join(self.tmp.name, "package")
        r = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                           capture_output=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])
        info = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Depends"], check=True,
                              capture_output=True).stdout.decode()
        self.assertIn("Package: xrtools", info)
        root = os.path.join(self.tmp.name, "root")
        subprocess.run(["dpkg", "-x", deb, root], check=True)
        self.assert_installed(os.path.join(root, "usr"))
        self.dump_matches_golden(os.path.join(root, "usr", "bin", "BINSPY"))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], sys.argv[2]], verbosity=2)
