#include "dumper/context.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace binspy {

SectionHeader read_section_header(const ByteView& file, std::uint64_t off) {
    file.need(off, kSectionHeaderSize);
    SectionHeader h;
    h.name = file.fixed_text(off, 8);
    h.virtual_size = file.u32(off + 8);
    h.virtual_address = file.u32(off + 12);
    h.raw_size = file.u32(off + 16);
    h.raw_offset = file.u32(off + 20);
    h.relocs_offset = file.u32(off + 24);
    h.linenums_offset = file.u32(off + 28);
    h.reloc_count = file.u16(off + 32);
    h.linenum_count = file.u16(off + 34);
    h.characteristics = file.u32(off + 36);
    return h;
}

SymbolRecord read_symbol(const ByteView& file, std::uint64_t off) {
    file.need(off, kSymbolSize);
    SymbolRecord s;
    s.offset = off;
    s.value = file.u32(off + 8);
    s.section = file.s16(off + 12);
    s.type = file.u16(off + 14);
    s.storage_class = file.u8(off + 16);
    s.aux_count = file.u8(off + 17);
    return s;
}

Relocation read_relocation(const ByteView& file, std::uint64_t off) {
    file.need(off, kRelocationSize);
    return {file.u32(off), file.u32(off + 4), file.u16(off + 8)};
}

const std::vector<std::uint32_t>& symbols_of_section(const DumpContext& ctx, int section_number) {
    if (!ctx.symbols_by_section) {
        auto groups = std::make_shared<std::vector<std::vector<std::uint32_t>>>(ctx.section_count + 1);
        for (std::uint64_t i = 0; i < ctx.symbol_count;) {
            SymbolRecord sym = ctx.symbol(static_cast<std::uint32_t>(i));
            if (sym.section >= 1 && static_cast<std::uint32_t>(sym.section) <= ctx.section_count)
                (*groups)[sym.section].push_back(static_cast<std::uint32_t>(i));
            i += 1 + std::uint64_t(sym.aux_count);
        }
        ctx.symbols_by_section = std::move(groups);
    }
    static const std::vector<std::uint32_t> kNone;
    if (section_number < 1 || static_cast<std::size_t>(section_number) >= ctx.symbols_by_section->size())
        return kNone;
    return (*ctx.symbols_by_section)[section_number];
}

std::vector<SectionLabel> section_labels(const DumpContext& ctx, int section_number,
                                         std::string_view section_name) {
    std::vector<SectionLabel> labels;
    for (std::uint32_t index : symbols_of_section(ctx, section_number)) {
        SymbolRecord sym = ctx.symbol(index);
        if (symbol_name(ctx, sym) == section_name) continue;
        labels.push_back({sym.value, index});
    }
    // Table order within a value decides which symbol names it.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const SectionLabel& a, const SectionLabel& b) { return a.value < b.value; });
    labels.erase(std::unique(labels.begin(), labels.end(),
                             [](const SectionLabel& a, const SectionLabel& b) { return a.value == b.value; }),
                 labels.end());
    return labels;
}

std::uint32_t offset_in_section(const SectionHeader& section, std::uint32_t rva) {
    if (rva >= section.virtual_address && rva - section.virtual_address < section.virtual_size)
        return section.raw_offset + (rva - section.virtual_address);
    return 0;
}

std::uint64_t image_address(const DumpContext& ctx, std::uint64_t rva) {
    const std::uint64_t a = ctx.image_base + rva;
    return ctx.pe32plus || machine_is_64bit(ctx.machine) ? a : static_cast<std::uint32_t>(a);
}

std::uint64_t symbol_address(const DumpContext& ctx, int section_number, std::uint32_t value) {
    std::uint64_t rva = value;
    if (ctx.symbol_values_in_section && section_number >= 1 &&
        static_cast<std::uint32_t>(section_number) <= ctx.section_count)
        rva += ctx.section(static_cast<std::uint32_t>(section_number) - 1).virtual_address;
    return image_address(ctx, rva);
}

bool symbol_values_in_sections(const DumpContext& ctx) {
    if (ctx.symbol_count == 0 || ctx.section_count == 0) return false;
    try {
        std::vector<std::uint32_t> addresses(ctx.section_count);
        for (std::uint32_t i = 0; i < ctx.section_count; ++i) addresses[i] = ctx.section(i).virtual_address;
        for (std::uint64_t i = 0; i < ctx.symbol_count;) {
            const SymbolRecord sym = ctx.symbol(static_cast<std::uint32_t>(i));
            if (sym.section >= 1 && static_cast<std::uint32_t>(sym.section) <= ctx.section_count &&
                sym.value < addresses[static_cast<std::uint32_t>(sym.section) - 1])
                return true;
            i += 1 + sym.aux_count;
        }
    } catch (const ReadOutside&) {
    }
    return false;
}

std::uint32_t offset_in_image(const DumpContext& ctx, std::uint32_t rva) {
    for (std::uint32_t i = 0; i < ctx.section_count; ++i) {
        std::uint32_t off = offset_in_section(ctx.section(i), rva);
        if (off != 0) return off;
    }
    return 0;
}

std::string symbol_name(const DumpContext& ctx, const SymbolRecord& sym, std::size_t max_len) {
    const ByteView& f = ctx.file;
    if (f.u32(sym.offset) != 0) return std::string(f.fixed_text(sym.offset, 8));
    if (!ctx.has_strings) return {};
    std::uint64_t at = ctx.strings_offset + f.u32(sym.offset + 4);
    if (!f.has(at, 1)) return {};  // a name outside the file is no name
    auto rest = f.tail(at);
    std::size_t n = 0;
    while (n < rest.size() && n < max_len && rest[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(rest.data()), n);
}

std::string time_text(std::uint32_t stamp) {
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::string(24, '?');
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    return buf;
}

std::string guid_text(const ByteView& file, std::uint64_t off) {
    auto b = file.bytes(off, 16);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  file.u32(off), file.u16(off + 4), file.u16(off + 6), b[8], b[9], b[10], b[11],
                  b[12], b[13], b[14], b[15]);
    return buf;
}

}  // namespace binspy
