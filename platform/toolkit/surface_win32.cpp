// Win32 surface of the toolkit model: a real window for every model window
// and a standard control for every model control, at the model's pixels.
// Window rows and columns are the screen position of the whole window, its
// width and height the whole window's; control positions are client pixels
// of their window. A window without caption has no frame either, so its
// client area is the window itself (the grid dialogs place their controls
// from the window's own position).
//
// The model is the source of truth. Every change it reports is drawn at once,
// and each pump step compares every drawn property with the model again,
// since the libraries also change properties in place. What a real user does
// (a click, a double click, a bound key, the close box, the system's
// minimise/maximise/restore) becomes a call of the model posted on its
// message queue, so it runs from the model's pump as a script's input does.
// A list's selection, an edit's text, the focus and a window the user moved
// are written back into the model as they happen.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {
namespace {

constexpr char kWindowClass[] = "XRWindow";
constexpr char kPlayerClass[] = "XRPlayer";

// A control as it was last drawn.
struct Drawn {
  HWND hwnd = nullptr;
  ControlKind kind = ControlKind::Label;
  std::string name;
  int id = 0;
  int row = 0, col = 0, width = 0, height = 0;
  std::string caption, text;
  bool visible = false, enabled = true;
  std::vector<std::string> items;
  int value = -1, range_min = 0, range_max = 0;
  HFONT font = nullptr;
  Align align = Align::Left;
};

// A window as it was last drawn.
struct DrawnWindow {
  HWND hwnd = nullptr;
  std::string name;
  std::map<std::string, Drawn> controls;  // by upper-case name
  int row = 0, col = 0, width = 0, height = 0;
  std::string title, focused;
  bool shown = false, topmost = false, moving = false;
  WindowState state = WindowState::Normal;
  Region region;
  HWND disabled_owner = nullptr;  // the owner a modal window keeps from input
};

std::map<std::string, DrawnWindow>& drawn() {
  static std::map<std::string, DrawnWindow> d;  // by upper-case model name
  return d;
}
int g_next_id = 100;

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Set while we move, show or fill windows ourselves: what the system then
// reports is not the user's doing.
int g_applying = 0;

struct Applying {
  Applying() { ++g_applying; }
  ~Applying() { --g_applying; }
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

DrawnWindow* drawn_by_hwnd(HWND hwnd) {
  for (auto& [key, d] : drawn())
    if (d.hwnd == hwnd) return &d;
  return nullptr;
}

Drawn* control_by_hwnd(DrawnWindow& d, HWND hwnd) {
  for (auto& [key, c] : d.controls)
    if (c.hwnd == hwnd) return &c;
  return nullptr;
}

// Fonts are made once per face, size and weight and kept for the run.
HFONT font_for(const Font& f) {
  static std::map<std::tuple<std::string, double, bool, bool>, HFONT> made;
  if (f.name.empty() && f.size <= 0) return nullptr;
  const auto key = std::make_tuple(upper(f.name), f.size, f.bold, f.italic);
  if (auto it = made.find(key); it != made.end()) return it->second;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Points to pixels of character height, the sizes keeping their fractions
  // up to the last rounding.
  const double points = f.size > 0 ? f.size : 9;
  const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
  HFONT h = CreateFontA(height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, f.name.c_str());
  made[key] = h;
  return h;
}

HBRUSH brush_for(const Rgb& c) {
  static std::map<std::tuple<int, int, int>, HBRUSH> made;
  const auto key = std::make_tuple(c.red, c.green, c.blue);
  if (auto it = made.find(key); it != made.end()) return it->second;
  HBRUSH b = CreateSolidBrush(RGB(c.red, c.green, c.blue));
  made[key] = b;
  return b;
}

// The rich-text control's class: the newest the system has.
const char* rich_edit_class() {
  static const char* name = [] {
    if (LoadLibraryA("msftedit.dll")) return "RICHEDIT50W";
    if (LoadLibraryA("riched20.dll")) return "RichEdit20A";
    return "EDIT";
  }();
  return name;
}

void register_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  // The media player's place in its window: a plain black child.
  WNDCLASSA pc{};
  pc.lpfnWndProc = DefWindowProcA;
  pc.hInstance = wc.hInstance;
  pc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  pc.lpszClassName = kPlayerClass;
  RegisterClassA(&pc);
}

const Window* model_window(const DrawnWindow& d) {
  const Window* w = find_window(d.name);
  return w && !w->released ? w : nullptr;
}

DWORD window_style(const WindowSpec& s) {
  DWORD style = WS_CLIPCHILDREN;
  if (!s.caption) return style | WS_POPUP;
  style |= WS_CAPTION;
  if (s.sysmenu) style |= WS_SYSMENU;
  if (s.resizable) style |= WS_THICKFRAME;
  if (s.maxbutton && s.sysmenu) style |= WS_MAXIMIZEBOX;
  if (s.minbutton && s.sysmenu) style |= WS_MINIMIZEBOX;
  return style;
}

DWORD label_align(Align a) { return a == Align::Center ? SS_CENTER : a == Align::Right ? SS_RIGHT : SS_LEFT; }

void create_control(DrawnWindow& d, const Control& c) {
  const char* cls = "STATIC";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD ex = 0;
  switch (c.kind) {
    case ControlKind::Label: style |= label_align(c.align) | SS_NOTIFY; break;
    case ControlKind::Button: cls = "BUTTON"; style |= BS_PUSHBUTTON | WS_TABSTOP; break;
    case ControlKind::ListBox:
      cls = "LISTBOX";
      // The list keeps the model's height, not a whole number of items.
      style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
      break;
    case ControlKind::ProgressBar: cls = PROGRESS_CLASSA; break;
    case ControlKind::RichEdit:
      cls = rich_edit_class();
      style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
      ex = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::Player: cls = kPlayerClass; break;
    case ControlKind::Edit:
      cls = "EDIT";
      style |= ES_AUTOHSCROLL | WS_TABSTOP;
      ex = WS_EX_CLIENTEDGE;
      break;
  }
  Drawn x;
  x.kind = c.kind;
  x.name = c.name;
  x.id = g_next_id++;
  x.align = c.align;
  Applying applying;
  x.hwnd = CreateWindowExA(ex, cls, "", style, c.col, c.row, c.width, c.height, d.hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(x.id)), GetModuleHandleA(nullptr),
                           nullptr);
  x.row = c.row, x.col = c.col, x.width = c.width, x.height = c.height;
  d.controls[upper(c.name)] = std::move(x);
}

// Draws one control as the model has it now.
void sync_control(const Window& w, const Control& c, Drawn& x) {
  if (!x.hwnd) return;
  Applying applying;
  if (c.row != x.row || c.col != x.col || c.width != x.width || c.height != x.height) {
    SetWindowPos(x.hwnd, nullptr, c.col, c.row, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
    x.row = c.row, x.col = c.col, x.width = c.width, x.height = c.height;
  }
  HFONT font = font_for(c.font);
  if (!font) font = font_for(w.spec.font);
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (font != x.font) {
    SendMessageA(x.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    x.font = font;
  }
  if (c.kind == ControlKind::Label && c.align != x.align) {
    LONG style = GetWindowLongA(x.hwnd, GWL_STYLE) & ~(SS_CENTER | SS_RIGHT | SS_LEFT);
    SetWindowLongA(x.hwnd, GWL_STYLE, style | label_align(c.align));
    x.align = c.align;
    InvalidateRect(x.hwnd, nullptr, TRUE);
  }
  if ((c.kind == ControlKind::Label || c.kind == ControlKind::Button) && c.caption != x.caption) {
    SetWindowTextA(x.hwnd, c.caption.c_str());
    x.caption = c.caption;
  }
  if ((c.kind == ControlKind::Edit || c.kind == ControlKind::RichEdit) && c.text != x.text) {
    SetWindowTextA(x.hwnd, c.text.c_str());  // the rich-text control reads RTF source as such
    x.text = c.text;
  }
  if (c.kind == ControlKind::ListBox) {
    if (c.items != x.items) {
      SendMessageA(x.hwnd, LB_RESETCONTENT, 0, 0);
      for (const std::string& item : c.items)
        SendMessageA(x.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      x.items = c.items;
      x.value = -1;
    }
    if (c.value != x.value) {
      SendMessageA(x.hwnd, LB_SETCURSEL, static_cast<WPARAM>(c.value - 1), 0);
      x.value = c.value;
    }
  }
  if (c.kind == ControlKind::ProgressBar) {
    if (c.range_min != x.range_min || c.range_max != x.range_max || x.value == -1) {
      SendMessageA(x.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(c.range_min), c.range_max);
      x.range_min = c.range_min, x.range_max = c.range_max;
      x.value = -1;
    }
    if (c.value != x.value) {
      SendMessageA(x.hwnd, PBM_SETPOS, static_cast<WPARAM>(c.value), 0);
      x.value = c.value;
    }
  }
  if (c.enabled != x.enabled) {
    EnableWindow(x.hwnd, c.enabled);
    x.enabled = c.enabled;
  }
  if (c.visible != x.visible) {
    ShowWindow(x.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
    x.visible = c.visible;
  }
}

HWND owner_of(const Window& w) {
  if (w.spec.kind == WindowKind::Main || w.parent.empty()) return nullptr;
  auto it = drawn().find(upper(w.parent));
  return it == drawn().end() ? nullptr : it->second.hwnd;
}

// Draws one window and its controls as the model has them now.
void sync_window(const Window& w) {
  auto it = drawn().find(upper(w.name()));
  if (it == drawn().end() || !it->second.hwnd) return;
  DrawnWindow& d = it->second;
  Applying applying;
  // Controls first, so a window appears with its content.
  for (const Control& c : w.controls) {
    auto x = d.controls.find(upper(c.name));
    if (x == d.controls.end()) {
      create_control(d, c);
      x = d.controls.find(upper(c.name));
      x->second.visible = false;
      x->second.enabled = true;
    }
    sync_control(w, c, x->second);
  }
  if (w.spec.title != d.title) {
    SetWindowTextA(d.hwnd, w.spec.title.c_str());
    d.title = w.spec.title;
  }
  if (w.spec.topmost != d.topmost) {
    SetWindowPos(d.hwnd, w.spec.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    d.topmost = w.spec.topmost;
  }
  if (w.region.type != d.region.type || w.region.x1 != d.region.x1 || w.region.y1 != d.region.y1 ||
      w.region.x2 != d.region.x2 || w.region.y2 != d.region.y2) {
    const Region& r = w.region;
    HRGN rgn = r.type == 0   ? nullptr
               : r.type == 1 ? CreateRectRgn(r.x1, r.y1, r.x2, r.y2)
                             : CreateEllipticRgn(r.x1, r.y1, r.x2, r.y2);
    SetWindowRgn(d.hwnd, rgn, TRUE);  // the system owns the region from here
    d.region = r;
  }
  const bool show = w.activated && w.visible && !w.released;
  if (w.state == WindowState::Normal &&
      (w.row() != d.row || w.col() != d.col || w.width() != d.width || w.height() != d.height)) {
    if (IsIconic(d.hwnd) || IsZoomed(d.hwnd)) ShowWindow(d.hwnd, show ? SW_RESTORE : SW_HIDE);
    SetWindowPos(d.hwnd, nullptr, w.col(), w.row(), w.width(), w.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    d.row = w.row(), d.col = w.col(), d.width = w.width(), d.height = w.height();
  }
  if (show && (!d.shown || w.state != d.state)) {
    if (!d.shown && w.spec.kind == WindowKind::Modal) {
      // A modal window keeps its owner from the user until it goes.
      HWND owner = owner_of(w);
      if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        d.disabled_owner = owner;
      }
    }
    const int how = w.state == WindowState::Minimized   ? SW_SHOWMINIMIZED
                    : w.state == WindowState::Maximized ? SW_SHOWMAXIMIZED
                    : d.shown                           ? SW_RESTORE
                                                        : SW_SHOW;
    ShowWindow(d.hwnd, how);
    if (w.state == WindowState::Normal) {
      // The system's restore goes back to its own normal place: the model's.
      SetWindowPos(d.hwnd, nullptr, w.col(), w.row(), w.width(), w.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    d.shown = true;
    d.state = w.state;
    d.focused = "\x01";  // place the focus again
  } else if (!show && d.shown) {
    ShowWindow(d.hwnd, SW_HIDE);
    d.shown = false;
  }
  // The system's move: the window follows the mouse until its button is
  // released (started from the pump, as the system command it is).
  if (w.moving && !d.moving && d.shown) {
    ReleaseCapture();
    PostMessageA(d.hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  }
  d.moving = w.moving;
  // The focus: the model's choice when it changed, else the user's.
  if (d.shown && active_window() == w.name()) {
    if (w.focused != d.focused) {
      HWND target = d.hwnd;
      if (auto x = d.controls.find(upper(w.focused)); x != d.controls.end() && x->second.kind != ControlKind::Label)
        target = x->second.hwnd;
      SetFocus(target);
      d.focused = w.focused;
    }
  }
}

void sync_all() {
  std::vector<std::string> keys;
  for (const auto& [key, d] : drawn()) keys.push_back(key);
  for (const std::string& key : keys) {
    auto it = drawn().find(key);
    if (it == drawn().end()) continue;
    if (const Window* w = model_window(it->second)) sync_window(*w);
  }
}

// The focus the user moved to another control goes into the model.
void read_focus() {
  HWND f = GetFocus();
  if (!f) return;
  HWND top = GetAncestor(f, GA_ROOT);
  DrawnWindow* d = drawn_by_hwnd(top);
  if (!d || f == top) return;
  Drawn* x = control_by_hwnd(*d, f);
  if (!x) x = control_by_hwnd(*d, GetParent(f));  // an inner part of a control
  Window* w = find_window(d->name);
  if (!x || !w || w->released || upper(w->focused) == upper(x->name)) return;
  w->focused = x->name;
  d->focused = x->name;
}

int modifiers_now(const MSG& msg) {
  int m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= kModShift;
  if (GetKeyState(VK_CONTROL) < 0) m |= kModControl;
  if (GetKeyState(VK_MENU) < 0 || (msg.lParam & (1L << 29))) m |= kModAlt;
  return m;
}

// A key-down bound in the key table of the model's active window runs its
// action (from the model's queue) and goes no further.
bool bound_key(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  DrawnWindow* d = drawn_by_hwnd(GetAncestor(msg.hwnd, GA_ROOT));
  if (!d) return false;
  const Window* w = model_window(*d);
  if (!w || active_window() != w->name()) return false;
  const int vk = static_cast<int>(msg.wParam), mods = modifiers_now(msg);
  if (!w->keys.count({vk, mods})) return false;
  const std::string name = w->name();
  post([name, vk, mods] {
    if (is_window_defined(name)) press_key(name, vk, mods);
  });
  return true;
}

bool dispatch_pending() {
  bool any = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (msg.message == WM_QUIT) continue;
    // The key state follows the messages as they are taken from the queue.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_CAPITAL)
      set_caps_lock((GetKeyState(VK_CAPITAL) & 1) != 0);
    if (bound_key(msg)) continue;
    HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // Tab, arrows and Space between and on the controls, as in a dialog.
    if (top && drawn_by_hwnd(top) && IsDialogMessageA(top, &msg)) {
      read_focus();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  read_focus();
  return any;
}

// Runs a user's doing from the model's queue, if the window is still there.
void post_user(const std::string& window, std::function<void()> call) {
  post([window, call = std::move(call)] {
    if (is_window_defined(window)) call();
  });
}

void on_command(DrawnWindow& d, WPARAM wp, LPARAM lp) {
  Drawn* x = lp ? control_by_hwnd(d, reinterpret_cast<HWND>(lp)) : nullptr;
  if (!x) return;  // a dialog key's IDOK / IDCANCEL: no control of ours
  const int code = HIWORD(wp);
  const std::string window = d.name, name = x->name;
  auto pointer = [&](Pointer what) {
    post_user(window, [window, name, what] {
      if (find_control(window, name)) user_pointer(window, name, what);
    });
  };
  switch (x->kind) {
    case ControlKind::Button:
      if (code == BN_CLICKED) pointer(Pointer::Click);
      break;
    case ControlKind::Label:
      if (code == STN_CLICKED) pointer(Pointer::Click);
      if (code == STN_DBLCLK) pointer(Pointer::DblClick);
      break;
    case ControlKind::ListBox:
      if (code == LBN_SELCHANGE) {
        const int value = static_cast<int>(SendMessageA(x->hwnd, LB_GETCURSEL, 0, 0)) + 1;
        if (Control* c = find_control(window, name)) c->value = value;
        x->value = value;
      }
      if (code == LBN_DBLCLK) pointer(Pointer::DblClick);
      break;
    case ControlKind::Edit:
      if (code == EN_CHANGE && !g_applying) {
        char buf[4096];
        const int n = GetWindowTextA(x->hwnd, buf, sizeof buf);
        if (Control* c = find_control(window, name)) c->text.assign(buf, n > 0 ? n : 0);
        x->text.assign(buf, n > 0 ? n : 0);
      }
      break;
    default: break;
  }
}

// A window the user moved or sized on the screen: the model takes its place.
void on_moved(DrawnWindow& d) {
  if (g_applying || IsIconic(d.hwnd) || IsZoomed(d.hwnd)) return;
  Window* w = find_window(d.name);
  if (!w || w->released || w->state != WindowState::Normal) return;
  RECT r;
  GetWindowRect(d.hwnd, &r);
  w->spec.col = d.col = r.left;
  w->spec.row = d.row = r.top;
  w->spec.width = d.width = r.right - r.left;
  w->spec.height = d.height = r.bottom - r.top;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DrawnWindow* d = drawn_by_hwnd(hwnd);
  if (!d) return DefWindowProcA(hwnd, msg, wp, lp);
  const std::string name = d->name;
  switch (msg) {
    case WM_COMMAND: on_command(*d, wp, lp); return 0;
    case WM_CTLCOLORSTATIC: {
      Drawn* x = control_by_hwnd(*d, reinterpret_cast<HWND>(lp));
      const Control* c = x ? find_control(name, x->name) : nullptr;
      if (!c || (!c->back_color && !c->font_color)) break;
      HDC dc = reinterpret_cast<HDC>(wp);
      if (c->font_color) SetTextColor(dc, RGB(c->font_color->red, c->font_color->green, c->font_color->blue));
      const Window* w = model_window(*d);
      const std::optional<Rgb> back = c->back_color ? c->back_color : w ? w->spec.back_color : std::nullopt;
      if (!back) {
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      SetBkColor(dc, RGB(back->red, back->green, back->blue));
      return reinterpret_cast<LRESULT>(brush_for(*back));
    }
    case WM_ERASEBKGND: {
      const Window* w = model_window(*d);
      if (!w || !w->spec.back_color) break;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush_for(*w->spec.back_color));
      return 1;
    }
    case WM_CLOSE:
      post_user(name, [name] { close_window(name); });
      return 0;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_CLOSE: post_user(name, [name] { close_window(name); }); return 0;
        case SC_MINIMIZE: post_user(name, [name] { minimize_window(name); }); return 0;
        case SC_MAXIMIZE: post_user(name, [name] { maximize_window(name); }); return 0;
        case SC_RESTORE: post_user(name, [name] { restore_window(name); }); return 0;
        default: break;
      }
      break;
    case WM_WINDOWPOSCHANGED: on_moved(*d); break;
    case WM_PARENTNOTIFY:
      // The left button pressed on a control: a drag handle's action.
      if (LOWORD(wp) == WM_LBUTTONDOWN) {
        POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        Drawn* x = control_by_hwnd(*d, ChildWindowFromPointEx(hwnd, at, CWP_SKIPINVISIBLE));
        const Control* c = x ? find_control(name, x->name) : nullptr;
        if (c && c->on_drag) {
          const std::string control = c->name;
          post_user(name, [name, control] {
            if (find_control(name, control)) user_pointer(name, control, Pointer::Drag);
          });
        }
      }
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class Win32Surface : public Surface {
 public:
  void window_defined(const Window& w) override {
    register_classes();
    Applying applying;
    DrawnWindow d;
    d.name = w.name();
    d.title = w.spec.title;
    d.topmost = w.spec.topmost;
    d.row = w.row(), d.col = w.col(), d.width = w.width(), d.height = w.height();
    drawn()[upper(w.name())] = d;
    HWND hwnd = CreateWindowExA(w.spec.topmost ? WS_EX_TOPMOST : 0, kWindowClass, w.spec.title.c_str(),
                                window_style(w.spec), w.col(), w.row(), w.width(), w.height(), owner_of(w),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    drawn()[upper(w.name())].hwnd = hwnd;
    if (!w.spec.icon.empty())
      if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), w.spec.icon.c_str()))
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  void window_changed(const Window& w) override { sync_window(w); }
  void window_released(const Window& w) override {
    auto it = drawn().find(upper(w.name()));
    if (it == drawn().end()) return;
    const DrawnWindow d = it->second;
    drawn().erase(it);
    Applying applying;
    // The owner gets the user back before this window goes, so it is the
    // one activated next.
    if (d.disabled_owner) EnableWindow(d.disabled_owner, TRUE);
    if (d.hwnd) DestroyWindow(d.hwnd);
  }
  // A control is drawn with its window's other properties (its font may be
  // the window's).
  void control_defined(const Window& w, const Control&) override { sync_window(w); }
  void control_changed(const Window& w, const Control&) override { sync_window(w); }
  void control_released(const Window& w, const Control& c) override {
    auto it = drawn().find(upper(w.name()));
    if (it == drawn().end()) return;
    auto x = it->second.controls.find(upper(c.name));
    if (x == it->second.controls.end()) return;
    HWND hwnd = x->second.hwnd;
    it->second.controls.erase(x);
    if (hwnd) DestroyWindow(hwnd);
  }
  bool pump(double wait_seconds) override {
    sync_all();
    if (dispatch_pending()) return true;
    if (wait_seconds == 0) return false;
    const DWORD ms = wait_seconds < 0 ? INFINITE : static_cast<DWORD>(std::ceil(wait_seconds * 1000));
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    return dispatch_pending();
  }
  bool user_can_answer(const Window& w) const override {
    auto it = drawn().find(upper(w.name()));
    return it != drawn().end() && it->second.hwnd && IsWindowVisible(it->second.hwnd);
  }
  DesktopStart desktop_start() const override {
    DesktopStart s;
    s.screen_width = GetSystemMetrics(SM_CXSCREEN);
    s.screen_height = GetSystemMetrics(SM_CYSCREEN);
    RECT work{0, 0, s.screen_width, s.screen_height};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    s.work_width = work.right - work.left;
    s.work_height = work.bottom - work.top;
    s.caps_lock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    return s;
  }
};

}  // namespace

Surface& system_surface() {
  static Win32Surface real_windows;
  return real_windows;
}

}  // namespace xr::toolkit
