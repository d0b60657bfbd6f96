#include "platform/os/wildcard.h"

#include <gtest/gtest.h>

namespace xr {
namespace {

// The pattern syntax itself is covered with the dumper's file arguments
// (filemap_test); here what the backends choose: the case, and the listing
// rules of the system's folder searches.
TEST(Wildcard, CaseFoldingAndListingRules) {
  struct Case { const char* pattern; const char* name; bool fold, match, listing; } cases[] = {
      {"*.DBF", "t.dbf", true, true, true},     {"*.DBF", "t.dbf", false, false, false},
      {"A?C", "abc", true, true, true},         {"a?c", "aBc", false, true, true},
      {"abc", "ABD", true, false, false},       {"\xe1*", "\xc1x", true, false, false},  // only A-Z fold
      {"*", "noext", false, true, true},        {"*.*", "noext", false, false, true},
      {"*.*", "a.b", false, true, true},        {"stem.*", "stem", false, false, true},
      {"stem.*", "STEM", true, false, true},    {"stem.*", "stem.txt", false, true, true},
      {"stem.*", "stems", false, false, false}, {"a*", "a*b", false, true, true},  // a '*' in a name is no pattern
      {"*ab", "aab", true, true, true},         {"", "", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.fold), c.match) << c.pattern << " / " << c.name;
    EXPECT_EQ(listing_match(c.pattern, c.name, c.fold), c.listing) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace xr
