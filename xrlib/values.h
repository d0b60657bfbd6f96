// Value formatting and conversions: values to text and back, zero-filled
// numbers, case rules, case-insensitive replace, bits and number bases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace xr {

// A number rounded to `decimals` and right-aligned in exactly `width`
// characters; width asterisks when it does not fit. Empty when the width is
// below 1, or the width or the decimals exceed kMaxBuiltText.
std::string XRSTRNUM(double value, int width, int decimals);
// The same in the default field of a number showing `decimals` decimals.
std::string XRSTRNUM(double value, int decimals);

std::string XR_TODOSTR(const Value& value);
// Decimals are only taken together with a width.
std::string XR_STRCERO(const Value& number, std::optional<int> width = {},
                       std::optional<int> decimals = {});
Value XR_UPPER(const Value& value);
std::string XR_UPPER(std::string_view text);
inline std::string XR_UPPER(const std::string& text) { return XR_UPPER(std::string_view(text)); }
inline std::string XR_UPPER(const char* text) { return XR_UPPER(std::string_view(text)); }
// Plain upper case: the letters a-z only, every other byte as it is. Keywords
// and product words are compared in this form; XR_UPPER would also let an
// accented letter pass for its plain one ("-VERSI\xD3N" for "-VERSION").
std::string XRPLAINUPPER(std::string_view text);
std::string XR_LOWER(std::string_view text);
std::string XR_STRTRAN(std::optional<std::string_view> text, std::string_view search,
                       std::string_view replacement, long start = 0, long count = 0);
std::string XR_CENTER(long width, std::string_view text);
double XR_POSCENTER(std::string_view text);
double XR_MENOSCERO(double number);
std::string XR_C2H(std::string_view ch);
std::string XR_C2B(std::string_view ch);
std::vector<int> XR_C2BV(std::string_view ch);
int XR_BIT(const std::vector<int>& bits, int n);
unsigned long long XR_SYNCHSAFE(std::string_view bytes);
std::string XR_D2H(double number);
double XR_H2D(std::string_view text);
double XR_B2D(std::string_view text);

}  // namespace xr
