// Build identity check: compares the compiler and toolkit identity texts of
// the running build with the versions a program was tested with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xr {

// An entry of the base list: identity text ("HB 1.1.1") and the description
// shown after "This program has been tested with: ".
struct BaseVersion {
  std::string identity;
  std::string description;
};

// The two identity texts of this build: a compiler text whose fourth word
// carries its version, and a toolkit text of the ooHG family.
std::string XR_COMPILERVERSION();
std::string XR_TOOLKITVERSION();

// Toolkit family code of the running build: "E1", "O1", "M1", "M2" or "?".
std::string XR_MINIGUITYPE();
// The same for a given toolkit text.
std::string XRIMINIGUITYPE(std::string_view toolkit_text);

// True when the running build passes; false after the failure was reported.
// An empty operator means ">".
bool XR_CHECKCOMPILER(const std::vector<BaseVersion>& base, const std::vector<std::string>& exclude,
                      std::string_view op = {});
// The same check for given identity texts.
bool XRICHECKCOMPILER(const std::vector<BaseVersion>& base, const std::vector<std::string>& exclude,
                      std::string_view op, std::string_view compiler_text,
                      std::string_view toolkit_text);

// Comparable nine-digit key of a version text ("2.3.0" -> "002003000"),
// components split at any of `separators`.
std::string XRIVERSIONKEY(std::string_view version, std::string_view separators);

}  // namespace xr
