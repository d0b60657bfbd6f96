// The log: one time-stamped line per entry, appended to the program's log
// file (program path + ".LOG"), optionally shown in a message box, optionally
// preceded by the list of active routines.
//
// A C++ program has no routine names at run time, so routines that want to
// appear in the list declare a frame record on entry:
//
//   void XR_FOO() {
//     xr::Frame frame("XR_FOO");
//     ...
//     frame.at(), XR_BAR();   // marks the line at which XR_FOO waits for XR_BAR
//   }
//
// The line of the call into XR_LOG itself comes from the caller's SourcePlace.
#pragma once

#include <optional>
#include "xrlib/source_place.h"
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace xr {

// Frame record of an active routine: its name (kept in upper case) and the
// line at which it is now.
class Frame {
 public:
  explicit Frame(std::string_view name, SourcePlace self = SourcePlace::current());
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Records the line at which this routine is now (the default: the line of
  // the call to at()).
  void at(SourcePlace where = SourcePlace::current()) { line_ = where.line(); }

  const std::string& name() const { return name_; }
  unsigned line() const { return line_; }
  const char* function() const { return function_; }
  Frame* outer() const { return outer_; }  // the routine that called this one

 private:
  std::string name_;
  unsigned line_;
  const char* function_;
  Frame* outer_;
};

// Writes the entry line for `value`; shows it in a box when `show_box`;
// puts the list of active routines before it when `with_stack`. True when the
// line was written.
bool XR_LOG(const Value& value, bool show_box = true, bool with_stack = false,
            SourcePlace caller = SourcePlace::current());

// Writes one entry line (time stamp, blank, text) and shows the boxes;
// 0 on success, 1 on failure. `show_box` is 1 or 0.
int XR_LOGAUXILIAR(std::string_view text, int show_box);

// Number of active routines seen from XR_LOG (XR_LOG itself included) when
// called from `caller`.
int XR_LOGSTACKNUM(SourcePlace caller = SourcePlace::current());
// Entries "NAME(line)" from `caller` outward, up to and including MAIN.
std::vector<std::string> XR_LOGSTACKCHAR(SourcePlace caller = SourcePlace::current());

std::string XR_LOGTODOSTR(const Value& value);
std::string XR_LOGSTRCERO(const Value& number, std::optional<int> width = {},
                          std::optional<int> decimals = {});

// The 24-character time stamp of a local time ("Sat Dec  2 04:30:30 2026").
std::string XRLOGSTAMP(int year, int month, int day, int weekday, int hour, int minute, int second);
// The line several library functions log after an error, asking the user to
// press Enter.
inline constexpr std::string_view kPressEnterLine = "Anote este mensaje y avise a sistemas, Presione Enter";

// Path of the log file; a test may point it elsewhere (empty: the default).
std::string XR_LOGFILE();
void XRLOGSETFILE(std::string path);

}  // namespace xr
