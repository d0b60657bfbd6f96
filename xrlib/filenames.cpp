#include "xrlib/filenames.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/misc.h"
#include "xrlib/timedate.h"
#include "xrlib/values.h"
#include "xrlib/words.h"

namespace xr {
namespace {

constexpr const char* kCrLf = "\r\n";

// Position of the last separator, or npos.
size_t last_sep(std::string_view s) {
  for (size_t i = s.size(); i-- > 0;)
    if (XRFISSEP(s[i])) return i;
  return std::string_view::npos;
}

std::string_view last_part(std::string_view s) {
  const size_t sep = last_sep(s);
  return sep == std::string_view::npos ? s : s.substr(sep + 1);
}

bool ends_with_sep(std::string_view s) { return !s.empty() && XRFISSEP(s.back()); }

// The one entry a pattern matches, or nullopt for none or several.
std::optional<os::DirEntry> single_entry(std::string_view spec) {
  std::vector<os::DirEntry> list = XRFLIST(spec, 0);
  if (list.size() != 1) return std::nullopt;
  return std::move(list.front());
}

// The current folder below the root of its drive, as the drive-relative
// part of a full path is written (no leading separator).
std::string folder_below_root() {
  std::string cwd = os::current_folder();
  while (!cwd.empty() && XRFISSEP(cwd.front())) cwd.erase(0, 1);
  return cwd;
}

}  // namespace

bool XRFISSEP(char c) { return c == '\\' || (c == '/' && os::slash_separates()); }

double XRFSECONDS() { return XRSECONDS(); }

std::vector<os::DirEntry> XRFLIST(std::string_view spec, int flags) {
  return os::list_folder(os::native_path(spec), flags);
}

bool XRFILEEXISTS(std::string_view spec) {
  for (const os::DirEntry& e : XRFLIST(spec, os::kListHidden | os::kListSystem))
    if (!e.is_folder()) return true;
  return false;
}

// ---- Parts of a path pattern.

std::string XR_FILENAMEONLYPATH(std::string_view spec) {
  if (XR_ISDIRECTORY(spec)) return std::string(spec);
  const size_t sep = last_sep(spec);
  return sep == std::string_view::npos ? std::string() : std::string(spec.substr(0, sep));
}

std::string XR_FILENAMEONLYNAME(std::string_view spec) {
  if (XR_ISDIRECTORY(spec)) return {};
  const std::string_view part = last_part(spec);
  const size_t dot = part.rfind('.');
  return std::string(dot == std::string_view::npos ? part : part.substr(0, dot));
}

std::string XR_FILENAMEONLYEXT(std::string_view spec) {
  const std::string_view part = last_part(spec);
  if (XR_ISDIRECTORY(part)) return {};
  const size_t dot = part.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(part.substr(dot + 1));
}

std::string XR_FILENAMEONLYPATHANDNAME(std::string_view spec) {
  return XR_FILENAMEONLYPATH(spec) + "\\" + XR_FILENAMEONLYNAME(spec);
}

std::string XR_FILENAMEONLYNAMEANDEXT(std::string_view spec) {
  return XR_FILENAMEONLYNAME(spec) + "." + XR_FILENAMEONLYEXT(spec);
}

std::string XR_USLASH(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string XR_WSLASH(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string XR_FILENAMECASE(std::string_view spec) {
  if (XRFILEEXISTS(spec))
    for (const os::DirEntry& e : XRFLIST(spec, os::kListHidden | os::kListSystem))
      if (!e.is_folder()) return e.name;
  return std::string(spec);
}

bool MYISDIRECTORY(std::string_view path) { return os::is_folder(os::native_path(path)); }

bool XR_ISDIRECTORY(std::string_view path) { return MYISDIRECTORY(path); }

// ---- Short forms.

long XRAUX_GETSHORTPATHNAME(std::string_view long_path, std::string& short_path) {
  const std::optional<std::string> s = os::short_path(std::string(long_path));
  const long len = s ? static_cast<long>(s->size()) : 0;
  short_path = s && len < 260 ? *s : std::string();
  return len;
}

std::string XR_GETSHORTFILENAME(std::string_view file) {
  if (!XRFILEEXISTS(file)) return {};
  std::string out;
  XRAUX_GETSHORTPATHNAME(os::full_path(file), out);
  return out;
}

std::string XR_GETSHORTFULLFILENAME(std::string_view file) { return XR_GETSHORTFILENAME(file); }

std::string XR_GETSHORTPATHNAME(std::string_view folder) {
  std::string prefix(folder);
  if (!ends_with_sep(prefix)) prefix += '\\';
  const std::string tmp = XR_FILETMP(prefix + "_Path");
  os::write_file(os::native_path(tmp), "Temp from XR_GETSHORTPATHNAME");
  const std::string result = XR_FILENAMEONLYPATH(XR_GETSHORTFILENAME(tmp));
  os::remove_file(os::native_path(tmp));
  return result;
}

std::string XR_SHORTNAME(std::string_view path) {
  const std::string long_name(path);
  const std::string short_name =
      XR_ISDIRECTORY(path) ? XR_GETSHORTPATHNAME(path) : XR_GETSHORTFILENAME(path);
  if (short_name.empty()) return {};
  std::string result;
  if (short_name.find('\0') != std::string::npos) {
    if (XR_WORDS(long_name) > 1) {
      XR_LOG("This name: " + long_name + kCrLf +
             "with spaces, not work correctly with Novell. Please, use a name without spaces");
    } else {
      result = long_name;
    }
  } else if ((XR_ISDIRECTORY(long_name) && !XR_ISDIRECTORY(short_name)) ||
             (XRFILEEXISTS(long_name) && !XRFILEEXISTS(short_name))) {
    toolkit::msg_stop("This name: " + long_name + kCrLf +
                      "not work correctly with Novell. Please, use a name without spaces and "
                      "tokens with 8 characters or less",
                      "");
  } else {
    result = short_name;
  }
  if (result.find('(') != std::string::npos) {
    toolkit::msg_stop("This name: " + long_name + kCrLf +
                          "not work correctly. Please, use a name without characters parenthesis",
                      "");
    return {};
  }
  return result;
}

std::string XR_PATHSHORTNAME() {
  const std::string name = "_temp" + XR_NAMERANDOM();
  os::write_file(os::native_path(name), ".");
  const std::string drive = XR_CURDISK();
  const std::string result =
      XR_FILENAMEONLYPATH(XR_SHORTNAME(drive + "\\" + folder_below_root() + "\\" + name));
  os::remove_file(os::native_path(name));
  return result;
}

// ---- File information.

long long XR_FILESIZE(std::string_view spec) {
  const auto e = single_entry(spec);
  return e ? e->size : -1;
}

Value XR_FILEDATE(std::string_view spec) {
  const auto e = single_entry(spec);
  if (!e) return Value(-1);
  return Value::date(Date{e->year, e->month, e->day});
}

Value XR_FILETIME(std::string_view spec) {
  const auto e = single_entry(spec);
  if (!e) return Value(-1);
  return Value(e->time);
}

std::string XR_FILEDATETIME(std::string_view spec) {
  const auto e = single_entry(spec);
  if (!e || e->time.size() != 8) return "99999999999999";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%.2s%.2s%.2s", e->year, e->month, e->day,
                e->time.c_str(), e->time.c_str() + 3, e->time.c_str() + 6);
  return buf;
}

std::string XR_FILETYPE(std::string_view path) {
  std::string p(path);
  if (ends_with_sep(p)) p.pop_back();
  // "C:" names a drive; a lone separator is the root of the current one.
  const bool drive = (p.size() == 2 && p[1] == ':') || (p.empty() && !path.empty());
  if (drive) {
    const std::string folder = os::current_folder();
    const char letter = p.empty() ? os::current_drive() : p[0];
    if (!os::set_current_drive(letter)) return {};
    os::set_current_drive(os::current_drive());
    os::set_current_folder(folder);
    return "D";
  }
  const std::vector<os::DirEntry> list =
      XRFLIST(p, os::kListHidden | os::kListSystem | os::kListFolders);
  if (list.size() != 1) return {};
  if (list[0].attributes.find('D') != std::string::npos) return "D";
  if (list[0].attributes.find('A') != std::string::npos) return "A";
  return {};
}

bool XR_FILEINUSE(std::string_view path) {
  if (!XRFILEEXISTS(path)) return false;
  const os::FileHandle f = os::open_file(os::native_path(path), os::Access::Read, true);
  if (f < 0) return true;
  os::close_file(f);
  return false;
}

int XR_MEMOZAP(std::string_view path) {
  const os::FileHandle f = os::open_file(os::native_path(path), os::Access::ReadWrite);
  if (f < 0) return -1;
  int result = -1;
  unsigned char last = 0;
  const long long at = os::seek_file(f, -1, os::Whence::End);
  if (at >= 0 && os::read_bytes(f, &last, 1) == 1) {
    if (last != 0x1A) {
      result = 0;
    } else {
      const char blank = ' ';
      result = os::seek_file(f, at, os::Whence::Start) == at && os::write_bytes(f, &blank, 1) == 1 ? 1 : -1;
    }
  }
  if (!os::close_file(f) && result == 1) result = -1;
  return result;
}

std::string XR_FREADLINE2(os::FileHandle file, bool* end_of_file) {
  // One chunk as a text read gives it: at most n bytes, cut at a zero byte
  // (the bytes after it are read all the same).
  auto read_text = [file](size_t n) {
    std::string buf(n, '\0');
    const long long got = os::read_bytes(file, buf.data(), n);
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    const size_t zero = buf.find('\0');
    if (zero != std::string::npos) buf.resize(zero);
    return buf;
  };
  const long long start = os::seek_file(file, 0, os::Whence::Current);
  std::string collected, line;
  while (true) {
    const size_t cr = collected.find('\r');
    if (cr != std::string::npos) {
      os::seek_file(file, start, os::Whence::Start);
      line = read_text(cr);
      os::seek_file(file, 1, os::Whence::Current);  // the carriage return
      break;
    }
    if (collected.size() > 1024) {
      line.clear();
      break;
    }
    const std::string chunk = read_text(100);
    if (chunk.empty()) {
      if (end_of_file) *end_of_file = true;
      line = collected;
      break;
    }
    collected += chunk;
  }
  os::seek_file(file, 1, os::Whence::Current);  // the line feed after it
  return line;
}

// ---- Drives and volumes.

std::string XR_CURDISK() { return std::string(1, os::current_drive()) + ":"; }

long long XR_DISKSPACE(std::string_view letter) {
  if (letter.empty()) return -1;
  const std::string folder = os::current_folder();
  const char before = os::current_drive();
  if (!os::set_current_drive(letter[0])) return -1;
  const long long free = os::free_space(os::current_folder());
  os::set_current_drive(before);
  os::set_current_folder(folder);
  return free;
}

bool XR_DIRWRITE(std::string_view folder) {
  std::string name(folder);
  if (!ends_with_sep(name)) name += '\\';
  name += "XR_" + std::to_string(static_cast<long>(XRFSECONDS())) + ".CHK";
  const std::string native = os::native_path(name);
  if (!os::write_file(native, "CHECK FOR DISKW, FUNCTION XR_DirWrite()")) return false;
  os::remove_file(native);
  return true;
}

bool XR_DISKOK(std::string_view letter, std::string_view mode) {
  const std::string drive(letter.substr(0, 1));
  if (mode == "W") {
    const std::string name =
        drive + ":\\XR_" + std::to_string(static_cast<long>(XRFSECONDS())) + ".CHK";
    const std::string native = os::native_path(name);
    if (!os::write_file(native, "CHECK FOR DISKW, FUNCTION XR_DISKOK()")) return false;
    return os::remove_file(native);
  }
  if (mode == "R") {
    if (drive.empty()) return false;
    const std::string folder = os::current_folder();
    const char before = os::current_drive();
    if (!os::set_current_drive(drive[0])) return false;
    os::set_current_drive(before);
    os::set_current_folder(folder);
    return true;
  }
  XR_LOG(Value::array({"ERROR EN FUNCION XR_DISKOK, PARAMETRO DOS CORRESPONDIENTE A 'MODO' ES INVALIDO",
                       "USE: XR_DISKOK(DISCO, MODO) ", "     DISCO: LETRA DEL DISCO SIN ':'",
                       "      MODO: 'R' READ   -   'W' WRITE", std::string(kPressEnterLine)}));
  return false;
}

std::string XRFSERIALTEXT(std::int32_t serial) {
  const std::string digits = std::to_string(serial);
  return digits.substr(0, 4) + "-" + (digits.size() > 4 ? digits.substr(4, 4) : std::string());
}

std::string XR_HDSERIAL(std::string_view root) {
  const std::optional<std::uint32_t> serial = os::volume_serial(os::native_path(root));
  if (!serial) return {};
  return XRFSERIALTEXT(static_cast<std::int32_t>(*serial));
}

double HDGETSERIAL(std::string_view root) {
  const std::optional<std::uint32_t> serial = os::volume_serial(os::native_path(root));
  return serial ? static_cast<double>(*serial) : 0;
}

void DISKFREE(std::string_view) {
  XR_LOG(Value::array({"FUNCION DISKFREE() NO DISPONIBLE, USE XR_DISKSPACE()",
                       std::string(kPressEnterLine)}));
}

// ---- Random numbers and names.

std::string XR_NAMERANDOM() {
  const double s = XRFSECONDS();
  std::string text = XRSTRNUM(s, 2);
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", XR_RAND(s));
    text.replace(dot, 1, digits);
  }
  for (char& c : text)
    if (c == '-') c = 'M';
  return XR_TRIM(text);
}

std::string XR_FILETMP(std::string_view prefix) {
  const std::string head = prefix.empty() ? std::string("_Temp") : std::string(prefix);
  while (true) {
    std::string name = head + XR_NAMERANDOM() + ".tmp";
    if (!XRFILEEXISTS(name)) return name;
  }
}

bool XR_ISLOCALFILE(std::string_view text) {
  std::string t = XR_UPPER(text);
  for (char& c : t)
    if (c == '"' || c == '\'') c = ' ';
  t = XR_TRIM(t);
  if (t.find_first_of("#?") != std::string::npos) return false;
  static constexpr std::string_view kRemote[] = {"HTTP://", "HTTP:\\\\", "HTTPS://", "HTTPS:\\\\",
                                                 "FTP://",  "FTP:\\\\",  "MAILTO:"};
  for (std::string_view r : kRemote)
    if (std::string_view(t).substr(0, r.size()) == r) return false;
  return true;
}

int XR_ISURL(const Value&, const Value&, const Value&) { return 0; }
int XR_ISISBN(const Value&, const Value&, const Value&) { return 0; }

}  // namespace xr
