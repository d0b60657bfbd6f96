// Words of a text: blank-separated, after trimming. Positions are 1-based.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xr {

// Removes trailing blanks (32 only), then leading tab, line feed, carriage
// return and blank.
std::string XR_TRIM(std::string_view text);

// The words of a text in order, as the shared word scan yields them.
std::vector<std::string> XR_WORDLIST(std::string_view text);

long XR_WORDS(std::string_view text = {});
std::string XR_WORD(std::string_view text, long n = 1);
long XR_WORDIND(std::string_view text, long n);
std::string XR_WORDSUBSTR(std::string_view text, long n);
std::string XR_WORDDEL(std::string_view text, long n);
std::string XR_WORDINS(std::string_view text, std::string_view word, long n);
long XR_WORDPOS(std::string_view word, std::string_view text);

// Where each word of the text lies (0-based offset into the text, length), in
// one pass of the word scan: for functions that visit every word, which
// XR_WORDIND and XR_WORD would rescan from the start for each.
struct XRWORDSPAN {
  size_t offset;
  size_t length;
};
std::vector<XRWORDSPAN> XRWORDSPANS(std::string_view text);
long XR_WORDSTRPOS(std::string_view prefix, std::string_view text);

}  // namespace xr
