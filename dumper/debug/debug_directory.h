// The debug directory of images and DBG files, and the record kinds it holds
// that are decoded here: COFF debug information, the MISC record naming the
// executable, and FPO records (also the ".debug$F" sections of objects).
// CodeView records go to dump_codeview.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// The entries from base + offset while below base + offset + size; each
// entry's record lies at base + its file offset. Prints only with
// options().debug_directory.
void dump_debug_directory(const DumpContext& ctx, std::uint64_t base, std::uint64_t offset, std::uint32_t size);

// The FPO records at file offset records (size bytes), the first at address
// start; a record's symbol name comes from the current section's relocations.
void dump_fpo(const DumpContext& ctx, std::uint64_t records, std::uint32_t size, std::uint32_t start);

}  // namespace binspy
