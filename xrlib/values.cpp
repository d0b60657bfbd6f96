#include "xrlib/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xrlib/words.h"

namespace xr {
namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string upper_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

// |value| rounded to `decimals` places as a count of 10^-decimals units, in
// decimal digits without leading zeros ("1.005", 2 -> "101"). Halves round
// away from zero, as the library's callers expect of money and time figures.
// The rounding works on the 15 significant digits the value reads as, not on
// its binary approximation: 1.005 is stored a hair below 1.005, and rounding
// that would give 1.00 where everyone reading the figure expects 1.01.
std::string rounded_units(double magnitude, int decimals) {
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.14e", magnitude);  // d.dddddddddddddde+x
  std::string digits(1, sci[0]);
  digits.append(sci + 2, 14);
  const long exponent = std::strtol(std::strchr(sci, 'e') + 1, nullptr, 10);
  const long keep = exponent + decimals + 1;  // digits worth at least one unit
  std::string units;
  if (keep < 0) return "0";
  if (keep > 15) {
    // The last place kept lies beyond those 15 digits: every digit of the
    // value is written, rounded in binary (printf alone would round halves
    // to even).
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(magnitude * scale);
    const double rounded = std::isfinite(scaled) ? scaled / scale : magnitude;
    const int len = std::snprintf(nullptr, 0, "%.*f", decimals, rounded);
    units.resize(static_cast<size_t>(len) + 1);
    std::snprintf(units.data(), units.size(), "%.*f", decimals, rounded);
    units.resize(static_cast<size_t>(len));
    std::erase(units, '.');
  } else {
    units = digits.substr(0, static_cast<size_t>(keep));
    if (keep < 15 && digits[static_cast<size_t>(keep)] >= '5') {
      size_t i = units.size();
      while (i > 0 && units[i - 1] == '9') units[--i] = '0';
      if (i == 0)
        units.insert(units.begin(), '1');
      else
        ++units[i - 1];
    }
  }
  const size_t first = units.find_first_not_of('0');
  return first == std::string::npos ? "0" : units.substr(first);
}

}  // namespace

std::string XRSTRNUM(double value, int width, int decimals) {
  if (width < 1 || width > kMaxBuiltText || decimals > kMaxBuiltText) return {};
  if (decimals < 0) decimals = 0;
  const std::string stars(static_cast<size_t>(width), '*');
  // With decimals the shortest text is "0." and the decimals.
  if (!std::isfinite(value) || (decimals > 0 && decimals > width - 2)) return stars;
  std::string units = rounded_units(std::fabs(value), decimals);
  std::string text = value < 0 && units != "0" ? "-" : "";  // no "-0"
  if (decimals > 0) {
    if (units.size() <= static_cast<size_t>(decimals))
      units.insert(0, static_cast<size_t>(decimals) + 1 - units.size(), '0');
    text += units.substr(0, units.size() - static_cast<size_t>(decimals));
    text += '.';
    text += units.substr(units.size() - static_cast<size_t>(decimals));
  } else {
    text += units;
  }
  if (text.size() > static_cast<size_t>(width)) return stars;
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string XRSTRNUM(double value, int decimals) {
  if (decimals > 0) return XRSTRNUM(value, 10 + 1 + decimals, decimals);
  const bool wide = value >= 1e10 || value <= -1e9;
  return XRSTRNUM(value, wide ? 20 : 10, 0);
}

std::string XR_TODOSTR(const Value& value) {
  switch (value.type()) {
    case Value::Type::Absent: return "*NIL*";
    case Value::Type::Text:
    case Value::Type::LongText: return value.as_text();
    case Value::Type::Object: return "*OBJ*";
    case Value::Type::Date: {
      Date d = value.as_date();
      if (d.empty()) return std::string(8, ' ');
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
      return buf;
    }
    case Value::Type::Number: return XR_STRCERO(value);
    case Value::Type::Logical: return value.as_logical() ? ".T." : ".F.";
    case Value::Type::Array: {
      std::string out;
      bool first = true;
      for (const Value& item : value.items()) {
        if (!first) out += "\r\n";
        first = false;
        out += XR_TODOSTR(item);
      }
      return out;
    }
    case Value::Type::Action: return {};
  }
  return {};
}

std::string XR_STRCERO(const Value& number, std::optional<int> width,
                       std::optional<int> decimals) {
  if (!number.is_number()) return {};
  std::string out = width ? XRSTRNUM(number.as_number(), *width, decimals.value_or(0))
                          : XRSTRNUM(number.as_number(), number.decimals());
  for (char& c : out)
    if (c == ' ') c = '0';
  return out;
}

std::string XR_UPPER(std::string_view text) {
  // Spanish letters lose their accent before upper-casing; the order is the
  // library's own and other accented letters stay as they are.
  static constexpr struct {
    unsigned char from;
    char to;
  } kPlain[] = {{0xFC, 'U'}, {0xF1, 'N'}, {0xD1, 'N'}, {0xE1, 'A'}, {0xE9, 'E'},
                {0xED, 'I'}, {0xF3, 'O'}, {0xFA, 'U'}, {0xC1, 'A'}, {0xC9, 'E'},
                {0xCD, 'I'}, {0xD3, 'O'}, {0xDA, 'U'}};
  std::string out(text);
  for (const auto& m : kPlain)
    for (char& c : out)
      if (static_cast<unsigned char>(c) == m.from) c = m.to;
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::string XRPLAINUPPER(std::string_view text) { return upper_copy(text); }

Value XR_UPPER(const Value& value) {
  if (value.is_number()) return value;
  return Value(XR_UPPER(std::string_view(value.as_text())));
}

std::string XR_LOWER(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  // One scan for all words: the first letter of each is raised.
  for (const XRWORDSPAN& w : XRWORDSPANS(out)) {
    for (size_t k = 0; k < w.length; ++k) {
      char& c = out[w.offset + k];
      if (is_letter(c)) {
        c = upper_ascii(c);
        break;
      }
    }
  }
  return out;
}

std::string XR_STRTRAN(std::optional<std::string_view> text_arg, std::string_view search,
                       std::string_view replacement, long start, long count) {
  const std::string_view text = text_arg.value_or(std::string_view{});
  if (search.empty()) return std::string(text);
  if (start < 1) start = 1;
  size_t pos = static_cast<size_t>(start - 1);
  if (pos >= text.size()) return std::string(text);
  const std::string upper_text = upper_copy(text);
  const std::string upper_search = upper_copy(search);
  std::string out(text.substr(0, pos));
  long done = 0;
  while (count <= 0 || done < count) {
    size_t at = upper_text.find(upper_search, pos);
    if (at == std::string::npos) break;
    out += text.substr(pos, at - pos);
    out += replacement;
    ++done;
    pos = at + search.size();
  }
  if (pos < text.size()) out += text.substr(pos);
  return out;
}

std::string XR_CENTER(long width, std::string_view text) {
  std::string t = XR_TRIM(text);
  const long len = static_cast<long>(t.size());
  if (len > width || width > kMaxBuiltText) return t;
  std::string out(static_cast<size_t>((width - len) / 2), ' ');
  out += t;
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

double XR_POSCENTER(std::string_view text) {
  return (80.0 - static_cast<double>(text.size())) / 2.0;
}

double XR_MENOSCERO(double number) { return number < 0 ? 0 : number; }

std::string XR_C2H(std::string_view ch) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const unsigned c = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
  return {kDigits[c / 16], kDigits[c % 16]};
}

std::string XR_C2B(std::string_view ch) {
  const unsigned c = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
  std::string out;
  for (int bit = 7; bit >= 0; --bit) out += ((c >> bit) & 1) ? '1' : '0';
  return out;
}

std::vector<int> XR_C2BV(std::string_view ch) {
  const unsigned c = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
  std::vector<int> out;
  for (int bit = 7; bit >= 0; --bit) out.push_back((c >> bit) & 1);
  return out;
}

int XR_BIT(const std::vector<int>& bits, int n) {
  // Element 8 - n (1-based) of the list: bit n, bit 0 the least significant.
  const int index = 8 - n - 1;
  if (index < 0 || index >= static_cast<int>(bits.size())) return 0;
  return bits[static_cast<size_t>(index)];
}

unsigned long long XR_SYNCHSAFE(std::string_view bytes) {
  unsigned long long out = 0;
  int shift = 0;
  for (size_t i = bytes.size(); i-- > 0 && shift < 64; shift += 7)
    out |= static_cast<unsigned long long>(static_cast<unsigned char>(bytes[i]) & 0x7F) << shift;
  return out;
}

std::string XR_D2H(double number) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  if (!std::isfinite(number)) return out;  // no digits to take from infinity
  while (number > 0) {
    double digit = std::fmod(number, 16.0);
    out.insert(out.begin(), kDigits[static_cast<int>(digit)]);
    number = (number - digit) / 16.0;
  }
  return out;
}

double XR_H2D(std::string_view text) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  const std::string t = XR_TRIM(text);
  const size_t n = t.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t at = kDigits.find(t[i]);
    double digit = at == std::string_view::npos ? -1.0 : static_cast<double>(at);
    sum += digit * std::pow(16.0, static_cast<double>(n - 1 - i));
  }
  return sum;
}

double XR_B2D(std::string_view text) {
  const size_t n = text.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const double digit = (c >= '0' && c <= '9') ? c - '0' : 0;
    sum += digit * std::pow(2.0, static_cast<double>(n - 1 - i));
  }
  return std::trunc(sum);
}

}  // namespace xr
