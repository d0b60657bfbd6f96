// The Thumb-2 decoder for ARMNT code: 16- and 32-bit encodings of Armv7-A
// with VFPv3/VFPv4 and Advanced SIMD, in unified assembler syntax.
// Table-driven (thumb_tables.h); allocates nothing. The only state carried
// from one instruction to the next is the IT block's, which the caller keeps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dumper/disasm/targets.h"
#include "dumper/view.h"

namespace binspy::disasm {

// The state of an IT block, as the architecture's ITSTATE: the condition of
// the next instruction in bits 4-7 and the rest of the block's mask below;
// 0 outside a block.
struct ThumbItState {
    std::uint8_t bits = 0;
};

// True when hw is the first halfword of a 32-bit instruction.
constexpr bool thumb_is_wide(std::uint16_t hw) { return (hw >> 11) >= 0x1D; }

// The index of the row that decides the instruction: in the 16-bit table for
// a halfword that is not the start of a 32-bit instruction, else in the
// 32-bit table for hw1:hw2.
std::size_t thumb_row16_of(std::uint16_t hw);
std::size_t thumb_row32_of(std::uint32_t word);
// True when the row decodes (false: the encoding is unallocated).
bool thumb_row16_defined(std::size_t row);
bool thumb_row32_defined(std::size_t row);

// Writes the text of the instruction made of hw1 (and hw2 when hw1 starts a
// 32-bit instruction) at address pc into text[0..text_size) and advances the
// IT state past it. Returns its length, 2 or 4.
std::size_t thumb_decode_halfwords(std::uint32_t pc, std::uint16_t hw1, std::uint16_t hw2, char* text,
                                   std::size_t text_size, ThumbItState& it, const TargetContext* targets = nullptr);

// The listing's form: the instruction at code[pos] (code ends with the
// section; a 32-bit instruction cut short by the end is shown as its first
// halfword, unallocated, length 2).
std::size_t thumb_decode_one(std::uint32_t pc, const ByteView& code, std::uint64_t pos, char* text,
                             std::size_t text_size, ThumbItState& it, const TargetContext* targets = nullptr);

}  // namespace binspy::disasm
