// The x64 opcode tables as data: the x86 tables with the rows 64-bit code
// changes laid over them. Groups and x87 tables are written out whole where
// their contents differ; the group numbers are this decoder's own.
#pragma once
#include <iterator>

#include "dumper/disasm/x86_tables.h"

namespace binspy::disasm::x64 {

using x86::Row;
using x86::Table;
using x86::overlay;

namespace notation {
using namespace x86::notation;
inline constexpr Slot Ez{Fmt::RM, kModeZ}, Ey{Fmt::RM, kModeY}, Gz{Fmt::G, kModeZ}, Gy{Fmt::G, kModeY};
inline constexpr Slot Iz{Fmt::I, kModeZ}, Jz{Fmt::J, kModeZ}, Rq{Fmt::RMREG, kModeQ};
inline constexpr Slot rAX{Fmt::REG, kRegRAX};
inline constexpr Slot EQO{Fmt::RM, kModeQO};
inline constexpr Slot port_DX{Fmt::REG, kRegIndirectDX};
// Registers named by the opcode's low three bits (REX.B extends them).
constexpr Slot op_reg(std::int16_t code) { return Slot{Fmt::REG, std::int16_t(code + kRegFromOpcode)}; }
}  // namespace notation

// clang-format off
using namespace notation;

inline constexpr Row kOneByteRows[] = {
    {0x05, X("add", rAX, Iz)}, {0x0D, X("or", rAX, Iz)}, {0x15, X("adc", rAX, Iz)}, {0x1D, X("sbb", rAX, Iz)},
    {0x25, X("and", rAX, Iz)}, {0x2D, X("sub", rAX, Iz)}, {0x35, X("xor", rAX, Iz)}, {0x3D, X("cmp", rAX, Iz)},
    {0xA9, X("test", rAX, Iz)}, {0x68, X("push", Iz)}, {0x69, X("imul", Gv, Ev, Iz)}, {0xC7, X("mov", Ev, Iz)},
    {0xE8, X("call", Jz)}, {0xE9, X("jmp", Jz)},

    // Invalid in 64-bit code.
    {0x06, BAD}, {0x07, BAD}, {0x0E, BAD}, {0x16, BAD}, {0x17, BAD}, {0x1E, BAD}, {0x1F, BAD},
    {0x27, BAD}, {0x2F, BAD}, {0x37, BAD}, {0x3F, BAD}, {0x60, BAD}, {0x61, BAD}, {0x62, BAD},
    {0x9A, BAD}, {0xC4, BAD}, {0xC5, BAD}, {0xCE, BAD}, {0xD4, BAD}, {0xD5, BAD}, {0xEA, BAD},

    // REX bytes: only a second one reaches the table.
    {0x40, X("(rex)")}, {0x41, X("(rex)")}, {0x42, X("(rex)")}, {0x43, X("(rex)")},
    {0x44, X("(rex)")}, {0x45, X("(rex)")}, {0x46, X("(rex)")}, {0x47, X("(rex)")},
    {0x48, X("(rex)")}, {0x49, X("(rex)")}, {0x4A, X("(rex)")}, {0x4B, X("(rex)")},
    {0x4C, X("(rex)")}, {0x4D, X("(rex)")}, {0x4E, X("(rex)")}, {0x4F, X("(rex)")},

    {0x50, X("push", op_reg(kRegRAX))}, {0x51, X("push", op_reg(kRegRCX))}, {0x52, X("push", op_reg(kRegRDX))},
    {0x53, X("push", op_reg(kRegRBX))}, {0x54, X("push", op_reg(kRegRSP))}, {0x55, X("push", op_reg(kRegRBP))},
    {0x56, X("push", op_reg(kRegRSI))}, {0x57, X("push", op_reg(kRegRDI))},
    {0x58, X("pop", op_reg(kRegRAX))}, {0x59, X("pop", op_reg(kRegRCX))}, {0x5A, X("pop", op_reg(kRegRDX))},
    {0x5B, X("pop", op_reg(kRegRBX))}, {0x5C, X("pop", op_reg(kRegRSP))}, {0x5D, X("pop", op_reg(kRegRBP))},
    {0x5E, X("pop", op_reg(kRegRSI))}, {0x5F, X("pop", op_reg(kRegRDI))},
    {0x91, X("xchg", op_reg(kRegRCX), rAX)}, {0x92, X("xchg", op_reg(kRegRDX), rAX)}, {0x93, X("xchg", op_reg(kRegRBX), rAX)},
    {0x94, X("xchg", op_reg(kRegRSP), rAX)}, {0x95, X("xchg", op_reg(kRegRBP), rAX)}, {0x96, X("xchg", op_reg(kRegRSI), rAX)},
    {0x97, X("xchg", op_reg(kRegRDI), rAX)},
    {0xA1, X("mov", rAX, Ov)}, {0xA3, X("mov", Ov, rAX)},
    {0xAB, X("stosS", str, rAX)}, {0xAD, X("lodsS", rAX, str)}, {0xAF, X("scasS", rAX, str)},
    {0xB0, X("mov", op_reg(kRegAL), Ib)}, {0xB1, X("mov", op_reg(kRegCL), Ib)}, {0xB2, X("mov", op_reg(kRegDL), Ib)},
    {0xB3, X("mov", op_reg(kRegBL), Ib)}, {0xB4, X("mov", op_reg(kRegAH), Ib)}, {0xB5, X("mov", op_reg(kRegCH), Ib)},
    {0xB6, X("mov", op_reg(kRegDH), Ib)}, {0xB7, X("mov", op_reg(kRegBH), Ib)},
    {0xB8, X("mov", op_reg(kRegRAX), Iv)}, {0xB9, X("mov", op_reg(kRegRCX), Iv)}, {0xBA, X("mov", op_reg(kRegRDX), Iv)},
    {0xBB, X("mov", op_reg(kRegRBX), Iv)}, {0xBC, X("mov", op_reg(kRegRSP), Iv)}, {0xBD, X("mov", op_reg(kRegRBP), Iv)},
    {0xBE, X("mov", op_reg(kRegRSI), Iv)}, {0xBF, X("mov", op_reg(kRegRDI), Iv)},

    {0x63, X("movsxd", Gv, Ed)}, {0xCF, X("iretS")}, {0xF1, X("int1")},
    {0xE5, X("in", eAX, Ib)}, {0xE7, X("out", Ib, eAX)},
    {0x6C, X("insb", str, port_DX)}, {0x6D, X("insS", str, port_DX)},
    {0x6E, X("outs", port_DX, str)}, {0x6F, X("outs", port_DX, str)},
    {0xEC, X("in", al, port_DX)}, {0xED, X("in", eAX, port_DX)}, {0xEE, X("out", port_DX, al)}, {0xEF, X("out", port_DX, eAX)},

    {0x73, X("jnb", Jb)}, {0x74, X("jz", Jb)}, {0x75, X("jnz", Jb)}, {0x77, X("jnbe", Jb)},
    {0x7D, X("jnl", Jb)}, {0x7F, X("jnle", Jb)}, {0xE0, X("loopnz", Jb)}, {0xE1, X("loopz", Jb)},

    {0x80, GRP(0)}, {0x81, GRP(1)}, {0x82, GRP(2)}, {0x83, GRP(3)}, {0xC0, GRP(4)}, {0xC1, GRP(5)},
    {0xD0, GRP(6)}, {0xD1, GRP(7)}, {0xD2, GRP(8)}, {0xD3, GRP(9)},
    {0xF6, GRP(10)}, {0xF7, GRP(11)}, {0xFE, GRP(12)}, {0xFF, GRP(13)},
};
inline constexpr Table kOneByte = overlay(x86::kOneByte, kOneByteRows, std::size(kOneByteRows));

// 90 with REX.B names r8 and is no longer a nop.
inline constexpr Entry kXchgR8 = X("xchg", op_reg(kRegRAX), rAX);
inline constexpr const Entry& kPause = x86::kPause;

// Rows of all four two-byte tables.
inline constexpr Row kTwoByteCommonRows[] = {
    {0x00, GRP(14)}, {0x01, GRP(15)}, {0x05, X("syscall")}, {0x07, X("sysret")}, {0x0D, GRP(27)},
    {0x0E, X("femms")}, {0x18, GRP(26)}, {0xAE, GRP(25)}, {0xB9, X("ud1", Gv, Ev)}, {0xBA, GRP(16)}, {0xC7, GRP(17)},
    {0x20, X("mov", Rq, cr)}, {0x21, X("mov", Rq, dr)}, {0x22, X("mov", cr, Rq)}, {0x23, X("mov", dr, Rq)},
    {0x24, BAD}, {0x26, BAD},
    {0x43, X("cmovnb", Gv, Ev)}, {0x44, X("cmovz", Gv, Ev)}, {0x45, X("cmovnz", Gv, Ev)}, {0x47, X("cmovnbe", Gv, Ev)},
    {0x4D, X("cmovnl", Gv, Ev)}, {0x4F, X("cmovnle", Gv, Ev)},
    {0x80, X("jo", Jz)}, {0x81, X("jno", Jz)}, {0x82, X("jb", Jz)}, {0x83, X("jnb", Jz)},
    {0x84, X("jz", Jz)}, {0x85, X("jnz", Jz)}, {0x86, X("jbe", Jz)}, {0x87, X("jnbe", Jz)},
    {0x88, X("js", Jz)}, {0x89, X("jns", Jz)}, {0x8A, X("jp", Jz)}, {0x8B, X("jnp", Jz)},
    {0x8C, X("jl", Jz)}, {0x8D, X("jnl", Jz)}, {0x8E, X("jle", Jz)}, {0x8F, X("jnle", Jz)},
    {0x93, X("setnb", Eb)}, {0x94, X("setz", Eb)}, {0x95, X("setnz", Eb)}, {0x97, X("setnbe", Eb)},
    {0x9D, X("setnl", Eb)}, {0x9F, X("setnle", Eb)},
    {0xB2, X("lss", Gz, E_)}, {0xB4, X("lfs", Gz, E_)}, {0xB5, X("lgs", Gz, E_)},
    {0xC8, X("bswap", op_reg(kRegRAX))}, {0xC9, X("bswap", op_reg(kRegRCX))}, {0xCA, X("bswap", op_reg(kRegRDX))},
    {0xCB, X("bswap", op_reg(kRegRBX))}, {0xCC, X("bswap", op_reg(kRegRSP))}, {0xCD, X("bswap", op_reg(kRegRBP))},
    {0xCE, X("bswap", op_reg(kRegRSI))}, {0xCF, X("bswap", op_reg(kRegRDI))},
    {0x78, BAD}, {0x79, BAD}, {0x7A, BAD}, {0x7B, BAD},
};
constexpr Table with_common_rows(const Table& base) {
    return overlay(base, kTwoByteCommonRows, std::size(kTwoByteCommonRows));
}

// 0F xx. The forms whose d operand widens under REX.W (movd/movq, the
// integer conversions) read E.y / G.y, and their mnemonic the Y macro.
inline constexpr Row kTwoBytePlainRows[] = {
    {0x12, GRP(28)}, {0x16, GRP(29)},
    {0x13, X("movlps", E_, Go)}, {0x14, X("unpcklps", Go, EXq)}, {0x15, X("unpckhps", Go, EXq)}, {0x17, X("movhps", E_, Go)},
    {0x19, X("nop", Ev)}, {0x1A, X("nop", Ev)}, {0x1B, X("nop", Ev)}, {0x1C, X("nop", Ev)},
    {0x1D, X("nop", Ev)}, {0x1E, X("nop", Ev)}, {0x1F, X("nop", Ev)},
    {0x2B, X("movntps", EXo, Go)}, {0x2C, X("cvttps2pi", Gq, EXo)}, {0x2D, X("cvtps2pi", Gq, EXo)},
    {0x5A, X("cvtps2pd", Go, EXo)},
    {0x68, X("punpckhbw", Gq, EMd)}, {0x69, X("punpckhwd", Gq, EMd)}, {0x6A, X("punpckhdq", Gq, EMd)},
    {0x6E, X("movY", Gq, Ey)}, {0x7E, X("movY", Ey, Gq)},
    {0x71, GRP(19)}, {0x72, GRP(21)}, {0x73, GRP(23)},
    {0xC4, X("pinsrw", Gq, Ew, Ib)}, {0xC5, X("pextrw", Gd, EMq, Ib)}, {0xD7, X("pmovmskb", Gd, EMq)},
    {0xE7, X("movntq", E_, Gq)}, {0xC3, X("movnti", Ey, Gy)},
};
inline constexpr Table kTwoBytePlain =
    overlay(with_common_rows(x86::kTwoBytePlain), kTwoBytePlainRows, std::size(kTwoBytePlainRows));

// 66 0F xx.
inline constexpr Row kTwoByte66Rows[] = {
    {0x12, X("movlpd", Go, E_)}, {0x13, X("movlpd", E_, Go)}, {0x14, X("unpcklpd", Go, EXq)}, {0x15, X("unpckhpd", Go, EXq)},
    {0x16, X("movhpd", Go, E_)}, {0x17, X("movhpd", E_, Go)},
    {0x19, X("nop", Ev)}, {0x1A, X("nop", Ev)}, {0x1B, X("nop", Ev)}, {0x1C, X("nop", Ev)},
    {0x1D, X("nop", Ev)}, {0x1E, X("nop", Ev)}, {0x1F, X("nop", Ev)},
    {0x2B, X("movntpd", E_, Go)},
    {0x60, X("punpcklbw", Go, EXq)}, {0x61, X("punpcklwd", Go, EXq)}, {0x62, X("punpckldq", Go, EXq)},
    {0x68, X("punpckhbw", Go, EXq)}, {0x69, X("punpckhwd", Go, EXq)}, {0x6A, X("punpckhdq", Go, EXq)},
    {0x6C, X("punpcklqdq", Go, EXq)}, {0x6D, X("punpckhqdq", Go, EXq)},
    {0x6E, X("movY", Go, Ey)}, {0x7E, X("movY", Ey, Go)},
    {0x71, GRP(20)}, {0x72, GRP(22)}, {0x73, GRP(24)}, {0x77, BAD}, {0xAE, GRP(32)}, {0xC7, GRP(30)},
    {0xC4, X("pinsrw", Go, Ew, Ib)}, {0xE7, X("movntdq", E_, Go)},
};
inline constexpr Table kTwoByte66 =
    overlay(with_common_rows(x86::kTwoByte66), kTwoByte66Rows, std::size(kTwoByte66Rows));

// F2 0F xx.
inline constexpr Row kTwoByteF2Rows[] = {
    {0x12, X("movddup", Go, EXo)}, {0x70, X("pshuflw", Go, EXq, Ib)},
    {0x71, BAD}, {0x72, BAD}, {0x73, BAD}, {0xF0, X("lddqu", Go, E_)},
    {0x2A, X("cvtsi2sd", Go, Ey)}, {0x2C, X("cvttsd2si", Gy, EXo)}, {0x2D, X("cvtsd2si", Gy, EXo)},
};
inline constexpr Table kTwoByteF2 =
    overlay(with_common_rows(x86::kTwoByteF2), kTwoByteF2Rows, std::size(kTwoByteF2Rows));

// F3 0F xx.
inline constexpr Row kTwoByteF3Rows[] = {
    {0x2C, X("cvttss2si", Gy, EXo)}, {0x2D, X("cvtss2si", Gy, EXo)}, {0x70, X("pshufhw", Go, EXq, Ib)},
    {0x71, BAD}, {0x72, BAD}, {0x73, BAD},
    {0x2A, X("cvtsi2ss", Go, Ey)},
    {0x19, X("nop", Ev)}, {0x1A, X("nop", Ev)}, {0x1B, X("nop", Ev)}, {0x1C, X("nop", Ev)},
    {0x1D, X("nop", Ev)}, {0x1E, GRP(34)}, {0x1F, X("nop", Ev)},
    {0xAE, GRP(33)}, {0xB8, X("popcnt", Gv, Ev)}, {0xBC, X("tzcnt", Gv, Ev)}, {0xBD, X("lzcnt", Gv, Ev)},
    {0xC7, GRP(31)},
};
inline constexpr Table kTwoByteF3 =
    overlay(with_common_rows(x86::kTwoByteF3), kTwoByteF3Rows, std::size(kTwoByteF3Rows));

// Groups: reg selects the entry.
inline constexpr Entry kGroups[35][8] = {
    /*  0 (80) */ {X("add", Eb, Ib), X("or", Eb, Ib), X("adc", Eb, Ib), X("sbb", Eb, Ib), X("and", Eb, Ib), X("sub", Eb, Ib), X("xor", Eb, Ib), X("cmp", Eb, Ib)},
    /*  1 (81) */ {X("add", Ev, Iz), X("or", Ev, Iz), X("adc", Ev, Iz), X("sbb", Ev, Iz), X("and", Ev, Iz), X("sub", Ev, Iz), X("xor", Ev, Iz), X("cmp", Ev, Iz)},
    /*  2 (82) */ {BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD},
    /*  3 (83) */ {X("add", Ev, sIb), X("or", Ev, sIb), X("adc", Ev, sIb), X("sbb", Ev, sIb), X("and", Ev, sIb), X("sub", Ev, sIb), X("xor", Ev, sIb), X("cmp", Ev, sIb)},
    /*  4 (C0) */ {X("rol", Eb, Ib), X("ror", Eb, Ib), X("rcl", Eb, Ib), X("rcr", Eb, Ib), X("shl", Eb, Ib), X("shr", Eb, Ib), X("shl", Eb, Ib), X("sar", Eb, Ib)},
    /*  5 (C1) */ {X("rol", Ev, Ib), X("ror", Ev, Ib), X("rcl", Ev, Ib), X("rcr", Ev, Ib), X("shl", Ev, Ib), X("shr", Ev, Ib), X("shl", Ev, Ib), X("sar", Ev, Ib)},
    /*  6 (D0) */ {X("rol", Eb, one), X("ror", Eb, one), X("rcl", Eb, one), X("rcr", Eb, one), X("shl", Eb, one), X("shr", Eb, one), X("shl", Eb, one), X("sar", Eb, one)},
    /*  7 (D1) */ {X("rol", Ev, one), X("ror", Ev, one), X("rcl", Ev, one), X("rcr", Ev, one), X("shl", Ev, one), X("shr", Ev, one), X("shl", Ev, one), X("sar", Ev, one)},
    /*  8 (D2) */ {X("rol", Eb, cl), X("ror", Eb, cl), X("rcl", Eb, cl), X("rcr", Eb, cl), X("shl", Eb, cl), X("shr", Eb, cl), X("shl", Eb, cl), X("sar", Eb, cl)},
    /*  9 (D3) */ {X("rol", Ev, cl), X("ror", Ev, cl), X("rcl", Ev, cl), X("rcr", Ev, cl), X("shl", Ev, cl), X("shr", Ev, cl), X("shl", Ev, cl), X("sar", Ev, cl)},
    /* 10 (F6) */ {X("test", Eb, Ib), X("test", Eb, Ib), X("not", Eb), X("neg", Eb), X("mul", Eb), X("imul", Eb), X("div", Eb), X("idiv", Eb)},
    /* 11 (F7) */ {X("test", Ev, Iz), X("test", Ev, Iz), X("not", Ev), X("neg", Ev), X("mul", Ev), X("imul", Ev), X("div", Ev), X("idiv", Ev)},
    /* 12 (FE) */ {X("inc", Eb), X("dec", Eb), BAD, BAD, BAD, BAD, BAD, BAD},
    /* 13 (FF) */ {X("inc", Ev), X("dec", Ev), X("call", Ev), X("call", E_), X("jmp", Ev), X("jmp", E_), X("push", Ev), BAD},
    /* 14 (0F 00) */ {X("sldt", Ew), X("str", Ew), X("lldt", Ew), X("ltr", Ew), X("verr", Ew), X("verw", Ew), BAD, BAD},
    /* 15 (0F 01) */ {SUB(13), SUB(0), SUB(11), X("lidt", E_), X("smsw", Ew), BAD, X("lmsw", Ew), SUB(12)},
    /* 16 (0F BA) */ {BAD, BAD, BAD, BAD, X("bt", Ev, Ib), X("bts", Ev, Ib), X("btr", Ev, Ib), X("btc", Ev, Ib)},
    /* 17 (0F C7) */ {BAD, X("cmpxchgK", EQO), BAD, X("xrstorsZ", E_), X("xsavecZ", E_), X("xsavesZ", E_), SUB(6), SUB(7)},
    /* 18 (0F B9) */ {BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD},
    /* 19 (0F 71) */ {BAD, BAD, X("psrlw", EMq, Ib), BAD, X("psraw", EMq, Ib), BAD, X("psllw", EMq, Ib), BAD},
    /* 20 (66 0F 71) */ {BAD, BAD, X("psrlw", EXo, Ib), BAD, X("psraw", EXo, Ib), BAD, X("psllw", EXo, Ib), BAD},
    /* 21 (0F 72) */ {BAD, BAD, X("psrld", EMq, Ib), BAD, X("psrad", EMq, Ib), BAD, X("pslld", EMq, Ib), BAD},
    /* 22 (66 0F 72) */ {BAD, BAD, X("psrld", EXo, Ib), BAD, X("psrad", EXo, Ib), BAD, X("pslld", EXo, Ib), BAD},
    /* 23 (0F 73) */ {BAD, BAD, X("psrlq", EMq, Ib), BAD, BAD, BAD, X("psllq", EMq, Ib), BAD},
    /* 24 (66 0F 73) */ {BAD, BAD, X("psrlq", EXo, Ib), X("psrldq", EXo, Ib), BAD, BAD, X("psllq", EXo, Ib), X("pslldq", EXo, Ib)},
    /* 25 (0F AE) */ {X("fxsaveZ", E_), X("fxrstorZ", E_), X("ldmxcsr", E_), X("stmxcsr", E_), X("xsaveZ", E_), SUB(1), SUB(2), SUB(3)},
    /* 26 (0F 18) */ {X("prefetchnta", Eb), X("prefetcht0", Eb), X("prefetcht1", Eb), X("prefetcht2", Eb), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev)},
    /* 27 (0F 0D) */ {X("prefetch", Eb), X("prefetchw", Eb), X("prefetchwt1", Eb), X("prefetchw", Eb),
                      X("prefetch", Eb), X("prefetch", Eb), X("prefetch", Eb), X("prefetch", Eb)},
    // 0F 12 and 0F 16: memory and register forms are different instructions.
    /* 28 (0F 12) */ {SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4)},
    /* 29 (0F 16) */ {SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5)},
    /* 30 (66 0F C7) */ {BAD, X("cmpxchgK", EQO), BAD, BAD, BAD, BAD, SUB(8), SUB(7)},
    /* 31 (F3 0F C7) */ {BAD, BAD, BAD, BAD, BAD, BAD, SUB(9), SUB(10)},
    /* 32 (66 0F AE) */ {BAD, BAD, BAD, BAD, BAD, BAD, SUB(14), SUB(15)},
    /* 33 (F3 0F AE) */ {SUB(17), SUB(18), SUB(19), SUB(20), BAD, BAD, BAD, BAD},
    /* 34 (F3 0F 1E) */ {X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), SUB(16)},
};

// The register-form subgroups: those of the x86 tables with the 64-bit
// names and sizes, and the fs/gs base moves.
struct Subgroups {
    Entry t[21][2][8];
};
constexpr Subgroups subgroups() {
    Subgroups s{};
    constexpr int kShared = static_cast<int>(std::size(x86::kSubgroups));
    for (int n = 0; n < kShared; ++n)
        for (int m = 0; m < 2; ++m)
            for (int r = 0; r < 8; ++r) s.t[n][m][r] = x86::kSubgroups[n][m][r];
    auto memory = [&](int n, const Entry& e) { for (auto& x : s.t[n][0]) x = e; };
    auto registers = [&](int n, const Entry& e) { for (auto& x : s.t[n][1]) x = e; };
    memory(1, X("xrstorZ", E_));
    memory(2, X("xsaveoptZ", E_));
    registers(10, X("rdpid", Rq, modrm));
    memory(11, X("lgdt", E_));
    memory(12, X("invlpg", Eb));
    s.t[12][1][0] = X("swapgs", modrm);
    memory(13, X("sgdt", E_));
    const char* const kBase[4] = {"rdfsbase", "rdgsbase", "wrfsbase", "wrgsbase"};
    for (int i = 0; i < 4; ++i) {
        memory(17 + i, BAD);
        registers(17 + i, X(kBase[i], Ey));
    }
    return s;
}
inline constexpr Subgroups kSubgroupTable = subgroups();
inline constexpr const auto& kSubgroups = kSubgroupTable.t;

// x87 memory forms: 32-bit operands read E.d, 64-bit ones E.q.
inline constexpr Entry kX87Memory[8][8] = {
    /* D8 */ {X("fadd", Ed), X("fmul", Ed), X("fcom", Ed), X("fcomp", Ed), X("fsub", Ed), X("fsubr", Ed), X("fdiv", Ed), X("fdivr", Ed)},
    /* D9 */ {X("fld", Ed), BAD, X("fst", Ed), X("fstp", Ed), X("fldenv", E_), X("fldcw", Ew), X("fNstenv", E_), X("fNstcw", Ew)},
    /* DA */ {X("fiadd", Ed), X("fimul", Ed), X("ficom", Ed), X("ficomp", Ed), X("fisub", Ed), X("fisubr", Ed), X("fidiv", Ed), X("fidivr", Ed)},
    /* DB */ {X("fild", Ed), X("fisttp", Ed), X("fist", Ed), X("fistp", Ed), BAD, X("fld", E_), BAD, X("fstp", E_)},
    /* DC */ {X("fadd", Eq), X("fmul", Eq), X("fcom", Eq), X("fcomp", Eq), X("fsub", Eq), X("fsubr", Eq), X("fdiv", Eq), X("fdivr", Eq)},
    /* DD */ {X("fld", Eq), X("fisttp", Eq), X("fst", Eq), X("fstp", Eq), X("frstor", E_), BAD, X("fNsave", E_), X("fNstsw", Ew)},
    /* DE */ {X("fiadd", Ew), X("fimul", Ew), X("ficom", Ew), X("ficomp", Ew), X("fisub", Ew), X("fisubr", Ew), X("fidiv", Ew), X("fidivr", Ew)},
    /* DF */ {X("fild", Ew), X("fisttp", Ew), X("fist", Ew), X("fistp", Ew), X("fbld", E_), X("fild", Eq), X("fbstp", E_), X("fistp", Eq)},
};

// x87 register forms: as the x86 tables but DD /4.
constexpr auto x87_register() {
    std::array<std::array<Entry, 8>, 8> t{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) t[i][j] = x86::kX87Register[i][j];
    t[5][4] = X("fucom", sti, st0);
    return t;
}
inline constexpr auto kX87Register = x87_register();

// x87 register groups: the 287-only forms are gone, but for fnsetpm, which
// processors still take (as a no-operation). N: "n" unless a wait came first.
inline constexpr const char* kX87Groups[9][8] = {
    /* 0 (D9 D0) */ {"fnop", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 1 (D9 E0) */ {"fchs", "fabs", "(bad)", "(bad)", "ftst", "fxam", "(bad)", "(bad)"},
    /* 2 (D9 E8) */ {"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", "(bad)"},
    /* 3 (D9 F0) */ {"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"},
    /* 4 (D9 F8) */ {"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"},
    /* 5 (DA E8) */ {"(bad)", "fucompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 6 (DB E0) */ {"(bad)", "(bad)", "fNclex", "fNinit", "fNsetpm", "(bad)", "(bad)", "(bad)"},
    /* 7 (DE D8) */ {"(bad)", "fcompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 8 (DF E0) */ {"fNstsw", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
};
// clang-format on

}  // namespace binspy::disasm::x64
