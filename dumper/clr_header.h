// The managed-code runtime header of an image, the metadata root it points
// to with its streams, and the header of the tables stream with the row count
// of every table present.
#pragma once
#include <cstdint>

#include "dumper/context.h"

namespace binspy {

// Prints with options().clr_header, for images with a runtime header.
void dump_clr_header(const DumpContext& ctx);

// The published name of metadata table number (the top byte of a token);
// "???" for a number no table has.
const char* metadata_table_name(std::uint32_t table);

}  // namespace binspy
