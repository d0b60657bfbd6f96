// The export directory of an image: named exports in name-table order, then
// the addresses that no name designates, with forwarders shown as such.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// dir_offset and dir_size place the export directory in the file; section is
// the section that holds it and gives the bias for every RVA of the table.
// Prints only for images, when exports are asked for and not yet printed.
void dump_exports(DumpContext& ctx, const SectionHeader& section, std::uint32_t dir_offset,
                  std::uint32_t dir_size);

}  // namespace binspy
