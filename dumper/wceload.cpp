// try_wceload: the header and the six tables of Windows CE setup data, each
// read entry by entry inside the file; string ids are looked up in the
// string table only.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dumper/cabinet.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr std::uint64_t kHeaderSize = 100;

const char* machine_text(std::uint32_t m) {
    switch (m) {
    case 1824: return "ARM";
    case 2577: return "StrongARM";
    case 4000: return "MIPS";
    case 10003: return "SH3";
    case 10005: return "SH4";
    default: return "???";
    }
}

const char* root_text(std::uint32_t root) {
    static constexpr const char* kRoots[] = {"???", "HKCR - HKEY_CLASSES_ROOT", "HKCU - HKEY_CURRENT_USER",
                                             "HKLM - HKEY_LOCAL_MACHINE", "HKU - HKEY_USERS"};
    return root < std::size(kRoots) ? kRoots[root] : "???";
}

// Text of at most len bytes at off, up to its first zero byte.
std::string text_in(const ByteView& f, std::uint64_t off, std::uint64_t len) {
    return std::string(f.fixed_text(off, len));
}

unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

struct Tables {
    const ByteView& f;
    std::uint16_t count[6];
    std::uint32_t offset[6];
    std::unordered_map<std::uint16_t, std::string> strings;  // first entry of each id

    static constexpr const char* kNames[6] = {"string", "directory", "file", "registry key", "registry value",
                                              "shortcut"};

    // Entries of table t, while each fits the file; count is signed, so
    // 0x8000 and above lists nothing.
    template <class Entry> void each(int t, std::uint64_t fixed, Entry&& entry, bool quiet = false) {
        const std::int16_t n = static_cast<std::int16_t>(count[t]);
        std::uint64_t at = offset[t];
        for (std::int16_t i = 1; i <= n && i > 0; ++i) {
            if (!f.has(at, fixed)) {
                if (!quiet)
                    report_damage("CE setup %s table entry #%d at 0x%llX lies outside the file (0x%llX).", kNames[t],
                                  i, ull(at), ull(f.size()));
                return;
            }
            const std::uint64_t length = f.u16(at + fixed - 2);
            if (!f.has(at + fixed, length)) {
                if (!quiet)
                    report_damage("CE setup %s table entry #%d at 0x%llX: its %llu bytes run past the end of the file.",
                                  kNames[t], i, ull(at), ull(length));
                return;
            }
            entry(i, at, at + fixed, length);
            at += fixed + length;
        }
    }

    void read_strings() {
        if (offset[0] == 0) return;
        each(0, 4, [&](std::int16_t, std::uint64_t at, std::uint64_t text, std::uint64_t length) {
            strings.emplace(f.u16(at), text_in(f, text, length));
        }, true);
    }

    std::string lookup(std::uint16_t id, const char* table, int number) {
        if (id == 0) return {};
        auto it = strings.find(id);
        if (it != strings.end()) return it->second;
        report_damage("CE setup %s #%d: string id 0x%X is not in the string table.", table, number, id);
        return {};
    }
};

}  // namespace

void dump_wceload(const ByteView& f) {
    Output& o = out();
    o.print("\nWCELOAD CAB HEADER\n");
    o.print("%8.8s magic value\n", "MSCE");
    o.print("%8X reserved #1\n", f.u32(4));
    o.print("%8X total size\n", f.u32(8));
    o.print("%8X reserved #2\n", f.u32(12));
    o.print("%8X version(?)\n", f.u32(16));
    o.print("%8X machine (%s)\n", f.u32(20), machine_text(f.u32(20)));
    o.print("%8X major minimum version (%d.%d)\n", f.u32(24), f.s32(24), f.s32(28));
    o.print("%8X minor minimum version\n", f.u32(28));
    o.print("%8X major maximum version (%d.%d)\n", f.u32(32), f.s32(32), f.s32(36));
    o.print("%8X minor maximum version\n", f.u32(36));
    o.print("%8X minimum build version (%d)\n", f.u32(40), f.s32(40));
    o.print("%8X maximum build version (%d)\n", f.u32(44), f.s32(44));
    Tables t{f, {}, {}, {}};
    for (int i = 0; i < 6; ++i) {
        t.count[i] = f.u16(48 + 2 * i);
        t.offset[i] = f.u32(60 + 4 * i);
    }
    o.print("%8hX number of strings\n", t.count[0]);
    o.print("%8hX number of directories\n", t.count[1]);
    o.print("%8hX number of files\n", t.count[2]);
    o.print("%8hX number of registry keys\n", t.count[3]);
    o.print("%8hX number of registry values\n", t.count[4]);
    o.print("%8hX number of shortcuts\n", t.count[5]);
    o.print("%8X offset to string table\n", t.offset[0]);
    o.print("%8X offset to directory table\n", t.offset[1]);
    o.print("%8X offset to file table\n", t.offset[2]);
    o.print("%8X offset to registry key table\n", t.offset[3]);
    o.print("%8X offset to registry value table\n", t.offset[4]);
    o.print("%8X offset to shortcut table\n", t.offset[5]);
    const std::uint16_t app_at = f.u16(84), app_len = f.u16(86);
    const std::uint16_t provider_at = f.u16(88), provider_len = f.u16(90);
    const std::uint16_t unsupported_at = f.u16(92), unsupported_len = f.u16(94);
    o.print("%8hX offset to application name\n", app_at);
    o.print("%8hX length of application name\n", app_len);
    o.print("%8hX offset to provider name\n", provider_at);
    o.print("%8hX length of provider name\n", provider_len);
    o.print("%8hX offset to unsupported platforms\n", unsupported_at);
    o.print("%8hX length of unsupported platforms\n", unsupported_len);
    // The two i16 fields widened with their sign, as 32-bit values.
    o.print("%8X unknown #1\n", static_cast<std::uint32_t>(static_cast<std::int32_t>(f.s16(96))));
    o.print("%8X unknown #2\n", static_cast<std::uint32_t>(static_cast<std::int32_t>(f.s16(98))));

    auto named_text = [&](const char* heading, const char* what, std::uint16_t at, std::uint16_t len) {
        if (at == 0 || len == 0) return;
        if (!f.has(at, len)) {
            report_damage("CE setup %s at 0x%X (0x%X bytes) lies outside the file.", what, at, len);
            return;
        }
        o.print("%s", heading);
        const std::string text = text_in(f, at, len);
        o.print("\"%.*s\"\n", static_cast<int>(text.size()), text.c_str());
    };
    named_text("\nAPPNAME\n", "application name", app_at, app_len);
    named_text("\nPROVIDER\n", "provider name", provider_at, provider_len);
    if (unsupported_at != 0 && unsupported_len != 0) {
        if (!f.has(unsupported_at, unsupported_len)) {
            report_damage("CE setup unsupported platforms at 0x%X (0x%X bytes) lie outside the file.", unsupported_at,
                          unsupported_len);
        } else {
            o.print("\nUNSUPPORTED PLATFORMS\n");
            const std::uint64_t end = std::uint64_t(unsupported_at) + unsupported_len;
            for (std::uint64_t at = unsupported_at; at + 1 < end;) {
                const std::string s = text_in(f, at, end - at);
                o.print("\"%s\"\n", s.c_str());
                at += s.size() + 1;
            }
        }
    }

    t.read_strings();
    auto listed = [&](int i) { return t.offset[i] != 0 && static_cast<std::int16_t>(t.count[i]) > 0; };

    if (listed(0)) {
        o.print("\nSTRING TABLE\n");
        t.each(0, 4, [&](std::int16_t n, std::uint64_t at, std::uint64_t text, std::uint64_t length) {
            o.print("string #%hd\n", n);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8hX length: \"%s\\0\"\n", static_cast<std::uint16_t>(length), text_in(f, text, length).c_str());
        });
    }
    auto path_ids = [&](const char* table, std::int16_t n, std::uint64_t ids, std::uint64_t length) {
        for (std::uint64_t k = 0; k + 2 <= length; k += 2) {
            const std::uint16_t id = f.u16(ids + k);
            const std::string text = t.lookup(id, table, n);
            o.print("%8hx path string id (\"%s\")\n", id, text.c_str());
        }
    };
    if (listed(1)) {
        o.print("\nDIRECTORY TABLE\n");
        t.each(1, 4, [&](std::int16_t n, std::uint64_t at, std::uint64_t ids, std::uint64_t length) {
            o.print("directory #%hd\n", n);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8hx path length\n", static_cast<std::uint16_t>(length));
            path_ids("directory", n, ids, length);
        });
    }
    if (listed(2)) {
        o.print("\nFILE TABLE\n");
        t.each(2, 12, [&](std::int16_t n, std::uint64_t at, std::uint64_t name, std::uint64_t length) {
            o.print("file #%hd\n", n);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8hx destination directory id\n", f.u16(at + 2));
            o.print("%8hx sequence number\n", f.u16(at + 4));
            o.print("%8x flags\n", f.u32(at + 6));
            o.print("%8hX length: \"%s\\0\"\n", static_cast<std::uint16_t>(length), text_in(f, name, length).c_str());
        });
    }
    if (listed(3)) {
        o.print("\nREGISTRY KEY TABLE\n");
        t.each(3, 8, [&](std::int16_t n, std::uint64_t at, std::uint64_t ids, std::uint64_t length) {
            o.print("key #%hd\n", n);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8x root (%s)\n", f.u32(at + 2), root_text(f.u32(at + 2)));
            o.print("%8hx path length\n", static_cast<std::uint16_t>(length));
            path_ids("registry key", n, ids, length);
        });
    }
    if (listed(4)) {
        o.print("\nREGISTRY VALUE TABLE\n");
        t.each(4, 12, [&](std::int16_t n, std::uint64_t at, std::uint64_t data, std::uint64_t length) {
            const std::uint32_t type = f.u32(at + 6);
            o.print("value #%hd\n", n);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8hx registry key id\n", f.u16(at + 2));
            o.print("%8hx unknown\n", f.u16(at + 4));
            o.print("%8x value type\n", type);
            const std::string name = text_in(f, data, length);
            o.print("%8hX length: \"%s\\0\" +", static_cast<std::uint16_t>(length), name.c_str());
            // The value's data follows the name's zero byte, inside the entry.
            const std::uint64_t end = data + length;
            std::uint64_t p = data + name.size() + 1;
            if (p > end) p = end;
            switch (type) {
            case 0x00000:
                o.print(" \"%s\\0\"", text_in(f, p, end - p).c_str());
                break;
            case 0x10000:
                while (p < end) {
                    const std::string s = text_in(f, p, end - p);
                    if (s.empty()) break;
                    o.print(" \"%s\\0\"", s.c_str());
                    p += s.size() + 1;
                }
                break;
            case 0x00001:
                for (; p < end; ++p) o.print(" 0x%02x", f.u8(p));
                break;
            case 0x10001:
                if (end - p >= 4) o.print(" 0x%08x", f.u32(p));
                break;
            default:
                break;
            }
            o.print("\n");
            if (type == 0x10001 && end - p < 4)
                report_damage("CE setup registry value #%d at 0x%llX: its number lies past the entry's end.", n,
                              ull(at));
        });
    }
    if (listed(5)) {
        o.print("\nSHORTCUT TABLE\n");
        const std::int16_t n = static_cast<std::int16_t>(t.count[5]);
        std::uint64_t at = t.offset[5];
        for (std::int16_t i = 1; i <= n && i > 0; ++i, at += 14) {
            if (!f.has(at, 14)) {
                report_damage("CE setup shortcut table entry #%d at 0x%llX lies outside the file (0x%llX).", i,
                              ull(at), ull(f.size()));
                break;
            }
            const std::uint16_t directory = f.u16(at + 4), name_id = f.u16(at + 12);
            char dir_text[32];
            if (directory != 0) std::snprintf(dir_text, sizeof dir_text, "%%CE%hd%%", static_cast<short>(directory));
            else std::snprintf(dir_text, sizeof dir_text, "%%installdir%%");
            o.print("shortcut #%hd\n", i);
            o.print("%8hx id\n", f.u16(at));
            o.print("%8hx unknown\n", f.u16(at + 2));
            o.print("%8hx directory (%s)\n", directory, dir_text);
            o.print("%8hx file id\n", f.u16(at + 6));
            o.print("%8hx type [0-directory, 1-file]\n", f.u16(at + 8));
            o.print("%8hx length?\n", f.u16(at + 10));
            const std::string text = t.lookup(name_id, "shortcut", i);
            o.print("%8hx filename string id (\"%s\")\n", name_id, text.c_str());
        }
    }
    o.print("\n");
}

int try_wceload(FileEntry& e) {
    const ByteView& f = e.view;
    if (!f.has(0, kHeaderSize) || std::memcmp(f.bytes(0, 5).data(), "MSCE\0", 5) != 0) return 0;
    if (!e.path.empty()) out().print("\nFile type: DAT\n");
    dump_wceload(f);
    return 1;
}

}  // namespace binspy
