// The hexadecimal dump of a section's bytes (with labels and relocated words),
// the GUID declarations of a ".rdata" section, and the run-wide section
// summary.
#pragma once
#include <cstdint>
#include <string_view>

#include "dumper/context.h"

namespace binspy {

// Prints "RAW DATA #n" and the bytes at file offset data (size bytes) as items
// of options().raw_data_unit bytes, addressed from address (at least eight
// digits, more for addresses of PE32+ images above 4 GB); prints nothing when
// the unit is 0. section_name is the section's full name (labels that repeat
// it are not printed).
void dump_raw_data(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                   std::uint64_t address, std::uint16_t section_number,
                   std::string_view section_name);

// Prints one "const GUID" line for each 16-byte block of the section that a
// symbol names, when options().guids is set and size is a multiple of 16.
void dump_guids(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                std::uint16_t section_number, std::string_view section_name);

// Adds size to the run's total for the section name.
void summary_add(std::string_view name, std::uint32_t size);
// Prints "SUMMARY" and the totals in ascending name order (nothing when empty).
void summary_print();
void summary_reset();

}  // namespace binspy
