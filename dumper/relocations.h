// COFF relocations of a section and the base relocations of an image.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// Name of a COFF relocation type for the machine; "???" for types without a
// name and for every type of a machine without a table.
const char* relocation_type_name(std::uint16_t machine, std::uint16_t type);
// Name of a base-relocation type (the top 4 bits of an entry).
const char* base_relocation_type_name(unsigned type);
// The same with the names particular to machine (the ARM64 and Thumb-2 types).
const char* base_relocation_type_name(std::uint16_t machine, unsigned type);

// The relocations the context holds for the section being dumped.
void dump_coff_relocations(const DumpContext& ctx, std::int16_t section_number);

// Base-relocation blocks from file offset first up to file offset limit (the
// end of the relocation directory or of the section's raw data); the walk also
// stops at a block of size 0 and at the end of the file. Prints only for
// images, when relocations are asked for and not yet printed.
void dump_base_relocations(DumpContext& ctx, std::uint64_t first, std::uint64_t limit);

}  // namespace binspy
