#include "xrlib/words.h"

namespace xr {
namespace {

bool leading_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view rtrim_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_view(std::string_view s) {
  s = rtrim_blanks(s);
  while (!s.empty() && leading_white(s.front())) s.remove_prefix(1);
  return s;
}

// The word scan. Calls visit(word, rest) for each word, where rest is the
// remaining text that begins with that word (a tail of the text without its
// trailing blanks); stops early when visit returns false.
template <class Visit>
void scan(std::string_view text, Visit visit) {
  std::string_view rest = trim_view(text);
  while (true) {
    size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      if (!rest.empty()) visit(rest, rest);
      return;
    }
    if (!visit(rest.substr(0, blank), rest)) return;
    rest = trim_view(rest.substr(blank + 1));
  }
}

}  // namespace

std::string XR_TRIM(std::string_view text) { return std::string(trim_view(text)); }

std::vector<std::string> XR_WORDLIST(std::string_view text) {
  std::vector<std::string> words;
  scan(text, [&](std::string_view w, std::string_view) {
    words.emplace_back(w);
    return true;
  });
  return words;
}

long XR_WORDS(std::string_view text) {
  long count = 0;
  scan(text, [&](std::string_view, std::string_view) {
    ++count;
    return true;
  });
  return count;
}

std::string XR_WORD(std::string_view text, long n) {
  std::string found;
  long i = 0;
  scan(text, [&](std::string_view w, std::string_view) {
    if (++i == n) {
      found = std::string(w);
      return false;
    }
    return true;
  });
  return found;
}

std::vector<XRWORDSPAN> XRWORDSPANS(std::string_view text) {
  std::vector<XRWORDSPAN> spans;
  // Each word's rest is a tail of the text without its trailing blanks, as
  // in XR_WORDIND.
  const size_t kept = rtrim_blanks(text).size();
  scan(text, [&](std::string_view w, std::string_view rest) {
    spans.push_back({kept - rest.size(), w.size()});
    return true;
  });
  return spans;
}

long XR_WORDIND(std::string_view text, long n) {
  if (XR_WORDS(text) < n) return static_cast<long>(text.size()) + 1;
  long pos = 0;
  long i = 0;
  const long kept = static_cast<long>(rtrim_blanks(text).size());
  scan(text, [&](std::string_view, std::string_view rest) {
    if (++i == n) {
      pos = kept - static_cast<long>(rest.size()) + 1;
      return false;
    }
    return true;
  });
  return pos;
}

std::string XR_WORDSUBSTR(std::string_view text, long n) {
  long p = XR_WORDIND(text, n);
  if (p <= 1) return std::string(text);
  if (p > static_cast<long>(text.size())) return {};
  return std::string(text.substr(p - 1));
}

std::string XR_WORDDEL(std::string_view text, long n) {
  if (n <= 0) return std::string(text);
  long p = XR_WORDIND(text, n);
  std::string w = XR_WORD(text, n);
  size_t cut = static_cast<size_t>(p - 1);
  if (cut > text.size()) cut = text.size();
  std::string out(text.substr(0, cut));
  std::string tail(text.substr(cut));
  if (!w.empty()) {
    size_t at = tail.find(w);
    if (at != std::string::npos) tail.replace(at, w.size(), " ");
  }
  out += tail;
  return XR_TRIM(out);
}

std::string XR_WORDINS(std::string_view text, std::string_view word, long n) {
  if (n > XR_WORDS(text)) return std::string(text) + " " + std::string(word);
  long p = XR_WORDIND(text, n);
  size_t cut = p <= 0 ? 0 : static_cast<size_t>(p - 1);
  std::string out(text.substr(0, cut));
  out += word;
  out += ' ';
  out += text.substr(cut);
  return out;
}

namespace {
// Number (1-based) of the first word of text that the test accepts, 0 if none.
template <class Test>
long first_word_where(std::string_view text, Test accepts) {
  long i = 0;
  long found = 0;
  scan(trim_view(text), [&](std::string_view each, std::string_view) {
    ++i;
    if (!accepts(each)) return true;
    found = i;
    return false;
  });
  return found;
}
}  // namespace

long XR_WORDPOS(std::string_view word, std::string_view text) {
  std::string_view w = trim_view(word);
  if (w.empty()) return 0;
  return first_word_where(text, [&](std::string_view each) { return each == w; });
}

long XR_WORDSTRPOS(std::string_view prefix, std::string_view text) {
  std::string_view p = trim_view(prefix);
  if (p.empty()) return 0;
  return first_word_where(text, [&](std::string_view each) { return each.substr(0, p.size()) == p; });
}

}  // namespace xr
