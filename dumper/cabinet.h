// Cabinet files: their header facts, every entry with its date, attributes
// and size, and each entry decompressed in memory and dumped when it is an
// image (or, with /WCELOAD, Windows CE setup data). Windows CE setup data is
// also a file kind of its own.
#pragma once
#include <cstdint>
#include <string>

#include "dumper/view.h"

namespace binspy {

// The MS-DOS date and time taken as local time, as UTC "yyyy-mm-dd hh.mm";
// empty when they name no valid time.
std::string cabinet_date_text(std::uint16_t date, std::uint16_t time);
// "rhsa" with '-' for each of read-only, hidden, system, archive that is absent.
std::string cabinet_attribute_text(std::uint16_t attributes);

// The setup header and tables of Windows CE setup data (at least 100 bytes).
void dump_wceload(const ByteView& file);

}  // namespace binspy
