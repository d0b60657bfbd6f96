// Wildcard patterns of one path component, shared by every backend's
// listings and by the dumper's file arguments.
#pragma once

#include <string_view>

namespace xr {

// `*` matches any run of characters (also none), `?` any one character;
// every other character matches itself, letters A-Z without regard to case
// when `fold_case` (as the system's own name lookups on Windows compare).
bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case);

// The folder-listing rules on top of that: "*" and "*.*" match every name
// (also one without a dot), and "stem.*" also matches "stem" itself.
bool listing_match(std::string_view pattern, std::string_view name, bool fold_case);

}  // namespace xr
