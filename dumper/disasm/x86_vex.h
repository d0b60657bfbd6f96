// The VEX encodings as the i386 and x64 decoders share them: the prefix
// (two bytes C5, three bytes C4), the vector register names, the widths of
// the vector size modes and the operand formatters of the VEX forms. Each
// decoder keeps the VEX fields of its instruction (vex, vl, vw, vvvv) beside
// its other decoding state; nothing here keeps state of its own.
#pragma once
#include <cstdint>

#include "dumper/disasm/text_out.h"
#include "dumper/disasm/x86_table_types.h"
#include "dumper/disasm/x86_vex_tables.h"

namespace binspy::disasm::x86_common {

// clang-format off
inline constexpr const char* kRegVector[3][32] = {
    {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
     "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
     "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31"},
    {"ymm0", "ymm1", "ymm2", "ymm3", "ymm4", "ymm5", "ymm6", "ymm7", "ymm8", "ymm9", "ymm10", "ymm11", "ymm12",
     "ymm13", "ymm14", "ymm15", "ymm16", "ymm17", "ymm18", "ymm19", "ymm20", "ymm21", "ymm22", "ymm23", "ymm24",
     "ymm25", "ymm26", "ymm27", "ymm28", "ymm29", "ymm30", "ymm31"},
    {"zmm0", "zmm1", "zmm2", "zmm3", "zmm4", "zmm5", "zmm6", "zmm7", "zmm8", "zmm9", "zmm10", "zmm11", "zmm12",
     "zmm13", "zmm14", "zmm15", "zmm16", "zmm17", "zmm18", "zmm19", "zmm20", "zmm21", "zmm22", "zmm23", "zmm24",
     "zmm25", "zmm26", "zmm27", "zmm28", "zmm29", "zmm30", "zmm31"},
};
// clang-format on

constexpr bool is_vector_mode(int mode) { return mode >= kModeVx; }
constexpr bool is_mask_mode(int mode) { return mode == kModeKw || mode == kModeKb; }
inline constexpr const char* kRegMask[8] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
// EVEX.b in register form: the rounding mode, by EVEX.L'L.
inline constexpr const char* kRounding[4] = {"{rn-sae}", "{rd-sae}", "{ru-sae}", "{rz-sae}"};

// Bytes an operand of the mode covers at vector length vl (0: 128 bits,
// 1: 256) and VEX.W w; 0 for a mode that is not a vector or scalar width.
constexpr unsigned vector_bytes(int mode, unsigned vl, bool w) {
    const unsigned full = 16u << vl;
    switch (mode) {
        case kModeB: return 1;
        case kModeW: return 2;
        case kModeD: return 4;
        case kModeQ: return 8;
        case kModeO: case kModeVo: return 16;
        case kModeVy: return 32;
        case kModeVx: return full;
        case kModeVh: return full / 2;
        case kModeVq: return full / 4;
        case kModeVe: return full / 8;
        case kModeVqw: return w ? full : full / 2;
        case kModeVdw: return w ? full / 2 : full;
        case kModeSw: return w ? 8 : 4;
        case kModeVdup: return vl == 0 ? 8 : full;
        case kModeKw: return w ? 8 : 2;
        case kModeKb: return w ? 4 : 1;
        default: return 0;
    }
}

// The register that holds an operand of that many bytes.
inline const char* vector_register(unsigned bytes, unsigned index) {
    return kRegVector[bytes >= 64 ? 2 : bytes >= 32 ? 1 : 0][index & 31];
}

inline void vector_size_text(TextOut& o, unsigned bytes) {
    switch (bytes) {
        case 1: o.str("byte ptr "); break;
        case 2: o.str("word ptr "); break;
        case 4: o.str("dword ptr "); break;
        case 8: o.str("qword ptr "); break;
        case 16: o.str("xmmword ptr "); break;
        case 32: o.str("ymmword ptr "); break;
        case 64: o.str("zmmword ptr "); break;
        default: break;
    }
}

// The formatters of the VEX operands. D provides vl, vw, vvvv, reg, rm,
// mod, the cursor, memory_operand(o, mode, index_mode) and gp_register(mode,
// index) for the integer forms.

// Register numbers past 15 come from EVEX.R' (reg), EVEX.X (rm), EVEX.V'
// (vvvv); d.reg_high and d.rm_high hold 16 or 0, d.vvvv is whole.

template <class D>
void OP_VG(D& d, TextOut& o, int mode) {
    if (is_mask_mode(mode)) o.str(kRegMask[d.reg & 7]);
    else if (!is_vector_mode(mode)) OP_G(d, o, mode);
    else o.str(vector_register(vector_bytes(mode, d.vl, d.vw), d.reg + d.reg_high));
}

template <class D>
void OP_VV(D& d, TextOut& o, int mode) {
    if (mode == kModeY) o.str(d.gp_register(kModeY, d.vvvv & 15));
    else if (is_mask_mode(mode)) o.str(kRegMask[d.vvvv & 7]);
    else o.str(vector_register(vector_bytes(mode, d.vl, d.vw), d.vvvv));
}

template <class D>
void OP_VE(D& d, TextOut& o, int mode) {
    if (d.mod != 3) {
        d.memory_operand(o, mode, kModeNone);
        return;
    }
    ++d.cur;  // the ModRM byte
    if (is_mask_mode(mode)) {
        o.str(kRegMask[d.rm & 7]);
        return;
    }
    o.str(vector_register(vector_bytes(mode, d.vl, d.vw), d.rm + d.rm_high));
    if (d.rounding >= 0) {
        o.put(',');
        o.str(kRounding[d.rounding]);
    }
}

// Bytes of a memory operand of the mode, for the displacement scale of
// EVEX (disp8 times N).
template <class D>
unsigned memory_bytes(const D& d, int mode) {
    switch (mode) {
        case kModeY: case kModeSw: return d.vw ? 8 : 4;
        case kModeRB: return 1;
        case kModeRW: return 2;
        case kModeV: case kModeZ: return unsigned(d.opsize) / 8;
        default: return vector_bytes(mode, d.vl, d.vw);
    }
}

// EVEX memory operands: a broadcast element (EVEX.b) prints its own size and
// {1toN}; an 8-bit displacement counts in units of the operand (or of the
// element when broadcast).
struct EvexMemory {
    unsigned size_bytes = 0;  // the size to print, 0: the mode's own
    unsigned broadcast = 0;   // N of {1toN}, 0 without
    unsigned disp8_scale = 1;
};
template <class D>
EvexMemory evex_memory(const D& d, int mode) {
    EvexMemory m;
    if (!d.evex) return m;
    const unsigned bytes = memory_bytes(d, mode);
    if (d.broadcast && is_vector_mode(mode)) {
        m.size_bytes = d.vw ? 8 : 4;
        m.broadcast = bytes / m.size_bytes;
        m.disp8_scale = m.size_bytes;
    } else if (bytes) {
        m.disp8_scale = bytes;
    }
    return m;
}

inline void broadcast_text(TextOut& o, unsigned n) {
    if (!n) return;
    o.str("{1to");
    o.dec(n);
    o.put('}');
}

// The fourth register of the blends, in the top four bits of a trailing
// byte (the top three in 32-bit code, which has eight registers).
template <class D>
void OP_VIS4(D& d, TextOut& o, int mode) {
    const unsigned index = d.next() >> 4;
    o.str(vector_register(vector_bytes(mode, d.vl, d.vw), index & d.vector_index_mask()));
}

// A gather's memory operand: the index is a vector register of the mode's
// width; the size printed is that of one element.
template <class D>
void OP_VSIB(D& d, TextOut& o, int mode) {
    d.memory_operand(o, kModeSw, mode);
}

// The template macros of the VEX forms.
inline void vex_expand(TextOut& t, const char* tmpl, bool w, unsigned vl) {
    for (const char* p = tmpl; *p; ++p) {
        switch (*p) {
            case 'Y': t.put(w ? 'q' : 'd'); break;
            case 'P': t.put(w ? 'd' : 's'); break;
            case 'U': t.str(vl ? "all" : "upper"); break;
            case 'Z': t.str(w ? "64" : "32"); break;
            case 'H': t.str(w ? "16" : "8"); break;
            case 'B': t.put(w ? 'w' : 'b'); break;
            case 'Q': t.put(w ? 'q' : 'w'); break;
            case 'K': t.put(w ? 'd' : 'b'); break;
            case 'F': t.str(w ? "64x2" : "32x4"); break;
            case 'G': t.str(w ? "64x4" : "32x8"); break;
            default: t.put(*p);
        }
    }
    t.put(' ');
}

// The fields of a VEX prefix.
struct VexPrefix {
    unsigned rxb = 0;  // R, X and B in the bit positions of a REX byte, no longer inverted
    bool w = false;
    unsigned vvvv = 0;
    unsigned vl = 0;
    unsigned map = 0;  // 1: 0F, 2: 0F 38, 3: 0F 3A
    unsigned pp = 0;   // 0: none, 1: 66, 2: F3, 3: F2
};

// Whether the bytes at a C4 or C5 name a map of the tables: a C4 whose map
// field is outside 1 to 3 is taken as a "(bad)" byte of its own.
constexpr bool vex_map_known(std::uint8_t lead, std::uint8_t b1) {
    return lead == 0xC5 || ((b1 & 0x1F) >= 1 && (b1 & 0x1F) <= 3);
}

// Reads the VEX prefix (C4 or C5 and its one or two bytes) at the cursor.
template <class D>
VexPrefix read_vex(D& d) {
    VexPrefix v;
    const std::uint8_t lead = d.next();
    const std::uint8_t b1 = d.next();
    std::uint8_t last = b1;
    if (lead == 0xC5) {
        v.rxb = (~b1 >> 5) & 4u;
        v.map = 1;
    } else {
        v.rxb = (~b1 >> 5) & 7u;
        v.map = b1 & 0x1Fu;
        last = d.next();
        v.w = (last & 0x80) != 0;
    }
    v.vvvv = (~last >> 3) & 15u;
    v.vl = (last >> 2) & 1u;
    v.pp = last & 3u;
    return v;
}

// The entry of a VEX opcode (the opcode byte is consumed here), before
// groups are resolved; the map is one vex_map_known accepted.
template <class D>
const Entry* vex_entry(D& d, const VexPrefix& v) {
    const std::uint8_t opcode = d.next();
    return &vex::kMaps[v.map - 1][v.pp][opcode];
}

// The fields of an EVEX prefix (62 and three bytes).
struct EvexPrefix {
    unsigned rxb = 0;        // R, X and B in the bit positions of a REX byte
    bool r_high = false;     // R': reg + 16
    bool v_high = false;     // V': vvvv + 16 (and the gather index)
    bool w = false;
    unsigned vvvv = 0;
    unsigned map = 0, pp = 0;
    unsigned ll = 0;         // vector length, or the rounding mode with b in register form
    bool b = false, z = false;
    unsigned mask = 0;       // aaa: the opmask register, 0 for none
};

// Whether the bytes after a 62 are an EVEX prefix the tables reach: a map
// of 0F, 0F 38 or 0F 3A and the fixed bits as they must be.
constexpr bool evex_known(std::uint8_t p0, std::uint8_t p1) {
    return (p0 & 0x0C) == 0 && (p0 & 3) != 0 && (p1 & 4) != 0;
}

template <class D>
EvexPrefix read_evex(D& d) {
    EvexPrefix e;
    ++d.cur;  // 62
    const std::uint8_t p0 = d.next(), p1 = d.next(), p2 = d.next();
    e.rxb = (~p0 >> 5) & 7u;
    e.r_high = !(p0 & 0x10);
    e.map = p0 & 3u;
    e.w = (p1 & 0x80) != 0;
    e.vvvv = (~p1 >> 3) & 15u;
    e.pp = p1 & 3u;
    e.z = (p2 & 0x80) != 0;
    e.ll = (p2 >> 5) & 3u;
    e.b = (p2 & 0x10) != 0;
    e.v_high = !(p2 & 0x08);
    e.mask = p2 & 7u;
    return e;
}

// The entry of an EVEX opcode: the EVEX row, or the VEX row where EVEX has
// none of its own.
template <class D>
const Entry* evex_entry(D& d, const EvexPrefix& e) {
    const std::uint8_t opcode = d.next();
    const Entry* row = &vex::kEvex[e.map - 1][e.pp][opcode];
    if (!row->is_indirection() && row->tmpl[0] == '(') row = &vex::kMaps[e.map - 1][e.pp][opcode];
    return row;
}

// The opmask and zeroing of an EVEX instruction follow its first operand.
inline void mask_text(TextOut& o, unsigned mask, bool zeroing) {
    if (mask) {
        o.str("{k");
        o.dec(mask);
        o.put('}');
    }
    if (zeroing) o.str("{z}");
}

// Resolves groups and subgroups, writes the mnemonic and runs the operands.
template <class D>
void vex_operands(D& d, TextOut& t, TextOut (&o)[kSlots], const Entry* e, unsigned reg3) {
    // The operands are read in the order of the slots; FMA4 under W prints
    // its last two in the other order.
    bool swap_last = false;
    if (e->is_indirection() && e->op[0].arg >= vex::kFma4First) {
        swap_last = d.vw;
        e = &vex::kFma4[e->op[0].arg - vex::kFma4First];
    } else if (e->is_indirection()) {
        e = &vex::kGroups[e->op[0].arg][reg3];
        if (e->is_indirection()) e = &vex::kSubgroups[e->op[0].arg][d.mod == 3];
    }
    vex_expand(t, e->tmpl, d.vw, d.vl);
    for (int i = 0; i < kSlots; ++i)
        if (e->op[i].fmt != Fmt::None) d.run(o[swap_last && i >= 2 ? 5 - i : i], e->op[i]);
    if (d.evex) mask_text(o[0], d.mask, d.zeroing);
}

// The legacy three-byte maps: 0F 38 and 0F 3A. F2 and F3 choose before 66
// (crc32 takes 66 as its operand size).
inline const x86::Table& legacy_three_byte(std::uint8_t escape, unsigned prefixes) {
    const unsigned pp = (prefixes & kRepnz) ? 3 : (prefixes & kRepz) ? 2 : (prefixes & kData16) ? 1 : 0;
    return vex::kLegacy[escape == 0x3A][pp];
}

// popcnt, tzcnt and lzcnt: F3 names the instruction and 66 is its operand
// size, so F3 chooses the table before 66 for these rows.
constexpr bool f3_integer_row(std::uint8_t opcode, unsigned prefixes) {
    return (prefixes & (kRepz | kRepnz)) == kRepz && (opcode == 0xB8 || opcode == 0xBC || opcode == 0xBD);
}

}  // namespace binspy::disasm::x86_common
