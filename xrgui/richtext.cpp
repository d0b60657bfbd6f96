#include "xrgui/richtext.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "platform/toolkit/rtf.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/filenames.h"

namespace xr {

std::string XRRTFMARKER() {
  const os::LocalTime t = os::local_time();
  return "CdQ" + std::to_string(t.hour * 3600 + t.minute * 60 + t.second);
}

namespace {

std::string upper_text(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A text handed to or taken from the clipboard ends at its first zero byte.
std::string until_zero(const std::string& data) { return data.substr(0, data.find('\0')); }

// The hidden conversion control: a rich-text control of size 0 by 0 at row
// 0, column 0 of the current window, with a unique name, loaded with a
// value. With no window at all it gets a hidden window of its own, which
// goes with it, so the conversions work in programs without windows too.
class HiddenControl {
 public:
  explicit HiddenControl(const std::string& value) {
    window_ = toolkit::current_window();
    if (window_.empty()) {
      toolkit::WindowSpec spec;
      spec.name = "XR_RTFW" + XR_NAMERANDOM();
      spec.kind = toolkit::WindowKind::Plain;
      spec.visible = false;
      window_ = toolkit::define_window(spec).name();
      own_window_ = true;
    }
    toolkit::Control c;
    c.name = "XR_RTF" + XR_NAMERANDOM();
    c.kind = toolkit::ControlKind::RichEdit;
    c.visible = false;
    c.text = value;
    name_ = toolkit::define_control(window_, std::move(c)).name;
  }
  ~HiddenControl() {
    toolkit::release_control(window_, name_);
    if (own_window_) toolkit::release_window(window_);
  }
  toolkit::Control& control() { return toolkit::control(window_, name_); }
  const std::string& window() const { return window_; }
  const std::string& name() const { return name_; }

 private:
  std::string window_, name_;
  bool own_window_ = false;
};

rtf::Document content(const toolkit::Control& c) { return rtf::read(c.text); }

}  // namespace

void STREAMOUT(long handle, const std::string& file, int format) {
  toolkit::Control* c = toolkit::control_by_handle(handle);
  if (!c) return;
  const rtf::Document doc = content(*c);
  os::write_file(os::native_path(file), format == 2 ? rtf::write(doc) : rtf::plain_text(doc));
}

void PASTERTF(long handle) {
  toolkit::Control* c = toolkit::control_by_handle(handle);
  if (!c) return;
  rtf::Document doc = content(*c);
  const std::size_t caret = c->caret < 0 ? 0 : static_cast<std::size_t>(c->caret);
  std::string inserted;
  if (std::optional<std::string> r = toolkit::clipboard_get(toolkit::kClipboardRtf)) {
    const rtf::Document pasted = rtf::read(until_zero(*r));
    if (rtf::text_length(doc) == 0) {  // an empty control takes the rich text whole
      c->text = rtf::write(pasted);
      c->caret = static_cast<int>(rtf::text_length(pasted));
      return;
    }
    inserted = rtf::plain_text(pasted);
  } else if (std::optional<std::string> t = toolkit::clipboard_get(toolkit::kClipboardText)) {
    inserted = until_zero(*t);
  } else {
    return;
  }
  const std::size_t before = rtf::text_length(doc);
  rtf::insert_text(doc, caret, inserted);
  c->text = rtf::write(doc);
  c->caret = static_cast<int>(std::min(caret, before) + (rtf::text_length(doc) - before));
}

void XR_GETRTFCLIPBOARDPASTE(long handle) { PASTERTF(handle); }

void COPYTOCLIPBOARD(const std::string& text) {
  toolkit::clipboard_set(toolkit::kClipboardText, text + std::string(1, '\0'));
}

void COPYRTFTOCLIPBOARD(const std::string& text) {
  toolkit::clipboard_set(toolkit::kClipboardRtf, text + std::string(1, '\0'));
}

std::string XR_GETRTFCLIPBOARD() {
  HiddenControl h("");
  PASTERTF(h.control().handle);
  return rtf::write(content(h.control()));
}

std::string XR_GETRICHEDITVALUE(const std::string& window, const std::string& control, const std::string& form) {
  toolkit::Control* c = toolkit::find_control(window, control);
  if (!c) return "";
  if (upper_text(form) == "RTF") {
    const std::string file = XR_FILETMP("_Temp");
    STREAMOUT(c->handle, file, 2);
    std::string text = os::read_file(os::native_path(file)).value_or("");
    os::remove_file(os::native_path(file));
    return text;
  }
  return rtf::plain_text(content(*c));
}

std::string XR_RTF2TXT(const std::string& rtf) {
  HiddenControl h(rtf);
  return rtf::plain_text(content(h.control()));
}

std::string XR_RTF2RTF(const std::string& rtf) {
  HiddenControl h(rtf);
  return XR_GETRICHEDITVALUE(h.window(), h.name(), "RTF");
}

std::string XR_TXT2RTF(const std::string& text) {
  // Loaded as text: the control's value is its plain text, never read as RTF.
  HiddenControl h(rtf::write(rtf::from_text(text)));
  return XR_GETRICHEDITVALUE(h.window(), h.name(), "RTF");
}

long XR_RTF2MEMOPOS(const std::string& rtf, long p, const std::function<std::string()>& marker_text) {
  HiddenControl h(rtf);
  const long length = static_cast<long>(rtf::text_length(content(h.control())));
  const std::string before = XR_GETRICHEDITVALUE(h.window(), h.name(), "RTF");
  std::string marker = marker_text();
  for (int tries = 0; before.find(marker) != std::string::npos; ++tries) {
    if (tries == 10000) return 0;
    marker = marker_text();
  }
  // The whole clipboard is kept and put back, every format of it.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const std::string& f : toolkit::clipboard_formats())
    if (std::optional<std::string> d = toolkit::clipboard_get(f)) saved.emplace_back(f, *d);
  COPYTOCLIPBOARD(marker);
  toolkit::set_focus(h.window(), h.name());
  h.control().caret = static_cast<int>(p < length ? p + 1 : p);
  PASTERTF(h.control().handle);
  if (!toolkit::clipboard_busy()) {
    toolkit::clipboard_clear();
    for (const auto& [f, d] : saved) toolkit::clipboard_add(f, d);
  }
  const std::string after = XR_GETRICHEDITVALUE(h.window(), h.name(), "RTF");
  const std::size_t at = after.find(marker);
  const long found = at == std::string::npos ? 0 : static_cast<long>(at) + 1;
  return found - (p < length ? 2 : 1);
}

std::string XRRTFNEXTMARKER() {
  // The marker changes with the second: wait for the next one, letting
  // window messages through meanwhile.
  static std::string last;
  std::string m = XRRTFMARKER();
  while (m == last) {
    toolkit::do_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m = XRRTFMARKER();
  }
  last = m;
  return m;
}

}  // namespace xr
