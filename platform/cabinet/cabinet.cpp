// The portable part of the cabinet service: the cabinet test and the reading
// of the header and file table that every backend does itself.
#include <algorithm>
#include <cstring>

#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

namespace xr::cabinet {

namespace {

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

// A zero-terminated text of at most kMaxName bytes at *at; false when none ends in the bytes.
bool read_text(std::span<const std::uint8_t> b, std::size_t& at, std::string& text) {
    if (at > b.size()) return false;
    const std::size_t room = std::min(b.size() - at, kMaxName + 1);
    const void* end = std::memchr(b.data() + at, 0, room);
    if (!end) return false;
    const std::size_t n = static_cast<const std::uint8_t*>(end) - (b.data() + at);
    text.assign(reinterpret_cast<const char*>(b.data() + at), n);
    at += n + 1;
    return true;
}

}  // namespace

bool read_facts(std::span<const std::uint8_t> b, Facts& f, std::uint16_t& flags) {
    if (b.size() < kHeaderSize || std::memcmp(b.data(), "MSCF", 4) != 0 || u16(b, 24) != 0x0103) return false;
    f.size = u32(b, 8);
    f.folders = u16(b, 26);
    f.files = u16(b, 28);
    flags = u16(b, 30);
    f.set_id = u16(b, 32);
    f.number_in_set = u16(b, 34);
    f.has_reserve = flags & kReserveFlag;
    f.has_previous = flags & kPreviousFlag;
    f.has_next = flags & kNextFlag;
    return true;
}

bool read_cabinet(std::span<const std::uint8_t> b, Cabinet& c) {
    c.bytes = b;
    if (!read_facts(b, c.facts, c.flags)) return false;
    std::size_t at = kHeaderSize;
    if (c.flags & kReserveFlag) {
        if (b.size() < at + 4) return false;
        const std::size_t header_reserve = u16(b, at);
        c.folder_reserve = b[at + 2];
        at += 4;
        if (header_reserve > b.size() - at) return false;
        c.header_reserve = b.subspan(at, header_reserve);
        at += header_reserve;
    }
    if (c.flags & kPreviousFlag)
        if (!read_text(b, at, c.previous_name) || !read_text(b, at, c.previous_disk)) return false;
    if (c.flags & kNextFlag)
        if (!read_text(b, at, c.next_name) || !read_text(b, at, c.next_disk)) return false;
    std::size_t file_at = u32(b, 16);
    for (unsigned i = 0; i < c.facts.files; ++i) {
        if (file_at > b.size() || b.size() - file_at < 16) return false;
        FileRecord r;
        r.entry.size = u32(b, file_at);
        r.folder_offset = u32(b, file_at + 4);
        r.folder = u16(b, file_at + 8);
        r.entry.date = u16(b, file_at + 10);
        r.entry.time = u16(b, file_at + 12);
        r.entry.attributes = u16(b, file_at + 14);
        file_at += 16;
        if (!read_text(b, file_at, r.entry.name)) return false;
        c.files.push_back(std::move(r));
    }
    return true;
}

bool test_cabinet(std::span<const std::uint8_t> bytes, Facts& facts) {
    std::uint16_t flags = 0;
    return read_facts(bytes, facts, flags);
}

}  // namespace xr::cabinet
