// Function tables and unwind data of ARM and x64 code: the ".pdata" function
// table, the ARM exception table and the x64 unwind information in ".xdata".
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
// 12-byte records.
void dump_x64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address);
// Unwind records one after the other; section_number names the labels.
void dump_x64_unwind_info(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address,
                          std::uint16_t section_number, std::string_view section_name);

}  // namespace binspy
