// Windows and controls of the toolkit model, addressed by name (compared in
// upper case, kept as written). Positions and sizes are whole pixels: rows
// and columns of a window are screen pixels, those of a control are pixels
// inside its window. A Win32 backend draws exactly these numbers.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toolkit/keys.h"

namespace xr::toolkit {

using Action = std::function<void()>;

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct Font {
  std::string name;
  double size = 0;  // points; the libraries pass scaled, fractional sizes
  bool bold = false;
  bool italic = false;
};

enum class WindowKind { Main, Modal, Plain };
enum class WindowState { Normal, Minimized, Maximized };
enum class ControlKind { Label, Button, ListBox, ProgressBar, RichEdit, Player, Edit };
enum class Align { Left, Center, Right };

const char* kind_name(WindowKind kind);
const char* kind_name(ControlKind kind);
const char* state_name(WindowState state);

// The pixel the toolkit uses for a computed coordinate: the whole part, as
// the platform's integer arguments take it.
int pixels(double value);

struct Control {
  std::string name;
  long handle = 0;  // the control's own window handle, unique like a window's
  ControlKind kind = ControlKind::Label;
  std::string window;  // the parent window's name
  int row = 0, col = 0, width = 0, height = 0;
  Font font;
  std::optional<Rgb> font_color, back_color;
  Align align = Align::Left;
  std::string caption;  // label and button text
  bool visible = true, enabled = true;
  // List box: items and the selected index (1-based, 0 none). Progress bar:
  // value within [range_min, range_max].
  std::vector<std::string> items;
  int value = 0;
  int range_min = 0, range_max = 100;
  // Rich-text and edit controls: the content as the control holds it, the
  // caret (0-based) and the selection; media player: the file it holds.
  std::string text;
  int caret = 0, sel_start = 0, sel_end = 0;
  Action on_click, on_dblclick, on_drag;
  // Further properties by name, for control kinds that need more.
  std::map<std::string, std::string> extra;
};

struct WindowSpec {
  std::string name;
  WindowKind kind = WindowKind::Plain;
  std::string title;
  int row = 0, col = 0, width = 0, height = 0;
  bool caption = true, sysmenu = true, resizable = true, maxbutton = true, minbutton = true;
  bool topmost = false, visible = true, center = false;
  std::string icon;
  std::optional<Rgb> back_color;
  Font font;
  Action on_start, on_release;
};

struct Region {
  int type = 0;  // 0 none, 1 rectangle, other: ellipse
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Timer {
  std::string name;
  int interval_ms = 0;
  bool once = true;
  double due = 0;  // seconds of the toolkit clock
  Action action;
};

struct Window {
  WindowSpec spec;
  std::string parent;  // the window that was active when it was defined
  long handle = 0;
  WindowState state = WindowState::Normal;
  bool visible = false, activated = false, released = false;
  int restore_row = 0, restore_col = 0, restore_width = 0, restore_height = 0;
  bool minimized_from_maximized = false;  // a restore then maximises it again
  std::list<Control> controls;  // in definition order
  std::string focused;          // name of the control with the focus
  KeyTable keys;
  std::vector<Timer> timers;
  int vscroll = 0;     // vertical scroll position, pixels
  long ex_style = 0;   // extended window style bits
  Region region;
  bool moving = false;  // following the mouse after the move command
  bool waiting = false;  // its activation runs until it is released

  const std::string& name() const { return spec.name; }
  int row() const { return spec.row; }
  int col() const { return spec.col; }
  int width() const { return spec.width; }
  int height() const { return spec.height; }
  Control* find(std::string_view control);
  const Control* find(std::string_view control) const;
};

// Defining. A name already in use, or a parent that does not exist, is fatal.
Window& define_window(WindowSpec spec);
Control& define_control(std::string_view window, Control control);
// A control of that name in the window (a label), for callers that only need
// it to exist.
void define_control(std::string_view window, std::string_view control);
void release_control(std::string_view window, std::string_view control);

// Looking up. window()/control() end the program (fatal) when there is none.
Window* find_window(std::string_view name);
Window& window(std::string_view name);
bool is_window_defined(std::string_view name);
Control* find_control(std::string_view window, std::string_view control);
Control& control(std::string_view window, std::string_view control);
bool is_control_defined(std::string_view control, std::string_view window);
Window* window_by_handle(long handle);
Control* control_by_handle(long handle);
std::vector<std::string> window_names();  // in definition order

// The window the user works in (the last activated one still open and
// visible), "" when there is none; the current window is the one being
// defined, else the active one.
std::string active_window();
std::string current_window();
bool is_main_defined();

// Activation. Main and modal windows run their start event, then dispatch
// messages, timers and scripted input until they are released (a main
// window's release releases every window). A plain window is shown and its
// start event runs; activate() then returns at once.
void activate(std::string_view name);
// Releases a window: its release event runs, its controls and key table go;
// false when no such window exists.
bool release_window(std::string_view name);
// What a user does with the window's close box: the same as a release.
void close_window(std::string_view name);

void show_window(std::string_view name);
void hide_window(std::string_view name);
void minimize_window(std::string_view name);
void maximize_window(std::string_view name);  // to the work area
void restore_window(std::string_view name);
void move_window(std::string_view name, int row, int col, int width, int height);
void center_window(std::string_view name);  // on the work area
void set_focus(std::string_view window, std::string_view control);
// The system move command: the window follows the mouse until the button is
// released (the model has no mouse: it only records that it was asked).
void begin_move(std::string_view window);

// Desktop: the screen and its work area (the screen less the task bar). The
// model starts with a screen of 1024 x 768 whose work area is the whole screen.
int desktop_width();
int desktop_height();
int work_area_width();
int work_area_height();
void set_desktop(int width, int height, int work_width, int work_height);

// Every window released and every setting back to its start (tests).
void reset();

// One line per window and per control, for traces and tests:
//   window NAME modal row=R col=C width=W height=H state=normal ...
//   label NAME row=R col=C width=W height=H font=ARIAL/9 bold ... "caption"
std::string window_text(const Window& window);

}  // namespace xr::toolkit
