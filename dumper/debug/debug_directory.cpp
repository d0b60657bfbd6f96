// Debug directories, separate debug (DBG) files, COFF debug information, MISC
// and FPO records.
#include "dumper/debug/debug_directory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "dumper/coff.h"
#include "dumper/debug/codeview.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/resources/text.h"

namespace binspy {

namespace {

using H = unsigned short;
using L = unsigned long;
using U = unsigned;
using ULL = unsigned long long;

constexpr std::uint32_t kEntrySize = 28;
constexpr std::uint32_t kFpoSize = 16;
constexpr std::uint32_t kDbgHeaderSize = 48;

constexpr const char* kDebugTypes[] = {
    "UNKNOWN",   "COFF",      "CODEVIEW",    "FPO (Frame Pointer Omission)", "MISC",
    "EXCEPTION", "FIXUP",     "OMAP TO SRC", "OMAP FROM SRC",
    // The types linkers added later.
    "BORLAND",   "RESERVED10", "CLSID",      "VC FEATURE", "POGO (Profile Guided Optimization)",
    "ILTCG",     "MPX",       "REPRO (Reproducible Build)", "EMBEDDED PORTABLE PDB", "SPGO",
    "PDB CHECKSUM", "EX DLLCHARACTERISTICS",
};
constexpr std::uint32_t kOlderTypes = 9;  // 0 to 8: the types of the original directory

// Counts of the compiler features in the objects of an image, in record order.
constexpr const char* kFeatureCounts[] = {"Pre-VC++ 11.00", "C/C++", "/GS", "/sdl", "guardN"};

constexpr NamedValue kExtendedDllCharacteristics[] = {
    {0x01, "CET compatible"},
    {0x02, "CET compatible in strict mode"},
    {0x04, "CET set context IP validation relaxed mode"},
    {0x08, "CET dynamic APIs allowed in process"},
    {0x10, "CET reserved 1"},
    {0x20, "CET reserved 2"},
    {0x40, "Forward CFI compatible"},
    {0x80, "Hot patch compatible"},
};

// A four-character code stored as a number whose first letter is the most
// significant byte ("PGU" is 0x50475500); zero bytes end it.
std::string code_text(std::uint32_t v, bool most_significant_first) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
        const char c = static_cast<char>(most_significant_first ? v >> (24 - 8 * k) : v >> (8 * k));
        if (c == 0) break;
        text.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return text;
}

// The section list of a profile-guided build: a signature, then entries of
// address, size and a zero-terminated name padded to 4 bytes.
void dump_pogo(const ByteView& r, std::uint64_t where) {
    Output& w = out();
    if (r.size() < 4) {
        report_damage("POGO debug record at file offset 0x%llX: its %llu bytes hold no "
                      "signature",
                      ULL(where), ULL(r.size()));
        return;
    }
    const std::uint32_t signature = r.u32(0);
    w.print("%8lX signature (%s)\n", L(signature), code_text(signature, true).c_str());
    w.print("\n\t address      size  section\n");
    for (std::uint64_t at = 4; at < r.size();) {
        if (r.size() - at < 9) {
            report_damage("POGO debug record at file offset 0x%llX: the entry at offset 0x%llX runs "
                          "past the record",
                          ULL(where), ULL(at));
            return;
        }
        const auto rest = r.bytes(at + 8, r.size() - at - 8);
        const void* end = std::memchr(rest.data(), 0, rest.size());
        if (!end) {
            report_damage("POGO debug record at file offset 0x%llX: the name at offset 0x%llX does "
                          "not end within the record",
                          ULL(where), ULL(at + 8));
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - rest.data());
        w.print("\t%08lX  %8lX  %.*s\n", L(r.u32(at)), L(r.u32(at + 4)), int(n),
                reinterpret_cast<const char*>(rest.data()));
        at += 8 + ((n + 4) & ~std::uint64_t(3));
    }
}

// The record of a type the original directory did not have; false when it
// has no decoder here (its bytes are shown instead).
bool dump_later_type(std::uint32_t type, const ByteView& r, std::uint64_t where) {
    Output& w = out();
    switch (type) {
    case 12:
        for (std::uint32_t k = 0; k < std::size(kFeatureCounts); ++k) {
            if (r.size() < 4 * (k + 1)) {
                report_damage("Feature-count debug record at file offset 0x%llX: its %llu bytes end "
                              "before the count of %s",
                              ULL(where),
                              ULL(r.size()), kFeatureCounts[k]);
                return true;
            }
            w.print("%8lX %s\n", L(r.u32(4 * k)), kFeatureCounts[k]);
        }
        return true;
    case 13: dump_pogo(r, where); return true;
    case 16: {
        // An entry without data marks the build reproducible; with data the
        // record holds the length of the hash and the hash.
        if (r.size() == 0) return true;
        const std::uint32_t length = r.size() >= 4 ? r.u32(0) : 0;
        if (r.size() < 4 || length > r.size() - 4) {
            report_damage("Reproducible-build debug record at file offset 0x%llX: its hash (0x%lX "
                          "bytes) runs past the record",
                          ULL(where), L(length));
            return true;
        }
        w.print("%8lX length of hash\n", L(length));
        dump_hex_block(r.sub(4, length));
        return true;
    }
    case 17: {
        if (r.size() < 8) {
            report_damage("Embedded program database record at file offset 0x%llX: its %llu bytes "
                          "hold no header",
                          ULL(where), ULL(r.size()));
            return true;
        }
        w.print("%8lX signature (%s)\n", L(r.u32(0)), code_text(r.u32(0), false).c_str());
        w.print("%8lX uncompressed size\n", L(r.u32(4)));
        w.print("%8lX compressed size\n", L(r.size() - 8));
        return true;
    }
    case 19: {
        const auto bytes = r.bytes(0, r.size());
        const void* end = std::memchr(bytes.data(), 0, bytes.size());
        if (!end) {
            report_damage("Program database checksum record at file offset 0x%llX: its algorithm name "
                          "does not end within the record",
                          ULL(where));
            return true;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes.data());
        w.print("%8.*s algorithm\n", int(n), reinterpret_cast<const char*>(bytes.data()));
        dump_hex_block(r.sub(n + 1, r.size() - n - 1));
        return true;
    }
    case 20: {
        if (r.size() < 4) {
            report_damage("Extended DLL characteristics record at file offset 0x%llX: its %llu bytes "
                          "hold no flags",
                          ULL(where), ULL(r.size()));
            return true;
        }
        const std::uint32_t flags = r.u32(0);
        w.print("%8lX extended DLL characteristics:\n", L(flags));
        print_flag_lines(flags, kExtendedDllCharacteristics);
        return true;
    }
    default: return false;
    }
}
constexpr const char* kFrameTypes[] = {"FPO", "TRAP", "TSS", "NONFPO"};

void dump_coff_debug(const ByteView& f, std::uint64_t h) {
    Output& w = out();
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = f.u32(h + 4ull * i);
    w.print("%8lX number of symbols\n", L(v[0]));
    w.print("%8lX LVA to first symbol\n", L(v[1]));
    w.print("%8lX number of line numbers\n", L(v[2]));
    w.print("%8lX LVA to first line number\n", L(v[3]));
    w.print("%8lX RVA to first byte of code\n", L(v[4]));
    w.print("%8lX RVA to last byte of code\n", L(v[5]));
    w.print("%8lX RVA to first byte of data\n", L(v[6]));
    w.print("%8lX RVA to last byte of data\n", L(v[7]));
    if (v[2] == 0) return;
    w.print("\n\tLinenumber\n");
    w.print("\n\toffset    line\n");
    const std::uint64_t lines = h + v[3];
    f.need(lines, std::uint64_t(v[2]) * 6);  // all of them lie in the file, or none prints
    for (std::uint32_t i = 0; i < v[2]; ++i)
        w.print("\t%08X  %5X\n", U(f.u32(lines + 6ull * i)), U(f.u16(lines + 6ull * i + 4)));
    w.print("\n");
}

void dump_misc(const ByteView& f, std::uint64_t r, std::uint32_t n) {
    if (f.u32(r) != 1) return;
    Output& w = out();
    const std::uint32_t length = f.u32(r + 4);
    const bool unicode = f.u8(r + 8) != 0;
    // A record shorter than its 16-byte frame names nothing.
    const std::int64_t precision = std::max<std::int64_t>(0, std::int64_t(std::min(length, n)) - 16);
    w.print("Name of executable file: ");
    if (unicode) {
        std::u16string name;
        for (std::int64_t i = 0; i < precision; ++i) {
            const char16_t c = f.u16(r + 12 + 2ull * std::uint64_t(i));
            if (c == 0) break;
            name.push_back(c);
        }
        w.print("%s\n", utf8(name).c_str());
    } else {
        std::string name;
        for (std::int64_t i = 0; i < precision; ++i) {
            const char c = static_cast<char>(f.u8(r + 12 + std::uint64_t(i)));
            if (c == 0) break;
            name.push_back(c);
        }
        w.print("%s\n", name.c_str());
    }
}

}  // namespace

void dump_fpo(const DumpContext& ctx, std::uint64_t records, std::uint32_t size, std::uint32_t start) {
    if (!options().debug_directory) return;
    Output& w = out();
    const ByteView& f = ctx.file;
    w.print("\n");
    w.print("             size     size     size  size    size has has\n");
    w.print("address  function   params   locals  regs  prolog EBP SEH type   symbol name\n");
    // The first I386_DIR32NB relocation at each offset of the section names
    // the record there; indexed once, so the lookup stays linear.
    std::unordered_map<std::uint32_t, std::uint32_t> named;
    if (ctx.machine == 0x014C) {
        for (std::uint32_t i = 0; i < ctx.reloc_count; ++i) {
            const Relocation rel = ctx.relocation(i);
            if (rel.type == 7) named.try_emplace(rel.offset, rel.symbol_index);
        }
    }
    for (std::uint32_t k = 0; std::uint64_t(k + 1) * kFpoSize <= size; ++k) {
        const std::uint64_t e = records + std::uint64_t(k) * kFpoSize;
        const std::uint32_t begin = f.u32(e), length = f.u32(e + 4), locals = f.u32(e + 8);
        const std::uint16_t params = f.u16(e + 12), bits = f.u16(e + 14);
        std::string name;
        if (auto it = named.find(start + k * kFpoSize); it != named.end())
            name = symbol_name(ctx, ctx.symbol(it->second));
        w.print("%08lX %8lX %8X %8lX  %4X    %4X  %c   %c  %-6.6s %s\n", L(begin), L(length), U(params) * 4,
                L(locals), U((bits >> 8) & 7) * 4, U(bits & 0xFF), bits & 0x1000 ? 'Y' : 'N',
                bits & 0x800 ? 'Y' : 'N', kFrameTypes[(bits >> 14) & 3], name.c_str());
    }
}

void dump_debug_directory(const DumpContext& ctx, std::uint64_t base, std::uint64_t offset, std::uint32_t size) {
    if (!options().debug_directory) return;
    Output& w = out();
    const ByteView& f = ctx.file;
    w.print("\nDEBUG DIRECTORY\n");
    // Records of a sound directory do not overlap, so together they are no
    // larger than the file; more means entries repeat one record.
    std::uint64_t budget = f.size();
    const std::uint64_t end = base + offset + size;
    for (std::uint64_t e = base + offset; e < end; e += kEntrySize) {
        const std::uint32_t characteristics = f.u32(e), stamp = f.u32(e + 4);
        const std::uint16_t major = f.u16(e + 8), minor = f.u16(e + 10);
        const std::uint32_t type = f.u32(e + 12), data_size = f.u32(e + 16), rva = f.u32(e + 20),
                            raw = f.u32(e + 24);
        w.print("\nType: %s\n", type < std::size(kDebugTypes) ? kDebugTypes[type] : "???");
        w.print("%8lX characteristics\n", L(characteristics));
        w.print("%8lX timestamp (%.24s)\n", L(stamp), time_text(stamp).c_str());
        w.print("%5hu.%02hu version\n", H(major), H(minor));
        w.print("%8lX size of data\n", L(data_size));
        w.print("%8lX address of raw data (RVA)\n", L(rva));
        w.print("%8lX offset to raw data\n\n", L(raw));
        if (type >= kOlderTypes) {
            if (type >= std::size(kDebugTypes)) w.print("%8lX type\n", L(type));
            if (data_size == 0) continue;
            const std::uint64_t record = base + raw;
            if (!f.has(record, data_size)) {
                report_damage("debug directory entry at file offset 0x%llX: its 0x%lX bytes of data at file offset "
                              "0x%llX run past the file",
                              ULL(e), L(data_size), ULL(record));
                continue;
            }
            if (data_size > budget) {
                report_damage("debug directory entry at file offset 0x%llX: its records repeat one another; "
                              "the rest of the directory is not shown",
                              ULL(e));
                return;
            }
            budget -= data_size;
            if (!dump_later_type(type, f.sub(record, data_size), record)) dump_hex_block(f.sub(record, data_size));
            continue;
        }
        if (type >= 1 && type <= 4) {
            if (data_size > budget) {
                report_damage("debug directory entry at file offset 0x%llX: its records repeat one another; "
                              "the rest of the directory is not shown",
                              ULL(e));
                return;
            }
            budget -= data_size;
        }
        const std::uint64_t record = base + raw;
        switch (type) {
        case 1: dump_coff_debug(f, record); break;
        case 2: dump_codeview(f.sub(record, data_size)); break;
        case 3: dump_fpo(ctx, record, data_size, 0); break;
        case 4: dump_misc(f, record, data_size); break;
        default: w.print("*** dump not implemented ***\n"); break;
        }
    }
}

int try_dbg(FileEntry& e) {
    const ByteView& f = e.view;
    if (!f.has(0, 2) || f.u16(0) != 0x4944) return 0;
    Output& w = out();
    w.print("\nFile type: DBG\n");
    const std::uint16_t machine = f.u16(4);
    const std::uint32_t stamp = f.u32(8), sections = f.u32(24), names = f.u32(28), directory = f.u32(32);
    if (options().headers) {
        w.print("\nSEPARATE DEBUG FILE\n");
        w.print("%8hX signature\n", H(f.u16(0)));
        w.print("%8hX flags\n", H(f.u16(2)));
        w.print("%8hX machine (%s)\n", H(machine), machine_name(machine));
        w.print("%8hX characteristics\n", H(f.u16(6)));
        w.print("%8lX timestamp (%.24s)\n", L(stamp), time_text(stamp).c_str());
        w.print("%8lX checksum\n", L(f.u32(12)));
        w.print("%8lX base address\n", L(f.u32(16)));
        w.print("%8lX size of image\n", L(f.u32(20)));
        w.print("%8lX number of sections\n", L(sections));
        w.print("%8lX size of exported names\n", L(names));
        w.print("%8lX size of debug directory\n", L(directory));
        w.print("%8lX section alignment\n", L(f.u32(36)));
    }
    DumpContext ctx;
    ctx.file = f;
    ctx.machine = machine;
    ctx.image_base = f.u32(16);
    ctx.sections_offset = kDbgHeaderSize;
    ctx.section_count = static_cast<std::uint16_t>(sections);
    ctx.has_strings = false;
    for (std::uint32_t i = 1; i <= ctx.section_count; ++i)
        dump_section(ctx, ctx.section(i - 1), static_cast<std::uint16_t>(i), true);
    const std::uint64_t at = kDbgHeaderSize + std::uint64_t(kSectionHeaderSize) * ctx.section_count + names;
    dump_debug_directory(ctx, 0, at, directory);
    return 1;
}

}  // namespace binspy
