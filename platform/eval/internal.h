// Pieces of the evaluator shared between its files.
#pragma once

#include <string>
#include <string_view>

#include "platform/eval/eval.h"

namespace xr::eval {

// The registered function of an upper-case name, or nullptr.
const Function* find_function(std::string_view upper);

// The word for a value's type in error messages ("text", "number", ...).
const char* type_name(const Value& v);

}  // namespace xr::eval
