// The shape of the x86 opcode tables: an entry is a mnemonic template plus up
// to three operand slots, each naming an operand formatter and one integer
// (a size mode, a register code, or a group number). The x64 decoder reuses
// these types for its own tables.
#pragma once
#include <cstdint>

namespace binspy::disasm {

enum class Fmt : std::uint8_t {
    None,
    RM,       // E.m: register of set m by rm, or a memory operand
    RM_MMX,   // EM.m: mm register by rm, or a memory operand
    RM_XMM,   // EX.m: xmm register by rm, or a memory operand
    G,        // G.m: register of set m by reg
    SREG,     // Sw: segment register by reg
    RMREG,    // R.d: 32-bit register by rm, no ModRM consumed
    CR, DR, TR,
    REG,      // a fixed register by code
    I,        // Ib, Iw, Iv
    sI,       // sIb
    J,        // Jb, Jv
    DIR,      // Ap
    OFF,      // Ob, Ov
    ST0, STI, SHIFT1,
    MODRM,    // consumes the ModRM byte, prints nothing
    STRING,   // implicit string operand, prints nothing
    // The operands of VEX-encoded instructions (the vector modes below, or
    // a general register mode for the integer forms).
    VG,       // register by reg
    VE,       // register by rm, or a memory operand
    VV,       // register by VEX.vvvv
    VIS4,     // register by the top four bits of a trailing byte
    VSIB,     // memory operand whose index is a vector register
};

// Size modes. The x64 decoder adds z (16 bits at operand size 16, else 32)
// and y (32 bits, 64 with REX.W: the forms whose d operand widens).
enum : std::int16_t {
    kModeNone = 0, kModeB = 1, kModeV = 2, kModeW = 3, kModeD = 4, kModeQ = 5, kModeO = 6,
    kModeZ = 7, kModeY = 8,
    // x64 0F C7 /1: a qword, an xmmword with REX.W.
    kModeQO = 9,
    // Register eax (rax with REX.W in x64), memory a byte or a word: the
    // element moves of pextrb/pinsrb and pextrw.
    kModeRB = 10, kModeRW = 11,
    // Vector modes of the VEX operands: the whole vector (xmm or ymm by
    // VEX.L), its half, quarter or eighth (the source of a widening
    // conversion), a fixed xmm or ymm; for the gathers, the width that W
    // widens (QW) or narrows (DW).
    kModeVx = 20, kModeVh = 21, kModeVq = 22, kModeVe = 23, kModeVo = 24, kModeVy = 25,
    kModeVqw = 26, kModeVdw = 27,
    // A scalar element: a dword, a qword with VEX.W (the fused multiply-adds).
    kModeSw = 28,
    // vmovddup: a qword into xmm, the whole vector into ymm.
    kModeVdup = 29,
    // Opmask registers k0 to k7; in memory a word (a qword with W), or a
    // byte (a dword with W) in the 66 forms.
    kModeKw = 30, kModeKb = 31,
};

// Register codes of Fmt::REG.
enum : std::int16_t {
    kRegES = 100, kRegCS, kRegSS, kRegDS, kRegFS, kRegGS,
    kRegEAX = 107, kRegECX, kRegEDX, kRegEBX, kRegESP, kRegEBP, kRegESI, kRegEDI,
    kRegAL = 116, kRegCL, kRegDL, kRegBL, kRegAH, kRegCH, kRegDH, kRegBH,
    kRegAX = 124, kRegCX, kRegDX, kRegBX, kRegSP, kRegBP, kRegSI, kRegDI,
    kRegRAX = 132, kRegRCX, kRegRDX, kRegRBX, kRegRSP, kRegRBP, kRegRSI, kRegRDI,  // x64: the operand size's set
    kRegIndirectDX = 150,
    kRegXmm0 = 151,  // the implicit mask of the SSE4.1 blends
};
// x64: added to a register code whose register the opcode's low three bits
// name, so REX.B extends it; implicit operands (the accumulator, cl) stay.
inline constexpr std::int16_t kRegFromOpcode = 0x200;

// The far-pointer code of Ap.
inline constexpr std::int16_t kFarPointer = 1;
// First-slot integer of the one-byte table's x87 escape entries.
inline constexpr std::int16_t kX87Escape = 50;

struct Slot {
    Fmt fmt = Fmt::None;
    std::int16_t arg = 0;
};

// Operand slots of an entry: three for the legacy forms, four for the VEX
// forms that add a register and keep the immediate.
inline constexpr int kSlots = 4;

struct Entry {
    const char* tmpl = nullptr;  // nullptr: an indirection (escape, group or subgroup)
    Slot op[kSlots] = {};

    constexpr bool is_indirection() const { return tmpl == nullptr; }
};

}  // namespace binspy::disasm
