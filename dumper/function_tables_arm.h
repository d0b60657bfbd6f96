// The ARM64 and ARMNT (Thumb-2) halves of the function-table dump: the fields
// of a packed function-table word with the prologue they describe, and the
// unpacked unwind records (.xdata) with their epilogue scopes, unwind codes
// and exception handler. The walk that finds the records is in
// function_tables.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dumper/view.h"

namespace binspy {

// Field lines and prologue of the second word of a packed entry (flag 1 or 2).
void print_arm64_packed(std::uint32_t word);
void print_armnt_packed(std::uint32_t word);

// The name of the relocation on a handler field at an offset of the record's
// section ("" when none).
using HandlerName = std::function<std::string(std::uint32_t offset)>;

// The record at offset p of a section's data (data: file offset, size: the
// section's bytes in the file); shown is the position printed in messages.
// Every read stays inside the section and the counts the header gives;
// damage prints one error line and the record's dump ends there.
void print_arm64_xdata(const ByteView& file, std::uint64_t data, std::uint32_t size, std::uint32_t p,
                       std::uint32_t shown, const HandlerName& handler_name);
void print_armnt_xdata(const ByteView& file, std::uint64_t data, std::uint32_t size, std::uint32_t p,
                       std::uint32_t shown, const HandlerName& handler_name);

}  // namespace binspy
