// CodeView debug information as text: the blocks a debug directory points to,
// the $$SYMBOLS and $$TYPES formats of ".debug$S" and ".debug$T" sections and
// of program-database streams, symbol and type records, and the name tables
// they use. Every walk reads its block through the view it is given and stays
// inside it; a record or table that would leave its block is reported once
// (an error line saying what and where) and ends the walk of that block.
// Brief form with options().codeview, full form with codeview_all as well.
#pragma once
#include <cstdint>
#include <string_view>

#include "dumper/view.h"

namespace binspy {

// The block a CodeView debug directory entry points to (signature first).
void dump_codeview(const ByteView& block);

// A $$SYMBOLS block: the version word, then symbol records or, for version 4,
// the subsections. size is the length dumped from the block's start; with a
// split size (module streams), the symbol records run from after the version
// to split_size and the subsections take the size bytes from split_size on.
void dump_symbols_section(const ByteView& block, std::uint32_t size, std::uint32_t split_size);
// A $$TYPES block (".debug$T"): the version word, then type records.
void dump_types_section(const ByteView& block);

// Runs of symbol records and of type records, the whole view each.
void dump_symbol_records(const ByteView& records);
void dump_type_records(const ByteView& records);

// The sstSegMap and sstSrcModule layouts, the whole view each.
void dump_segment_map(const ByteView& map);
void dump_source_modules(const ByteView& modules);

// 16 bytes a line in hexadecimal, then as characters.
void dump_hex_block(const ByteView& bytes);

// A primitive type's name, or "index %X" (index - 0x1000) for an index of
// 0x1000 or more; the latter text lives in one buffer the next call reuses.
const char* type_index_name(std::uint32_t index);

// Forgets the per-file state of the reader (the first-block flag and the
// string table of version-4 blocks); the driver calls it before each file.
void codeview_begin_file();

}  // namespace binspy
