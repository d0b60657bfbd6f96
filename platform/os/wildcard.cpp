#include "platform/os/wildcard.h"

namespace xr {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

bool wildcard_match(std::string_view p, std::string_view n, bool fold_case) {
  // Iterative match with one back-tracking point, the last '*' seen: linear
  // in practice and never recursive, whatever the pattern.
  auto same = [fold_case](char a, char b) { return a == b || (fold_case && upper(a) == upper(b)); };
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && same(p[pi], n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool listing_match(std::string_view pattern, std::string_view name, bool fold_case) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (wildcard_match(pattern, name, fold_case)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return wildcard_match(pattern.substr(0, pattern.size() - 2), name, fold_case);
  return false;
}

}  // namespace xr
