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

// ARM64 (and the ARM64 entries of hybrid images) and ARMNT: 8-byte entries,
// each packed entry followed by its fields and the prologue they describe,
// then "EXCEPTION INFO" with the unwind records the unpacked entries reach.
void dump_arm64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                               std::uint64_t address);
void dump_armnt_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                               std::uint64_t address);

// The ".pdata" section of a file: the dump its machine calls for, and for a
// hybrid image (one whose load configuration points at hybrid metadata)
// the exception directory and the metadata's extra table that lie in the
// section, each in the format of the code its first entry starts (x64 or
// ARM64 by the metadata's code map).
void dump_function_table_section(const DumpContext& ctx, const SectionHeader& s, std::uint64_t data,
                                 std::uint32_t size, std::uint64_t address);

}  // namespace binspy
