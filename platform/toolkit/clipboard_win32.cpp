// Win32 backend of the toolkit's clipboard: the system's own. "CF_TEXT" and
// the other standard formats by their names, every other name a format
// registered under that name ("Rich Text Format"). A clipboard another
// program holds open cannot be opened: the operation changes nothing.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {
namespace {

struct StandardFormat {
  const char* name;
  UINT id;
};

constexpr std::array<StandardFormat, 17> kStandard{{
    {"CF_TEXT", CF_TEXT}, {"CF_BITMAP", CF_BITMAP}, {"CF_METAFILEPICT", CF_METAFILEPICT},
    {"CF_SYLK", CF_SYLK}, {"CF_DIF", CF_DIF}, {"CF_TIFF", CF_TIFF}, {"CF_OEMTEXT", CF_OEMTEXT},
    {"CF_DIB", CF_DIB}, {"CF_PALETTE", CF_PALETTE}, {"CF_PENDATA", CF_PENDATA}, {"CF_RIFF", CF_RIFF},
    {"CF_WAVE", CF_WAVE}, {"CF_UNICODETEXT", CF_UNICODETEXT}, {"CF_ENHMETAFILE", CF_ENHMETAFILE},
    {"CF_HDROP", CF_HDROP}, {"CF_LOCALE", CF_LOCALE}, {"CF_DIBV5", CF_DIBV5},
}};

bool g_busy = false;  // tests: as if another program held the clipboard

UINT format_id(std::string_view name) {
  for (const StandardFormat& f : kStandard)
    if (name == f.name) return f.id;
  // A format without a name of its own is written "#n" by clipboard_formats().
  if (name.size() > 1 && name[0] == '#') {
    UINT n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + static_cast<UINT>(c - '0');
    }
    return n;
  }
  return RegisterClipboardFormatA(std::string(name).c_str());
}

std::string format_name(UINT id) {
  for (const StandardFormat& f : kStandard)
    if (id == f.id) return f.name;
  char buf[256];
  const int n = GetClipboardFormatNameA(id, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "#" + std::to_string(id);
}

// Texts whose end the system finds by their zero (one byte or two).
int zero_width(UINT id) {
  if (id == CF_TEXT || id == CF_OEMTEXT) return 1;
  if (id == CF_UNICODETEXT) return 2;
  static const UINT rtf = RegisterClipboardFormatA(std::string(kClipboardRtf).c_str());
  return id == rtf ? 1 : 0;
}

// The window the clipboard is opened by: one of this program's own that
// never shows (the clipboard's owner after a change).
HWND owner() {
  static HWND hwnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
  return hwnd;
}

// Opens the clipboard for the scope; `open` is false when another program
// holds it.
struct Opened {
  Opened() : open(!g_busy && OpenClipboard(owner())) {}
  ~Opened() {
    if (open) CloseClipboard();
  }
  bool open;
};

bool put(std::string_view format, std::string_view data) {
  const UINT id = format_id(format);
  if (!id) return false;
  std::string bytes(data);
  // A text reaches other programs only with its terminating zero.
  if (const int z = zero_width(id); z > 0 && (bytes.size() < static_cast<size_t>(z) ||
                                              bytes.compare(bytes.size() - z, z, std::string(z, '\0')) != 0))
    bytes.append(static_cast<size_t>(z), '\0');
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!mem) return false;
  if (void* p = GlobalLock(mem)) {
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(mem);
  }
  if (!SetClipboardData(id, mem)) {
    GlobalFree(mem);
    return false;
  }
  return true;  // the system owns the memory from here
}

}  // namespace

bool clipboard_set(std::string_view format, std::string_view data) {
  Opened c;
  if (!c.open || !EmptyClipboard()) return false;
  return put(format, data);
}

bool clipboard_add(std::string_view format, std::string_view data) {
  Opened c;
  return c.open && put(format, data);
}

std::optional<std::string> clipboard_get(std::string_view format) {
  const UINT id = format_id(format);
  Opened c;
  if (!c.open || !id || !IsClipboardFormatAvailable(id)) return std::nullopt;
  // Bitmaps, palettes and metafiles are handles of their own, not memory.
  if (id == CF_BITMAP || id == CF_PALETTE || id == CF_METAFILEPICT || id == CF_ENHMETAFILE)
    return std::nullopt;
  HANDLE h = GetClipboardData(id);
  if (!h) return std::nullopt;
  const void* p = GlobalLock(h);
  if (!p) return std::nullopt;
  std::string data(static_cast<const char*>(p), GlobalSize(h));
  GlobalUnlock(h);
  // The system may hand back more memory than was put there: a text ends
  // with its zero.
  if (const int z = zero_width(id); z > 0) {
    for (size_t i = 0; i + z <= data.size(); i += z)
      if (data.compare(i, z, std::string(z, '\0')) == 0) {
        data.resize(i + z);
        break;
      }
  }
  return data;
}

std::vector<std::string> clipboard_formats() {
  std::vector<std::string> out;
  Opened c;
  if (!c.open) return out;
  for (UINT id = EnumClipboardFormats(0); id != 0; id = EnumClipboardFormats(id))
    out.push_back(format_name(id));
  return out;
}

bool clipboard_clear() {
  Opened c;
  return c.open && EmptyClipboard();
}

void set_clipboard_busy(bool busy) { g_busy = busy; }

bool clipboard_busy() {
  Opened c;
  return !c.open;
}

}  // namespace xr::toolkit
