#include "xrgui/option.h"

#include <cmath>
#include <vector>

#include "platform/os/os.h"
#include "xrgui/grid.h"
#include "xrgui/keys.h"
#include "xrgui/winstack.h"
#include "xrlib/log.h"
#include "xrlib/words.h"

namespace xr {
namespace {

using toolkit::Align;
using toolkit::Control;
using toolkit::ControlKind;
using toolkit::Rgb;
using toolkit::pixels;

struct Style {
  Rgb title_back, title_fore, msg_back, msg_fore;
};

constexpr Style kCritical{{191, 128, 128}, {255, 255, 255}, {198, 19, 46}, {255, 255, 255}};
constexpr Style kWarning{{253, 249, 83}, {0, 0, 0}, {228, 223, 3}, {0, 0, 0}};
constexpr Style kNormal{{0, 185, 185}, {255, 255, 255}, {0, 128, 128}, {255, 255, 255}};

struct CloseKey {
  int vk, modifiers;
  const char* name;
};

CloseKey close_key(int key) {
  switch (key) {
    case 0: return {toolkit::kVkReturn, 0, "ENTER"};
    case 1: return {toolkit::kVkEscape, 0, "ESCAPE"};
    case 2: return {toolkit::kVkReturn, toolkit::kModControl, "CONTROL+ENTER"};
    default: return {toolkit::kVkEscape, 0, ""};
  }
}

// The answers of the option windows now open, innermost last.
struct OpenOption {
  std::string window;
  int answer = 0;
};
std::vector<OpenOption> g_options;

// The menus now open, innermost last, with the index each was left with.
struct OpenMenu {
  std::string window;
  int result = 0;
};
std::vector<OpenMenu> g_menus;

// Pops an entry of a list of open dialogs even when the toolkit ends the
// run in between.
template <class T>
struct Pop {
  std::vector<T>& list;
  ~Pop() { list.pop_back(); }
};

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

Control label(const std::string& name, double row, double col, double width, double height) {
  Control c;
  c.name = name;
  c.row = pixels(row);
  c.col = pixels(col);
  c.width = pixels(width);
  c.height = pixels(height);
  return c;
}

}  // namespace

std::vector<std::string> XROPCIONLINES(const std::string& text) {
  constexpr std::size_t kWidth = 51;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::string expanded;
    for (char ch : line) {
      if (ch == '\t')
        expanded.append(4 - expanded.size() % 4, ' ');
      else
        expanded += ch;
    }
    // A line longer than the width breaks after the last blank that fits,
    // or at the width when there is none.
    while (expanded.size() > kWidth) {
      std::size_t cut = expanded.rfind(' ', kWidth - 1);
      cut = cut == std::string::npos ? kWidth : cut + 1;
      lines.push_back(expanded.substr(0, cut));
      expanded.erase(0, cut);
    }
    lines.push_back(expanded);
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  return lines;
}

std::string XRGRIDWINDOWNAME(const std::string& stem) {
  const os::LocalTime t = os::local_time();
  const std::string name = stem + std::to_string(t.day) +
                           std::to_string(t.hour * 3600 + t.minute * 60 + t.second);
  // Two dialogs opened within one second would get the same name.
  std::string unique = name;
  for (int n = 2; toolkit::find_window(unique); ++n) unique = name + "_" + std::to_string(n);
  return unique;
}

std::string XR_OPCION(const OpcionArgs& a) {
  Frame frame("XR_OPCION");
  // 1. Defaults and the choice words.
  const long choices = a.choices.empty() ? 0 : XR_WORDS(a.choices);
  const std::string title = a.title.value_or("????????");
  Style colours{a.title_back.value_or(kNormal.title_back), a.title_fore.value_or(kNormal.title_fore),
                a.msg_back.value_or(kNormal.msg_back), a.msg_fore.value_or(kNormal.msg_fore)};
  const std::string style = upper_ascii(a.style.value_or("N"));
  if (style == "C") colours = kCritical;
  if (style == "W") colours = kWarning;
  if (style == "N") colours = kNormal;
  // 2-3. Frame and lines of the text.
  constexpr int kLeft = 14, kRight = 80 - 14, kWidth = kRight - kLeft;
  std::string text = a.text;
  int lines = static_cast<int>(XROPCIONLINES(text).size());
  if (lines == 1) {
    text = "\r\n" + text;
    lines = 3;
  } else if (lines == 2) {
    text = "\r\n" + text + "\r\n";
    lines = 4;
  }
  // 4. Rows.
  double top = a.row;
  if (top + lines + 3 > 24) top = 24 - (lines + 3);
  const double bottom = top + 1 + lines + 2;
  const int height = lines + 3;
  // 5. Nowhere to show it.
  if (toolkit::active_window().empty()) {
    XR_LOG(Value(a.text), true);
    return "";
  }
  // 6. The window.
  const std::string name = XRGRIDWINDOWNAME("XR_OP");
  const double canvas_col = XRGRIDSETTING("XR_WCOL"), canvas_row = XRGRIDSETTING("XR_WFIL");
  toolkit::Window& w = toolkit::define_window({
      .name = name,
      .kind = toolkit::WindowKind::Modal,
      .row = pixels(canvas_row + XR_TFIL(top)),
      .col = pixels(canvas_col + XR_LCOL(kLeft)),
      .width = pixels(XR_COLS(kWidth)),
      .height = pixels(XR_FILS(height)),
      .caption = false,
      .sysmenu = false,
      .back_color = colours.msg_back,
      .font = {"ARIAL", XR_WFONT(9)},
      .on_start = [wait = a.wait] { XRIOPCION(wait); },
  });
  const long handle = w.handle;
  g_options.push_back({name, 0});
  Pop<OpenOption> pop{g_options};
  {
    XRSubWindow sub(w.col() - canvas_col, w.row() - canvas_row);
    // 7. Help.
    int title_left = kLeft;
    const bool help = !a.help.empty() && a.wait;
    if (help) {
      XR_SETKEY(Value("K_F1"), Value(name), Value(a.help));
      Control b = label("BAyuda", XR_TFIL(top), XR_LCOL(kLeft), XR_COLS(8), XR_FILS(1));
      b.kind = ControlKind::Button;
      b.caption = "Ayuda (F1)";
      b.font = {"ARIAL", XR_WFONT(6)};
      b.on_click = XRACTION(a.help).run;
      toolkit::define_control(name, std::move(b));
      title_left += 8;
    }
    // 8. Close key.
    const CloseKey key = close_key(a.close_key);
    if (a.wait)
      toolkit::bind_key(name, key.vk, key.modifiers,
                        {"release " + name, [name] { toolkit::release_window(name); }});
    // 9. Title, a handle to move the window by.
    Control t = label("LTitulo", XR_TFIL(top), XR_LCOL(title_left), XR_COLS(kRight - title_left),
                      XR_FILS(1));
    t.caption = title + std::string(help ? 8 : 0, ' ');
    t.font = {"ARIAL", XR_WFONT(11), true};
    t.align = Align::Center;
    t.back_color = colours.title_back;
    t.font_color = colours.title_fore;
    t.on_drag = [handle] { INTERACTIVEMOVEHANDLE(handle); };
    toolkit::define_control(name, std::move(t));
    // 10. Message.
    Control m = label("LMsg", XR_TFIL(top + 1), XR_LCOL(kLeft), XR_COLS(51), XR_FILS(lines));
    m.caption = text;
    m.font = {"COURIER NEW", XR_WFONT(9), true};
    m.align = Align::Center;
    m.back_color = colours.msg_back;
    m.font_color = colours.msg_fore;
    toolkit::define_control(name, std::move(m));
    std::string focus = "LMsg";
    if (choices == 0) {
      // 11. One continue button, or the note that the window goes by itself.
      Control c = label(a.wait ? "BContinuar" : "LWait", XR_TFIL(bottom - 2), XR_LCOL(19),
                        XR_COLS(42), XR_FILS(1));
      if (a.wait) {
        c.kind = ControlKind::Button;
        c.caption = std::string("Presione ") + key.name + " para Continuar";
        c.on_click = [name] { toolkit::release_window(name); };
      } else {
        c.caption = "Espere...";
        c.font = {"ARIAL", XR_WFONT(11)};
        c.back_color = colours.title_back;
        c.font_color = colours.title_fore;
      }
      if (a.close_key == 0) focus = c.name;
      toolkit::define_control(name, std::move(c));
    } else {
      // 12. A button per choice word.
      const long bw = (kWidth - 20) / choices;
      const long margin = (kWidth - (bw + 2) * choices) / 2;
      for (long i = 1; i <= choices; ++i) {
        Control b = label("BOp" + std::to_string(i), XR_TFIL(bottom - 2),
                          XR_LCOL(kLeft + margin + 1 + (bw + 2) * (i - 1)), XR_COLS(bw), XR_FILS(1));
        b.kind = ControlKind::Button;
        b.caption = XR_WORD(a.choices, i);
        b.on_click = [i] { XRROPCION(static_cast<int>(i)); };
        toolkit::define_control(name, std::move(b));
      }
      focus = a.deflt == "SINDEFAULT" ? "LMsg" : "BOp1";
    }
    // 13. Focus.
    toolkit::set_focus(name, focus);
  }
  // 14. Modal until released.
  toolkit::activate(name);
  const int answer = g_options.back().answer;
  if (choices == 0 || answer < 1 || answer > choices) return "";
  return XR_WORD(a.choices, answer);
}

void XRIOPCION(bool wait) {
  if (wait) return;
  // The pause of one second runs on a timer of the window, so messages and
  // input go on being dispatched while it lasts; then the window goes.
  const std::string name = g_options.empty() ? toolkit::current_window() : g_options.back().window;
  toolkit::add_timer(name, "XRIOPCION", 1000, true, [name] { toolkit::release_window(name); });
}

void XRROPCION(int n) {
  if (g_options.empty()) return;
  g_options.back().answer = n;
  toolkit::release_window(g_options.back().window);
}

int XR_ACHOICE(const std::vector<std::string>& items, int initial, const std::string& title) {
  constexpr const char* kForm = "XR_AcoiceForm";
  int result = initial;
  toolkit::define_window({.name = kForm,
                          .kind = toolkit::WindowKind::Modal,
                          .title = title,
                          .width = 400,
                          .height = 300,
                          .resizable = false,
                          .maxbutton = false,
                          .topmost = true,
                          .center = true,
                          .icon = "MAIN"});
  auto take = [&result] {
    result = toolkit::control(kForm, "XR_AcoiceList").value;
    toolkit::release_window(kForm);
  };
  Control list = label("XR_AcoiceList", 20, 15, 360, 200);
  list.kind = ControlKind::ListBox;
  list.font = {"Ms Sans Serif", 12};
  list.items = items;
  list.value = initial;
  list.on_dblclick = take;
  toolkit::define_control(kForm, std::move(list));
  // Buttons keep the toolkit's usual height of 28 pixels.
  Control ok = label("XR_AcoiceOk", 235, 190, 80, 28);
  ok.kind = ControlKind::Button;
  ok.caption = "OK";
  ok.on_click = take;
  toolkit::define_control(kForm, std::move(ok));
  Control cancel = label("XR_AcoiceCancel", 235, 295, 80, 28);
  cancel.kind = ControlKind::Button;
  cancel.caption = "Cancel";
  cancel.on_click = [&result] {
    result = 0;
    toolkit::release_window(kForm);
  };
  toolkit::define_control(kForm, std::move(cancel));
  toolkit::activate(kForm);
  return result;
}

int XR_MGMENU(double top, double left, double bottom, double right,
              const std::vector<std::string>& items) {
  const std::string name = XRGRIDWINDOWNAME("XR_PM");
  toolkit::define_window({
      .name = name,
      .kind = toolkit::WindowKind::Modal,
      .row = pixels(XRGRIDSETTING("XR_WFIL") + XR_TFIL(top)),
      .col = pixels(XRGRIDSETTING("XR_WCOL") + XR_LCOL(left)),
      .width = pixels(XR_COLS(right - left)),
      .height = pixels(XR_FILS(bottom - top)),
      .sysmenu = false,
      .font = {"COURIER NEW", XR_WFONT(9)},
  });
  g_menus.push_back({name, 0});
  Pop<OpenMenu> pop{g_menus};
  XR_SETKEY(Value("K_ESC"), Value(name), Value("XR_MenuEleccion(.T.)"));
  const toolkit::Window& w = toolkit::window(name);
  Control list = label("List_1", 0, 0, w.width(), w.height());
  list.kind = ControlKind::ListBox;
  list.items = items;
  list.value = 1;
  list.on_dblclick = [] { XR_MENUELECCION(false); };
  toolkit::define_control(name, std::move(list));
  toolkit::activate(name);
  return g_menus.back().result;
}

void XR_MENUELECCION(bool cancel) {
  if (g_menus.empty()) return;
  OpenMenu& m = g_menus.back();
  m.result = cancel ? 0 : toolkit::control(m.window, "List_1").value;
  toolkit::release_window(m.window);
}

bool XR_SEGURO(const std::string& question, double row, const std::string& deflt) {
  const std::string word = XR_OPCION({.text = question, .choices = "NO SI", .row = row, .deflt = deflt});
  return word.substr(0, 2) == "SI";
}

std::string XR_CARTEL(const std::string& text, double row) {
  return XR_OPCION({.text = text, .row = row, .style = "N"});
}

int XR_MENU(double top, double left, double bottom, double right,
            const std::vector<std::string>& items) {
  return XR_MGMENU(top, left, bottom, right, items);
}

}  // namespace xr
