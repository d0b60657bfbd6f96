// What the i386 and x64 decoders share: the legacy prefixes, the register
// names both spell alike, the segment-override texts, the operand formatters
// whose output does not depend on the mode, the x87 escape and the joining of
// mnemonic and operands. Internal to the two decoders; everything here is
// inline or a template, so each decoder compiles it as its own code.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "dumper/disasm/text_out.h"
#include "dumper/disasm/x86_table_types.h"

namespace binspy::disasm::x86_common {

enum Prefix : unsigned {
    kRepz = 1u << 0, kRepnz = 1u << 1, kLock = 1u << 2,
    kCs = 1u << 3, kSs = 1u << 4, kDs = 1u << 5, kEs = 1u << 6, kFs = 1u << 7, kGs = 1u << 8,
    kData16 = 1u << 9,
    kAddrSize = 1u << 10,  // 67: 16-bit addresses in 32-bit code, 32-bit ones in 64-bit code
    kFwait = 1u << 11,
};

constexpr unsigned prefix_flag(std::uint8_t b) {
    switch (b) {
        case 0xF3: return kRepz;
        case 0xF2: return kRepnz;
        case 0xF0: return kLock;
        case 0x2E: return kCs;
        case 0x36: return kSs;
        case 0x3E: return kDs;
        case 0x26: return kEs;
        case 0x64: return kFs;
        case 0x65: return kGs;
        case 0x66: return kData16;
        case 0x67: return kAddrSize;
        case 0x9B: return kFwait;
        default: return 0;
    }
}
inline constexpr auto kPrefixFlags = [] {
    std::array<unsigned, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = prefix_flag(std::uint8_t(b));
    return t;
}();

inline constexpr const char* kRegMmx[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
inline constexpr const char* kSreg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "?", "?"};

// Segment-override texts in the order memory operands print them.
struct SegmentText {
    unsigned flag;
    const char* text;
};
inline constexpr SegmentText kSegmentOrder[] = {{kCs, "cs:"}, {kDs, "ds:"}, {kSs, "ss:"},
                                                {kEs, "es:"}, {kFs, "fs:"}, {kGs, "gs:"}};

inline constexpr std::size_t kOperandSize = 256;

inline void segment_texts(TextOut& o, unsigned prefixes) {
    for (const auto& s : kSegmentOrder)
        if (prefixes & s.flag) o.str(s.text);
}

// The bracketed part of a memory operand: the base, "+" and the index, "*"
// and the scale (with a SIB byte), then the displacement: one byte as a
// signed number, four bytes through disp32 (which may name a relocation).
// base and index are null where there is none.
template <class Disp32>
void bracketed_address(TextOut& o, const char* base, bool has_sib, const char* index, unsigned scale,
                       int disp_bytes, std::int64_t disp, Disp32 disp32) {
    o.put('[');
    if (base) o.str(base);
    if (has_sib) {
        if (index) {
            if (base) o.put('+');
            o.str(index);
        }
        if (scale != 0) {
            o.put('*');
            o.dec(1u << scale);
        }
    }
    if (disp_bytes == 1) {
        o.signed_hex(disp);
    } else if (disp_bytes == 4) {
        if (base || has_sib) o.put('+');
        disp32();
    }
    o.put(']');
}

// The prefix words before the mnemonic; F2 and F3 before 0F select a table
// instead.
inline void prefix_words(TextOut& t, unsigned prefixes, std::uint8_t first) {
    if ((prefixes & kRepz) && first != 0x0F) t.str("repz ");
    if ((prefixes & kRepnz) && first != 0x0F) t.str("repnz ");
    if (prefixes & kLock) t.str("lock ");
}

// The operand formatters both decoders spell alike; D is the decoder, whose
// cur is its cursor and whose reg the ModRM reg field (with REX.R in x64).

template <class D>
void control_register(D& d, TextOut& o, const char* prefix) {
    ++d.cur;  // the ModRM byte
    o.str(prefix);
    o.dec(d.reg);
}
template <class D>
void OP_CR(D& d, TextOut& o, int) { control_register(d, o, "cr"); }
template <class D>
void OP_DR(D& d, TextOut& o, int) { control_register(d, o, "dr"); }
template <class D>
void OP_TR(D& d, TextOut& o, int) { control_register(d, o, "tr"); }
template <class D>
void OP_ST0(D&, TextOut& o, int) { o.str("st(0)"); }
template <class D>
void OP_SHIFT1(D&, TextOut& o, int) { o.put('1'); }
template <class D>
void OP_MODRM(D& d, TextOut&, int) { ++d.cur; }
template <class D>
void OP_STRING(D&, TextOut&, int) {}

template <class D>
using Formatter = void (*)(D&, TextOut&, int);

// The VEX operand formatters (x86_vex.h).
template <class D> void OP_VG(D& d, TextOut& o, int mode);
template <class D> void OP_VE(D& d, TextOut& o, int mode);
template <class D> void OP_VV(D& d, TextOut& o, int mode);
template <class D> void OP_VIS4(D& d, TextOut& o, int mode);
template <class D> void OP_VSIB(D& d, TextOut& o, int mode);

// The formatters of decoder D indexed by Fmt: D's own, found beside D's type,
// and the shared ones above. One indirect call per operand slot, as a table of
// the decoder's own would make.
template <class D>
inline constexpr Formatter<D> kFormatters[] = {
    [](D&, TextOut&, int) {},
    [](D& d, TextOut& o, int a) { OP_RM(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_RM_MMX(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_RM_XMM(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_G(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_SREG(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_RMREG(d, o, a); },
    OP_CR<D>,
    OP_DR<D>,
    OP_TR<D>,
    [](D& d, TextOut& o, int a) { OP_REG(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_I(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_sI(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_J(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_DIR(d, o, a); },
    [](D& d, TextOut& o, int a) { OP_OFF(d, o, a); },
    OP_ST0<D>,
    [](D& d, TextOut& o, int a) { OP_STI(d, o, a); },
    OP_SHIFT1<D>,
    OP_MODRM<D>,
    OP_STRING<D>,
    OP_VG<D>,
    OP_VE<D>,
    OP_VV<D>,
    OP_VIS4<D>,
    OP_VSIB<D>,
};

// Runs the formatter a slot names.
template <class D>
void run_slot(D& d, TextOut& o, const Slot& s) {
    static_assert(std::size(kFormatters<D>) == static_cast<std::size_t>(Fmt::VSIB) + 1);
    kFormatters<D>[static_cast<std::size_t>(s.fmt)](d, o, s.arg);
}

// st(i) of the register forms, i the ModRM rm field without REX.B.
inline void st_register(TextOut& o, unsigned rm3) {
    o.str("st(");
    o.dec(rm3);
    o.put(')');
}

// The x87 escapes D8 to DF: memory forms by reg, register forms by reg and
// then, for the register groups, by rm. reg3 and rm3 are the bare 3-bit
// fields; d.expand writes the mnemonic, d.run an operand.
template <class D, class Memory, class Registers, class Groups>
void x87_escape(D& d, TextOut& t, TextOut (&o)[kSlots], std::uint8_t opcode, std::uint8_t modrm, unsigned reg3,
                unsigned rm3, const Memory& memory, const Registers& registers, const Groups& groups) {
    const unsigned esc = opcode - 0xD8u;
    if (d.mod != 3) {
        const Entry& e = memory[esc][reg3];
        d.expand(t, e.tmpl);
        d.run(o[0], e.op[0]);
        return;
    }
    ++d.cur;
    const Entry& e = registers[esc][reg3];
    if (!e.is_indirection()) {
        d.expand(t, e.tmpl);
        d.run(o[0], e.op[0]);
        d.run(o[1], e.op[1]);
    } else {
        d.expand(t, groups[e.op[0].arg][rm3]);
        if (opcode == 0xDF && modrm == 0xE0) o[0].str("ax");
    }
}

// The mnemonic (with its blank) padded to column, then the operands that
// printed anything, joined by commas.
inline void compose(TextOut& t, const TextOut (&o)[kSlots], std::size_t column) {
    t.pad_to(column);
    bool first_operand = true;
    for (const TextOut& op : o) {
        if (op.empty()) continue;
        if (!first_operand) t.put(',');
        t.str(op.view());
        first_operand = false;
    }
}

}  // namespace binspy::disasm::x86_common
