#include "dumper/archive.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "dumper/coff.h"
#include "dumper/context.h"
#include "dumper/dependents.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr char kSignature[] = "!<arch>\n";
constexpr std::uint64_t kFirstMember = 8;

std::string_view field(const ByteView& f, std::uint64_t off, std::uint64_t width) {
    auto b = f.bytes(off, width);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// A field's text up to its first blank (or zero byte).
std::string word_of(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\0') ++n;
    return std::string(s.substr(0, n));
}

// The first linker member keeps its numbers big-endian.
std::uint32_t read_be32(const ByteView& f, std::uint64_t off) {
    auto b = f.bytes(off, 4);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

bool is_linker_member(std::string_view name) { return name.size() >= 2 && name[0] == '/' && name[1] == ' '; }
bool is_long_names(std::string_view name) { return name.size() >= 2 && name[0] == '/' && name[1] == '/'; }

}  // namespace

std::string long_name(const ByteView& long_names, std::uint64_t at) {
    // The platform's linker ends each name with a zero byte; other archivers
    // end it with a line feed and have no zero byte in the whole member. Either end
    // counts, and so does the end of the member, so a name never runs on into
    // the headers and data that follow.
    auto rest = long_names.tail(at);
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != 0 && rest[n] != '\n') ++n;
    return std::string(reinterpret_cast<const char*>(rest.data()), n);
}

std::uint64_t field_number(std::string_view s) {
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

bool is_archive(const ByteView& file) {
    return file.has(0, 8) && std::memcmp(file.bytes(0, 8).data(), kSignature, 8) == 0;
}

MemberHeader read_member_header(const ByteView& f, std::uint64_t off) {
    f.need(off, kMemberHeaderSize);
    MemberHeader h;
    h.name = field(f, off, 16);
    h.date = std::uint32_t(field_number(field(f, off + 16, 12)));
    h.user = word_of(field(f, off + 28, 6));
    h.group = word_of(field(f, off + 34, 6));
    h.mode = word_of(field(f, off + 40, 8));
    h.size = std::uint32_t(field_number(field(f, off + 48, 10)));
    h.end_ok = f.u8(off + 58) == '`' && f.u8(off + 59) == '\n';
    return h;
}

void dump_member_header(const ByteView& f, std::uint64_t off, const ByteView* long_names) {
    if (!options().archive_members) return;
    MemberHeader h = read_member_header(f, off);
    out().print("\nMember at offset %lX: %.16s\n", (unsigned long)off, h.name.data());
    if (long_names && h.name[0] == '/' && h.name[1] >= '0' && h.name[1] <= '9') {
        std::uint64_t at = field_number(h.name.substr(1, 15));
        std::string name = long_name(*long_names, at);
        out().print("Long name: %s\n", name.c_str());
    }
    out().print("%8X timestamp (%.24s)\n", h.date, time_text(h.date).c_str());
    out().print("%8s user id\n", h.user.c_str());
    out().print("%8s group id\n", h.group.c_str());
    out().print("%8s mode\n", h.mode.c_str());
    out().print("%8lX size\n", (unsigned long)h.size);
    out().print(h.end_ok ? "Correct end of header\n" : "Invalid end of header\n");
}

void dump_first_linker_member(const ByteView& data) {
    std::uint32_t n = read_be32(data, 0);
    out().print("\n%8ld global symbols\n\n", (long)std::int32_t(n));
    std::uint64_t name = 4 + 4ull * n;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t offset = read_be32(data, 4 + 4ull * i);
        std::string_view s = data.cstr(name);
        out().print("%8lX %.*s\n", (unsigned long)offset, int(s.size()), s.data());
        name += s.size() + 1;
    }
}

void dump_second_linker_member(const ByteView& data) {
    std::uint32_t m = data.u32(0);
    out().print("\n%8ld member pointers\n\n", (long)std::int32_t(m));
    for (std::uint32_t i = 1; i <= m && i != 0; ++i)
        out().print("%8lX  %8lX\n", (unsigned long)i, (unsigned long)data.u32(4ull * i));
    const std::uint64_t count_at = 4 + 4ull * m;
    std::uint32_t n = data.u32(count_at);
    out().print("\n%8ld global symbols\n\n", (long)std::int32_t(n));
    std::uint64_t name = count_at + 4 + 2ull * n;
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint16_t member = data.u16(count_at + 4 + 2ull * j);
        std::string_view s = data.cstr(name);
        out().print("%8hX %.*s\n", member, int(s.size()), s.data());
        name += s.size() + 1;
    }
}

void dump_archive(const ByteView& f, const std::function<void(const ByteView&)>& dump_member) {
    out().print("\nFile type: LIB\n");
    unsigned linker_members = 0;
    std::optional<ByteView> long_names;
    for (std::uint64_t h = kFirstMember; h < f.size();) {
        MemberHeader header = read_member_header(f, h);
        // A size that runs past the end of the file gives the member what is
        // there; the walk then ends at the next test.
        const std::uint64_t data_at = h + kMemberHeaderSize;
        const ByteView data = f.sub(data_at, std::min<std::uint64_t>(header.size, f.size() - data_at));
        const ByteView* names = long_names ? &*long_names : nullptr;
        if (is_linker_member(header.name)) {
            if (linker_members == 0 && options().linker_member_1) {
                dump_member_header(f, h, names);
                dump_first_linker_member(data);
            } else if (linker_members == 1 && options().linker_member_2) {
                dump_member_header(f, h, names);
                dump_second_linker_member(data);
            } else if (linker_members >= 2) {
                report_message(table_warning(kMsgUnexpectedLinkerMember));
            }
            ++linker_members;
        } else if (is_long_names(header.name)) {
            dump_member_header(f, h, names);
            long_names = data;
        } else {
            dump_member_header(f, h, names);
            dump_member(data);
        }
        h = data_at + header.size + (header.size & 1);
    }
}

// Every object member gets a COFF walk of its own over just its data, so no
// offset inside a member can reach into the next one.
int try_archive(FileEntry& e) {
    if (!is_archive(e.view)) return 0;
    Dependents dependents;
    dump_archive(e.view, [&](const ByteView& member) { dump_coff(member, 0, &dependents); });
    if (options().dependents) dependents.print();
    return 1;
}

}  // namespace binspy
