#include "xrlib/log.h"

#include <cstdio>
#include <cstring>

#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/values.h"
#include "xrlib/words.h"

namespace xr {
namespace {

thread_local Frame* t_innermost = nullptr;
std::string g_log_file;  // empty: beside the program

constexpr int kIndent = 25;

// The routine name the compiler gives for a function signature: the
// identifier before the parameter list, upper-cased ("int main()" -> MAIN).
std::string routine_name(const char* signature) {
  std::string_view s(signature ? signature : "");
  size_t paren = s.find('(');
  if (paren != std::string_view::npos) s = s.substr(0, paren);
  size_t start = s.find_last_of(" :*&");
  if (start != std::string_view::npos) s = s.substr(start + 1);
  std::string name(s.empty() ? "?" : s);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return name;
}

struct Entry {
  std::string name;
  unsigned line;
};

// Active routines from the caller of XR_LOG outward. A caller that declared
// no frame record still counts, under the name its signature gives.
std::vector<Entry> active_routines(const SourcePlace& caller) {
  std::vector<Entry> list;
  Frame* f = t_innermost;
  if (f && std::strcmp(f->function(), caller.function_name()) == 0) {
    f->at(caller);
  } else {
    list.push_back({routine_name(caller.function_name()), caller.line()});
  }
  for (; f; f = f->outer()) list.push_back({f->name(), f->line()});
  return list;
}

bool is_main(const std::string& name) { return XR_UPPER(XR_TRIM(name)) == "MAIN"; }

// Every line of the file ends in carriage return + line feed; a line feed
// that already has its carriage return is left alone.
std::string text_mode(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

}  // namespace

Frame::Frame(std::string_view name, SourcePlace self)
    : name_(XR_UPPER(name)), line_(self.line()), function_(self.function_name()),
      outer_(t_innermost) {
  t_innermost = this;
}

Frame::~Frame() { t_innermost = outer_; }

std::string XRLOGSTAMP(int year, int month, int day, int weekday, int hour, int minute, int second) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kDays[((weekday % 7) + 7) % 7],
                kMonths[((month - 1) % 12 + 12) % 12], day, hour, minute, second, year);
  return buf;
}

std::string XR_LOGFILE() {
  return g_log_file.empty() ? os::program_path() + ".LOG" : g_log_file;
}

void XRLOGSETFILE(std::string path) { g_log_file = std::move(path); }

std::string XR_LOGTODOSTR(const Value& value) { return XR_TODOSTR(value); }

std::string XR_LOGSTRCERO(const Value& number, std::optional<int> width, std::optional<int> decimals) {
  return XR_STRCERO(number, width, decimals);
}

int XR_LOGSTACKNUM(SourcePlace caller) {
  return static_cast<int>(active_routines(caller).size()) + 1;
}

std::vector<std::string> XR_LOGSTACKCHAR(SourcePlace caller) {
  std::vector<std::string> out;
  for (const Entry& e : active_routines(caller)) {
    out.push_back(e.name + "(" + std::to_string(e.line) + ")");
    if (is_main(e.name)) break;
  }
  return out;
}

int XR_LOGAUXILIAR(std::string_view text, int show_box) {
  const os::LocalTime t = os::local_time();
  std::string line = XRLOGSTAMP(t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second);
  line += ' ';
  line += text;
  line += '\n';
  const std::string path = XR_LOGFILE();
  std::string error;
  switch (os::append_file(path, text_mode(line))) {
    case os::AppendResult::Ok: break;
    case os::AppendResult::OpenFailed: error = "Open Error for file " + path; break;
    case os::AppendResult::WriteFailed: error = "Write Error for file " + path; break;
  }
  if (error.empty()) {
    if (show_box == 1) toolkit::message_box(toolkit::BoxKind::Information, line, path);
    return 0;
  }
  toolkit::message_box(toolkit::BoxKind::Error, error, "ERROR");
  return 1;
}

bool XR_LOG(const Value& value, bool show_box, bool with_stack, SourcePlace caller) {
  const std::vector<Entry> routines = active_routines(caller);
  std::string text;
  if (with_stack) {
    bool first = true;
    for (const Entry& e : routines) {
      if (!first) text.append(kIndent, ' ');
      first = false;
      text += e.name + "(" + std::to_string(e.line) + ")\r\n";
      if (is_main(e.name)) break;
    }
    text.append(kIndent, ' ');
  }
  text += "Stack(" + std::to_string(routines.size() + 1) + ") ";
  text += routines.front().name + "(" + std::to_string(caller.line()) + "): ";
  text += XR_LOGTODOSTR(value);
  return XR_LOGAUXILIAR(text, show_box ? 1 : 0) == 0;
}

}  // namespace xr
