// The A64 decoder: one 32-bit word at a time, table-driven (arm64_tables.h),
// no state between calls and no allocation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dumper/disasm/targets.h"

namespace binspy::disasm {

// The index of the row that decides word: the first row in table order whose
// mask picks out its value and whose condition holds.
std::size_t arm64_row_of(std::uint32_t word);

// Writes the text of word, whose address is pc, into text[0..text_size) (no
// line end). Branch and literal targets print with address_digits hex digits
// unless targets (may be null) has a relocation at pc, whose symbol name
// prints instead.
void arm64_decode_one(std::uint64_t pc, std::uint32_t word, char* text, std::size_t text_size,
                      const TargetContext* targets = nullptr, int address_digits = 16);

}  // namespace binspy::disasm
