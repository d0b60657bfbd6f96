// The load configuration directory of PE32 and PE32+ images: every field its
// own size field covers, the guard flags by name, and the tables it points to
// (safe exception handlers, the guard tables with their metadata bytes, the
// dynamic value relocation table, the hybrid and volatile metadata).
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// Prints with options().load_config, for images with a load configuration.
void dump_load_config(const DumpContext& ctx);

// The number of metadata bytes after each guard-table entry's address, as the
// guard flags give it (their top four bits).
inline std::uint32_t guard_table_stride(std::uint32_t guard_flags) { return guard_flags >> 28; }

}  // namespace binspy
