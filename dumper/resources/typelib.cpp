// The identity of a type library resource: the library GUID and version from
// its attributes. Read here from the library's own header ("MSFT" layout), so
// no COM services and no temporary file are needed.
#include <cstring>

#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

constexpr std::uint32_t kMsftMagic = 0x5446534D;  // "MSFT"
constexpr std::uint32_t kMsftFormat = 0x00010002;
constexpr std::uint64_t kHeaderSize = 0x54;
constexpr std::uint32_t kHelpDllFlag = 0x100;  // one extra 32-bit field follows the header
constexpr std::uint64_t kSegmentEntrySize = 16;  // offset, length, two reserved words
constexpr std::uint32_t kGuidSegment = 5;
constexpr std::uint64_t kGuidEntrySize = 24;  // GUID, type reference, hash chain

}  // namespace

bool read_type_library_attributes(const ByteView& data, TypeLibraryAttributes* attrs) {
    if (!data.has(0, kHeaderSize) || data.u32(0) != kMsftMagic || data.u32(4) != kMsftFormat)
        return false;
    std::int32_t guid_pos = data.s32(8);
    std::uint32_t varflags = data.u32(20);
    std::uint32_t version = data.u32(24);
    std::uint32_t type_infos = data.u32(32);
    attrs->major = static_cast<std::uint16_t>(version & 0xFFFF);
    attrs->minor = static_cast<std::uint16_t>(version >> 16);
    std::memset(attrs->guid, 0, sizeof attrs->guid);
    if (guid_pos < 0) return true;  // a library without identifier: the null GUID

    std::uint64_t segments = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0) + std::uint64_t(type_infos) * 4;
    std::uint64_t guid_entry = segments + kGuidSegment * kSegmentEntrySize;
    if (!data.has(guid_entry, 8)) return false;
    std::uint32_t table = data.u32(guid_entry);
    std::uint32_t table_size = data.u32(guid_entry + 4);
    if (std::uint64_t(guid_pos) + kGuidEntrySize > table_size) return false;
    std::uint64_t at = std::uint64_t(table) + std::uint32_t(guid_pos);
    if (!data.has(at, 16)) return false;
    auto g = data.bytes(at, 16);
    std::memcpy(attrs->guid, g.data(), 16);
    return true;
}

void render_type_library_line(const ByteView& data) {
    TypeLibraryAttributes a;
    if (!read_type_library_attributes(data, &a)) return;
    ByteView g(a.guid, 16);
    auto b = g.bytes(8, 8);
    out().print("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}, version %u.%u (%hx.%hx)\n", g.u32(0),
                g.u16(4), g.u16(6), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], a.major, a.minor,
                a.major, a.minor);
}

}  // namespace binspy
