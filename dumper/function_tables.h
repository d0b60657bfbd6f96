// Function tables and unwind data of ARM and x64 code: the ".pdata" function
// table, the ARM exception table and the x64 unwind information the function
// table reaches.
// Entries of objects refer to functions and handlers through COFF
// relocations of the section (ctx.relocs_offset / reloc_count), whose
// symbols' names print beside the raw values.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// 8-byte records at file offset data (size bytes).
void dump_arm_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size);
// address: the section's address (image base + virtual address).
void dump_arm_exception_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address);
// 12-byte records, then "EXCEPTION INFO" with each unwind record an entry
// reaches (images: by RVA, wherever it lies; objects: through the entry's
// relocation), once each, in address order, with the records their chains
// reach.
void dump_x64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address);

}  // namespace binspy
