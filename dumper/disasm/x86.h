// The 32-bit x86 decoder: one instruction at a time, Intel syntax, numbers in
// upper-case hexadecimal. Table-driven (x86_tables.h); keeps no state between
// calls and allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dumper/disasm/targets.h"
#include "dumper/view.h"

namespace binspy::disasm {

// Decodes the instruction at code[pos], whose address is pc, and writes its
// text (no line end) into text[0..text_size). Bytes past the end of code read
// as 0. Returns the number of bytes the instruction takes, at least 1.
// targets (may be null) supplies the relocations that turn operand fields
// into symbol names.
std::size_t x86_decode_one(std::uint32_t pc, const ByteView& code, std::uint64_t pos, char* text,
                           std::size_t text_size, const TargetContext* targets = nullptr);

}  // namespace binspy::disasm
