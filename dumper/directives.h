// The linker directives of an object's .drectve section.
#pragma once

#include "dumper/context.h"

namespace binspy {

// One line per blank-separated word of the section's raw data (up to its first
// zero byte).
void dump_directives(const DumpContext& ctx, const SectionHeader& section);

}  // namespace binspy
