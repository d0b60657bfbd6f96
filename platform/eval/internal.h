// Pieces of the evaluator shared between its files.
#pragma once

#include <string>
#include <string_view>

#include "platform/eval/eval.h"

namespace xr::eval {

// The registered function of an upper-case name, or nullptr.
const Function* find_function(std::string_view upper);

}  // namespace xr::eval
