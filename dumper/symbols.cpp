#include "dumper/symbols.h"

#include <cstdio>

#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr const char* kBaseTypes[16] = {"notype", "void",  "char",   "short", "int",  "long",
                                        "float",  "double", "struct", "union", "enum", "moe",
                                        "byte",   "word",  "uint",   "dword"};

struct ClassText {
    std::uint8_t value;
    const char* text;
};
constexpr ClassText kStorageClasses[] = {
    {0, "null"},           {1, "automatic"},     {2, "external"},      {3, "static"},
    {4, "register"},       {5, "external def"},  {6, "label"},         {7, "undef label"},
    {8, "struct member"},  {9, "argument"},      {10, "struct tag"},   {11, "union member"},
    {12, "union tag"},     {13, "typedef"},      {14, "undef static"}, {15, "enum tag"},
    {16, "enum member"},   {17, "register parm"}, {18, "bit field"},   {100, "block"},
    {101, "function"},     {102, "end of struct"}, {103, "filename"},  {104, "section"},
    {105, "weak external"}, {255, "end function"},
};

constexpr std::uint8_t kClassFunction = 101, kClassFile = 103, kClassWeakExternal = 105;

const char* weak_search_text(std::uint32_t characteristics) {
    switch (characteristics) {
    case 1: return "search no library";
    case 2: return "search library";
    case 3: return "search alias";
    default: return "";
    }
}

bool is_function_type(std::uint16_t type) { return (type & 0x30) == 0x20; }
bool is_array_type(std::uint16_t type) { return (type & 0x30) == 0x30; }
bool is_tag_class(std::uint8_t c) { return c == 10 || c == 12 || c == 15; }

void dump_aux_record(const ByteView& f, const SymbolRecord& sym, std::uint64_t a) {
    if (sym.storage_class == kClassWeakExternal) {
        std::uint32_t search = f.u32(a + 4);
        out().print("     alternate index %04X, %s\n", f.u32(a), weak_search_text(search));
    } else if (sym.storage_class == kClassFunction) {
        out().print("     line# %04X, end %08X\n", (unsigned)f.u16(a + 4), f.u32(a + 12));
    } else if (is_function_type(sym.type)) {
        out().print("     tag index %08X, size %08X, lines %08X, next function %08X\n", f.u32(a),
                    f.u32(a + 4), f.u32(a + 8), f.u32(a + 12));
    } else if (is_array_type(sym.type)) {
        out().print("     array [%hd,%hd,%hd,%hd]\n", f.s16(a + 8), f.s16(a + 10), f.s16(a + 12),
                    f.s16(a + 14));
    } else if (is_tag_class(sym.storage_class)) {
        out().print("     TAG?\n");
    } else {
        out().print("     length of section %4X, #relocations %4X, #linenumbers %4X", f.u32(a),
                    (unsigned)f.u16(a + 4), (unsigned)f.u16(a + 6));
        std::uint8_t selection = f.u8(a + 14);
        if (selection != 0) out().print(", checksum %8X, selection %X", f.u32(a + 8), (unsigned)selection);
        out().put('\n');
    }
}

}  // namespace

std::string section_number_text(std::int16_t section) {
    switch (section) {
    case 0: return "UNDEF";
    case -1: return "ABS";
    case -2: return "DEBUG";
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "SECT%hX", static_cast<unsigned short>(section));
        return buf;
    }
    }
}

const char* base_type_text(std::uint16_t type) { return kBaseTypes[type & 0xF]; }

const char* derived_type_text(std::uint16_t type) {
    switch (type & 0x30) {
    case 0x20: return "()";
    case 0x10: return "->";
    case 0x30: return "[]";
    default: return "";
    }
}

const char* storage_class_text(std::uint8_t storage_class) {
    for (const auto& c : kStorageClasses)
        if (c.value == storage_class) return c.text;
    return "???";
}

void dump_symbol_entry(const DumpContext& ctx, const SymbolRecord& sym, std::uint32_t index) {
    const ByteView& f = ctx.file;
    std::string name = symbol_name(ctx, sym, 1023);
    out().print("%04lX %08lX %-6s %-6s %-4s %-12s | %s\n", (unsigned long)index, (unsigned long)sym.value,
                section_number_text(sym.section).c_str(), base_type_text(sym.type),
                derived_type_text(sym.type), storage_class_text(sym.storage_class), name.c_str());
    if (!options().symbol_aux || sym.aux_count == 0) return;
    const std::uint64_t first_aux = sym.offset + kSymbolSize;
    if (sym.storage_class == kClassFile) {
        // The name runs on through all auxiliary records, zero-padded at the end.
        std::uint64_t length = std::uint64_t(kSymbolSize) * sym.aux_count;
        std::string_view text = f.fixed_text(first_aux, length);
        out().print("     %.*s\n", int(text.size()), text.data());
        return;
    }
    for (std::uint32_t i = 0; i < sym.aux_count; ++i) dump_aux_record(f, sym, first_aux + std::uint64_t(i) * kSymbolSize);
}

}  // namespace binspy
