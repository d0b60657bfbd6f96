// The caller's position (line and routine) taken at a call site through a
// default argument. std::source_location where the standard library has it;
// otherwise (clang 14 over libstdc++ 12, used for the fuzzing build) the same
// two facts from the compiler builtins that std::source_location is made of.
#pragma once

#include <cstdint>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace xr {

#if defined(__cpp_lib_source_location)
using SourcePlace = std::source_location;
#else
class SourcePlace {
 public:
  static constexpr SourcePlace current(std::uint_least32_t line = __builtin_LINE(),
                                       const char* function = __builtin_FUNCTION()) noexcept {
    SourcePlace place;
    place.line_ = line;
    place.function_ = function;
    return place;
  }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  std::uint_least32_t line_ = 0;
  const char* function_ = "";
};
#endif

}  // namespace xr
