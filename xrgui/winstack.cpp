#include "xrgui/winstack.h"

#include <algorithm>
#include <vector>

#include "platform/eval/eval.h"
#include "platform/toolkit/toolkit.h"
#include "xrgui/keys.h"
#include "xrlib/filenames.h"
#include "xrlib/log.h"

namespace xr {
namespace {

using toolkit::pixels;

constexpr int kEntryValues = 6;
constexpr std::string_view kWaitPrefix = "XR_WAIT";

Value empty_entry() {
  return Value::array({Value(""), Value(0), Value(0), Value(0), Value(0), Value("")});
}

// The name of an entry, "" for an unused one.
std::string entry_name(const Value& entry) {
  if (!entry.is_array() || entry.items().empty() || !entry.items()[0].is_text()) return {};
  return entry.items()[0].as_text();
}

std::string entry_state(const Value& entry) {
  if (!entry.is_array() || entry.items().size() < kEntryValues || !entry.items()[5].is_text())
    return {};
  return entry.items()[5].as_text();
}

std::vector<std::string> names(const Value& stack) {
  std::vector<std::string> out;
  if (!stack.is_array()) return out;
  for (const Value& e : stack.items())
    if (!entry_name(e).empty()) out.push_back(entry_name(e));
  return out;
}

double number_or(const Value* v, double fallback) {
  return v && v->is_number() ? v->as_number() : fallback;
}

void trace_line() { XR_LOG(Value(), false); }

}  // namespace

void XR_WINSTACKADD(Value& stack, const std::string& name) {
  if (!stack.is_array()) stack = Value::array();
  const toolkit::Window& w = toolkit::window(name);
  stack.items().push_back(Value::array({Value(name), Value(w.row()), Value(w.col()),
                                        Value(w.width()), Value(w.height()), Value("NORMAL")}));
}

void XR_WINSTACKDEL(Value& stack, const std::string& name) {
  if (!stack.is_array()) return;
  auto& items = stack.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (entry_name(items[i]) != name) continue;
    // Later entries move up; the list keeps its length.
    items.erase(items.begin() + static_cast<long>(i));
    items.push_back(empty_entry());
    return;
  }
}

void XR_WINSTACKSTATUS(Value& stack, const std::string& name, const std::string& state) {
  if (!stack.is_array()) return;
  for (Value& e : stack.items())
    if (!entry_name(e).empty() && entry_name(e) == name && e.items().size() >= kEntryValues)
      e.items()[5] = Value(state);
}

bool XR_WINMINIMIZEALL(const Value& stack) {
  trace_line();
  for (const std::string& n : names(stack)) toolkit::minimize_window(n);
  return true;
}

bool XR_WINRESTOREALL(const Value& stack) {
  if (!stack.is_array()) return true;
  bool first = true;
  for (const Value& e : stack.items()) {
    const std::string n = entry_name(e);
    if (n.empty()) continue;
    if (first) {
      toolkit::restore_window(n);
      first = false;
      continue;
    }
    const std::string state = entry_state(e);
    if (state == "MAXIMIZADA")
      toolkit::maximize_window(n);
    else if (state == "NORMAL")
      toolkit::restore_window(n);
    else if (state == "MINIMIZADA")
      toolkit::minimize_window(n);
    else
      XR_LOG(Value("Estado de ventana desconocido: " + state), true);
  }
  return true;
}

bool XR_WINHIDEALL(const Value& stack) {
  trace_line();
  const std::vector<std::string> all = names(stack);
  if (all.empty()) return true;
  toolkit::hide_window(all.front());
  for (std::size_t i = all.size(); i-- > 1;) toolkit::hide_window(all[i]);
  return true;
}

bool XR_WINSHOWALL(const Value& stack) {
  trace_line();
  for (const std::string& n : names(stack)) toolkit::show_window(n);
  return true;
}

bool XR_MAXIMIZE(Value& stack, const std::string& name, Value& old_width, Value& old_height,
                 bool& flag_a, bool& flag_b) {
  if (!flag_b) {
    toolkit::maximize_window(name);
    XR_WINSTACKSTATUS(stack, name, "MAXIMIZADA");
    XR_REDRAW(name, old_width, old_height);
    flag_a = flag_b = true;
  } else {
    toolkit::restore_window(name);
    XR_WINSTACKSTATUS(stack, name, "NORMAL");
    flag_a = flag_b = false;
  }
  return true;
}

bool XR_REDRAW(const std::string& name, Value& old_width, Value& old_height) {
  return XR_REDRAW2(name, old_width, old_height);
}

bool XR_REDRAW2(const std::string& name, Value& old_width, Value& old_height) {
  toolkit::Window& w = toolkit::window(name);
  const std::string focused = w.focused;
  auto& vars = eval::variables();
  const Value* stack = vars.find("KW_WINSTACK");
  if (stack && stack->is_array()) {
    const auto& items = stack->items();
    for (std::size_t i = items.size(); i-- > 0;) {
      const std::string entry = entry_name(items[i]);
      if (entry.empty()) continue;
      if (eval::upper_name(entry) == eval::upper_name(name)) {
        const double W = w.width(), H = w.height();
        const double ow = number_or(&old_width, W), oh = number_or(&old_height, H);
        if (ow == 0 || oh == 0) break;  // nothing to scale from
        vars.set("XR_WWINPORCIENTO",
                 Value::number(W * number_or(vars.find("XR_WWINPORCIENTO"), 100) / ow, 2));
        vars.set("XR_HWINPORCIENTO",
                 Value::number(H * number_or(vars.find("XR_HWINPORCIENTO"), 100) / oh, 2));
        vars.set("XR_WLIENZO", Value::number(W));
        vars.set("XR_HLIENZO", Value::number(H));
        for (toolkit::Control& c : w.controls) {
          if (c.font.size != 0) c.font.size = c.font.size * W / ow;
          c.row = pixels(c.row * H / oh);
          c.height = pixels(c.height * H / oh);
          c.col = pixels(c.col * W / ow);
          c.width = pixels(c.width * W / ow);
        }
        old_width = Value::number(W);
        old_height = Value::number(H);
        continue;
      }
      if (entry.substr(0, kWaitPrefix.size()) == kWaitPrefix) continue;
      break;
    }
  }
  if (!focused.empty()) {
    XR_LOG(Value("setfocus"), false);
    toolkit::set_focus(name, focused);
  }
  return true;
}

bool XR_AUTOSCROLL(const std::string& window, const std::string& control, double margin) {
  toolkit::Window& w = toolkit::window(window);
  const double H = w.height(), P = w.vscroll, R = toolkit::control(window, control).row;
  // The platform keeps a scroll position within its range, so it never
  // goes below 0.
  if (R + 5 * margin > H + P) {
    w.vscroll = std::max(0, pixels(R - margin));
  } else if (R < P + margin) {
    w.vscroll = std::max(0, pixels(R - H + margin));
  } else {
    return false;
  }
  toolkit::post([] {});  // the scroll message the window is sent
  return true;
}

bool XR_SETWINDOWRGN(const std::string& window, int x1, int y1, int x2, int y2, int type) {
  return XR_2SETWINDOWRGN(toolkit::window(window).handle, x1, y1, x2, y2, type);
}

bool XR_2SETWINDOWRGN(long handle, int x1, int y1, int x2, int y2, int type) {
  toolkit::Window* w = nullptr;
  if (type == 0) {
    const std::string active = toolkit::active_window();
    if (!active.empty()) w = &toolkit::window(active);
  } else {
    w = toolkit::window_by_handle(handle);
  }
  if (!w) return false;
  w->region = type == 0 ? toolkit::Region{} : toolkit::Region{type, x1, y1, x2, y2};
  return true;
}

bool FLATBORDER(long handle) {
  toolkit::Window* w = toolkit::window_by_handle(handle);
  if (!w) return false;
  w->ex_style = GETWINDOWLONG(handle, -20) + 512 + 8192;
  return SETWINDOWPOS(handle, 0, 0, 0, 0, 0, 23);
}

void INTERACTIVEMOVEHANDLE(long handle) {
  toolkit::Window* w = toolkit::window_by_handle(handle);
  if (!w) return;
  const std::string name = w->name();
  // The two arrow presses start the system's move loop, which takes them;
  // the window then follows the mouse until the button is released.
  toolkit::post([name] {
    if (toolkit::Window* m = toolkit::find_window(name)) m->moving = true;
  });
  toolkit::post([name] {
    if (toolkit::Window* m = toolkit::find_window(name)) m->moving = false;
  });
  toolkit::begin_move(name);
}

long GETWINDOWLONG(long handle, int index) {
  const toolkit::Window* w = toolkit::window_by_handle(handle);
  if (!w) return 0;
  return index == -20 ? w->ex_style : 0;
}

bool SETWINDOWPOS(long handle, long insert_after, int x, int y, int width, int height, int flags) {
  (void)insert_after;  // the model keeps no z-order
  toolkit::Window* w = toolkit::window_by_handle(handle);
  if (!w) return false;
  if (!(flags & 2)) {  // move
    w->spec.col = x;
    w->spec.row = y;
  }
  if (!(flags & 1)) {  // size
    w->spec.width = width;
    w->spec.height = height;
  }
  return true;
}

int GETDESKTOPREALWIDTH() { return toolkit::work_area_width(); }
int GETDESKTOPREALHEIGHT() { return toolkit::work_area_height(); }

bool XR_INITIALBARISOCULTA() {
  return toolkit::work_area_width() == toolkit::desktop_width() &&
         toolkit::work_area_height() == toolkit::desktop_height();
}

double XR_PORSCREENANCHO(double p) { return GETDESKTOPREALWIDTH() * p / 100; }
double XR_PORSCREENALTO(double p) { return GETDESKTOPREALHEIGHT() * p / 100; }

std::string XR_GETCURRENTWINDOW() { return toolkit::current_window(); }
bool XR_ISWINDOWMAINACTIVE() { return toolkit::is_main_defined(); }

bool XR_ISWINDOWMODALACTIVE() {
  const std::string active = toolkit::active_window();
  return !active.empty() && toolkit::window(active).spec.kind == toolkit::WindowKind::Modal;
}

std::string XR_WINDOWNAMERANDOM(const std::string& prefix) {
  std::string name;
  do {
    name = prefix + XR_NAMERANDOM();
  } while (toolkit::find_window(name));
  return name;
}

void XR_TEMPMAINWINDOW(const std::string& action) {
  const std::string name = XR_WINDOWNAMERANDOM("RSM");
  toolkit::define_window({.name = name,
                          .kind = toolkit::WindowKind::Main,
                          .caption = false,
                          .resizable = false,
                          .center = true,
                          .on_start = [name, action] {
                            XRACTION(action).run();
                            toolkit::release_window(name);
                          }});
  toolkit::activate(name);
}

void XR_SEND_SELECTALL(const std::string& control, const std::string& window) {
  toolkit::Control& c = toolkit::control(window, control);
  c.sel_start = 0;
  c.sel_end = static_cast<int>(c.text.size());
}

}  // namespace xr
