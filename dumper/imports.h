// What an image imports: the import directory (PE32 and PE32+), the delay-load
// directory and the bound import directory; and the short import objects that
// import libraries hold.
#pragma once
#include <cstdint>
#include <string>

#include "dumper/context.h"

namespace binspy {

// Descriptors start at file offset first; section holds them and gives the
// bias for their RVAs. Print only for images, when imports are asked for and
// not yet printed.
void dump_imports_32(DumpContext& ctx, const SectionHeader& section, std::uint32_t first);
void dump_imports_64(DumpContext& ctx, const SectionHeader& section, std::uint32_t first);

// Delay-load descriptors at file offset first. wide selects 64-bit name and
// address tables (PE32+).
void dump_delay_imports(DumpContext& ctx, const SectionHeader& section, std::uint32_t first,
                        bool wide = false);

// Bound import directory at file offset dir.
void dump_bound_imports(const DumpContext& ctx, std::uint64_t dir);

// A short import object (machine 0, section count 0xFFFF): its header when
// headers are asked for, and its one import line.
void dump_import_header(const ByteView& object);

// The name an import object imports by, derived from its symbol name by the
// name type (bits 2-4 of its flags).
std::string import_name(std::string_view symbol, unsigned name_type);

}  // namespace binspy
