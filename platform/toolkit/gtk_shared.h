// What the GTK surface's files share: texts between the model (single-byte
// code page 1252, lines ended by CR LF) and GTK (UTF-8, lines ended by LF),
// and the surface's message boxes and clipboard.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/toolkit/rtf.h"

namespace xr::toolkit {

inline std::string utf8_of_cp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    gunichar code = rtf::unicode_of_cp1252(b);
    if (code == 0 && b != 0) code = 0xFFFD;
    char buf[6];
    out.append(buf, static_cast<size_t>(g_unichar_to_utf8(code, buf)));
  }
  return out;
}

// Characters without a byte in the code page become '?'.
inline std::string cp1252_of_utf8(const char* text) {
  std::string out;
  if (!text || !g_utf8_validate(text, -1, nullptr)) return out;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    const int b = rtf::cp1252_of(g_utf8_get_char(p));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

// CR LF and a lone CR as GTK's line end.
inline std::string line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

class Presenter;
class SystemClipboard;  // desktop_surface.h

// The top-level window of the model's active window, if it is drawn.
GtkWindow* gtk_active_toplevel();
// Message boxes as GTK dialogs; the clipboard of the X display.
Presenter* gtk_box_presenter();
SystemClipboard* gtk_system_clipboard();

}  // namespace xr::toolkit
