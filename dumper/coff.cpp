#include "dumper/coff.h"

#include <algorithm>
#include <limits>

#include "dumper/certificate.h"
#include "dumper/clr_header.h"
#include "dumper/debug/codeview.h"
#include "dumper/debug/debug_directory.h"
#include "dumper/dependents.h"
#include "dumper/directives.h"
#include "dumper/disasm/listing.h"
#include "dumper/exports.h"
#include "dumper/function_tables.h"
#include "dumper/imports.h"
#include "dumper/linenumbers.h"
#include "dumper/load_config.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/rawdata.h"
#include "dumper/relocations.h"
#include "dumper/resources/resources.h"
#include "dumper/symbols.h"
#include "dumper/tls.h"

namespace binspy {

namespace {

constexpr NamedValue kFileCharacteristicRows[] = {
    {0x0002, "File is executable"},
    {0x0001, "Relocation info stripped from file"},
    {0x0004, "Line numbers stripped from file"},
    {0x0008, "Local symbols stripped from file"},
    {0x0010, "Aggressively trim working set"},
    {0x0020, "Application is large address (>2GB) aware"},
    {0x0080, "Bytes of machine word are reversed (lo)"},
    {0x8000, "Bytes of machine word are reversed (hi)"},
    {0x0100, "32 bit word machine"},
    {0x0200, "Debugging info stripped from file in .DBG file"},
    {0x0400, "If image is on removable media, copy and run from swap file"},
    {0x0800, "If image is on network, copy and run from swap file"},
    {0x1000, "System file"},
    {0x4000, "File should only be run on a UP machine"},
};

constexpr NamedValue kDllCharacteristicRows[] = {
    {0x0400, "Image may not contain SEH handler"},
    {0x0800, "Do not bind image"},
    {0x2000, "Driver uses WDM model"},
    {0x8000, "Image is Terminal Server aware"},
};

constexpr NamedValue kSectionCharacteristicRows[] = {
    {0x00000020, "Code"},
    {0x00000040, "Initialized data"},
    {0x00000080, "Uninitialized data"},
    {0x00000100, "Link other"},
    {0x00000200, "Link info"},
    {0x00000800, "Link remove"},
    {0x00001000, "Link comdat"},
    {0x01000000, "Link extended relocations"},
    {0x00008000, "Memory far data"},
    {0x00020000, "Memory purgeable"},
    {0x00040000, "Memory locked"},
    {0x00080000, "Memory preload"},
    {0x02000000, "Memory discardable"},
    {0x04000000, "Memory not cached"},
    {0x08000000, "Memory not paged"},
    {0x10000000, "Memory shared"},
    {0x20000000, "Memory execute"},
    {0x40000000, "Memory read"},
    {0x80000000, "Memory write"},
    {0x00000008, "No padding"},
};

constexpr NamedValue kMachines[] = {
    {0x0000, "Unknown"}, {0x014C, "i386"},    {0x0162, "R3000"},   {0x0166, "R4000"},
    {0x0168, "R10000"},  {0x0169, "WCE v2"},  {0x0184, "Alpha"},   {0x01A2, "SH3"},
    {0x01A4, "SH3E"},    {0x01A6, "SH4"},     {0x01C0, "ARM"},     {0x01C2, "THUMB"},
    {0x01C4, "ARMNT"},
    {0x01F0, "PowerPC"}, {0x0200, "ia64"},    {0x0266, "MIPS16"},  {0x0284, "Alpha64"},
    {0x0366, "MIPSFPU"}, {0x0466, "MIPSFPU16"}, {0x8664, "AMD64"},
    {0xA641, "ARM64EC"}, {0xA64E, "ARM64X"}, {0xAA64, "ARM64"},
};

constexpr const char* kSubsystems[] = {
    "Unknown",           "Native",          "Windows GUI",          "Windows character",
    "???",               "OS/2 character",  "???",                  "Posix character",
    "Win9x driver",      "Windows CE",      "EFI application",      "EFI driver (boot)",
    "EFI driver (runtime)", "EFI ROM",      "XBOX",
};

constexpr const char* kDirectories[] = {
    "Export Directory",          "Import Directory",
    "Resource Directory",        "Exception Directory",
    "Certificates Directory",    "Base Relocation Directory",
    "Debug Directory",           "Architecture Directory",
    "Special Directory",         "Thread Storage Directory",
    "Load Configuration Directory", "Bound Import Directory",
    "Import Address Table Directory", "Delay Import Directory",
    "COM Runtime descriptor Directory", "Reserved Directory",
};

constexpr std::uint16_t kPe32Size = 224;
constexpr std::uint16_t kPe32PlusSize = 240;

bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool passes_section_filter(std::string_view name) {
    const auto& filter = options().section_filter;
    if (filter.empty()) return true;
    return std::any_of(filter.begin(), filter.end(),
                       [&](const std::string& f) { return same_name_nocase(f, name); });
}

void print_version(std::uint16_t major, std::uint16_t minor, const char* what) {
    out().print("%5hu.%02hu %s\n", major, minor, what);
}

void print_optional_header(const ByteView& f, std::uint64_t o, bool plus) {
    Output& w = out();
    const std::uint16_t magic = f.u16(o);
    const char* magic_text = plus ? (magic == 0x20B ? "PE32+" : "UNKNOWN") : (magic == 0x10B ? "PE32" : "UNKNOWN");
    w.print("\nOPTIONAL HEADER\n");
    w.print("%8hX magic # (%s)\n", magic, magic_text);
    print_version(f.u8(o + 2), f.u8(o + 3), "linker version");
    w.print("%8X size of code\n", f.u32(o + 4));
    w.print("%8X size of initialized data\n", f.u32(o + 8));
    w.print("%8X size of uninitialized data\n", f.u32(o + 12));
    w.print("%8X entry point (RVA)\n", f.u32(o + 16));
    w.print("%8X base of code\n", f.u32(o + 20));
    if (!plus) w.print("%8X base of data\n\n", f.u32(o + 24));
    if (plus) w.print("%8llX image base\n", static_cast<unsigned long long>(f.u64(o + 24)));
    else w.print("%8X image base\n", f.u32(o + 28));
    w.print("%8X section alignment\n", f.u32(o + 32));
    w.print("%8X file alignment\n", f.u32(o + 36));
    print_version(f.u16(o + 40), f.u16(o + 42), "operating system version");
    print_version(f.u16(o + 44), f.u16(o + 46), "image version");
    print_version(f.u16(o + 48), f.u16(o + 50), "subsystem version");
    w.print("%8X Win32 version\n", f.u32(o + 52));
    w.print("%8X size of image\n", f.u32(o + 56));
    w.print("%8X size of headers\n", f.u32(o + 60));
    w.print("%8X checksum\n", f.u32(o + 64));
    const std::uint16_t subsystem = f.u16(o + 68);
    w.print("%8hX subsystem (%s)\n", subsystem, subsystem_name(subsystem));
    const std::uint16_t dll = f.u16(o + 70);
    w.print("%8hX DLL characteristics:\n", dll);
    print_flag_lines(dll, kDllCharacteristics);
    static constexpr const char* kSizes[] = {"size of stack reserve", "size of stack commit",
                                             "size of heap reserve", "size of heap commit"};
    for (int k = 0; k < 4; ++k) {
        if (plus) w.print("%8llX %s\n", static_cast<unsigned long long>(f.u64(o + 72 + 8 * k)), kSizes[k]);
        else w.print("%8X %s\n", f.u32(o + 72 + 4 * k), kSizes[k]);
    }
    const std::uint64_t tail = plus ? o + 104 : o + 88;
    w.print("%8X loader flags\n", f.u32(tail));
    const std::uint32_t count = f.u32(tail + 4);
    w.print("%8X number of image directory entries:\n\n", count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint64_t d = tail + 8 + 8 * std::uint64_t(k);
        w.print("%8X [%8X] RVA [size] of \"%s\"\n", f.u32(d), f.u32(d + 4), directory_name(k));
    }
}

}  // namespace

const std::span<const NamedValue> kFileCharacteristics{kFileCharacteristicRows};
const std::span<const NamedValue> kDllCharacteristics{kDllCharacteristicRows};
const std::span<const NamedValue> kSectionCharacteristics{kSectionCharacteristicRows};

const char* machine_name(std::uint16_t machine) {
    for (const NamedValue& m : kMachines)
        if (m.value == machine) return m.text;
    return "???";
}

const char* subsystem_name(std::uint16_t subsystem) {
    return subsystem < std::size(kSubsystems) ? kSubsystems[subsystem] : "???";
}

const char* directory_name(std::uint32_t index) {
    return index < std::size(kDirectories) ? kDirectories[index] : "";
}

void print_flag_lines(std::uint32_t value, std::span<const NamedValue> table) {
    for (const NamedValue& row : table)
        if (value & row.value) out().print("\t   %s\n", row.text);
}

void print_file_header(const ByteView& f, std::uint64_t h) {
    Output& w = out();
    const std::uint16_t machine = f.u16(h);
    const std::uint32_t stamp = f.u32(h + 4);
    const std::uint16_t characteristics = f.u16(h + 18);
    w.print("\nFILE HEADER\n");
    w.print("%8hX machine (%s)\n", machine, machine_name(machine));
    w.print("%8hX number of sections\n", f.u16(h + 2));
    w.print("%8X timestamp (%.24s)\n", stamp, time_text(stamp).c_str());
    w.print("%8X offset to symbol table\n", f.u32(h + 8));
    w.print("%8X number of symbols\n", f.u32(h + 12));
    w.print("%8hX size of optional header\n", f.u16(h + 16));
    w.print("%8hX characteristics:\n", characteristics);
    print_flag_lines(characteristics, kFileCharacteristics);
}

std::string section_name(const DumpContext& ctx, const SectionHeader& s) {
    std::string_view field = s.name;
    if (!field.empty() && field[0] == '/') {
        std::uint32_t offset = 0;
        for (std::size_t k = 1; k < field.size() && k <= 7 && field[k] >= '0' && field[k] <= '9'; ++k)
            offset = offset * 10 + static_cast<std::uint32_t>(field[k] - '0');
        // A name outside the file is no name (the header still prints).
        const std::uint64_t at = ctx.strings_offset + offset;
        if (!ctx.file.has(at, 1)) return {};
        auto rest = ctx.file.tail(at);
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(rest.data()), n);
    }
    std::size_t end = field.find(' ');
    return std::string(field.substr(0, end));
}

void print_section_header(const DumpContext& ctx, const SectionHeader& s, std::uint16_t number) {
    Output& w = out();
    w.print("\nSECTION #%hd\n", static_cast<short>(number));
    if (!s.name.empty() && s.name[0] == '/') {
        std::string field(s.name);
        w.print("%8.8s name (%s)\n", field.c_str(), section_name(ctx, s).c_str());
    } else {
        w.print("%8.8s name\n", section_name(ctx, s).c_str());
    }
    w.print("%8X virtual size\n", s.virtual_size);
    w.print("%8X virtual address\n", s.virtual_address);
    w.print("%8X size of raw data\n", s.raw_size);
    w.print("%8X offset to raw data\n", s.raw_offset);
    w.print("%8X offset to relocation table\n", s.relocs_offset);
    w.print("%8X offset to line numbers\n", s.linenums_offset);
    w.print("%8hX number of relocations\n", s.reloc_count);
    w.print("%8hX number of line numbers\n", s.linenum_count);
    w.print("%8X characteristics:\n", s.characteristics);
    print_flag_lines(s.characteristics, kSectionCharacteristics);
    if (!(s.characteristics & 0x8)) {
        const std::uint32_t n = (s.characteristics >> 20) & 0xF;
        w.print("\t   %u byte alignment\n", n == 0 ? 16u : 1u << (n - 1));
    }
}

void dump_section(DumpContext& ctx, const SectionHeader& s, std::uint16_t number, bool headers_only) {
    const std::string name = section_name(ctx, s);
    if (!passes_section_filter(name)) return;

    summary_add(name, s.virtual_size != 0 ? (s.virtual_size + 0xFFFu) & ~0xFFFu : s.raw_size);

    ctx.relocs_offset = s.relocs_offset;
    ctx.reloc_count = s.reloc_count;
    ctx.linenums_offset = s.linenums_offset;
    ctx.linenum_count = s.linenum_count;

    if (options().headers) print_section_header(ctx, s, number);
    if (headers_only) return;

    const std::uint64_t d = s.raw_offset;
    const std::uint32_t size = s.raw_size;
    // The section's address: whole for PE32+ images (image_address), 32 bits
    // where the dumps print 32-bit addresses; listings of 64-bit code use the
    // whole image base.
    const std::uint64_t address = image_address(ctx, s.virtual_address);
    const std::uint32_t va = static_cast<std::uint32_t>(address);
    const std::uint64_t full_va =
        machine_is_64bit(ctx.machine) || ctx.pe32plus ? ctx.image_base + s.virtual_address : address;

    // Dispatch by exact name, first match only.
    if (name == ".drectve") {
        dump_directives(ctx, s);
    } else if (name == ".rsrc") {
        dump_image_resources(ctx, s, 0);
    } else if (name == ".edata") {
        dump_exports(ctx, s, s.raw_offset, size);
    } else if (name == ".idata") {
        if (machine_is_64bit(ctx.machine) || ctx.pe32plus) dump_imports_64(ctx, s, s.raw_offset);
        else dump_imports_32(ctx, s, s.raw_offset);
    } else if (name == ".reloc") {
        dump_base_relocations(ctx, d, d + size);
    } else if (name == ".debug$S") {
        dump_symbols_section(ctx.file.sub(d, size), size, 0);
    } else if (name == ".debug$T") {
        dump_types_section(ctx.file.sub(d, size));
    } else if (name == ".debug$F") {
        dump_fpo(ctx, d, size, va);
    } else if (name == ".pdata") {
        if (options().pdata) dump_function_table_section(ctx, s, d, size, ctx.machine == 0x8664 ? full_va : address);
    } else if (name == ".xdata") {
        // x64, ARM64 and ARMNT unwind records print with the function table
        // that reaches them.
        if (options().pdata && ctx.machine == 0x01C0) dump_arm_exception_table(ctx, d, size, va);
    } else if (name == ".rdata") {
        dump_guids(ctx, d, size, number, name);
    }

    // Content.
    const bool code = s.characteristics & 0x20;
    const bool disassemble = code && options().disasm && disasm_supported(ctx.machine);
    if (disassemble) {
        list_code_section(ctx, d, size, full_va, number);
    } else if (code || (s.characteristics & (0x40 | 0x200))) {
        dump_raw_data(ctx, d, size, address, number, name);
    }

    if (s.reloc_count != 0) dump_coff_relocations(ctx, static_cast<std::int16_t>(number));
    if (s.linenum_count != 0) dump_line_numbers(ctx, static_cast<std::int16_t>(number));
}

void dump_coff(const ByteView& file, std::uint64_t h, Dependents* collect) {
    DumpContext ctx;
    ctx.file = file;
    const std::uint16_t machine = file.u16(h);
    const std::uint16_t section_count = file.u16(h + 2);
    const std::uint32_t symbols_offset = file.u32(h + 8);
    const std::uint32_t symbol_count = file.u32(h + 12);
    const std::uint16_t optional_size = file.u16(h + 16);

    if (machine == 0 && section_count == 0xFFFF) {
        dump_import_header(file.from(h));
        if (options().dependents) {
            Dependents own;
            Dependents& into = collect ? *collect : own;
            collect_import_header_dependent(file.from(h), into);
            if (!collect) own.print();
        }
        return;
    }

    const std::uint64_t optional = h + 20;
    const bool pe32 = optional_size == kPe32Size;
    const bool plus = optional_size == kPe32PlusSize;
    if (options().headers) {
        print_file_header(file, h);
        if (pe32 || plus) print_optional_header(file, optional, plus);
    }

    ctx.machine = machine;
    ctx.image_base = 0;
    ctx.sections_offset = optional + optional_size;
    ctx.section_count = section_count;
    ctx.symbols_offset = symbols_offset;
    ctx.symbol_count = symbol_count;
    ctx.strings_offset = std::uint64_t(symbols_offset) + std::uint64_t(kSymbolSize) * symbol_count;
    ctx.has_strings = true;
    if (pe32 || plus) {
        ctx.pe32plus = plus;
        const std::uint64_t base = plus ? file.u64(optional + 24) : file.u32(optional + 28);
        ctx.image_base = base;
        ctx.is_image = base != 0;
        ctx.directory_count = file.u32(optional + (plus ? 108 : 92));
        ctx.directories_offset = optional + (plus ? 112 : 96);
        ctx.symbol_values_in_section = ctx.is_image && symbol_values_in_sections(ctx);
    }
    auto directory = [&](std::uint32_t index, std::uint32_t* size) {
        const std::uint64_t at = ctx.directories_offset + 8 * std::uint64_t(index);
        if (size) *size = file.u32(at + 4);
        return file.u32(at);
    };
    if (ctx.is_image && ctx.directory_count >= 1) {
        const std::uint32_t rva = directory(0, nullptr);
        for (std::uint32_t i = 0; i < section_count; ++i) {
            SectionHeader s = ctx.section(i);
            if (std::uint32_t off = offset_in_section(s, rva)) {
                ctx.has_export_directory = true;
                ctx.export_directory_offset = off;
                ctx.export_bias = std::int64_t(s.raw_offset) - std::int64_t(s.virtual_address);
                break;
            }
        }
    }

    open_source_file(ctx);
    // A walk that a damaged file ends early must not leave its source open:
    // the next file's listing would go on printing it.
    struct SourceFileGuard {
        ~SourceFileGuard() { close_source_file(); }
    } source_file_guard;

    const bool directories = ctx.is_image && ctx.directory_count >= 16;
    std::uint32_t lowest_raw = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 1; i <= section_count; ++i) {
        SectionHeader s = ctx.section(i - 1);
        lowest_raw = std::min(lowest_raw, s.raw_offset);
        dump_section(ctx, s, static_cast<std::uint16_t>(i), false);
        if (!directories) continue;
        // Directory-driven dumps of the directories that lie in this section,
        // each with the directory's file offset:
        // PE32: import (1, 32-bit), delay import (13), export (0, with size),
        //       base relocation (5), debug (6, with size).
        // PE32+: import (1, 64-bit), delay import (13, 64-bit tables), export (0),
        //       base relocation (5), debug (6).
        std::uint32_t dir_size = 0;
        if (std::uint32_t off = offset_in_section(s, directory(1, nullptr))) {
            if (ctx.pe32plus) dump_imports_64(ctx, s, off);
            else dump_imports_32(ctx, s, off);
        }
        if (std::uint32_t off = offset_in_section(s, directory(13, nullptr)))
            dump_delay_imports(ctx, s, off, ctx.pe32plus);
        if (std::uint32_t off = offset_in_section(s, directory(0, &dir_size)))
            dump_exports(ctx, s, off, dir_size);
        if (std::uint32_t off = offset_in_section(s, directory(5, &dir_size)))
            dump_base_relocations(ctx, off, std::uint64_t(off) + dir_size);
        if (std::uint32_t off = offset_in_section(s, directory(6, &dir_size)))
            dump_debug_directory(ctx, 0, off, dir_size);
    }

    if (directories) {
        if (std::uint32_t bound = directory(11, nullptr)) dump_bound_imports(ctx, bound);
        // The certificates directory holds a file offset, not an address.
        // PE32+ images carry the same table and are dumped alike.
        std::uint32_t certificates_size = 0;
        if (std::uint32_t entry = directory(4, &certificates_size))
            dump_certificates(file, entry, certificates_size);
    }

    close_source_file();

    if (options().comments && section_count != 0) {
        out().print("\nCOMMENTS\n");
        std::uint64_t at = ctx.sections_offset + std::uint64_t(kSectionHeaderSize) * section_count;
        while (at < lowest_raw) {
            std::string_view text = file.cstr(at);
            if (text.empty()) break;
            out().print("%s\n", std::string(text).c_str());
            at += text.size() + 1;
        }
    }

    if (options().symbols && symbols_offset != 0) {
        out().print("\nSYMBOL TABLE\n");
        for (std::uint32_t i = 0; i < symbol_count;) {
            SymbolRecord sym = ctx.symbol(i);
            dump_symbol_entry(ctx, sym, i);
            i += 1 + std::uint32_t(sym.aux_count);
        }
    }

    // The dumps that came later, after everything the walk printed before.
    dump_load_config(ctx);
    dump_tls(ctx);
    dump_clr_header(ctx);
    if (options().dependents) {
        Dependents own;
        Dependents& into = collect ? *collect : own;
        if (ctx.is_image) collect_image_dependents(ctx, into);
        else collect_object_dependents(ctx, into);
        if (!collect) own.print();
    }
}

}  // namespace binspy
