// CodeView type records (the LF_ records), the $$TYPES block and the names of
// type indices.
#include <cstdio>

#include "dumper/context.h"
#include "dumper/debug/codeview.h"
#include "dumper/debug/codeview_internal.h"

namespace binspy {

using namespace cv;

namespace {

// A name field: length-prefixed or zero-terminated.
struct Name {
    bool sz = false;
    LpName lp;
    std::string text;
    static Name at(const ByteView& r, std::uint64_t off, bool sz) {
        Name n;
        n.sz = sz;
        if (sz) n.text = sz_name(r, off);
        else n.lp = lp_name(r, off);
        return n;
    }
    std::uint32_t bytes() const { return sz ? static_cast<std::uint32_t>(text.size()) + 1 : 1u + lp.length; }
    void print_quoted() const {
        if (sz) out().print("\"%s\"\n", text.c_str());
        else out().print("\"%.*s\"\n", lp.width(), lp.data());
    }
    void print_length_line() const {
        if (sz) out().print("\t%8hX length of name: \"%s\"\n", H(text.size()), text.c_str());
        else out().print("\t%8hX length of name: \"%.*s\"\n", H(lp.length), lp.width(), lp.data());
    }
};

struct TypeRec {
    ByteView r;  // the record, its length field first
    std::uint16_t leaf;
    const char* name;
    std::uint32_t number;
};

// Classes and structures: 16-bit (0x0004/0x0005) or 32-bit indices.
void class_record(const TypeRec& x, bool wide, bool sz) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint16_t count = r.u16(4);
    std::uint16_t props;
    std::uint32_t fields, derived, vshape, at;
    if (wide) {
        props = r.u16(6);
        fields = r.u32(8);
        derived = r.u32(12);
        vshape = r.u32(16);
        at = 20;
    } else {
        fields = r.u16(6);
        props = r.u16(8);
        derived = r.u16(10);
        vshape = r.u16(12);
        at = 14;
    }
    const Numeric size = numeric_leaf(r, at);
    const Name n = Name::at(r, at + size.size, sz);
    if (brief()) {
        w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(fields));
        return;
    }
    w.print("\t%8hX number of elements\n", H(count));
    w.print("\t%8lX field list: %s\n", L(fields), type_index_name(fields));
    w.print("\t%8lX derived list: %s\n", L(derived), type_index_name(derived));
    w.print("\t%8lX vshape table: %s\n", L(vshape), type_index_name(vshape));
    w.print("\t%8X structure size\n", U(size.value));
    n.print_length_line();
    print_flag_lines(props, kClassProperties);
}

void union_record(const TypeRec& x, bool sz) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint16_t count = r.u16(4), props = r.u16(6);
    const std::uint32_t fields = r.u32(8);
    const Numeric size = numeric_leaf(r, 12);
    const Name n = Name::at(r, 12 + size.size, sz);
    if (brief()) {
        w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(fields));
        return;
    }
    w.print("\t%8hX number of elements\n", H(count));
    w.print("\t%8lX field list: %s\n", L(fields), type_index_name(fields));
    w.print("\t%8X union size\n", U(size.value));
    n.print_length_line();
    print_flag_lines(props, kUnionProperties);
}

void enum_record(const TypeRec& x, bool sz) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint16_t count = r.u16(4);
    const std::uint32_t underlying = r.u32(8), fields = r.u32(12);
    const Name n = Name::at(r, 16, sz);
    if (brief()) {
        w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(underlying));
        return;
    }
    w.print("\t%8lX enum type: %s\n", L(underlying), type_index_name(underlying));
    w.print("\t%8lX elements\n", L(count));
    w.print("\t%8lX field list: %s\n", L(fields), type_index_name(fields));
    n.print_length_line();
}

void procedure_record(const TypeRec& x, bool wide) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint32_t ret = wide ? r.u32(4) : r.u16(4);
    const std::uint8_t cc = r.u8(wide ? 8 : 6);
    const std::uint16_t argc = r.u16(wide ? 10 : 8);
    const std::uint32_t args = wide ? r.u32(12) : r.u16(10);
    if (brief()) {
        w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(ret));
        return;
    }
    w.print("\t%8lX return type: %s\n", L(ret), type_index_name(ret));
    w.print("\t%8X calling convention: %s\n", U(cc), name_of(kCallingConventions, cc, "unknown"));
    w.print("\t%8hX arguments\n", H(argc));
    w.print("\t%8lX argument list: %s\n", L(args), type_index_name(args));
}

void arglist_record(const TypeRec& x, bool wide) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint32_t count = wide ? r.u32(4) : r.u16(4);
    const std::uint32_t step = wide ? 4 : 2;
    // The whole list must lie in the record before a line of it prints.
    r.need(wide ? 8 : 6, std::uint64_t(count) * step);
    if (brief()) {
        w.print("\t%04X %s\n", U(x.number), x.name);
        return;
    }
    w.print("\t%8lX arguments:\n", L(count));
    const std::uint64_t first = wide ? 8 : 6;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t t = wide ? r.u32(first + 4ull * i) : r.u16(first + 2ull * i);
        w.print("\t\t %8lX type: %s\n", L(t), type_index_name(t));
    }
}

void array_record(const TypeRec& x, bool sz) {
    Output& w = out();
    const ByteView& r = x.r;
    const std::uint32_t element = r.u32(4), index = r.u32(8);
    const Numeric size = numeric_leaf(r, 12);
    const Name n = Name::at(r, 12 + size.size, sz);
    if (brief()) {
        w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(element));
        return;
    }
    w.print("\t%8lX element type: %s\n", L(element), type_index_name(element));
    w.print("\t%8lX index type: %s\n", L(index), type_index_name(index));
    w.print("\t%8X array size\n", U(size.value));
    n.print_length_line();
}

// The members of a field list (wide: the 32-bit-index list). A member leaf
// without a printer ends the list.
void field_list(const TypeRec& x, bool wide) {
    Output& w = out();
    const ByteView& r = x.r;
    if (brief()) w.print("\t%04X %s:\n", U(x.number), x.name);
    std::uint64_t at = 4;
    while (at < r.size()) {
        const std::uint16_t leaf = r.u16(at);
        const char* leaf_name = name_of(kLeafNames, leaf, "unknown");
        std::uint64_t next;
        if (leaf == 0x0403 || (wide && leaf == 0x1502)) {
            const bool sz = leaf == 0x1502;
            const Numeric value = numeric_leaf(r, at + 4);
            const Name n = Name::at(r, at + 4 + value.size, sz);
            next = at + 4 + value.size + n.bytes();
            if (brief()) {
                w.print("\t     %s: %8X ", leaf_name, U(value.value));
                n.print_quoted();
            } else {
                w.print("\t%8lX type: %s\n", L(leaf), leaf_name);
                w.print("\t%8X value\n", U(value.value));
                n.print_length_line();
            }
        } else if ((!wide && leaf == 0x0406) || (wide && (leaf == 0x1405 || leaf == 0x150D))) {
            const bool sz = leaf == 0x150D;
            const std::uint32_t type = wide ? r.u32(at + 4) : r.u16(at + 2);
            const std::uint64_t num_at = at + (wide ? 8 : 6);
            const Numeric offset = numeric_leaf(r, num_at);
            const Name n = Name::at(r, num_at + offset.size, sz);
            next = num_at + offset.size + n.bytes();
            if (brief()) {
                w.print("\t     %s: %04X %s ", leaf_name, U(offset.value), type_index_name(type));
                n.print_quoted();
            } else {
                w.print("\t%8lX type: %s\n", L(leaf), leaf_name);
                w.print("\t%8lX type: %s\n", L(type), type_index_name(type));
                w.print("\t%8X field offset\n", U(offset.value));
                n.print_length_line();
            }
        } else {
            w.print("*** dump not implemented: %X\n", U(leaf));
            return;
        }
        // Pad bytes (F0 to FF) say in their low bits how far the next member
        // lies; F0 says nothing, and is stepped over as one byte so the walk
        // always moves on.
        at = next;
        while (at < r.size()) {
            const std::uint8_t pad = r.u8(at);
            if (pad <= 0xEF) break;
            at += (pad & 0xF) ? (pad & 0xF) : 1;
        }
    }
}

void print_type(const TypeRec& x) {
    Output& w = out();
    const ByteView& r = x.r;
    switch (x.leaf) {
    case 0x0001: case 0x0002: case 0x0003: case 0x0006: case 0x0007:
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x000E:
    case 0x000F: case 0x0010: case 0x0011: case 0x0012: case 0x0013: case 0x0014: case 0x0015:
    case 0x0200: case 0x0202: case 0x0205: case 0x0206: case 0x0207: case 0x0208:
    case 0x0209: case 0x020A: case 0x020B:
    case 0x1009: case 0x100A: case 0x100B: case 0x100D: case 0x100F:
    case 0x1200: case 0x1202: case 0x1204: case 0x1206: case 0x1207: case 0x120B:
        w.print("\t%s:\n", x.name);
        break;
    case 0x0004:
    case 0x0005: class_record(x, false, false); break;
    case 0x0008: procedure_record(x, false); break;
    case 0x0016: {
        const std::uint32_t stamp = r.u32(4), age = r.u32(8);
        const LpName n = lp_name(r, 12);
        if (brief()) {
            w.print("\t%04X %s: \"%.*s\"\n", U(x.number), x.name, n.width(), n.data());
        } else {
            w.print("\t%8lX timestamp (%.24s)\n", L(stamp), time_text(stamp).c_str());
            w.print("\t%8lX age\n", L(age));
            w.print("\t%8hX length of name: \"%.*s\"\n", H(n.length), n.width(), n.data());
        }
        break;
    }
    case 0x0201: arglist_record(x, false); break;
    case 0x0204: field_list(x, false); break;
    case 0x020C:
        if (brief()) {
            w.print("\t%04X %s\n", U(x.number), x.name);
        } else {
            const std::uint64_t length = r.size() - 2;
            dump_symbol_records(r.sub(4, length >= 4 ? length - 4 : 0));
        }
        break;
    case 0x1001: {
        const std::uint32_t type = r.u32(4);
        const std::uint16_t attrs = r.u16(8);
        const char* c = attrs & 1 ? " const" : "";
        const char* v = attrs & 2 ? " volatile" : "";
        const char* u = attrs & 4 ? " unaligned" : "";
        if (brief()) {
            w.print("\t%04X %s:%s%s%s\n", U(x.number), x.name, c, v, u);
        } else {
            w.print("\t%8lX type: %s\n", L(type), type_index_name(type));
            w.print("\t%8s modifier:%s%s%s\n", "", c, v, u);
        }
        break;
    }
    case 0x1002: {
        const std::uint32_t type = r.u32(4), attrs = r.u32(8);
        const char* kind = name_of(kPointerTypes, attrs & 0x1F, "unknown");
        const char* mode = name_of(kPointerModes, (attrs >> 5) & 7, "unknown");
        if (brief()) {
            w.print("\t%04X %s: %s %s\n", U(x.number), x.name, kind, mode);
        } else {
            w.print("\t%8lX type: %s\n", L(type), type_index_name(type));
            w.print("\t%8X pointer type: %s\n", U(attrs & 0x1F), kind);
            w.print("\t%8X pointer mode: %s\n", U((attrs >> 5) & 7), mode);
            print_flag_lines(attrs, kPointerAttributes);
        }
        break;
    }
    case 0x1003: array_record(x, false); break;
    case 0x1004:
    case 0x1005: class_record(x, true, false); break;
    case 0x1006: union_record(x, false); break;
    case 0x1007: enum_record(x, false); break;
    case 0x1008: procedure_record(x, true); break;
    case 0x100C: {
        const std::uint32_t element = r.u32(4), index = r.u32(8);
        const LpName n = lp_name(r, 12);
        if (brief()) {
            w.print("\t%04X %s: %s\n", U(x.number), x.name, type_index_name(element));
        } else {
            w.print("\t%8lX element type: %s\n", L(element), type_index_name(element));
            w.print("\t%8lX index type: %s\n", L(index), type_index_name(index));
            w.print("\t%8hX length of name: \"%.*s\"\n", H(n.length), n.width(), n.data());
        }
        break;
    }
    case 0x1201: arglist_record(x, true); break;
    case 0x1203: field_list(x, true); break;
    case 0x1205: {
        const std::uint32_t type = r.u32(4);
        const std::uint8_t length = r.u8(8), position = r.u8(9);
        if (brief()) {
            w.print("\t%04X %s: %s %02X %02X\n", U(x.number), x.name, type_index_name(type), U(position),
                    U(length));
        } else {
            w.print("\t%8lX type: %s\n", L(type), type_index_name(type));
            w.print("\t%8X position\n", U(position));
            w.print("\t%8X length\n", U(length));
        }
        break;
    }
    case 0x120A: {
        const std::uint32_t rank = r.u32(4);
        r.need(12, std::uint64_t(rank) * 4);
        if (brief()) {
            w.print("\t%04X %s\n", U(x.number), x.name);
        } else {
            w.print("\t%8hX dimensions:\n", H(rank));
            for (std::uint32_t i = 0; i < rank; ++i) {
                const std::uint32_t t = r.u32(12 + 4ull * i);
                w.print("\t\t %8lX type: %s\n", L(t), type_index_name(t));
            }
        }
        break;
    }
    case 0x1503: array_record(x, true); break;
    case 0x1504:
    case 0x1505: class_record(x, true, true); break;
    case 0x1506: union_record(x, true); break;
    case 0x1507: enum_record(x, true); break;
    case 0x1515: {
        const std::string guid = guid_text(r, 4);
        const std::uint32_t age = r.u32(20);
        const std::string name = sz_name(r, 24);
        if (brief()) {
            w.print("\t%04X %s\n", U(x.number), x.name);
        } else {
            w.print("\t%8s GUID: %s\n", "-", guid.c_str());
            w.print("\t%8lX age\n", L(age));
            w.print("\t%8lX length of name: \"%s\"\n", L(name.size()), name.c_str());
        }
        break;
    }
    default: w.print("unknown type type: %04hx\n", H(x.leaf)); break;
    }
}

}  // namespace

const char* type_index_name(std::uint32_t index) {
    static char buffer[24];
    if (index >= 0x1000) {
        std::snprintf(buffer, sizeof buffer, "index %X", index - 0x1000);
        return buffer;
    }
    return name_of(kPrimitiveTypeNames, index, "unknown");
}

void dump_type_records(const ByteView& b) {
    Output& w = out();
    std::uint64_t at = 0;
    for (std::uint32_t number = 0; at < b.size(); ++number) {
        if (!record_inside(b, at, 4)) {
            report_damage("CodeView type record #%X at offset 0x%llX of its block runs past the block", U(number),
                          static_cast<unsigned long long>(at));
            return;
        }
        const std::uint32_t length = b.u16(at);
        const ByteView record = b.sub(at, 2 + std::uint64_t(length));
        TypeRec x{record, 0, nullptr, number};
        try {
            x.leaf = record.u16(2);
            x.name = name_of(kLeafNames, x.leaf, "unknown");
            if (full()) {
                w.print("\n");
                w.print("\t%8hX length\n", H(length));
                w.print("\t%8hX type (%s)\n", H(x.leaf), x.name);
                w.print("\t%8X index\n", U(number));
            }
            print_type(x);
        } catch (const ReadOutside&) {
            report_damage("CodeView type record #%X (leaf %04X) at offset 0x%llX of its block runs past its own length",
                          U(number), U(x.leaf), static_cast<unsigned long long>(at));
            return;
        }
        at += 2 + std::uint64_t(length);
    }
}

void dump_types_section(const ByteView& block) {
    if (!options().codeview) return;
    Output& w = out();
    if (!block.has(0, 4)) {
        report_damage("CodeView $$TYPES block of 0x%llX bytes has no room for its version",
                      static_cast<unsigned long long>(block.size()));
        return;
    }
    const std::uint32_t version = block.u32(0);
    if (version == 1 || version == 2 || version == 4) {
        w.print("\n\tCodeView type information ($$TYPES)\n\n");
        w.print("%8lX version\n", L(version));
        dump_type_records(block.from(4));
        first_block_flag() = false;
    } else if (first_block_flag()) {
        w.print("*** Unknown $$TYPES version: %lX ***\n\n", L(version));
    } else {
        w.print("\n\tCodeView type information ($$TYPES)\n");
        dump_type_records(block);
    }
}

}  // namespace binspy
