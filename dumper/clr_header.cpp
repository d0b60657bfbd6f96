#include "dumper/clr_header.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "dumper/coff.h"
#include "dumper/image_map.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

using ULL = unsigned long long;

constexpr std::uint32_t kClrDirectory = 14;
constexpr std::uint32_t kHeaderSize = 72;
constexpr std::uint32_t kMetadataSignature = 0x424A5342;  // "BSJB"
constexpr std::uint32_t kNativeEntryPoint = 0x10;
constexpr std::uint32_t kStreamNameMax = 32;

constexpr NamedValue kRuntimeFlags[] = {
    {0x00000001, "IL only"},
    {0x00000002, "32-bit required"},
    {0x00000004, "IL library"},
    {0x00000008, "Strong name signed"},
    {0x00000010, "Native entry point"},
    {0x00010000, "Track debug data"},
    {0x00020000, "32-bit preferred"},
};

// The header's directories after the metadata and the entry point.
struct HeaderDirectory {
    std::uint32_t offset;
    const char* name;
};
constexpr HeaderDirectory kLaterDirectories[] = {
    {24, "resources"},
    {32, "strong name signature"},
    {40, "code manager table"},
    {48, "vtable fixups"},
    {56, "export address table jumps"},
    {64, "managed native header"},
};

constexpr NamedValue kHeapSizes[] = {
    {0x01, "#Strings indexes are 4 bytes"},
    {0x02, "#GUID indexes are 4 bytes"},
    {0x04, "#Blob indexes are 4 bytes"},
};

// Table numbers 0x00-0x2C of the metadata, and the debugging tables of
// portable program databases from 0x30; the pointer and edit-and-continue
// tables appear in the uncompressed ("#-") form only.
constexpr const char* kTableNames[] = {
    "Module",        "TypeRef",         "TypeDef",          "FieldPtr",
    "Field",         "MethodPtr",       "MethodDef",        "ParamPtr",
    "Param",         "InterfaceImpl",   "MemberRef",        "Constant",
    "CustomAttribute", "FieldMarshal",  "DeclSecurity",     "ClassLayout",
    "FieldLayout",   "StandAloneSig",   "EventMap",         "EventPtr",
    "Event",         "PropertyMap",     "PropertyPtr",      "Property",
    "MethodSemantics", "MethodImpl",    "ModuleRef",        "TypeSpec",
    "ImplMap",       "FieldRVA",        "EncLog",           "EncMap",
    "Assembly",      "AssemblyProcessor", "AssemblyOS",     "AssemblyRef",
    "AssemblyRefProcessor", "AssemblyRefOS", "File",        "ExportedType",
    "ManifestResource", "NestedClass",  "GenericParam",     "MethodSpec",
    "GenericParamConstraint", nullptr,  nullptr,            nullptr,
    "Document",      "MethodDebugInformation", "LocalScope", "LocalVariable",
    "LocalConstant", "ImportScope",     "StateMachineMethod", "CustomDebugInformation",
};

void tables_stream(const ByteView& f, std::uint64_t at, std::uint64_t size, std::string_view name) {
    Output& w = out();
    w.print("\nTABLES STREAM (%.*s)\n\n", int(name.size()), name.data());
    if (size < 24) {
        report_damage("Metadata tables stream at file offset 0x%llX: its 0x%llX bytes hold no header", ULL(at),
                      ULL(size));
        return;
    }
    w.print("%8X reserved\n", f.u32(at));
    w.print("%5hu.%02hu version\n", static_cast<unsigned short>(f.u8(at + 4)),
            static_cast<unsigned short>(f.u8(at + 5)));
    const std::uint8_t heaps = f.u8(at + 6);
    w.print("%8X heap sizes:\n", unsigned(heaps));
    print_flag_lines(heaps, kHeapSizes);
    w.print("%8X reserved\n", unsigned(f.u8(at + 7)));
    const std::uint64_t valid = f.u64(at + 8), sorted = f.u64(at + 16);
    w.print("%16llX valid\n", ULL(valid));
    w.print("%16llX sorted\n", ULL(sorted));
    const std::uint64_t counts = at + 24;
    const std::uint64_t present = static_cast<std::uint64_t>(std::popcount(valid));
    w.print("\n\t    rows  table\n");
    std::uint64_t k = 0;
    for (std::uint32_t table = 0; table < 64; ++table) {
        if (!(valid >> table & 1)) continue;
        if (24 + 4 * (k + 1) > size) {
            report_damage("Metadata tables stream at file offset 0x%llX: the row counts of its %llu tables run past "
                          "the stream",
                          ULL(at), ULL(present));
            return;
        }
        w.print("\t%8X  %s\n", f.u32(counts + 4 * k), metadata_table_name(table));
        ++k;
    }
}

void metadata_root(const DumpContext& ctx, std::uint32_t rva, std::uint32_t size) {
    const ByteView& f = ctx.file;
    Output& w = out();
    w.print("\nMETADATA ROOT\n\n");
    const Place p = place_of_rva(ctx, rva);
    if (!p.found) {
        report_damage("Metadata root at address 0x%X: it lies in no section's data", rva);
        return;
    }
    std::uint64_t length = size;
    if (length > p.room) {
        report_damage("Metadata root at file offset 0x%llX: its size 0x%X runs past its section's data",
                      ULL(p.offset), size);
        length = p.room;
    }
    const std::uint64_t m = p.offset;
    if (length < 16) {
        report_damage("Metadata root at file offset 0x%llX: its 0x%llX bytes hold no header", ULL(m), ULL(length));
        return;
    }
    const std::uint32_t signature = f.u32(m);
    w.print("%8X signature\n", signature);
    if (signature != kMetadataSignature) {
        report_damage("Metadata root at file offset 0x%llX: the signature is not that of metadata", ULL(m));
        return;
    }
    w.print("%5hu.%02hu version\n", f.u16(m + 4), f.u16(m + 6));
    w.print("%8X reserved\n", f.u32(m + 8));
    const std::uint32_t text_length = f.u32(m + 12);
    w.print("%8X length of version string\n", text_length);
    if (std::uint64_t(text_length) + 20 > length) {
        report_damage("Metadata root at file offset 0x%llX: its version string (0x%X bytes) runs past the metadata",
                      ULL(m), text_length);
        return;
    }
    const std::string_view text = f.fixed_text(m + 16, text_length);
    w.print("%8.*s version string\n", int(text.size()), text.data());
    const std::uint64_t after = m + 16 + text_length;
    w.print("%8hX flags\n", f.u16(after));
    const std::uint16_t streams = f.u16(after + 2);
    w.print("%8hX number of streams\n", streams);
    w.print("\n\t  offset      size  name\n");

    std::uint64_t tables_at = 0, tables_size = 0;
    std::string_view tables_name;
    std::uint64_t h = after + 4;
    const std::uint64_t end = m + length;
    for (std::uint16_t s = 0; s < streams; ++s) {
        std::string_view name;
        if (h + 8 > end || !bounded_name(f, h + 8, std::min<std::uint64_t>(kStreamNameMax, end - (h + 8)), &name)) {
            report_damage("Metadata stream header %u at file offset 0x%llX: it does not end within the metadata",
                          unsigned(s), ULL(h));
            break;
        }
        const std::uint32_t offset = f.u32(h), stream_size = f.u32(h + 4);
        w.print("\t%8X  %8X  %.*s\n", offset, stream_size, int(name.size()), name.data());
        if (std::uint64_t(offset) + stream_size > length) {
            report_damage("Metadata stream %.*s at file offset 0x%llX: its 0x%X bytes at offset 0x%X run past the "
                          "metadata (0x%llX bytes)",
                          int(name.size()), name.data(), ULL(h), stream_size, offset, ULL(length));
        } else if ((name == "#~" || name == "#-") && tables_at == 0) {
            tables_at = m + offset;
            tables_size = stream_size;
            tables_name = name;
        }
        h += 8 + ((name.size() + 4) & ~std::uint64_t(3));
    }
    if (tables_at != 0) tables_stream(f, tables_at, tables_size, tables_name);
}

}  // namespace

const char* metadata_table_name(std::uint32_t table) {
    const char* name = table < std::size(kTableNames) ? kTableNames[table] : nullptr;
    return name ? name : "???";
}

void dump_clr_header(const DumpContext& ctx) {
    if (!options().clr_header || !ctx.is_image) return;
    const Directory dir = data_directory(ctx, kClrDirectory);
    if (dir.rva == 0) return;
    const ByteView& f = ctx.file;
    Output& w = out();
    w.print("\nCLR HEADER\n\n");
    const Place p = place_of_rva(ctx, dir.rva);
    if (!p.found || p.room < kHeaderSize) {
        report_damage("Runtime header at address 0x%X: its %u bytes do not lie within a section's data", dir.rva,
                      kHeaderSize);
        return;
    }
    const std::uint64_t h = p.offset;
    w.print("%8X size\n", f.u32(h));
    w.print("%5hu.%02hu runtime version\n", f.u16(h + 4), f.u16(h + 6));
    const std::uint32_t meta_rva = f.u32(h + 8), meta_size = f.u32(h + 12);
    w.print("%8X [%8X] RVA [size] of metadata\n", meta_rva, meta_size);
    const std::uint32_t flags = f.u32(h + 16), entry = f.u32(h + 20);
    w.print("%8X flags:\n", flags);
    print_flag_lines(flags, kRuntimeFlags);
    if (flags & kNativeEntryPoint) {
        w.print("%8X entry point (RVA)\n", entry);
    } else if (entry == 0) {
        w.print("%8X entry point token (none)\n", entry);
    } else {
        w.print("%8X entry point token (%s row %u)\n", entry, metadata_table_name(entry >> 24), entry & 0xFFFFFF);
    }
    for (const HeaderDirectory& d : kLaterDirectories)
        w.print("%8X [%8X] RVA [size] of %s\n", f.u32(h + d.offset), f.u32(h + d.offset + 4), d.name);
    if (meta_rva != 0) metadata_root(ctx, meta_rva, meta_size);
}

}  // namespace binspy
