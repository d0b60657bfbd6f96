// The per-file facts every dump reads: the file's bytes, its machine and image
// base, the section table, the COFF symbol and string tables, and the
// relocations and line numbers of the section being dumped. The COFF walk
// fills it afresh for each image, object or archive member.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dumper/view.h"

namespace binspy {

inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kSymbolSize = 18;
inline constexpr std::uint32_t kRelocationSize = 10;
inline constexpr std::uint32_t kLineNumberSize = 6;

struct SectionHeader {
    std::string_view name;  // the 8-byte field up to its first zero byte
    std::uint32_t virtual_size = 0;
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t relocs_offset = 0;
    std::uint32_t linenums_offset = 0;
    std::uint16_t reloc_count = 0;
    std::uint16_t linenum_count = 0;
    std::uint32_t characteristics = 0;
};

struct SymbolRecord {
    std::uint64_t offset = 0;  // where the 18-byte record lies in the file
    std::uint32_t value = 0;
    std::int16_t section = 0;  // 0 undefined, -1 absolute, -2 debug
    std::uint16_t type = 0;
    std::uint8_t storage_class = 0;
    std::uint8_t aux_count = 0;
};

struct Relocation {
    std::uint32_t offset = 0;
    std::uint32_t symbol_index = 0;
    std::uint16_t type = 0;
};

SectionHeader read_section_header(const ByteView& file, std::uint64_t off);
SymbolRecord read_symbol(const ByteView& file, std::uint64_t off);
Relocation read_relocation(const ByteView& file, std::uint64_t off);

struct ListingSymbols;  // dumper/disasm/listing.h

// AMD64 and the ARM64 machines (ARM64, ARM64EC, ARM64X): their objects hold
// 64-bit import tables and their code 64-bit addresses.
inline bool machine_is_64bit(std::uint16_t machine) {
    return machine == 0x8664 || machine == 0xAA64 || machine == 0xA641 || machine == 0xA64E;
}

struct DumpContext {
    ByteView file;  // the file or archive member; every offset below is relative to it

    std::uint16_t machine = 0;
    // The whole image base (64 bits for PE32+); 0 for objects and archive
    // members. Dumps whose formats print 32-bit addresses take its low half.
    std::uint64_t image_base = 0;
    // An image: an optional header with a nonzero image base. Judged on the
    // whole base, since a PE32+ base at a multiple of 4 GB has no low bits;
    // the export, import and base-relocation dumps print only for images.
    bool is_image = false;

    std::uint64_t sections_offset = 0;
    std::uint32_t section_count = 0;

    std::uint64_t symbols_offset = 0;
    std::uint32_t symbol_count = 0;  // auxiliary records included; 0 = no symbol table

    std::uint64_t strings_offset = 0;  // start of the string table (its length field)
    bool has_strings = false;

    bool has_export_directory = false;
    std::uint64_t export_directory_offset = 0;
    std::int64_t export_bias = 0;  // file position = RVA + export_bias

    std::uint64_t relocs_offset = 0;  // COFF relocations of the section being dumped
    std::uint32_t reloc_count = 0;
    std::uint64_t linenums_offset = 0;  // COFF line numbers of the section being dumped
    std::uint32_t linenum_count = 0;

    bool exports_done = false, imports_done = false, base_relocs_done = false, resources_done = false;

    // Images whose symbol values count from the start of their section, not
    // from the image base (decided per image by symbol_values_in_sections()).
    bool symbol_values_in_section = false;

    // Images: the optional header's layout and its data directories.
    bool pe32plus = false;
    std::uint32_t directory_count = 0;  // 0 when the file has no (usable) optional header
    std::uint64_t directories_offset = 0;

    // Symbol indexes grouped by section number, built on first use by
    // symbols_of_section() (one pass over the symbol table per walk).
    mutable std::shared_ptr<std::vector<std::vector<std::uint32_t>>> symbols_by_section;
    // The disassembly listing's label symbols of every section, gathered on
    // the first listed section (one pass over the symbol table per walk).
    mutable std::shared_ptr<ListingSymbols> listing_symbols;

    SectionHeader section(std::uint32_t index0) const {
        return read_section_header(file, sections_offset + std::uint64_t(index0) * kSectionHeaderSize);
    }
    SymbolRecord symbol(std::uint32_t index) const {
        return read_symbol(file, symbols_offset + std::uint64_t(index) * kSymbolSize);
    }
    Relocation relocation(std::uint32_t index) const {
        return read_relocation(file, relocs_offset + std::uint64_t(index) * kRelocationSize);
    }
};

// Indexes of the symbols (auxiliary records skipped) whose section number is
// section_number, in table order.
const std::vector<std::uint32_t>& symbols_of_section(const DumpContext& ctx, int section_number);

// A symbol that names an address of a section: the first symbol (in table
// order) with that value whose name differs from the section's name.
struct SectionLabel {
    std::uint32_t value = 0;
    std::uint32_t symbol_index = 0;
};
// The labels of one section, sorted by value, one per value.
std::vector<SectionLabel> section_labels(const DumpContext& ctx, int section_number,
                                         std::string_view section_name);

// Image base + rva as the dumps print it: whole for PE32+ images (and AMD64
// files), the low 32 bits for all others.
std::uint64_t image_address(const DumpContext& ctx, std::uint64_t rva);
// The address a symbol of section section_number (1-based) with this value
// names: image base + value, or, when the image's values count from their
// section's start, image base + section address + value.
std::uint64_t symbol_address(const DumpContext& ctx, int section_number, std::uint32_t value);
// True when some defined symbol's value lies below its section's address:
// then the image's values are offsets within their sections (the published
// format's reading), else addresses. Damaged tables that cannot be read count
// as addresses.
bool symbol_values_in_sections(const DumpContext& ctx);

// File offset of rva inside the section, or 0 when the section does not hold it.
std::uint32_t offset_in_section(const SectionHeader& section, std::uint32_t rva);
// The first nonzero offset_in_section over the sections in table order, else 0.
std::uint32_t offset_in_image(const DumpContext& ctx, std::uint32_t rva);
// The symbol's name: the 8-byte field, or the string-table text it points to
// (cut to max_len characters).
std::string symbol_name(const DumpContext& ctx, const SymbolRecord& sym, std::size_t max_len = 255);
// 24 characters such as "Wed Aug 23 21:52:36 2006", in local time.
std::string time_text(std::uint32_t stamp);
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" of the 16 bytes at off.
std::string guid_text(const ByteView& file, std::uint64_t off);

}  // namespace binspy
