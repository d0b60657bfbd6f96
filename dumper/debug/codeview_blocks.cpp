// CodeView blocks: the signatures a debug directory entry points to, the
// subsection directory of the linker's formats with its subsections, and the
// $$SYMBOLS blocks (versions 1, 2 and 4, with the subsections of version 4).
#include <string>

#include "dumper/context.h"
#include "dumper/debug/codeview.h"
#include "dumper/debug/codeview_internal.h"

namespace binspy {

using namespace cv;

namespace {

bool g_first_block = true;
// The strings subsection of the last scan, copied: the block it came from
// may be a stream buffer that is gone by the next block of the file.
std::string g_strings;
bool g_have_strings = false;

// The zero-terminated string at off of the string table ("" without one or
// outside it; cut at the table's end).
std::string string_at(std::uint32_t off) {
    if (!g_have_strings || off >= g_strings.size()) return {};
    const std::size_t end = g_strings.find('\0', off);
    return g_strings.substr(off, end == std::string::npos ? std::string::npos : end - off);
}

// --- Subsections of the linker's directory --------------------------------

void module_subsection(const ByteView& s) {
    Output& w = out();
    const std::uint16_t library = s.u16(2), count = s.u16(4);
    const char* style = reinterpret_cast<const char*>(s.bytes(6, 2).data());
    s.need(8, std::uint64_t(count) * 12);
    const LpName name = lp_name(s, 8 + std::uint64_t(count) * 12);
    if (brief()) {
        w.print("\t\"%.*s\"\n", name.width(), name.data());
        return;
    }
    w.print("\n%4hX library index\n", H(library));
    w.print("%4.2s style\n", style);
    w.print("%4hX number of segments:\n", H(count));
    w.print("     index   offset  size\n");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t e = 8 + 12ull * i;
        w.print("      %4hX %8lX %8lX\n", H(s.u16(e)), L(s.u32(e + 4)), L(s.u32(e + 8)));
    }
    w.print("%4hX length of name: \"%.*s\"\n", H(name.length), name.width(), name.data());
}

void public_subsection(const ByteView& s) {
    Output& w = out();
    std::uint64_t at = 0;
    if (s.has(0, 4) && s.u32(0) == 2) {
        w.print("%8X version\n", U(2));
        at = 4;
    }
    while (at < s.size()) {
        const std::uint16_t length = s.u16(at);
        const ByteView r = s.sub(at, 2 + std::uint64_t(length));
        const std::uint16_t type = r.u16(2);
        const std::uint32_t data_type = r.u32(4), offset = r.u32(8);
        const std::uint16_t segment = r.u16(12);
        const LpName name = lp_name(r, 14);
        if (brief()) {
            w.print("\t(%hX:%X) \"%.*s\"\n", H(segment), U(offset), name.width(), name.data());
        } else {
            w.print("\n");
            w.print("%8hX length\n", H(length));
            w.print("%8hX type\n", H(type));
            w.print("%8X address (offset)\n", U(offset));
            w.print("%8.4hX address (segment)\n", H(segment));
            w.print("%8lX data type: %s\n", L(data_type), type_index_name(data_type));
            w.print("%8hX length of name: \"%.*s\"\n", H(name.length), name.width(), name.data());
        }
        at += 2 + std::uint64_t(length);
    }
}

void libraries_subsection(const ByteView& s) {
    Output& w = out();
    if (full()) w.print("index  name\n");
    // The brief form starts after the first (empty) name's length byte.
    std::uint64_t at = full() ? 0 : 1;
    for (std::uint32_t index = 0; at < s.size(); ++index) {
        const LpName name = lp_name(s, at);
        if (full()) w.print("%5hX  %.*s\n", H(index), name.width(), name.data());
        else w.print("\t%.*s\n", name.width(), name.data());
        at += 1 + std::uint64_t(name.length);
    }
}

void global_symbols_subsection(const ByteView& s) {
    Output& w = out();
    const std::uint32_t symbols = s.u32(4);
    if (full()) {
        w.print("%8hX symbol hash function index\n", H(s.u16(0)));
        w.print("%8hX address hash function index\n", H(s.u16(2)));
        w.print("%8X length of symbol information\n", U(symbols));
        w.print("%8X length of symbol hash data\n", U(s.u32(8)));
        w.print("%8X length of address hash data\n", U(s.u32(12)));
    }
    dump_symbol_records(s.sub(16, symbols));
}

void global_types_subsection(const ByteView& s) {
    Output& w = out();
    const std::uint32_t flags = s.u32(0), count = s.u32(4);
    s.need(8, std::uint64_t(count) * 4);
    if (full()) {
        w.print("%8X signature\n", U(flags & 0xFF));
        w.print("%8X types\n", U(count));
        for (std::uint32_t i = 0; i < count; ++i) w.print("%8X offset[%04X]\n", U(s.u32(8 + 4ull * i)), U(i));
    }
    dump_type_records(s.from(8 + std::uint64_t(count) * 4));
}

void file_index_subsection(const ByteView& s) {
    Output& w = out();
    const std::uint16_t modules = s.u16(0), references = s.u16(2);
    const std::uint64_t firsts = 4, counts = firsts + 2ull * modules, offsets = counts + 2ull * modules;
    const std::uint64_t names = offsets + 4ull * references;
    s.need(0, names);
    if (full()) {
        w.print("%8hX number of modules\n", H(modules));
        w.print("%8hX number of references\n", H(references));
    }
    // Each reference prints once in a sound table: more is damage.
    Budget budget(references);
    for (std::uint32_t m = 0; m < modules; ++m) {
        const std::uint16_t first = s.u16(firsts + 2ull * m), count = s.u16(counts + 2ull * m);
        if (std::uint32_t(first) + count > references || !budget.spend(count)) {
            report_damage("CodeView file index: the references of module %X lie outside its table", U(m + 1));
            return;
        }
        if (full()) w.print("%8hX reference (module index %hX)\n", H(count), H(m + 1));
        else if (count != 0) w.print("\t reference for module index %hX:\n", H(m + 1));
        for (std::uint32_t k = 0; k < count; ++k) {
            const LpName name = lp_name(s, names + s.u32(offsets + 4ull * (first + k)));
            if (full()) w.print("\t%4hX length of name: \"%.*s\"\n", H(name.length), name.width(), name.data());
            else w.print("\t \"%.*s\"\n", name.width(), name.data());
        }
    }
}

void dump_subsection(std::uint16_t type, const ByteView& s) {
    Output& w = out();
    switch (type) {
    case 0x120: module_subsection(s); break;
    case 0x121:
        if (s.has(0, 4) && s.u32(0) == 2) {
            w.print("%8lX version\n", L(2));
            dump_type_records(s.from(4));
        } else {
            dump_type_records(s);
        }
        break;
    case 0x123: public_subsection(s); break;
    case 0x124: dump_symbol_records(s.from(4)); break;
    case 0x125:
        if (full()) w.print("%8lX version\n", L(s.u32(0)));
        dump_symbol_records(s.from(4));
        break;
    case 0x127: dump_source_modules(s); break;
    case 0x128: libraries_subsection(s); break;
    case 0x129:
    case 0x12A:
    case 0x134: global_symbols_subsection(s); break;
    case 0x12B: global_types_subsection(s); break;
    case 0x12D: dump_segment_map(s); break;
    case 0x133: file_index_subsection(s); break;
    case 0x122:
    case 0x126:
    case 0x12C:
    case 0x12E:
    case 0x12F:
    case 0x130:
    case 0x131:
    case 0x132: w.print("*** dump not implemented\n"); break;
    default: break;
    }
}

void dump_directory(const ByteView& block) {
    Output& w = out();
    const std::uint32_t dir = block.u32(4);
    w.print("%8lX offset\n", L(dir));
    const std::uint16_t header_size = block.u16(dir), entry_size = block.u16(dir + 2ull);
    const std::uint32_t count = block.u32(dir + 4ull);
    w.print("%8hX size of directory header\n", H(header_size));
    w.print("%8hX size of directory entry\n", H(entry_size));
    w.print("%8lX number of directory entries\n", L(count));
    w.print("%8lX offset to next directory\n", L(block.u32(dir + 8ull)));
    w.print("%8lX flags\n", L(block.u32(dir + 12ull)));
    if (header_size != 16 || entry_size != 12) {
        w.print("unknown directory format.\n");
        return;
    }
    // Sound subsections do not overlap, so together they are no larger than
    // the block; more means entries repeat or overlap one another.
    Budget budget(block.size());
    std::uint32_t previous = 0xFFFFFFFFu;
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint64_t e = dir + 16ull + 12ull * (i - 1);
        if (!block.has(e, 12)) {
            report_damage("CodeView directory entry %lX at offset 0x%llX lies outside its block", L(i), ULL(e));
            return;
        }
        const std::uint16_t type = block.u16(e), module = block.u16(e + 2);
        const std::uint32_t offset = block.u32(e + 4), size = block.u32(e + 8);
        const char* name = name_of(kSubsectionNames, type, "unknown");
        if (full()) {
            w.print("\n");
            w.print("%8lX DIRECTORY ENTRY\n", L(i));
            w.print("%8hX section type (%s)\n", H(type), name);
            w.print("%8hX module index\n", H(module));
            w.print("%8lX offset to subsection\n", L(offset));
            w.print("%8lX size of subsection\n\n", L(size));
        } else {
            if (type != previous) w.print("\n");
            w.print("%s:\n", name);
        }
        previous = type;
        if (type < 0x120 || type > 0x134) continue;
        if (!block.has(offset, size)) {
            report_damage("CodeView subsection %s of directory entry %lX (offset 0x%lX, 0x%lX bytes) lies outside "
                          "its block", name, L(i), L(offset), L(size));
            return;
        }
        if (!budget.spend(size)) {
            report_damage("CodeView subsection of directory entry %lX overlaps earlier ones; the rest of the directory is not shown", L(i));
            return;
        }
        try {
            dump_subsection(type, block.sub(offset, size));
        } catch (const ReadOutside&) {
            report_damage("CodeView subsection %s of directory entry %lX (offset 0x%lX) runs past its size", name,
                          L(i), L(offset));
            return;
        }
    }
}

// --- $$SYMBOLS version 4 ---------------------------------------------------

void scan_strings(const ByteView& area) {
    g_strings.clear();
    g_have_strings = false;
    for (std::uint64_t at = 0; area.has(at, 8);) {
        const std::uint32_t type = area.u32(at);
        const std::uint64_t size = subsection_size(area, at);
        if (!area.has(at + 8, size)) return;
        if (type == 0xF3) {
            auto b = area.bytes(at + 8, size);
            g_strings.assign(reinterpret_cast<const char*>(b.data()), b.size());
            g_have_strings = true;
            return;
        }
        at += 8 + align4(size);
    }
}

// The subsection is a 12-byte header (offset, segment and flags, size)
// followed by file blocks of 12-byte heads and their lines. A function that
// has no line at all gets the header alone (compilers write one for each
// global constructor), which is complete as it stands.
void line_numbers_subsection(const ByteView& d) {
    Output& w = out();
    std::uint32_t f[6];
    for (int i = 0; i < 3; ++i) f[i] = d.u32(4ull * i);
    w.print("\n");
    w.print("\t%8lX address (offset)\n", L(f[0]));
    w.print("\t%8lX address (segment?)\n", L(f[1]));
    w.print("\t%8lX size of procedure\n", L(f[2]));
    if (d.size() == 12) return;
    for (int i = 3; i < 6; ++i) f[i] = d.u32(4ull * i);
    w.print("\t%8lX unknown #1\n", L(f[3]));
    w.print("\t%8lX number of lines\n", L(f[4]));
    w.print("\t%8lX unknown #2\n", L(f[5]));
    for (std::uint32_t i = 0; i < f[4]; ++i) {
        const std::uint64_t e = 24 + 8ull * i;
        if (!d.has(e, 8)) {
            report_damage("CodeView line numbers: line %lX of %lX lies past the end of its subsection", L(i + 1),
                          L(f[4]));
            return;
        }
        // Bits 24 to 31 carry an end-line delta and a statement flag.
        w.print("\t%8lX offset (line #%lu)\n", L(d.u32(e)), L(d.u32(e + 4) & 0xFFFFFF));
    }
}

void strings_subsection(const ByteView& d) {
    Output& w = out();
    w.print("\n");
    for (std::uint64_t at = 0; at < d.size();) {
        std::string text = sz_name(d, at);
        w.print("\t%8lX offset of \"%s\"\n", L(at), text.c_str());
        at += text.size() + 1;
    }
}

void source_files_subsection(const ByteView& d) {
    Output& w = out();
    for (std::uint64_t at = 0; at < d.size();) {
        const std::uint32_t name = d.u32(at);
        const std::uint8_t size = d.u8(at + 4), kind = d.u8(at + 5);
        auto sum = d.bytes(at + 6, size);
        w.print("\n");
        w.print("\t%8lX name string offset (\"%s\")\n", L(name), string_at(name).c_str());
        w.print("\t%8hhX size of data\n", static_cast<unsigned char>(size));
        w.print("\t%8hhX checksum (%s): ", static_cast<unsigned char>(kind), name_of(kChecksumKinds, kind, "unknown"));
        for (std::uint8_t c : sum) w.print("%02x", U(c));
        w.print("\n");
        at = align4(at + 6 + size);
    }
}

void proc_info_subsection(const ByteView& d) {
    Output& w = out();
    std::uint32_t f[7];
    for (int i = 0; i < 7; ++i) f[i] = d.u32(4ull * i);
    std::uint16_t g[4];
    for (int i = 0; i < 4; ++i) g[i] = d.u16(28 + 2ull * i);
    w.print("\n");
    w.print("\t%8lX unknown #1\n", L(f[0]));
    w.print("\t%8lX unknown #2\n", L(f[1]));
    w.print("\t%8lX size of procedure\n", L(f[2]));
    w.print("\t%8lX size of locals\n", L(f[3]));
    w.print("\t%8lX size of arguments\n", L(f[4]));
    w.print("\t%8lX unknown #3\n", L(f[5]));
    w.print("\t%8lX \"program\" string offset (\"%s\")\n", L(f[6]), string_at(f[6]).c_str());
    w.print("\t%8hX size of prologue\n", H(g[0]));
    w.print("\t%8lX unknown #4\n", L(g[1]));
    w.print("\t%8lX unknown #5\n", L(g[2]));
    w.print("\t%8lX unknown #6\n", L(g[3]));
}

void dump_v4_subsections(const ByteView& area) {
    Output& w = out();
    for (std::uint64_t at = 0; at < area.size();) {
        if (!area.has(at, 8)) {
            report_damage("CodeView subsection header at offset 0x%llX runs past its block", ULL(at));
            return;
        }
        const std::uint32_t type = area.u32(at), length = area.u32(at + 4);
        const std::uint64_t size = subsection_size(area, at);
        if (!area.has(at + 8, size)) {
            report_damage("CodeView subsection %lX at offset 0x%llX (0x%lX bytes) runs past its block", L(type),
                          ULL(at), L(length));
            return;
        }
        const ByteView d = area.sub(at + 8, size);
        try {
            switch (type) {
            case 0xF1:
                w.print("\n\t%8lX subtype (symbols):\n", L(type));
                dump_symbol_records(d);
                break;
            case 0xF2:
                w.print("\n\t%8lX subtype (line numbers):\n", L(type));
                line_numbers_subsection(d);
                break;
            case 0xF3:
                w.print("\n\t%8lX subtype (strings):\n", L(type));
                strings_subsection(d);
                break;
            case 0xF4:
                w.print("\n\t%8lX subtype (source files):\n", L(type));
                source_files_subsection(d);
                break;
            case 0xF5:
                w.print("\n\t%8lX subtype (proc info):\n", L(type));
                proc_info_subsection(d);
                break;
            default:
                w.print("\n\t%8lX subtype (unknown):\n", L(type));
                if (full()) dump_hex_block(d);
                break;
            }
        } catch (const ReadOutside&) {
            // The damage lies inside this subsection; its length still says
            // where the next one begins.
            report_damage("CodeView subsection %lX at offset 0x%llX runs past its length", L(type), ULL(at));
        }
        at += 8 + align4(size);
    }
}

}  // namespace

bool& cv::first_block_flag() { return g_first_block; }

void codeview_begin_file() {
    g_first_block = true;
    g_strings.clear();
    g_have_strings = false;
}

void dump_codeview(const ByteView& block) {
    Output& w = out();
    if (!options().codeview) {
        w.print("Use option /DEBUG:CV[ALL] to dump CodeView information.\n");
        return;
    }
    if (!block.has(0, 4)) {
        report_damage("CodeView block of 0x%llX bytes has no room for its signature", ULL(block.size()));
        return;
    }
    const std::string_view sig(reinterpret_cast<const char*>(block.bytes(0, 4).data()), 4);
    struct Kind {
        const char* sig;
        const char* text;
    };
    static constexpr Kind kKinds[] = {
        {"NB05", "straight from the linker; not packed"},
        {"NB09", "Visual C++ X.X; packed file"},
        {"NB11", "Visual C++ 5.0; packed and bound file"},
        {"NB10", "separate PDB file"},
        {"RSDS", "separate PDB file"},
    };
    const char* text = "unknown";
    for (const Kind& k : kKinds)
        if (sig == k.sig) text = k.text;
    // The signature field prints as text up to a zero byte, as a string would.
    w.print("%8.4s signature (%s)\n", std::string(sig.substr(0, sig.find('\0'))).c_str(), text);
    try {
        if (sig == "RSDS") {
            w.print("%8s GUID: %s\n", "-", guid_text(block, 4).c_str());
            w.print("%8lX version\n", L(block.u32(20)));
            w.print("%s\n", std::string(block.cstr(24)).c_str());
        } else if (sig == "NB10") {
            const std::uint32_t stamp = block.u32(8);
            w.print("%8lX timestamp (%.24s)\n", L(stamp), time_text(stamp).c_str());
            w.print("%8lX version\n", L(block.u32(12)));
            w.print("%s\n", std::string(block.cstr(16)).c_str());
        } else if (sig == "NB05" || sig == "NB09" || sig == "NB11") {
            dump_directory(block);
        } else {
            w.print("dump not implemented.\n");
        }
    } catch (const ReadOutside&) {
        report_damage("CodeView block (%.4s) runs past its 0x%llX bytes", sig.data(), ULL(block.size()));
    }
}

void dump_symbols_section(const ByteView& block, std::uint32_t size, std::uint32_t split_size) {
    if (!options().codeview) return;
    Output& w = out();
    const std::uint64_t end = std::uint64_t(split_size) + size;
    if (!block.has(0, 4) || !block.has(0, end)) {
        report_damage("CodeView $$SYMBOLS block: 0x%lX bytes from 0x%lX do not fit in its 0x%llX bytes", L(size),
                      L(split_size), ULL(block.size()));
        return;
    }
    const std::uint32_t version = block.u32(0);
    if (version == 1 || version == 2) {
        w.print("\n\tCodeView symbol information ($$SYMBOLS)\n\n");
        w.print("%8lX version\n", L(version));
        dump_symbol_records(block.sub(4, end > 4 ? end - 4 : 0));
        g_first_block = false;
    } else if (version == 4) {
        w.print("\n\tCodeView symbol information ($$SYMBOLS)\n\n");
        w.print("%8lX version\n", L(version));
        ByteView area;
        if (split_size != 0) {
            if (split_size > 4) dump_symbol_records(block.sub(4, split_size - 4));
            area = block.sub(split_size, size);
            g_first_block = true;
        } else {
            area = block.sub(4, size > 4 ? size - 4 : 0);
        }
        if (g_first_block) scan_strings(area);
        dump_v4_subsections(area);
        g_first_block = false;
    } else if (g_first_block) {
        w.print("*** Unknown $$SYMBOLS version: %lX ***\n\n", L(version));
    } else {
        w.print("\n\tCodeView symbol information ($$SYMBOLS)\n");
        dump_symbol_records(block.sub(0, end));
    }
}

void dump_segment_map(const ByteView& map) {
    Output& w = out();
    try {
        const std::uint16_t count = map.u16(0), logical = map.u16(2);
        w.print("%8hX number of segments\n", H(count));
        w.print("%8hX number of logical segments\n", H(logical));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t e = 4 + 20ull * i;
            if (!map.has(e, 20)) {
                report_damage("CodeView segment map: segment %X of %X lies past the end of the map", U(i + 1),
                              U(count));
                return;
            }
            const std::uint16_t flags = map.u16(e);
            w.print("\n");
            w.print("%8hX segment #\n", H(i + 1));
            w.print("%8hX group number\n", H(map.u16(e + 4)));
            w.print("%8hX frame\n", H(map.u16(e + 6)));
            w.print("%8X index, segment name\n", U(static_cast<std::int32_t>(map.s16(e + 8))));
            w.print("%8X index, class name\n", U(static_cast<std::int32_t>(map.s16(e + 10))));
            w.print("%8X offset\n", U(map.u32(e + 12)));
            w.print("%8X size\n", U(map.u32(e + 16)));
            print_flag_lines(flags, kSegmentFlags);
        }
    } catch (const ReadOutside&) {
        report_damage("CodeView segment map of 0x%llX bytes is too short for its header", ULL(map.size()));
    }
}

void dump_source_modules(const ByteView& s) {
    Output& w = out();
    // Every printed file, segment and line spends one unit: a sound table has
    // far fewer of them than bytes, so offsets that repeat cannot multiply
    // the output.
    Budget budget(s.size());
    try {
        const std::uint16_t files = s.u16(0), segments = s.u16(2);
        const std::uint64_t ranges = 4 + 4ull * files, indexes = ranges + 8ull * segments;
        s.need(0, indexes + 2ull * segments);
        if (full()) {
            w.print("%8hX number of source files\n", H(files));
            w.print("%8hX number of segments:\n", H(segments));
            w.print("\t segment index  start     end\n");
            for (std::uint32_t k = 0; k < segments; ++k)
                w.print("\t %-4hX           %-8X  %-8X\n", H(s.u16(indexes + 2ull * k)), U(s.u32(ranges + 8ull * k)),
                        U(s.u32(ranges + 8ull * k + 4)));
        }
        for (std::uint32_t i = 0; i < files; ++i) {
            const std::uint64_t f = s.u32(4 + 4ull * i);
            const std::uint16_t file_segments = s.u16(f);
            const std::uint64_t file_ranges = f + 4 + 4ull * file_segments;
            const LpName name = lp_name(s, file_ranges + 8ull * file_segments);
            if (!budget.spend(1 + std::uint64_t(file_segments))) throw ReadOutside();
            if (brief()) {
                w.print("\t%.*s\n", name.width(), name.data());
                continue;
            }
            w.print("\n");
            w.print("%8hX length of name: \"%.*s\"\n", H(name.length), name.width(), name.data());
            w.print("%8hX number of segments:\n", H(file_segments));
            for (std::uint32_t k = 0; k < file_segments; ++k) {
                const std::uint64_t lines = s.u32(f + 4 + 4ull * k);
                const std::uint16_t segment = s.u16(lines), count = s.u16(lines + 2);
                s.need(lines + 4, 6ull * count);
                if (!budget.spend(count)) throw ReadOutside();
                w.print("\n");
                w.print("%8hX segment index (%X-%X)\n", H(segment), U(s.u32(file_ranges + 8ull * k)),
                        U(s.u32(file_ranges + 8ull * k + 4)));
                w.print("%8hX number of lines:\n", H(count));
                w.print("\t lineno   offset\n");
                const std::uint64_t numbers = lines + 4 + 4ull * count;
                for (std::uint32_t n = 0; n < count; ++n)
                    w.print("\t%6hX  %8X\n", H(s.u16(numbers + 2ull * n)), U(s.u32(lines + 4 + 4ull * n)));
            }
        }
    } catch (const ReadOutside&) {
        report_damage("CodeView source module table of 0x%llX bytes: a file or line table lies outside it, or "
                      "its offsets repeat",
                      ULL(s.size()));
    }
}

}  // namespace binspy
