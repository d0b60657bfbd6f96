// The ARM-state decoder: one 32-bit word at a time (Thumb code is not
// decoded). Table-driven (arm_tables.h); keeps no state between calls and
// allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dumper/disasm/targets.h"

namespace binspy::disasm {

// The index of the pattern row that decides word: the first row in table
// order whose mask picks out its value, except that a word of the
// unconditional space (condition 1111) tries the rows written for that space
// first and falls back to the table order only when none of them matches.
std::size_t arm_row_of(std::uint32_t word);

// Writes the text of word, whose address is pc, into text[0..text_size) (no
// line end). targets (may be null) supplies the relocations that turn branch
// targets into symbol names.
void arm_decode_one(std::uint32_t pc, std::uint32_t word, char* text, std::size_t text_size,
                    const TargetContext* targets = nullptr);

}  // namespace binspy::disasm
