// One entry of the COFF symbol table with its auxiliary records, and the texts
// of its section number, type and storage class.
#pragma once
#include <cstdint>
#include <string>

#include "dumper/context.h"

namespace binspy {

// "UNDEF", "ABS", "DEBUG" or "SECT<n>".
std::string section_number_text(std::int16_t section);
const char* base_type_text(std::uint16_t type);
const char* derived_type_text(std::uint16_t type);
const char* storage_class_text(std::uint8_t storage_class);

// Prints the symbol at index and, when auxiliary records are asked for, each of
// them in the form its primary symbol implies.
void dump_symbol_entry(const DumpContext& ctx, const SymbolRecord& sym, std::uint32_t index);

}  // namespace binspy
