// COFF line numbers of a section.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// The line numbers the context holds for the section being dumped; a record
// with line 0 opens a function and names its symbol.
void dump_line_numbers(const DumpContext& ctx, std::int16_t section_number);

}  // namespace binspy
