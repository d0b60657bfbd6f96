// The window and control model: definition, lookup, activation with its
// message loop, states, and the text form used by traces.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/toolkit/internal.h"

namespace xr::toolkit {
namespace detail {

namespace {

// The desktop as the system gives it at start.
void start_desktop(Model& m) {
  const DesktopStart d = system_surface().desktop_start();
  m.screen_width = d.screen_width;
  m.screen_height = d.screen_height;
  m.work_width = d.work_width;
  m.work_height = d.work_height;
}

}  // namespace

Model& model() {
  static Model m = [] {
    Model fresh;
    start_desktop(fresh);
    return fresh;
  }();
  return m;
}

}  // namespace detail

using detail::model;
using detail::trace;
using detail::upper;

namespace {

bool takes_focus(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::ListBox ||
         kind == ControlKind::Edit || kind == ControlKind::RichEdit;
}

void erase_record(const std::string& key) {
  auto& m = model();
  m.windows.erase(key);
  m.order.erase(std::remove(m.order.begin(), m.order.end(), key), m.order.end());
  m.active.erase(std::remove(m.active.begin(), m.active.end(), key), m.active.end());
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Line ends inside a caption are written as \r and \n so one control stays
// one line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '\r') out += "\\r";
    else if (ch == '\n') out += "\\n";
    else out += ch;
  }
  return out + "\"";
}

std::string rgb_text(const Rgb& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

std::string font_text(const Font& f) {
  if (f.name.empty() && f.size == 0) return {};
  std::string out = " font=\"" + f.name + "\"/" + number_text(f.size);
  if (f.bold) out += " bold";
  if (f.italic) out += " italic";
  return out;
}

// The loop of an activated main or modal window: messages first (the
// model's, then the system's), then due timers, then what the user does (the
// input script). When nothing can happen any more and a real user can answer
// the window (the surface draws it where it can be seen), the loop waits for
// the user or the next timer. Otherwise a main window ends the program's loop
// and a modal window is closed as its user would close it, so a run never
// waits for input that cannot come.
void run_until_released(const std::string& key) {
  while (true) {
    auto it = model().windows.find(key);
    if (it == model().windows.end() || it->second->released) break;
    if (process_message()) continue;
    if (fire_due_timers()) continue;
    if (deliver_input()) continue;
    const double wait = next_timer_in();
    if (surface().user_can_answer(*it->second)) {
      surface().pump(wait < 0 ? -1 : wait);
      continue;
    }
    if (wait >= 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.05)));
      continue;
    }
    Window& w = *it->second;
    trace("idle " + w.name());
    if (w.spec.kind == WindowKind::Main)
      release_window(w.name());
    else
      close_window(w.name());
  }
}

}  // namespace

int pixels(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::trunc(value));
}

const char* kind_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main: return "main";
    case WindowKind::Modal: return "modal";
    case WindowKind::Plain: return "plain";
  }
  return "window";
}

const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "label";
    case ControlKind::Button: return "button";
    case ControlKind::ListBox: return "listbox";
    case ControlKind::ProgressBar: return "progressbar";
    case ControlKind::RichEdit: return "richedit";
    case ControlKind::Player: return "player";
    case ControlKind::Edit: return "edit";
  }
  return "control";
}

const char* state_name(WindowState state) {
  switch (state) {
    case WindowState::Normal: return "normal";
    case WindowState::Minimized: return "minimized";
    case WindowState::Maximized: return "maximized";
  }
  return "normal";
}

Control* Window::find(std::string_view control) {
  const std::string key = upper(control);
  for (Control& c : controls)
    if (upper(c.name) == key) return &c;
  return nullptr;
}

const Control* Window::find(std::string_view control) const {
  return const_cast<Window*>(this)->find(control);
}

Window& define_window(WindowSpec spec) {
  auto& m = model();
  const std::string key = upper(spec.name);
  if (key.empty()) fatal("Window: a window needs a name. Program terminated.");
  if (m.windows.count(key)) fatal("Window: " + spec.name + " already defined. Program terminated.");
  if (spec.kind == WindowKind::Main && is_main_defined())
    fatal("Main Window Already Defined. Program terminated.");
  auto w = std::make_unique<Window>();
  w->parent = current_window();
  w->spec = std::move(spec);
  w->handle = m.next_handle;
  m.next_handle += 4;
  Window& ref = *w;
  m.windows.emplace(key, std::move(w));
  m.order.push_back(key);
  surface().window_defined(ref);
  return ref;
}

Control& define_control(std::string_view window_name, Control c) {
  Window& w = window(window_name);
  if (c.name.empty()) fatal("Control: a control of window " + w.name() + " needs a name.");
  if (w.find(c.name))
    fatal("Control: " + c.name + " of " + w.name() + " already defined. Program terminated.");
  c.window = w.name();
  c.handle = model().next_handle;
  model().next_handle += 4;
  w.controls.push_back(std::move(c));
  surface().control_defined(w, w.controls.back());
  return w.controls.back();
}

void define_control(std::string_view window_name, std::string_view control_name) {
  Control c;
  c.name = std::string(control_name);
  define_control(window_name, std::move(c));
}

void release_control(std::string_view window_name, std::string_view control_name) {
  Window* w = find_window(window_name);
  if (!w) return;
  const std::string key = upper(control_name);
  for (const Control& c : w->controls)
    if (upper(c.name) == key) surface().control_released(*w, c);
  w->controls.remove_if([&](const Control& c) { return upper(c.name) == key; });
  if (upper(w->focused) == key) w->focused.clear();
}

Window* find_window(std::string_view name) {
  auto& m = model();
  auto it = m.windows.find(upper(name));
  return it == m.windows.end() ? nullptr : it->second.get();
}

Window& window(std::string_view name) {
  Window* w = find_window(name);
  if (!w) fatal("Window: " + std::string(name) + " is not defined. Program terminated.");
  return *w;
}

bool is_window_defined(std::string_view name) {
  const Window* w = find_window(name);
  return w && !w->released;
}

Control* find_control(std::string_view window_name, std::string_view control_name) {
  Window* w = find_window(window_name);
  return w ? w->find(control_name) : nullptr;
}

Control& control(std::string_view window_name, std::string_view control_name) {
  Window& w = window(window_name);
  Control* c = w.find(control_name);
  if (!c)
    fatal("Control: " + std::string(control_name) + " Of " + w.name() +
          " Not defined. Program Terminated.");
  return *c;
}

bool is_control_defined(std::string_view control_name, std::string_view window_name) {
  return find_control(window_name, control_name) != nullptr;
}

Window* window_by_handle(long handle) {
  for (auto& [key, w] : model().windows)
    if (w->handle == handle) return w.get();
  return nullptr;
}

Control* control_by_handle(long handle) {
  for (auto& [key, w] : model().windows)
    for (Control& c : w->controls)
      if (c.handle == handle && !w->released) return &c;
  return nullptr;
}

std::vector<std::string> window_names() {
  std::vector<std::string> names;
  for (const std::string& key : model().order) names.push_back(model().windows.at(key)->name());
  return names;
}

std::string active_window() {
  auto& m = model();
  for (auto it = m.active.rbegin(); it != m.active.rend(); ++it) {
    const Window& w = *m.windows.at(*it);
    if (!w.released && w.visible && w.state != WindowState::Minimized) return w.name();
  }
  return {};
}

std::string current_window() {
  std::string name = active_window();
  if (!name.empty()) return name;
  auto& m = model();
  for (auto it = m.active.rbegin(); it != m.active.rend(); ++it)
    if (!m.windows.at(*it)->released) return m.windows.at(*it)->name();
  for (auto it = m.order.rbegin(); it != m.order.rend(); ++it)
    if (!m.windows.at(*it)->released) return m.windows.at(*it)->name();
  return {};
}

bool is_main_defined() {
  for (auto& [key, w] : model().windows)
    if (w->spec.kind == WindowKind::Main && !w->released) return true;
  return false;
}

void activate(std::string_view name) {
  Window& w = window(name);
  const std::string key = upper(name);
  if (w.activated) {
    show_window(name);
    return;
  }
  w.activated = true;
  w.visible = w.spec.visible;
  if (w.spec.center) center_window(name);
  if (w.focused.empty())
    for (const Control& c : w.controls)
      if (takes_focus(c.kind) && c.visible && c.enabled) {
        w.focused = c.name;
        break;
      }
  model().active.push_back(key);
  surface().window_changed(w);
  presenter().window_shown(w);
  trace("activate " + w.name());
  w.waiting = true;
  if (w.spec.on_start) {
    Action start = w.spec.on_start;  // the event may release the window
    start();
  }
  if (Window* again = find_window(name); again && again->spec.kind != WindowKind::Plain)
    run_until_released(key);
  if (Window* done = find_window(name)) {
    done->waiting = false;
    if (done->released) erase_record(key);
  }
}

bool release_window(std::string_view name) {
  Window* w = find_window(name);
  if (!w) return false;
  if (w->released) return true;
  const std::string key = upper(name);
  w->released = true;
  auto& active = model().active;
  active.erase(std::remove(active.begin(), active.end(), key), active.end());
  trace("release " + w->name());
  surface().window_released(*w);
  const WindowKind kind = w->spec.kind;
  if (w->spec.on_release) {
    Action on_release = w->spec.on_release;
    on_release();
  }
  if ((w = find_window(name)) != nullptr) {
    w->timers.clear();
    w->keys.clear();
    if (!w->waiting) erase_record(key);
  }
  if (kind == WindowKind::Main) {
    // The main window takes every other window with it.
    for (const std::string& other : std::vector<std::string>(model().order))
      if (auto it = model().windows.find(other); it != model().windows.end() && !it->second->released)
        release_window(it->second->name());
  }
  return true;
}

void close_window(std::string_view name) {
  if (!find_window(name)) return;
  trace("close " + window(name).name());
  release_window(name);
}

void show_window(std::string_view name) {
  Window& w = window(name);
  w.visible = true;
  auto& active = model().active;
  const std::string key = upper(name);
  if (w.activated && !w.released) {
    active.erase(std::remove(active.begin(), active.end(), key), active.end());
    active.push_back(key);
  }
  surface().window_changed(w);
  trace("show " + w.name());
}

void hide_window(std::string_view name) {
  Window& w = window(name);
  w.visible = false;
  surface().window_changed(w);
  trace("hide " + w.name());
}

void minimize_window(std::string_view name) {
  Window& w = window(name);
  if (w.state != WindowState::Minimized) w.minimized_from_maximized = w.state == WindowState::Maximized;
  w.state = WindowState::Minimized;
  surface().window_changed(w);
  trace("minimize " + w.name());
}

namespace {

// Whether the window's rectangle is its normal one: shown normally, or
// minimised from there (a window minimised from the maximised state keeps
// the maximised rectangle).
bool has_normal_rectangle(const Window& w) {
  return w.state == WindowState::Normal || (w.state == WindowState::Minimized && !w.minimized_from_maximized);
}

}  // namespace

void maximize_window(std::string_view name) {
  Window& w = window(name);
  if (has_normal_rectangle(w)) {
    w.restore_row = w.spec.row;
    w.restore_col = w.spec.col;
    w.restore_width = w.spec.width;
    w.restore_height = w.spec.height;
    w.spec.row = 0;
    w.spec.col = 0;
    w.spec.width = model().work_width;
    w.spec.height = model().work_height;
  }
  w.state = WindowState::Maximized;
  w.visible = true;
  surface().window_changed(w);
  trace("maximize " + w.name());
}

// As the system does: a maximised window goes back to its normal rectangle;
// a minimised one goes back to the state it was minimised from.
void restore_window(std::string_view name) {
  Window& w = window(name);
  if (w.state == WindowState::Minimized && w.minimized_from_maximized) {
    w.state = WindowState::Maximized;
  } else {
    if (w.state == WindowState::Maximized) {
      w.spec.row = w.restore_row;
      w.spec.col = w.restore_col;
      w.spec.width = w.restore_width;
      w.spec.height = w.restore_height;
    }
    w.state = WindowState::Normal;
  }
  w.visible = true;
  surface().window_changed(w);
  trace("restore " + w.name());
}

void move_window(std::string_view name, int row, int col, int width, int height) {
  Window& w = window(name);
  w.spec.row = row;
  w.spec.col = col;
  w.spec.width = width;
  w.spec.height = height;
  surface().window_changed(w);
}

void center_window(std::string_view name) {
  Window& w = window(name);
  w.spec.col = (model().work_width - w.spec.width) / 2;
  w.spec.row = (model().work_height - w.spec.height) / 2;
  surface().window_changed(w);
}

void set_focus(std::string_view window_name, std::string_view control_name) {
  Window& w = window(window_name);
  if (control_name.empty())
    w.focused.clear();
  else
    w.focused = control(window_name, control_name).name;
  surface().window_changed(w);
}

void begin_move(std::string_view window_name) {
  Window& w = window(window_name);
  w.moving = true;
  surface().window_changed(w);
  trace("move " + w.name());
}

int desktop_width() { return model().screen_width; }
int desktop_height() { return model().screen_height; }
int work_area_width() { return model().work_width; }
int work_area_height() { return model().work_height; }

void set_desktop(int width, int height, int work_width, int work_height) {
  auto& m = model();
  m.screen_width = width;
  m.screen_height = height;
  m.work_width = work_width;
  m.work_height = work_height;
}

void reset() {
  auto& m = model();
  m.windows.clear();
  m.order.clear();
  m.active.clear();
  detail::start_desktop(m);
  clear_input();
  set_clipboard_busy(false);
  clipboard_clear();
  set_caps_lock(system_surface().desktop_start().caps_lock);
}

std::string window_text(const Window& w) {
  std::string out = "window " + w.name() + " " + kind_name(w.spec.kind) +
                    " row=" + std::to_string(w.row()) + " col=" + std::to_string(w.col()) +
                    " width=" + std::to_string(w.width()) + " height=" + std::to_string(w.height()) +
                    " state=" + state_name(w.state);
  if (!w.visible) out += " hidden";
  if (!w.spec.caption) out += " nocaption";
  if (!w.spec.sysmenu) out += " nosysmenu";
  if (w.spec.topmost) out += " topmost";
  out += font_text(w.spec.font);
  if (w.spec.back_color) out += " back=" + rgb_text(*w.spec.back_color);
  if (!w.focused.empty()) out += " focus=" + w.focused;
  out += " title=" + quoted(w.spec.title) + "\n";
  for (const Control& c : w.controls) {
    out += "  " + std::string(kind_name(c.kind)) + " " + c.name + " row=" + std::to_string(c.row) +
           " col=" + std::to_string(c.col) + " width=" + std::to_string(c.width) +
           " height=" + std::to_string(c.height) + font_text(c.font);
    if (c.align == Align::Center) out += " center";
    if (c.align == Align::Right) out += " right";
    if (c.font_color) out += " fore=" + rgb_text(*c.font_color);
    if (c.back_color) out += " back=" + rgb_text(*c.back_color);
    if (!c.visible) out += " hidden";
    if (!c.enabled) out += " disabled";
    if (c.kind == ControlKind::ListBox || c.kind == ControlKind::ProgressBar)
      out += " value=" + std::to_string(c.value);
    for (const std::string& item : c.items) out += " [" + item + "]";
    out += " " + quoted(c.caption) + "\n";
  }
  for (const auto& [k, a] : w.keys)
    out += "  key " + key_name(k.first) + " mod=" + std::to_string(k.second) + " " + a.text + "\n";
  return out;
}

}  // namespace xr::toolkit
