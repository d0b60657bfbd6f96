#!/usr/bin/env python3
"""End-to-end tests of XR_Run.exe under the compatibility layer: the control
file held with no sharing (another open fails with a sharing violation, and it
cannot be deleted), the deletions, exit codes, window modes handed to the
command, the working folder, and the message boxes found as real windows.

usage: runner_wine.py XR_Run.exe probe.exe
"""
import os
import sys
import tempfile
import time
import unittest

import winetest

XR_RUN = PROBE = ""
SHARING_VIOLATION = 32


def windows_path(path):
    """The path as the compatibility layer's drive Z: names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Runner(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="xrwine")
        self.dir = self.tmp.name
        self.ctl = self.path("job.ctl")
        self.par = self.path("job.par")
        self.out = self.path("probe.txt")
        open(self.ctl, "w").close()

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def params(self, code=0, mode=None, default_path=None, control="job.ctl"):
        command = '"%s" child "%s" "%s" %d' % (windows_path(PROBE), windows_path(self.out),
                                             windows_path(self.ctl), code)
        lines = ["COMMAND " + command, "CONTROL " + control]
        if mode is not None:
            lines.append("MODE " + mode)
        if default_path is not None:
            lines.append("DEFAULTPATH " + default_path)
        with open(self.par, "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("latin-1"))

    def probe_report(self):
        with open(self.out) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())

    def run_with_box(self, *args, control=None):
        """Runs XR_Run, answers the message box it shows, and returns (exit code, box lines)."""
        runner = winetest.start(XR_RUN, *args, cwd=self.dir)
        box_args = ["box", "60000"] + ([windows_path(control)] if control else [])
        try:
            box = winetest.run(PROBE, *box_args, cwd=self.dir)
            _, err = runner.communicate(timeout=90)
        finally:
            if runner.poll() is None:  # a box nobody answered must not outlive the test
                runner.kill()
                runner.communicate()
        lines = dict(l.split("=", 1) for l in box.stdout.decode("latin-1").splitlines() if "=" in l)
        # What to show when no box was answered: the probe's and the runner's own words.
        self.seen = "probe %r %r, runner exit %d %r" % (box.stdout, box.stderr, runner.returncode, err)
        return runner.returncode, lines

    def test_success_holds_the_control_file_unshared_then_deletes_both_files(self):
        self.params(code=8)
        r = winetest.run(XR_RUN, "VRX", "job.par", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        seen = self.probe_report()
        # While the command ran, no other open of the control file succeeded
        # and it could not be deleted.
        self.assertEqual(int(seen["open"]), SHARING_VIOLATION)
        self.assertNotEqual(int(seen["delete"]), 0)
        self.assertFalse(os.path.exists(self.ctl))
        self.assertFalse(os.path.exists(self.par))
        self.assertEqual(seen["cwd"].lower(), windows_path(self.dir).lower())
        # The runner's hidden window answers a message sent to it while the
        # command runs, so a command that broadcasts one is not held.
        self.assertGreaterEqual(int(seen["parent_windows"]), 1)
        self.assertEqual(seen["parent_answered"], seen["parent_windows"])

    def test_window_modes_reach_the_command_as_show_codes(self):
        for mode, show in (("HIDE", 0), ("MINIMIZE", 6), ("MAXIMIZE", 3), ("Hide", 5), (None, 5)):
            open(self.ctl, "w").close()
            self.params(mode=mode)
            r = winetest.run(XR_RUN, "VRX", "job.par", cwd=self.dir)
            self.assertEqual(r.returncode, 0, mode)
            self.assertEqual(int(self.probe_report()["show"]), show, mode)

    def test_default_path_is_the_commands_folder_and_the_control_path_stays_relative_to_the_start(self):
        os.mkdir(self.path("work"))
        self.params(default_path="work")
        r = winetest.run(XR_RUN, "VRX", "job.par", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(os.path.exists(self.path("work", "made_by_probe.txt")))
        self.assertFalse(os.path.exists(self.path("made_by_probe.txt")))
        self.assertEqual(self.probe_report()["cwd"].lower(), windows_path(self.path("work")).lower())
        self.assertFalse(os.path.exists(self.ctl))

    def test_missing_control_file_still_runs_the_command(self):
        os.remove(self.ctl)
        self.params(code=3)
        r = winetest.run(XR_RUN, "VRX", "job.par", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(os.path.exists(self.out))

    def test_failed_command_shows_the_box_while_the_control_file_is_still_held(self):
        self.params(code=9)
        code, box = self.run_with_box("VRX", "job.par", control=self.ctl)
        command = '"%s" child "%s" "%s" 9' % (windows_path(PROBE), windows_path(self.out), windows_path(self.ctl))
        self.assertEqual(box.get("text"), "XR_Run 333: Error Running: " + command + "\\r\\nCode: 0000000009",
                         self.seen)
        self.assertEqual(box.get("caption"), "")
        self.assertEqual(box.get("topmost"), "1")  # system-modal
        self.assertEqual(box.get("ok_button"), "1")
        self.assertEqual(box.get("control_exists"), "1")
        self.assertEqual(int(box.get("control_open", -1)), SHARING_VIOLATION)
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(self.ctl))

    def test_entry_failures_are_boxes_with_exit_code_one(self):
        for args, text in (((), "XR_Run 999E: Running out System"),
                           (("vrx",), "XR_Run 123: Missing Parameters"),
                           (("VRX", "job.par", "extra"), "XR_Run 124: Paramters File not Found: job.par extra")):
            code, box = self.run_with_box(*args)
            self.assertEqual(box.get("text"), text, (args, self.seen))
            self.assertEqual(code, 1, args)

    def test_version_query_writes_six_bytes_and_shows_nothing(self):
        r = winetest.run(XR_RUN, "-version", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        with open(self.path("XR_Run.version"), "rb") as f:
            self.assertEqual(f.read(), b"01.01\x1a")
        box = winetest.run(PROBE, "box", "300", cwd=self.dir)
        self.assertEqual(box.stdout.strip(), b"none")


if __name__ == "__main__":
    XR_RUN, PROBE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
