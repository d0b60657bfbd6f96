#!/usr/bin/env python3
"""The option window, menus, the list dialog, message boxes and the
clipboard of xreval drawn by the GTK surface as real windows on a virtual
X display with a window manager. Every check reads the display, never the
program's model: windows and their frames through xwininfo and xprop, each
control through the X window of its own the surface gives it (named after
the control), pixels through a screenshot. A user's doing is real input
from xdotool (the XTEST extension): clicks at control centres, keys with
modifiers, the window manager's close and minimise; the clipboard is
exchanged with xclip. The expected pixels are computed here from the
grid's own formulas.

usage: gtk_surface_test.py xreval [screenshot.png]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

XREVAL = ""
SHOT = ""
ENV = {}
SESSION = {}

# Every wait of these tests has a limit, so a surface that shows nothing
# fails in seconds rather than holding the run.
LIMIT = 15


def start_session():
    """Xvfb on a free display (it names it), then the window manager; the
    manager is ready once it announces itself on the root window."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + LIMIT
    with os.fdopen(read_end, "rb") as f:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    home = tempfile.mkdtemp(prefix="xr-gtk-")
    env = {"DISPLAY": ":" + number.decode().strip(), "HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "XDG_CONFIG_HOME": os.path.join(home, "cfg"), "XDG_DATA_HOME": os.path.join(home, "data"),
           "XDG_RUNTIME_DIR": home, "TZ": "UTC", "NO_AT_BRIDGE": "1", "GTK_THEME": "Adwaita"}
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    SESSION.update(xvfb=xvfb, wm=wm, home=home)
    ENV.update(env)
    wait_for(lambda: "window id" in x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), "the window manager")


def stop_session():
    for name in ("wm", "xvfb"):
        p = SESSION.get(name)
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    if SESSION.get("home"):
        shutil.rmtree(SESSION["home"], ignore_errors=True)


def x(args, check=False, data=None):
    """Runs an X client; its output ("" when it failed)."""
    p = subprocess.run(args, env=ENV, capture_output=True, timeout=LIMIT, input=data)
    if check and p.returncode != 0:
        raise AssertionError("%s failed: %s" % (args, p.stderr.decode(errors="replace")))
    return p.stdout.decode("utf-8", errors="replace")


def offer(data, *target):
    """Another program's clipboard: xclip serves it from the background
    (it keeps no pipe of ours) until someone else takes the clipboard."""
    subprocess.run(["xclip", "-selection", "clipboard"] + (["-t"] + list(target) if target else []) + ["-i"],
                   env=ENV, input=data.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=LIMIT, check=True)


def wait_for(test, what, limit=LIMIT):
    deadline = time.monotonic() + limit
    while True:
        got = test()
        if got:
            return got
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %d s" % (what, limit))
        time.sleep(0.05)


def find_windows(pattern):
    """The client windows whose class (the model's window name) matches."""
    return [int(w) for w in x(["xdotool", "search", "--classname", pattern]).split()]


def geometry(wid):
    """(x, y, width, height) of a window's client area on the screen."""
    info = x(["xwininfo", "-id", str(wid)])
    values = [int(re.search(key + r":\s+(-?\d+)", info).group(1))
              for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(values)


def frame(wid):
    """(x, y, width, height) of the whole window with the manager's frame."""
    cx, cy, cw, ch = geometry(wid)
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", x(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]))
    left, right, top, bottom = (int(v) for v in m.groups()) if m else (0, 0, 0, 0)
    return cx - left, cy - top, cw + left + right, ch + top + bottom


def children(wid):
    """The controls' X windows of a client window: name -> (x, y, width,
    height) inside the client area."""
    out = {}
    for line in x(["xwininfo", "-id", str(wid), "-children"]).splitlines():
        m = re.match(r'\s+0x[0-9a-f]+ "([^"]*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if m:
            out[m.group(1)] = (int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)))
    return out


def pixel(px_, py_):
    """The colour of one screen pixel, as (r, g, b)."""
    text = x(["import", "-window", "root", "-crop", "1x1+%d+%d" % (px_, py_), "-depth", "8", "txt:-"])
    m = re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1] if text else "")
    return tuple(int(v) for v in m.groups()) if m else None


def centre(wid, rect):
    cx, cy, _, _ = geometry(wid)
    return cx + rect[0] + rect[2] // 2, cy + rect[1] + rect[3] // 2


def click(at, double=False):
    x(["xdotool", "mousemove", "--sync", str(at[0]), str(at[1])], check=True)
    x(["xdotool", "click"] + (["--repeat", "2", "--delay", "80"] if double else []) + ["1"], check=True)


def key(*names):
    for name in names:
        x(["xdotool", "key", "--delay", "30", name], check=True)


def activate(wid):
    x(["xdotool", "windowactivate", "--sync", str(wid)])
    wait_for(lambda: x(["xdotool", "getactivewindow"]).strip() == str(wid), "active window")


def cols(w, n):
    return w * (n * 100 / 80) / 100


def rows(h, n):
    return h * (n * 100 / 25) / 100


px = math.trunc


class Program:
    """xreval with a main window, running while the test acts on its
    windows; its output once it ended."""

    def __init__(self, *exprs):
        self.p = subprocess.Popen([XREVAL, "--window"] + [e.encode("cp1252") for e in exprs], env=ENV,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=SESSION["home"])

    def finish(self):
        try:
            out, err = self.p.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.p.kill()
            out, err = self.p.communicate()
            raise AssertionError("xreval did not end: %r" % err)
        if self.p.returncode != 0:
            raise AssertionError("xreval failed: %r" % err)
        # The toolkit's own warnings (a widget given less than it asks, a
        # call on a destroyed widget) are faults of the surface.
        if re.search(rb"(Gtk|Gdk|GLib|GLib-GObject)-(WARNING|CRITICAL)", err):
            raise AssertionError("GTK complained: %r" % err)
        return out.decode("cp1252").split("\n")[:-1]

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.communicate()


class GtkSurface(unittest.TestCase):
    def setUp(self):
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.kill()  # a window nobody answered would wait for its user for ever

    def start(self, *exprs):
        p = Program(*exprs)
        self.programs.append(p)
        return p

    def window(self, pattern, want_frame=None, want_children=None):
        """The one window whose class matches, once it stands where it
        should (the manager places and frames it a moment after it shows)."""
        def ready():
            found = find_windows(pattern)
            if len(found) != 1:
                return None
            wid = found[0]
            if want_frame and frame(wid) != want_frame:
                return None
            if want_children and children(wid) != want_children:
                return None
            return wid
        try:
            return wait_for(ready, "window " + pattern)
        except AssertionError:
            found = find_windows(pattern)
            got = [(frame(w), children(w)) for w in found]
            self.fail("window %s: want %r %r, got %r" % (pattern, want_frame, want_children, got))

    def gone(self, pattern):
        wait_for(lambda: not find_windows(pattern), "end of window " + pattern)

    def option_window(self, w, h, col0, row0, text_lines, top, choices):
        """The option window's frame and controls from the grid formulas."""
        lines = text_lines + 2 if text_lines <= 2 else text_lines
        if top + lines + 3 > 24:
            top = 24 - (lines + 3)
        bottom = top + 1 + lines + 2
        wx, wy = px(col0 + cols(w, 14)), px(row0 + rows(h, top))
        frame_ = (wx, wy, px(cols(w, 52)), px(rows(h, lines + 3)))
        dx, dy = wx - col0, wy - row0

        def at(name, col, row, width, height):
            return name, (px(cols(w, col) - dx), px(rows(h, row) - dy), px(cols(w, width)), px(rows(h, height)))

        controls = dict([at("LTitulo", 14, top, 52, 1), at("LMsg", 14, top + 1, 51, lines)])
        if choices:
            bw = (52 - 20) // len(choices)
            margin = (52 - (bw + 2) * len(choices)) // 2
            for i in range(len(choices)):
                controls.update([at("BOp%d" % (i + 1), 14 + margin + 1 + (bw + 2) * i, bottom - 2, bw, 1)])
        else:
            controls.update([at("BContinuar", 19, bottom - 2, 42, 1)])
        return frame_, controls

    def test_option_window_on_two_canvases_answered_by_a_click(self):
        for w, h, col0, row0, pick in ((800, 600, 0, 0, "SI"), (1010, 710, 10, 30, "TAL")):
            with self.subTest(canvas=(w, h)):
                p = self.start("XR_WANCHO := %d" % w, "XR_WALTO := %d" % h, "XR_WCOL := %d" % col0,
                               "XR_WFIL := %d" % row0, "XR_WLIENZO := %d" % w,
                               "XR_OPCION('Borrar el archivo?', 'NO SI TAL', 5, '', 'Pregunta')")
                want_frame, want = self.option_window(w, h, col0, row0, 1, 5, ["NO", "SI", "TAL"])
                wid = self.window("^XR_OP", want_frame, want)
                # No caption and no frame: the client area is the whole window.
                self.assertEqual(geometry(wid), want_frame)
                # The message's colour of the normal style, drawn where the model has it.
                self.assertEqual(pixel(*centre(wid, (want["LMsg"][0], want["LMsg"][1], 4, 4))), (0, 128, 128))
                if SHOT and pick == "SI":
                    x(["import", "-window", "root", SHOT], check=True)
                click(centre(wid, want["BOp%d" % (["NO", "SI", "TAL"].index(pick) + 1)]))
                self.gone("^XR_OP")
                self.assertEqual(p.finish()[-1], pick)

    def test_option_window_closed_by_its_key_with_a_modifier_only(self):
        text = "Este mensaje es bastante largo y ocupa por lo tanto dos lineas"
        p = self.start("XR_WANCHO := 800", "XR_WALTO := 600", "XR_WCOL := 0", "XR_WFIL := 0", "XR_WLIENZO := 800",
                       "XR_OPCION('%s', '', 22, '', 'Aviso', '', 'N', 2)" % text, "'cerrada'")
        want_frame, want = self.option_window(800, 600, 0, 0, 2, 22, [])
        wid = self.window("^XR_OP", want_frame, want)
        activate(wid)
        key("Return")  # Enter alone is not the window's key
        time.sleep(0.5)
        self.assertEqual(find_windows("^XR_OP"), [wid])
        key("ctrl+Return")
        self.gone("^XR_OP")
        self.assertEqual(p.finish()[-1], "cerrada")

    def test_caps_lock_of_the_keyboard_seen_by_a_help_key(self):
        # The help action (F1) reads the Caps Lock state the user set on the
        # keyboard after the program started.
        p = self.start("IsCapsLockActive()",
                       "XR_OPCION('Texto', 'SI', 5, '', 'Titulo', 'c := IsCapsLockActive()')", "c")
        wid = self.window("^XR_OP")
        activate(wid)
        try:
            # The keyboard's state change reaches the program before the
            # next key does.
            key("Caps_Lock", "F1")
            time.sleep(0.3)
        finally:
            key("Caps_Lock")  # the display's state is shared by the tests after this one
        click(centre(wid, children(wid)["BOp1"]))
        self.gone("^XR_OP")
        out = p.finish()
        self.assertEqual((out[0], out[-2:]), (".F.", ["SI", ".T."]))

    def test_option_window_dragged_by_its_title_takes_the_new_place(self):
        # The title is the window's drag handle: the window manager moves the
        # window while the button is held, and the program then knows the
        # place (its help action reads it).
        p = self.start("XR_WANCHO := 800", "XR_WALTO := 600", "XR_WCOL := 0", "XR_WFIL := 0", "XR_WLIENZO := 800",
                       "s := {}",
                       "XR_OPCION('Texto', 'SI', 5, '', 'Titulo', 'XR_WINSTACKADD(@s, XR_GETCURRENTWINDOW())')",
                       "s[1][2]", "s[1][3]")
        want_frame, _ = self.option_window(800, 600, 0, 0, 1, 5, ["SI"])
        wid = self.window("^XR_OP", want_frame)
        start = centre(wid, children(wid)["LTitulo"])
        x(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])], check=True)
        x(["xdotool", "mousedown", "1"], check=True)
        try:
            # In steps to 100 right and 50 up, as a hand moves.
            for dx, dy in ((25, -12), (50, -24), (75, -36), (100, -50)):
                time.sleep(0.1)
                x(["xdotool", "mousemove", "--sync", str(start[0] + dx), str(start[1] + dy)], check=True)
            time.sleep(0.2)
        finally:
            x(["xdotool", "mouseup", "1"], check=True)
        moved = (want_frame[0] + 100, want_frame[1] - 50) + want_frame[2:]
        self.window("^XR_OP", moved)
        activate(wid)
        key("F1", "Escape")
        self.gone("^XR_OP")
        self.assertEqual(p.finish()[-2:], ["%010d" % moved[1], "%010d" % moved[0]])

    def test_menu_framed_by_the_manager_left_with_escape_or_a_double_click(self):
        w, h = 800, 600
        canvas = ["XR_WANCHO := %d" % w, "XR_WALTO := %d" % h, "XR_WCOL := 0", "XR_WFIL := 0", "XR_WLIENZO := %d" % w]
        want_frame = (px(cols(w, 10)), px(rows(h, 3)), px(cols(w, 30)), px(rows(h, 9)))
        # The list fills the window from its client area's corner.
        want = {"List_1": (0, 0, px(cols(w, 30)), px(rows(h, 9)))}
        p = self.start(*canvas, "XR_MGMENU(3, 10, 12, 40, {'uno', 'dos', 'tres'})")
        wid = self.window("^XR_PM", want_frame, want)
        # A caption: the frame is the manager's, around a smaller client area.
        self.assertLess(geometry(wid)[3], want_frame[3])
        activate(wid)
        key("Down", "Escape")
        self.gone("^XR_PM")
        self.assertEqual(p.finish()[-1], "0000000000")
        # A double click on the first item chooses it, after the arrows moved away.
        p = self.start(*canvas, "XR_MGMENU(3, 10, 12, 40, {'uno', 'dos', 'tres'})")
        wid = self.window("^XR_PM", want_frame, want)
        activate(wid)
        key("Down", "Down")
        cx, cy, _, _ = geometry(wid)
        click((cx + 20, cy + 6), double=True)
        self.gone("^XR_PM")
        self.assertEqual(p.finish()[-1], "0000000001")

    def test_list_dialog_centred_takes_arrows_and_its_ok_button_or_the_close_box(self):
        want = {"XR_AcoiceList": (15, 20, 360, 200), "XR_AcoiceOk": (190, 235, 80, 28),
                "XR_AcoiceCancel": (295, 235, 80, 28)}
        want_frame = ((1024 - 400) // 2, (768 - 300) // 2, 400, 300)
        p = self.start("XR_ACHOICE({'a', 'b', 'c'}, 2, 'Elija')")
        wid = self.window("^XR_AcoiceForm$", want_frame, want)
        self.assertEqual(x(["xdotool", "getwindowname", str(wid)]).strip(), "Elija")
        activate(wid)
        key("Down")
        click(centre(wid, want["XR_AcoiceOk"]))
        self.gone("^XR_AcoiceForm$")
        self.assertEqual(p.finish()[-1], "0000000003")
        # Minimised and restored by the manager, then closed by its close
        # command: the initial index stays.
        p = self.start("XR_ACHOICE({'a', 'b', 'c'}, 2, 'Elija')")
        wid = self.window("^XR_AcoiceForm$", want_frame, want)
        x(["xdotool", "windowminimize", "--sync", str(wid)])
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in x(["xprop", "-id", str(wid), "_NET_WM_STATE"]), "minimised")
        activate(wid)
        self.window("^XR_AcoiceForm$", want_frame, want)
        key("alt+F4")
        self.gone("^XR_AcoiceForm$")
        self.assertEqual(p.finish()[-1], "0000000002")

    def test_message_box_is_a_dialog_answered_by_its_button(self):
        p = self.start("XR_MSGINFO(5, 'Cinco')", "'despues'")
        box = self.window("^XR_BOX$")
        self.assertEqual(x(["xdotool", "getwindowname", str(box)]).strip(), "Cinco")
        time.sleep(0.3)
        self.assertIsNone(p.p.poll(), "the box waits for its user")
        activate(box)
        key("Return")  # the box's OK button has the focus
        self.gone("^XR_BOX$")
        self.assertEqual(p.finish()[-1], "despues")

    def test_clipboard_exchanged_with_another_client(self):
        # What the program copies, another program pastes: the text as UTF-8,
        # the rich text under its own name and as text/rtf.
        p = self.start("COPYTOCLIPBOARD('camión')", "COPYRTFTOCLIPBOARD('{\\rtf1 Hola}')",
                       "XR_OPCION('Espera', '', 5)")
        self.window("^XR_OP")
        self.assertEqual(x(["xclip", "-selection", "clipboard", "-o", "-t", "Rich Text Format"]), "{\\rtf1 Hola}")
        self.assertEqual(x(["xclip", "-selection", "clipboard", "-o", "-t", "text/rtf"]), "{\\rtf1 Hola}")
        p.kill()
        p = self.start("COPYTOCLIPBOARD('camión')", "XR_OPCION('Espera', '', 5)")
        self.window("^XR_OP")
        self.assertEqual(x(["xclip", "-selection", "clipboard", "-o"]), "camión")
        p.kill()
        # What another program copies, the program reads: its RTF, then its text.
        offer("{\\rtf1 {\\b Otra} cosa}", "text/rtf")
        out = self.start("XR_RTF2TXT(XR_GETRTFCLIPBOARD())").finish()
        self.assertEqual(out[-1], "Otra cosa")
        offer("señal")
        out = self.start("XR_RTF2TXT(XR_GETRTFCLIPBOARD())").finish()
        self.assertEqual(out[-1], "señal")


if __name__ == "__main__":
    XREVAL = sys.argv[1]
    SHOT = sys.argv[2] if len(sys.argv) > 2 else ""
    start_session()
    try:
        result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    finally:
        stop_session()
    sys.exit(0 if result.wasSuccessful() else 1)
