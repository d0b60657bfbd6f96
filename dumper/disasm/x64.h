// The x64 (AMD64) decoder: the x86 decoder's design for 64-bit code, with
// REX prefixes, 16 registers, 64-bit operands, addresses and immediates, and
// RIP-relative memory operands. Table-driven (x64_tables.h); keeps no state
// between calls and allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dumper/disasm/targets.h"
#include "dumper/view.h"

namespace binspy::disasm {

// Decodes the instruction at code[pos], whose address is pc, and writes its
// text (no line end) into text[0..text_size). Bytes past the end of code read
// as 0. Returns the number of bytes the instruction takes, at least 1.
std::size_t x64_decode_one(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text,
                           std::size_t text_size, const TargetContext* targets = nullptr);

}  // namespace binspy::disasm
