#include "xrlib/timedate.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/eval/eval.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

std::string zero_fill(double n, int width) { return XR_STRCERO(Value::number(n), width); }

// Characters `pos` (1-based) to pos + len - 1 of a text, as far as it goes.
std::string_view part(std::string_view s, size_t pos, size_t len = std::string_view::npos) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, len);
}

double clock_seconds(std::string_view hhmmss) {
  return XRIVAL(part(hhmmss, 1, 2)) * 3600 + XRIVAL(part(hhmmss, 3, 2)) * 60 + XRIVAL(part(hhmmss, 5, 2));
}

std::string dmy(std::string_view stamp) {
  return std::string(part(stamp, 7, 2)) + "/" + std::string(part(stamp, 5, 2)) + "/" +
         std::string(part(stamp, 1, 4));
}

std::string ymd(std::string_view stamp) {
  return std::string(part(stamp, 1, 4)) + "/" + std::string(part(stamp, 5, 2)) + "/" +
         std::string(part(stamp, 7, 2));
}

std::string joined(const std::string& date, const std::string& clock, bool time_first) {
  return time_first ? clock + " " + date : date + " " + clock;
}

}  // namespace

double XRIVAL(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
  const size_t digits = j;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  }
  if (j == digits || (j == digits + 1 && s[digits] == '.')) return 0;
  return std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
}

std::string XR_SECTIME(double s) {
  const double rest = std::fmod(s, 3600);
  return zero_fill(std::trunc(s / 3600), 2) + ":" + zero_fill(std::trunc(rest / 60), 2) + ":" +
         zero_fill(std::trunc(std::fmod(rest, 60)), 2);
}

std::string XR_SECTIMECEN(double s) {
  // Rounded to hundredths as the figure reads (59.995 is stored a hair
  // below), and a fraction that rounds to 100 hundredths is the next second,
  // not a field of asterisks.
  std::string units = XRSTRNUM(std::fabs(s), 30, 2);
  std::erase(units, ' ');
  std::erase(units, '.');
  const double total = std::strtod(units.c_str(), nullptr) * (s < 0 ? -1 : 1);
  const double whole = std::trunc(total / 100);
  return XR_SECTIME(whole) + "." + zero_fill(std::fabs(total - whole * 100), 2);
}

std::string XR_MILSECTIME(double ms) {
  const double r1 = std::fmod(ms, 3600000);
  const double r2 = std::fmod(r1, 60000);
  return zero_fill(std::trunc(ms / 3600000), 2) + ":" + zero_fill(std::trunc(r1 / 60000), 2) + ":" +
         zero_fill(std::trunc(r2 / 1000), 2) + "." + zero_fill(std::fmod(r2, 1000), 3);
}

double XR_TIMESEC(std::string_view t) {
  return XRIVAL(part(t, 1, 2)) * 3600 + XRIVAL(part(t, 4, 2)) * 60 + XRIVAL(part(t, 7, 2));
}

double XR_TIMEMILSEC(std::string_view t) {
  return XR_TIMESEC(t.substr(0, std::min<size_t>(8, t.size()))) * 1000 + XRIVAL(part(t, 10, 3));
}

double XR_ELAPSEDMIL(std::string_view start, std::string_view end) {
  Frame frame("XR_ELAPSEDMIL");
  const Date d1 = eval::date_from_stamp(part(start, 1, 8));
  const Date d2 = eval::date_from_stamp(part(end, 1, 8));
  const double t1 = clock_seconds(part(start, 9, 6)) + XRIVAL(part(start, 15, 2)) / 100;
  const double t2 = clock_seconds(part(end, 9, 6)) + XRIVAL(part(end, 15, 2)) / 100;
  // A stamp whose date is no calendar date has no day count to go by.
  const long long days = d1.empty() || d2.empty() ? -1 : eval::day_number(d2) - eval::day_number(d1);
  double elapsed;
  if (days > 1) {
    elapsed = static_cast<double>(days - 1) * 86400 + (86400 - t1) + t2;
  } else if (days == 1) {
    elapsed = (86400 - t1) + t2;
  } else if (days == 0) {
    if (t1 > t2) {
      frame.at(), XR_LOG(Value("Error 11 in function XR_ELAPSEDMIL"));
      return -1;
    }
    elapsed = t2 - t1;
  } else {
    frame.at(), XR_LOG(Value("Error 22 in function XR_ELAPSEDMIL"));
    return -1;
  }
  return std::round(elapsed * 100) / 100;
}

std::string XR_TIMEDIS(std::string_view clock) {
  std::string out(clock);
  for (size_t i = 0; i < 4 && i < out.size(); ++i) {
    if (out[i] != '0' && out[i] != ':') break;
    out[i] = ' ';
  }
  return out;
}

double XRISECONDS(const os::LocalTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

double XRSECONDS() { return XRISECONDS(os::local_time()); }

std::string XRIDATETIME(const os::LocalTime& t) {
  return zero_fill(t.year, 4) + zero_fill(t.month, 2) + zero_fill(t.day, 2) + zero_fill(t.hour, 2) +
         zero_fill(t.minute, 2) + zero_fill(t.second, 2);
}

std::string XRIDATESECONDS(const os::LocalTime& t) {
  return zero_fill(t.year, 4) + zero_fill(t.month, 2) + zero_fill(t.day, 2) +
         zero_fill(std::round(XRISECONDS(t)), 5);
}

std::string XR_DATETIME() { return XRIDATETIME(os::local_time()); }
std::string XR_DATESECONDS() { return XRIDATESECONDS(os::local_time()); }

std::string XR_DIS_DATESECONDS(std::string_view stamp, bool time_first) {
  return joined(dmy(stamp), XR_SECTIME(XRIVAL(part(stamp, 9))), time_first);
}

std::string XR_DIS_DATESECONDS2(std::string_view stamp, bool time_first) {
  return joined(ymd(stamp), XR_SECTIME(XRIVAL(part(stamp, 9))), time_first);
}

std::string XR_DIS_DATETIME(std::string_view stamp, bool time_first) {
  const std::string clock = std::string(part(stamp, 9, 2)) + ":" + std::string(part(stamp, 11, 2)) +
                            ":" + std::string(part(stamp, 13, 2));
  return joined(dmy(stamp), clock, time_first);
}

std::string XR_DIS_DATETIMECEN(std::string_view stamp, bool time_first) {
  const std::string clock = std::string(part(stamp, 9, 2)) + ":" + std::string(part(stamp, 11, 2)) +
                            ":" + std::string(part(stamp, 13, 2)) + "." +
                            std::string(part(stamp, 15, 2));
  return joined(dmy(stamp), clock, time_first);
}

bool XR_PROCESSMESS() { return toolkit::process_message(); }

void XR_DOEVENTS() {
  while (XR_PROCESSMESS()) {
  }
}

bool XR_WAIT(double seconds) {
  const double start = XRSECONDS();
  while (true) {
    double now = XRSECONDS();
    if (now < start) now += 86400;  // the wait went past midnight
    if (now - start >= seconds) break;
    XR_DOEVENTS();
    // Messages are taken as they come; the pause only spares the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace xr
