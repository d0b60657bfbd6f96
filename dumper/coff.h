// The COFF walk shared by images, objects and archive members: file header,
// optional header, data directories and section headers, and the hand-off of
// each section and directory to the dump that understands it.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "dumper/context.h"

namespace binspy {

class Dependents;

// Dumps the COFF file whose 20-byte file header lies at header_offset of file
// (the whole mapped file, or an archive member's data). With dependents
// asked for, the file's dependents go into *collect when given (an archive
// prints those of all its members once), else they print at the end.
void dump_coff(const ByteView& file, std::uint64_t header_offset, Dependents* collect = nullptr);

// Prints one section header (when headers are asked for) and, unless
// headers_only, dispatches its content. number is 1-based. The context must
// hold the file, machine, image base and symbol/string tables.
void dump_section(DumpContext& ctx, const SectionHeader& s, std::uint16_t number, bool headers_only);

// The section's full name: the string-table text for a "/n" name, else the
// name field up to its first blank or zero byte.
std::string section_name(const DumpContext& ctx, const SectionHeader& s);

struct NamedValue {
    std::uint32_t value;
    const char* text;
};

// "???" for a machine value without a name.
const char* machine_name(std::uint16_t machine);
const char* subsystem_name(std::uint16_t subsystem);
// "" for an index above 15.
const char* directory_name(std::uint32_t index);

// One "\t   %s\n" line for each row whose bit is set in value, in table order.
void print_flag_lines(std::uint32_t value, std::span<const NamedValue> table);

extern const std::span<const NamedValue> kFileCharacteristics;
extern const std::span<const NamedValue> kDllCharacteristics;
extern const std::span<const NamedValue> kSectionCharacteristics;

// The file header ("FILE HEADER" and its lines) at off.
void print_file_header(const ByteView& file, std::uint64_t off);
// The section header lines of section number (without "SECTION #" dispatch).
void print_section_header(const DumpContext& ctx, const SectionHeader& s, std::uint16_t number);

}  // namespace binspy
