// COFF archives (static and import libraries): the member walk, member
// headers, the two linker members and the long-names member.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dumper/view.h"

namespace binspy {

inline constexpr std::uint64_t kMemberHeaderSize = 60;

// The text fields of a 60-byte member header.
struct MemberHeader {
    std::string_view name;  // the 16-byte field as it stands
    std::uint32_t date = 0;
    std::string user, group, mode;
    std::uint32_t size = 0;
    bool end_ok = false;
};

MemberHeader read_member_header(const ByteView& file, std::uint64_t off);

// Leading decimal digits of a fixed-width field, at most width characters.
std::uint64_t field_number(std::string_view field);

// The name at offset at of the long-names member's data, up to its zero byte
// or line feed (other archivers end names with "/\n"); an offset past the member
// ends the dump like any read outside the file.
std::string long_name(const ByteView& long_names, std::uint64_t at);

// True when the file starts with the archive signature.
bool is_archive(const ByteView& file);

// Walks the members of an archive: prints the headers and linker members the
// options ask for and hands every object member's data to dump_member.
void dump_archive(const ByteView& file, const std::function<void(const ByteView&)>& dump_member);

// Member-header dump; long_names is the data of the long-names member, or
// null when none has been seen.
void dump_member_header(const ByteView& file, std::uint64_t off, const ByteView* long_names);
void dump_first_linker_member(const ByteView& data);
void dump_second_linker_member(const ByteView& data);

}  // namespace binspy
