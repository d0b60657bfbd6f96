#include "xrlib/values.h"

#include <cmath>
#include <cstdio>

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

}  // namespace

std::string XRSTRNUM(double value, int width, int decimals) {
  if (width < 1) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
  // Halves round away from zero, as the library's callers expect of money
  // and time figures; printf alone would round them to even.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0) rounded = 0;  // no "-0"
  char buf[400];
  int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  if (len < 0 || len >= static_cast<int>(sizeof buf) || len > width)
    return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width - len), ' ') + buf;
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

Value XR_UPPER(const Value& value) {
  if (value.is_number()) return value;
  return Value(XR_UPPER(std::string_view(value.as_text())));
}

std::string XR_LOWER(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  const long words = XR_WORDS(out);
  for (long i = 1; i <= words; ++i) {
    const long p = XR_WORDIND(out, i);
    const size_t len = XR_WORD(out, i).size();
    for (size_t k = 0; k < len; ++k) {
      char& c = out[static_cast<size_t>(p - 1) + k];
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
  if (len > width) return t;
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
