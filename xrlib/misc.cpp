#include "xrlib/misc.h"

#include <cmath>

#include "platform/os/system.h"
#include "xrlib/log.h"
#include "xrlib/timedate.h"
#include "xrlib/words.h"

namespace xr {
namespace {

double frac(double v) { return v - std::trunc(v); }

// Rounded to two decimals, halves away from zero.
double round2(double v) { return std::round(v * 100) / 100; }

bool fits(const Value& table, long row, long col, long rows, long cols) {
  if (!table.is_array() || row < 1 || col < 1) return false;
  const auto& items = table.items();
  if (static_cast<size_t>(row - 1 + rows) > items.size()) return false;
  for (long r = row; r < row + rows; ++r) {
    const Value& line = items[static_cast<size_t>(r - 1)];
    if (!line.is_array() || static_cast<size_t>(col - 1 + cols) > line.items().size()) return false;
  }
  return true;
}

void put(Value& table, long row, long col, const std::string& word) {
  table.items()[static_cast<size_t>(row - 1)].items()[static_cast<size_t>(col - 1)] = Value(word);
}

void permute(const std::string& text, Value& table, long row, long col) {
  const long w = XR_WORDS(text);
  if (w == 0) return;
  if (w == 1) {
    put(table, row, col, XR_WORD(text, 1));
    return;
  }
  if (w == 2) {
    put(table, row, col, XR_WORD(text, 1));
    put(table, row, col + 1, XR_WORD(text, 2));
    put(table, row + 1, col, XR_WORD(text, 2));
    put(table, row + 1, col + 1, XR_WORD(text, 1));
    return;
  }
  const long block = static_cast<long>(XR_FACTORIAL(static_cast<double>(w)) / static_cast<double>(w));
  for (long i = 1; i <= w; ++i) {
    const std::string word = XR_WORD(text, i);
    for (long r = row; r < row + block; ++r) put(table, r, col, word);
    permute(XR_WORDDEL(text, i), table, row, col + 1);
    row += block;
  }
}

}  // namespace

bool XR_COMBINATORIA(std::string_view text, Value& table, long row, long col) {
  const long w = XR_WORDS(text);
  if (w == 0) return true;
  // More orderings than any table can hold: 13! rows exceed memory anyway.
  if (w > 12) return false;
  const long rows = static_cast<long>(XR_FACTORIAL(static_cast<double>(w)));
  if (!fits(table, row, col, rows, w)) return false;
  permute(std::string(text), table, row, col);
  return true;
}

double XR_FACTORIAL(double n) {
  if (n < 0 || n != std::trunc(n)) return -1;
  double f = 1;
  for (double i = 2; i <= n && std::isfinite(f); ++i) f *= i;
  return f;
}

std::vector<std::string> XR_STACKLISTARRAY(SourcePlace caller) {
  std::vector<std::string> list = XR_LOGSTACKCHAR(caller);
  if (!list.empty()) list.erase(list.begin());  // the caller itself
  return list;
}

std::string XR_STACKLIST(SourcePlace caller) {
  std::string out;
  for (const std::string& e : XR_STACKLISTARRAY(caller)) out += "Called from " + e + "\r\n";
  return out;
}

int XR_STACK(SourcePlace caller) { return XR_LOGSTACKNUM(caller) - 1; }

bool XR_ISINTERNET() { return os::network_connected(); }

bool XR_ISDLLACCESS(std::string_view file) { return os::library_loadable(std::string(file)); }

std::string XR_ABEND() { return "A"; }

// There is no interactive debugger of the development environment to hand
// control to; the switch has nothing to act on.
void XR_DEBUG(bool) {}

double XRIRAND(double n, double s1, double s2) {
  if (n == 0) return 0;
  const bool negative = n < 0;
  n = std::fabs(n);
  const double j = frac(s1 / 100) * 100;
  // At midnight the seconds are 0 and have no logarithm: that reading counts
  // as a fraction of 0, as a whole logarithm would.
  const double k = s2 > 0 ? frac(std::log(std::sqrt(s2 / 100))) * 100 : 0;
  const double z = frac(j * k);
  const double v = round2(n * z);
  double r = std::trunc(v);
  if (r + 1 < n + 1) r += 1;
  return negative ? -r : r;
}

double XR_RAND(double n) {
  const double s1 = XRSECONDS();
  const double s2 = XRSECONDS();
  return XRIRAND(n, s1, s2);
}

}  // namespace xr
