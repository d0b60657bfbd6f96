// CodeView symbol records (the S_ records) with their machine, language and
// register names, and the hexadecimal block dump the CodeView printers share.
#include <cstring>

#include "dumper/debug/codeview.h"
#include "dumper/debug/codeview_internal.h"

namespace binspy {

using namespace cv;

namespace {

// The machine of the last compile record: it chooses the register names, and
// it outlives blocks and files as the records that set it do.
std::uint16_t g_machine = 0;
bool g_machine_known = false;

const char* machine_lookup(std::uint32_t machine) {
    g_machine = static_cast<std::uint16_t>(machine);
    g_machine_known = true;
    return name_of(kMachineNames, machine, "unknown");
}

const char* register_name(std::uint32_t code) {
    if (!g_machine_known) return "unknown";
    if (g_machine >= 3 && g_machine <= 7) return name_of(kX86Registers, code, "unknown");
    if (g_machine >= 0x60 && g_machine <= 0x67) return name_of(kArmRegisters, code, "unknown");
    if (g_machine == 0xD0) return name_of(kAmd64Registers, code, "unknown");
    return "unknown";
}

const char* language_name(std::uint32_t language) { return name_of(kLanguageNames, language & 0xFF, "unknown"); }

char sign_of(std::int32_t v) { return v < 0 ? '-' : '+'; }
U magnitude(std::int32_t v) { return v < 0 ? 0u - static_cast<U>(v) : static_cast<U>(v); }

// One record (its length field first): its fields and names are read inside
// it, so a damaged record cannot make the walk read or print its neighbours.
struct Rec {
    ByteView r;
    const char* name;
    std::uint8_t u8(std::uint32_t off) const { return r.u8(off); }
    std::uint16_t u16(std::uint32_t off) const { return r.u16(off); }
    std::uint32_t u32(std::uint32_t off) const { return r.u32(off); }
    std::int32_t s32(std::uint32_t off) const { return r.s32(off); }
    LpName lp(std::uint32_t off) const { return lp_name(r, off); }
    std::string sz(std::uint32_t off) const { return sz_name(r, off); }
};

void compile_v1(const Rec& x) {
    Output& w = out();
    const std::uint8_t machine = x.u8(4), language = x.u8(5), f6 = x.u8(6), f7 = x.u8(7);
    const LpName version = x.lp(8);
    const char* machine_text = machine_lookup(machine);
    if (brief()) {
        w.print("\t%s: (%s) \"%.*s\"\n", x.name, machine_text, version.width(), version.data());
        return;
    }
    w.print("\t%8hX machine (%s)\n", H(machine), machine_text);
    w.print("\t%8hX language: %s\n", H(language), language_name(language));
    w.print("\t%8hX length of version: \"%.*s\"\n", H(version.length), version.width(), version.data());
    w.print("\t\t flags:\n");
    if (language == 0) return;
    if (f6 & 0x1) w.write("\t\t code present\n");
    if (((f6 >> 1) & 3) == 1) w.write("\t\t compiler follows ANSI C floating point precision rules\n");
    switch ((f6 >> 3) & 3) {
    case 0: w.write("\t\t floating point calculations by hardware\n"); break;
    case 1: w.write("\t\t floating point calculations by emulation\n"); break;
    case 2: w.write("\t\t floating point calculations by alternate math\n"); break;
    default: break;
    }
    if (f7 & 0x8) w.write("\t\t 32-bit mode\n");
}

// 0x1013 and 0x1116: the version text is length-prefixed or zero-terminated.
void compile_v2(const Rec& x, bool sz) {
    Output& w = out();
    const std::uint8_t language = x.u8(4), unknown1 = x.u8(5);
    const std::uint16_t unknown2 = x.u16(6), machine = x.u16(8);
    std::uint16_t v[6];
    for (int i = 0; i < 6; ++i) v[i] = x.u16(10 + 2 * i);
    LpName lp;
    std::string text;
    if (sz) {
        text = x.sz(22);
    } else {
        lp = x.lp(22);
        text.assign(lp.text);
    }
    const char* machine_text = machine_lookup(machine);
    if (brief()) {
        w.print("\t%s: \"%s\" %u.%u.%u (%s)\n", x.name, text.c_str(), U(v[3]), U(v[4]), U(v[5]), machine_text);
        return;
    }
    w.print("\t%8hX language: %s\n", H(language), language_name(language));
    w.print("\t%8hX machine (%s)\n", H(machine), machine_text);
    w.print("\t%8hX unknown #1\n", H(unknown1));
    w.print("\t%8hX unknown #2\n", H(unknown2));
    w.print("\t%8hX major version, front end (%u.%u.%u)\n", H(v[0]), U(v[0]), U(v[1]), U(v[2]));
    w.print("\t%8hX minor version, front end\n", H(v[1]));
    w.print("\t%8hX build version, front end\n", H(v[2]));
    w.print("\t%8hX major version, back end (%u.%u.%u)\n", H(v[3]), U(v[3]), U(v[4]), U(v[5]));
    w.print("\t%8hX minor version, back end\n", H(v[4]));
    w.print("\t%8hX build version, back end\n", H(v[5]));
    if (sz) w.print("\t%8hX length of version: \"%s\"\n", H(text.size()), text.c_str());
    else w.print("\t%8hX length of version: \"%.*s\"\n", H(lp.length), lp.width(), lp.data());
}

// A name field of the record: length-prefixed or zero-terminated.
struct Name {
    bool sz = false;
    LpName lp;
    std::string text;
    static Name at(const Rec& x, std::uint32_t off, bool sz) {
        Name n;
        n.sz = sz;
        if (sz) n.text = x.sz(off);
        else n.lp = x.lp(off);
        return n;
    }
    // "\t%s: ... \"name\"\n" tails and the CVALL name line.
    void print_quoted() const {
        if (sz) out().print("\"%s\"\n", text.c_str());
        else out().print("\"%.*s\"\n", lp.width(), lp.data());
    }
    void print_length_line(const char* label = "name") const {
        if (sz) out().print("\t%8hX length of %s: \"%s\"\n", H(text.size()), label, text.c_str());
        else out().print("\t%8hX length of %s: \"%.*s\"\n", H(lp.length), label, lp.width(), lp.data());
    }
};

// S_BPREL32 and its 32-bit-index forms.
void bp_relative(const Rec& x, std::uint32_t type_off, bool type32, std::uint32_t name_off, bool sz) {
    Output& w = out();
    const std::int32_t offset = x.s32(4);
    const std::uint32_t type = type32 ? x.u32(type_off) : x.u16(type_off);
    const Name n = Name::at(x, name_off, sz);
    if (brief()) {
        w.print("\t%s: (EBP%c%x) ", x.name, sign_of(offset), magnitude(offset));
        n.print_quoted();
        return;
    }
    w.print("\t%8lX offset (EBP%c%x)\n", L(std::uint32_t(offset)), sign_of(offset), magnitude(offset));
    if (sz) w.print("\t%8lX data type: %s\n", L(type), type_index_name(type));
    else w.print("\t%8hX data type: %s\n", H(type), type_index_name(type));
    n.print_length_line();
}

// Data and public symbols: offset, segment, type at the given places.
void data_symbol(const Rec& x, std::uint32_t off_off, std::uint32_t seg_off, std::uint32_t type_off, bool type32,
                 std::uint32_t name_off, bool sz) {
    Output& w = out();
    const std::uint32_t offset = x.u32(off_off);
    const std::uint16_t segment = x.u16(seg_off);
    const std::uint32_t type = type32 ? x.u32(type_off) : x.u16(type_off);
    const Name n = Name::at(x, name_off, sz);
    if (brief()) {
        w.print("\t%s: (%hX:%lX) ", x.name, H(segment), L(offset));
        n.print_quoted();
        return;
    }
    w.print("\t%8lX address (offset)\n", L(offset));
    w.print("\t%8.4hX address (segment)\n", H(segment));
    if (sz) w.print("\t%8lX data type: %s\n", L(type), type_index_name(type));
    else w.print("\t%8hX data type: %s\n", H(type), type_index_name(type));
    n.print_length_line();
}

// Procedures: 0x0204/0x0205 (16-bit type, not printed), 0x100A/0x100B (type
// printed), 0x110F/0x1110 (type printed, zero-terminated name).
void procedure(const Rec& x, int form) {
    Output& w = out();
    const bool typed = form != 0, sz = form == 2;
    const std::uint32_t offset = x.u32(typed ? 32 : 28);
    const std::uint16_t segment = x.u16(typed ? 36 : 32);
    const std::uint8_t flags = x.u8(typed ? 38 : 36);
    const Name n = Name::at(x, typed ? 39 : 37, sz);
    if (brief()) {
        w.print("\t%s: (%hX:%lX) ", x.name, H(segment), L(offset));
        n.print_quoted();
        return;
    }
    w.print("\t%8lX pointer to parent\n", L(x.u32(4)));
    w.print("\t%8lX pointer to this blocks end\n", L(x.u32(8)));
    w.print("\t%8lX pointer to next procedure\n", L(x.u32(12)));
    w.print("\t%8lX size of procedure\n", L(x.u32(16)));
    w.print("\t%8lX offset of debug start\n", L(x.u32(20)));
    w.print("\t%8lX offset of debug end\n", L(x.u32(24)));
    if (typed) {
        const std::uint32_t type = x.u32(28);
        if (sz) w.print("\t%8lX data type: %s\n", L(type), type_index_name(type));
        else w.print("\t%8hX data type: %s\n", H(type), type_index_name(type));
    }
    w.print("\t%8lX address (offset)\n", L(offset));
    w.print("\t%8.4hX address (segment)\n", H(segment));
    n.print_length_line();
    w.write("\t\t flags:\n");
    print_flag_lines(flags, kProcedureFlags);
}

void register_relative(const Rec& x, bool sz) {
    Output& w = out();
    const std::int32_t offset = x.s32(4);
    const std::uint32_t type = x.u32(8);
    const std::uint16_t reg = x.u16(12);
    const Name n = Name::at(x, 14, sz);
    const char* reg_text = register_name(reg);
    if (brief()) {
        w.print("\t%s: (%s%c%x) ", x.name, reg_text, sign_of(offset), magnitude(offset));
        n.print_quoted();
        return;
    }
    w.print("\t%8lX offset (%s%c%x)\n", L(std::uint32_t(offset)), reg_text, sign_of(offset), magnitude(offset));
    w.print("\t%8lX data type: %s\n", L(type), type_index_name(type));
    w.print("\t%8hX register code (%s)\n", H(reg), reg_text);
    n.print_length_line();
}

void print_record(const Rec& x, std::uint16_t type) {
    Output& w = out();
    switch (type) {
    case 0x0001: compile_v1(x); break;
    case 0x1013: compile_v2(x, false); break;
    case 0x1116: compile_v2(x, true); break;
    case 0x0002:
    case 0x1001: {
        const bool wide = type == 0x1001;
        const std::uint32_t dtype = wide ? x.u32(4) : x.u16(4);
        const std::uint16_t reg = x.u16(wide ? 8 : 6);
        const Name n = Name::at(x, wide ? 10 : 8, false);
        const char* reg_text = register_name(reg);
        if (brief()) {
            w.print("\t%s: (%s) ", x.name, reg_text);
            n.print_quoted();
        } else {
            w.print("\t%8hX data type: %s\n", H(dtype), type_index_name(dtype));
            w.print("\t%8hX register code (%s)\n", H(reg), reg_text);
            n.print_length_line();
        }
        break;
    }
    case 0x0003:
    case 0x1107: {
        const bool wide = type == 0x1107;
        const std::uint32_t dtype = wide ? x.u32(4) : x.u16(4);
        // The value is a numeric leaf: a wider value (0x8000 and up) comes
        // before the name.
        const std::uint32_t value_at = wide ? 8 : 6;
        const Numeric value = numeric_leaf(x.r, value_at);
        const Name n = Name::at(x, value_at + value.size, wide);
        if (brief()) {
            w.print("\t%s: ", x.name);
            n.print_quoted();
        } else {
            if (wide) w.print("\t%8lX data type: %s\n", L(dtype), type_index_name(dtype));
            else w.print("\t%8hX data type: %s\n", H(dtype), type_index_name(dtype));
            w.print("\t%8lX value node\n", L(value.value));
            n.print_length_line();
        }
        break;
    }
    case 0x0004:
    case 0x1003:
    case 0x1108: {
        const bool wide = type != 0x0004, sz = type == 0x1108;
        const std::uint32_t dtype = wide ? x.u32(4) : x.u16(4);
        const Name n = Name::at(x, wide ? 8 : 6, sz);
        if (brief()) {
            w.print("\t%s: ", x.name);
            n.print_quoted();
        } else {
            if (sz) w.print("\t%8lX data type: %s\n", L(dtype), type_index_name(dtype));
            else w.print("\t%8hX data type: %s\n", H(dtype), type_index_name(dtype));
            n.print_length_line();
        }
        break;
    }
    case 0x0005: {
        const std::uint32_t offset = x.u32(4);
        const std::uint16_t segment = x.u16(8);
        if (brief()) {
            w.print("\t%s: segment %hX\n", x.name, H(segment));
        } else {
            w.print("\t%8lX offset in $$SYMBOL\n", L(offset));
            w.print("\t%8hX segment\n", H(segment));
        }
        break;
    }
    case 0x0009:
    case 0x1101: {
        const bool sz = type == 0x1101;
        const std::uint32_t signature = x.u32(4);
        const Name n = Name::at(x, 8, sz);
        if (brief()) {
            w.print("\t%s: ", x.name);
            n.print_quoted();
        } else {
            w.print("\t%8X signature\n", U(signature));
            if (sz) w.print("\t%8X length of name: \"%s\"\n", U(n.text.size()), n.text.c_str());
            else w.print("\t%8X length of name: \"%.*s\"\n", U(n.lp.length), n.lp.width(), n.lp.data());
        }
        break;
    }
    case 0x0200: bp_relative(x, 8, false, 10, false); break;
    case 0x1006: bp_relative(x, 8, true, 12, false); break;
    case 0x110B: bp_relative(x, 8, true, 12, true); break;
    case 0x0201:
    case 0x0202:
    case 0x0203: data_symbol(x, 4, 8, 10, false, 12, false); break;
    case 0x1007:
    case 0x1008:
    case 0x1009: data_symbol(x, 8, 12, 4, true, 14, false); break;
    case 0x110C:
    case 0x110D:
    case 0x110E: data_symbol(x, 8, 12, 4, true, 14, true); break;
    case 0x0204:
    case 0x0205: procedure(x, 0); break;
    case 0x100A:
    case 0x100B: procedure(x, 1); break;
    case 0x110F:
    case 0x1110: procedure(x, 2); break;
    case 0x0206: {
        const std::uint32_t offset = x.u32(16);
        const std::uint16_t segment = x.u16(20), size = x.u16(22);
        const std::uint8_t ordinal = x.u8(24);
        const Name n = Name::at(x, 25, false);
        if (brief()) {
            w.print("\t%s: (%hX:%lX) ", x.name, H(segment), L(offset));
            n.print_quoted();
        } else {
            w.print("\t%8lX pointer to parent\n", L(x.u32(4)));
            w.print("\t%8lX pointer to this blocks end\n", L(x.u32(8)));
            w.print("\t%8lX pointer to next thunk\n", L(x.u32(12)));
            w.print("\t%8lX address (offset)\n", L(offset));
            w.print("\t%8.4hX address (segment)\n", H(segment));
            w.print("\t%8lX size (type %X)\n", L(size), U(ordinal));
            n.print_length_line();
        }
        break;
    }
    case 0x0207:
    case 0x0208: {
        const bool with = type == 0x0208;
        const std::uint32_t offset = x.u32(16);
        const std::uint16_t segment = x.u16(20);
        const Name n = Name::at(x, 22, false);
        if (brief()) {
            w.print("\t%s: (%hX:%lX) ", x.name, H(segment), L(offset));
            n.print_quoted();
        } else if (!with) {
            w.print("\t%8lX pointer to parent\n", L(x.u32(4)));
            w.print("\t%8lX pointer to this blocks end\n", L(x.u32(8)));
            w.print("\t%8lX size\n", L(x.u32(12)));
            w.print("\t%8lX address (offset)\n", L(offset));
            w.print("\t%8.4hX address (segment)\n", H(segment));
            n.print_length_line();
        } else {
            w.print("\t%8X pointer to parent\n", U(x.u32(4)));
            w.print("\t%8X pointer to this blocks end\n", U(x.u32(8)));
            w.print("\t%8X size\n", U(x.u32(12)));
            w.print("\t%8X address (offset)\n", U(offset));
            w.print("\t%8.4hX address (segment)\n", H(segment));
            n.print_length_line("expression");
        }
        break;
    }
    case 0x0209:
    case 0x1105: {
        const bool sz = type == 0x1105;
        const std::uint32_t offset = x.u32(4);
        const std::uint16_t segment = x.u16(8);
        const std::uint8_t flags = x.u8(10);
        const Name n = Name::at(x, 11, sz);
        if (brief()) {
            w.print("\t%s: (%hX:%lX) ", x.name, H(segment), L(offset));
            n.print_quoted();
        } else {
            w.print("\t%8X address (offset)\n", U(offset));
            w.print("\t%8.4hX address (segment)\n", H(segment));
            n.print_length_line();
            w.write("\t\t flags:\n");
            print_flag_lines(flags, kProcedureFlags);
        }
        break;
    }
    case 0x100D: register_relative(x, false); break;
    case 0x1111: register_relative(x, true); break;
    case 0x0400:
    case 0x0401: {
        const std::uint32_t checksum = x.u32(4), offset = x.u32(8);
        const std::uint16_t module = x.u16(12);
        if (brief()) {
            w.print("\t%s: symbol offset %lX, module index %hX\n", x.name, L(offset), H(module));
        } else {
            w.print("\t%8lX checksum\n", L(checksum));
            w.print("\t%8lX symbol offset\n", L(offset));
            w.print("\t%8hX module index\n", H(module));
        }
        break;
    }
    case 0x1125:
    case 0x1127: {
        const std::uint32_t checksum = x.u32(4), offset = x.u32(8);
        const std::uint16_t module = x.u16(12);
        const std::string name = x.sz(14);
        if (brief()) {
            w.print("\t%s: offset %lX, module index %hX\n", x.name, L(offset), H(module));
        } else {
            w.print("\t%8lX checksum\n", L(checksum));
            w.print("\t%8lX offset\n", L(offset));
            w.print("\t%8hX module index\n", H(module));
            w.print("\t%8hX length of name: \"%s\"\n", H(name.size()), name.c_str());
        }
        break;
    }
    case 0x1012: {
        std::uint32_t v[5];
        for (int i = 0; i < 5; ++i) v[i] = x.u32(4 + 4 * i);
        const std::uint16_t features = x.u16(26);
        if (brief()) {
            w.print("\t%s\n", x.name);
        } else {
            w.print("\t%8lX size of locals\n", L(v[0]));
            w.print("\t%8lX unknown #1\n", L(v[1]));
            w.print("\t%8lX unknown #2\n", L(v[2]));
            w.print("\t%8lX size of saved registers\n", L(v[3]));
            w.print("\t%8lX unknown #3\n", L(v[4]));
            w.print("\t%8hX feature flags:\n", H(features));
            print_flag_lines(features, kFeatureFlags);
        }
        break;
    }
    case 0x000C:
    case 0x000D:
    case 0x000E:
    case 0x020A:
    case 0x020B:
    case 0x020C:
    case 0x020D:
    case 0x020E: w.write("*** dump not implemented\n"); break;
    case 0x112C:
    case 0x1136:
    case 0x1137:
    case 0x1138:
    case 0x1139:
    case 0x113A:
        if (full()) dump_hex_block(x.r);
        break;
    default: break;
    }
}

}  // namespace

void dump_symbol_records(const ByteView& b) {
    Output& w = out();
    std::uint64_t at = 0;
    // A record that would end beyond the block ends the walk.
    while (record_inside(b, at, 2)) {
        const std::uint32_t length = b.u16(at);
        std::uint16_t type = 0;
        try {
            const ByteView record = b.sub(at, 2 + std::uint64_t(length));
            type = record.u16(2);
            const Rec x{record, name_of(kSymbolNames, type, "unknown")};
            if (full()) {
                w.print("\n");
                w.print("\t%8hX length\n", H(length));
                w.print("\t%8hX type (%s)\n", H(type), x.name);
            }
            print_record(x, type);
        } catch (const ReadOutside&) {
            report_damage("CodeView symbol record (type %04X) at offset 0x%llX of its block runs past its own length",
                          U(type), static_cast<unsigned long long>(at));
            return;
        }
        at += 2 + std::uint64_t(length);
    }
}

void dump_hex_block(const ByteView& bytes) {
    Output& w = out();
    const std::uint64_t n = bytes.size();
    if (n == 0) {
        w.put('\n');
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto data = bytes.bytes(0, n);
    for (std::uint64_t line = 0; line < n; line += 16) {
        const std::uint64_t count = n - line < 16 ? n - line : 16;
        char text[16 * 3 + 2 + 16 + 1];
        std::size_t k = 0;
        for (std::uint64_t i = 0; i < 16; ++i) {
            if (i < count) {
                const std::uint8_t c = data[line + i];
                text[k++] = kHex[c >> 4];
                text[k++] = kHex[c & 15];
                text[k++] = ' ';
            } else {
                text[k++] = ' ';
                text[k++] = ' ';
                text[k++] = ' ';
            }
        }
        text[k++] = ' ';
        text[k++] = ' ';
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t c = data[line + i];
            text[k++] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
        }
        text[k++] = '\n';
        w.write(std::string_view(text, k));
    }
}

}  // namespace binspy
