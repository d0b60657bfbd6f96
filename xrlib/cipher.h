// Field cipher and binary masks: a text scrambled to the same length with a
// 40-byte key, and the two bytes that would end a string (00) or a text file
// (1A) written as printable escape sequences and back.
//
// The key is a program-wide setting. Its default (kXrCptDefaultKey, listed in
// the README) is the same in every build, so a field scrambled by one build
// reads in every other; a program that wants its own key sets it at start.
#pragma once

#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

constexpr std::size_t kXrCptKeyLength = 40;
// 26 mostly non-printing bytes (17 with the high bit set, one zero, one other
// control character), then 14 upper-case letters with one blank.
inline constexpr char kXrCptDefaultKey[kXrCptKeyLength + 1] =
    "\x9C\x00\xE3k\x81\xF7;\xA5\xD0\x07\xB8Q\xC6\x8F\xEA%\x93\xBD*z\xF1\xAE\x88m\xCB\x95"
    "XR FIELDCIPHER";

// The key in force, and setting it: false (and no change) unless the new
// key has exactly 40 bytes.
std::string XR_CPTKEY();
bool XR_SETCPTKEY(std::string_view key);

// The key stretched over n bytes: key byte h for h <= 40, beyond that key
// byte (h mod 40), where a remainder of 0 picks key byte 1.
std::string XRICPTSTRETCH(std::string_view key, std::size_t n);

// A value that is not a text is logged as "TYPO NO CONTEMPLADO" (with a box)
// and gives the empty text.
Value XR_CPT(const Value& plain);
Value XR_UCPT(const Value& scrambled);
std::string XR_CPT(std::string_view plain);
std::string XR_UCPT(std::string_view scrambled);

std::string XR_MASKBINDATA(std::string_view text);
std::string XR_UNMASKBINDATA(std::string_view text);

}  // namespace xr
