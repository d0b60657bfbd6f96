// The VEX-encoded instructions as data (maps 0F, 0F 38 and 0F 3A, each with
// its four implied prefixes), shared by the i386 and x64 decoders, and the
// legacy 0F 38 and 0F 3A maps, whose SSSE3 to SSE4.2 rows are the VEX rows
// without the leading "v" and the VEX.vvvv operand.
//
// Notation of the VEX operands: V (reg), H (VEX.vvvv), W (rm or memory), L
// (the register in the top four bits of the trailing byte), each followed by
// the width: x the vector VEX.L selects, h/q/e its half, quarter or eighth, o
// an xmm register and an xmmword, y a ymm register and a ymmword, and the
// scalar widths d and q (an xmm register, or a dword or qword in memory).
// Template macros of the VEX and EVEX forms, by W: Y "d" or "q", P "s" or
// "d", Z "32" or "64", H "8" or "16", B "b" or "w", Q "w" or "q", K "b" or
// "d", F "32x4" or "64x2", G "32x8" or "64x4"; by L: U "upper" or "all".
// EVEX (AVX-512) rows of their own lie over the VEX rows (kEvex); the other
// VEX rows hold for EVEX as they are, with zmm at the 512-bit length.
#pragma once
#include <array>
#include <cstddef>

#include "dumper/disasm/x86_tables.h"

namespace binspy::disasm::vex {

using x86::Row;
using x86::Table;
using x86::overlay;
using x86::table_from_rows;

namespace notation {
using namespace x86::notation;
inline constexpr Slot Vx{Fmt::VG, kModeVx}, Vo{Fmt::VG, kModeVo}, Vh{Fmt::VG, kModeVh}, Vqw{Fmt::VG, kModeVqw};
inline constexpr Slot Hx{Fmt::VV, kModeVx}, Ho{Fmt::VV, kModeVo}, Hqw{Fmt::VV, kModeVqw}, By{Fmt::VV, kModeY};
inline constexpr Slot Wx{Fmt::VE, kModeVx}, Wo{Fmt::VE, kModeVo}, Wy{Fmt::VE, kModeVy}, Wh{Fmt::VE, kModeVh},
    Wq{Fmt::VE, kModeVq}, We{Fmt::VE, kModeVe}, Wd{Fmt::VE, kModeD}, Wsq{Fmt::VE, kModeQ}, Ww{Fmt::VE, kModeW},
    Wb{Fmt::VE, kModeB}, Wsw{Fmt::VE, kModeSw}, Wdup{Fmt::VE, kModeVdup};
inline constexpr Slot Lx{Fmt::VIS4, kModeVx}, Lo{Fmt::VIS4, kModeVo};
// Opmask registers: by reg, vvvv, rm (a word or qword in memory, or a byte
// or dword for the 66 forms).
inline constexpr Slot Kg{Fmt::VG, kModeKw}, Kgb{Fmt::VG, kModeKb}, Kv{Fmt::VV, kModeKw}, Kw{Fmt::VE, kModeKw},
    Kwb{Fmt::VE, kModeKb};
inline constexpr Slot Ey{Fmt::RM, kModeY}, Gy{Fmt::G, kModeY}, ERb{Fmt::RM, kModeRB}, ERw{Fmt::RM, kModeRW};
// Gathers: the index of the d forms (the whole vector, half of it with W)
// and of the q forms (the whole vector).
inline constexpr Slot Mdx{Fmt::VSIB, kModeVdw}, Mqx{Fmt::VSIB, kModeVx};
// The common shapes: three vector operands, two, and either with a byte.
constexpr Entry V3(const char* n) { return X(n, Vx, Hx, Wx); }
constexpr Entry V2(const char* n) { return X(n, Vx, Wx); }
constexpr Entry V3I(const char* n) { return X(n, Vx, Hx, Wx, Ib); }
// A scalar operation: xmm registers, a dword (ss) or qword (sd) in memory.
constexpr Entry SS(const char* n) { return X(n, Vo, Ho, Wd); }
constexpr Entry SD(const char* n) { return X(n, Vo, Ho, Wsq); }
}  // namespace notation

// clang-format off
using namespace notation;

// --- Map 0F ---------------------------------------------------------------

inline constexpr Row kMap0FNoneRows[] = {
    {0x10, V2("vmovups")}, {0x11, X("vmovups", Wx, Vx)}, {0x12, GRP(0)}, {0x13, X("vmovlps", Wsq, Vo)},
    {0x14, V3("vunpcklps")}, {0x15, V3("vunpckhps")}, {0x16, GRP(1)}, {0x17, X("vmovhps", Wsq, Vo)},
    {0x28, V2("vmovaps")}, {0x29, X("vmovaps", Wx, Vx)}, {0x2B, X("vmovntps", Wx, Vx)},
    {0x2E, X("vucomiss", Vo, Wd)}, {0x2F, X("vcomiss", Vo, Wd)},
    {0x50, X("vmovmskps", Gd, Wx)}, {0x51, V2("vsqrtps")}, {0x52, V2("vrsqrtps")}, {0x53, V2("vrcpps")},
    {0x54, V3("vandps")}, {0x55, V3("vandnps")}, {0x56, V3("vorps")}, {0x57, V3("vxorps")},
    {0x58, V3("vaddps")}, {0x59, V3("vmulps")}, {0x5A, X("vcvtps2pd", Vx, Wh)}, {0x5B, V2("vcvtdq2ps")},
    {0x5C, V3("vsubps")}, {0x5D, V3("vminps")}, {0x5E, V3("vdivps")}, {0x5F, V3("vmaxps")},
    {0x77, X("vzeroU")}, {0xAE, GRP(2)}, {0xC2, V3I("vcmpps")}, {0xC6, V3I("vshufps")},
};
inline constexpr Row kMap0F66Rows[] = {
    {0x10, V2("vmovupd")}, {0x11, X("vmovupd", Wx, Vx)}, {0x12, X("vmovlpd", Vo, Ho, Wsq)}, {0x13, X("vmovlpd", Wsq, Vo)},
    {0x14, V3("vunpcklpd")}, {0x15, V3("vunpckhpd")}, {0x16, X("vmovhpd", Vo, Ho, Wsq)}, {0x17, X("vmovhpd", Wsq, Vo)},
    {0x28, V2("vmovapd")}, {0x29, X("vmovapd", Wx, Vx)}, {0x2B, X("vmovntpd", Wx, Vx)},
    {0x2E, X("vucomisd", Vo, Wsq)}, {0x2F, X("vcomisd", Vo, Wsq)},
    {0x50, X("vmovmskpd", Gd, Wx)}, {0x51, V2("vsqrtpd")},
    {0x54, V3("vandpd")}, {0x55, V3("vandnpd")}, {0x56, V3("vorpd")}, {0x57, V3("vxorpd")},
    {0x58, V3("vaddpd")}, {0x59, V3("vmulpd")}, {0x5A, X("vcvtpd2ps", Vo, Wx)}, {0x5B, V2("vcvtps2dq")},
    {0x5C, V3("vsubpd")}, {0x5D, V3("vminpd")}, {0x5E, V3("vdivpd")}, {0x5F, V3("vmaxpd")},
    {0x60, V3("vpunpcklbw")}, {0x61, V3("vpunpcklwd")}, {0x62, V3("vpunpckldq")}, {0x63, V3("vpacksswb")},
    {0x64, V3("vpcmpgtb")}, {0x65, V3("vpcmpgtw")}, {0x66, V3("vpcmpgtd")}, {0x67, V3("vpackuswb")},
    {0x68, V3("vpunpckhbw")}, {0x69, V3("vpunpckhwd")}, {0x6A, V3("vpunpckhdq")}, {0x6B, V3("vpackssdw")},
    {0x6C, V3("vpunpcklqdq")}, {0x6D, V3("vpunpckhqdq")}, {0x6E, X("vmovY", Vo, Ey)}, {0x6F, V2("vmovdqa")},
    {0x70, X("vpshufd", Vx, Wx, Ib)}, {0x71, GRP(3)}, {0x72, GRP(4)}, {0x73, GRP(5)},
    {0x74, V3("vpcmpeqb")}, {0x75, V3("vpcmpeqw")}, {0x76, V3("vpcmpeqd")},
    {0x7C, V3("vhaddpd")}, {0x7D, V3("vhsubpd")}, {0x7E, X("vmovY", Ey, Vo)}, {0x7F, X("vmovdqa", Wx, Vx)},
    {0xC2, V3I("vcmppd")}, {0xC4, X("vpinsrw", Vo, Ho, ERw, Ib)}, {0xC5, X("vpextrw", Gd, Wo, Ib)}, {0xC6, V3I("vshufpd")},
    {0xD0, V3("vaddsubpd")}, {0xD1, X("vpsrlw", Vx, Hx, Wo)}, {0xD2, X("vpsrld", Vx, Hx, Wo)}, {0xD3, X("vpsrlq", Vx, Hx, Wo)},
    {0xD4, V3("vpaddq")}, {0xD5, V3("vpmullw")}, {0xD6, X("vmovq", Wsq, Vo)}, {0xD7, X("vpmovmskb", Gd, Wx)},
    {0xD8, V3("vpsubusb")}, {0xD9, V3("vpsubusw")}, {0xDA, V3("vpminub")}, {0xDB, V3("vpand")},
    {0xDC, V3("vpaddusb")}, {0xDD, V3("vpaddusw")}, {0xDE, V3("vpmaxub")}, {0xDF, V3("vpandn")},
    {0xE0, V3("vpavgb")}, {0xE1, X("vpsraw", Vx, Hx, Wo)}, {0xE2, X("vpsrad", Vx, Hx, Wo)}, {0xE3, V3("vpavgw")},
    {0xE4, V3("vpmulhuw")}, {0xE5, V3("vpmulhw")}, {0xE6, X("vcvttpd2dq", Vo, Wx)}, {0xE7, X("vmovntdq", Wx, Vx)},
    {0xE8, V3("vpsubsb")}, {0xE9, V3("vpsubsw")}, {0xEA, V3("vpminsw")}, {0xEB, V3("vpor")},
    {0xEC, V3("vpaddsb")}, {0xED, V3("vpaddsw")}, {0xEE, V3("vpmaxsw")}, {0xEF, V3("vpxor")},
    {0xF1, X("vpsllw", Vx, Hx, Wo)}, {0xF2, X("vpslld", Vx, Hx, Wo)}, {0xF3, X("vpsllq", Vx, Hx, Wo)}, {0xF4, V3("vpmuludq")},
    {0xF5, V3("vpmaddwd")}, {0xF6, V3("vpsadbw")}, {0xF7, X("vmaskmovdqu", Vo, Wo)},
    {0xF8, V3("vpsubb")}, {0xF9, V3("vpsubw")}, {0xFA, V3("vpsubd")}, {0xFB, V3("vpsubq")},
    {0xFC, V3("vpaddb")}, {0xFD, V3("vpaddw")}, {0xFE, V3("vpaddd")},
};
inline constexpr Row kMap0FF3Rows[] = {
    {0x10, GRP(6)}, {0x11, GRP(7)}, {0x12, V2("vmovsldup")}, {0x16, V2("vmovshdup")},
    {0x2A, X("vcvtsi2ss", Vo, Ho, Ey)}, {0x2C, X("vcvttss2si", Gy, Wd)}, {0x2D, X("vcvtss2si", Gy, Wd)},
    {0x51, SS("vsqrtss")}, {0x52, SS("vrsqrtss")}, {0x53, SS("vrcpss")},
    {0x58, SS("vaddss")}, {0x59, SS("vmulss")}, {0x5A, SS("vcvtss2sd")}, {0x5B, V2("vcvttps2dq")},
    {0x5C, SS("vsubss")}, {0x5D, SS("vminss")}, {0x5E, SS("vdivss")}, {0x5F, SS("vmaxss")},
    {0x6F, V2("vmovdqu")}, {0x70, X("vpshufhw", Vx, Wx, Ib)}, {0x7E, X("vmovq", Vo, Wsq)}, {0x7F, X("vmovdqu", Wx, Vx)},
    {0xC2, X("vcmpss", Vo, Ho, Wd, Ib)}, {0xE6, X("vcvtdq2pd", Vx, Wh)},
};
inline constexpr Row kMap0FF2Rows[] = {
    {0x10, GRP(8)}, {0x11, GRP(9)}, {0x12, X("vmovddup", Vx, Wdup)},
    {0x2A, X("vcvtsi2sd", Vo, Ho, Ey)}, {0x2C, X("vcvttsd2si", Gy, Wsq)}, {0x2D, X("vcvtsd2si", Gy, Wsq)},
    {0x51, SD("vsqrtsd")}, {0x58, SD("vaddsd")}, {0x59, SD("vmulsd")}, {0x5A, SD("vcvtsd2ss")},
    {0x5C, SD("vsubsd")}, {0x5D, SD("vminsd")}, {0x5E, SD("vdivsd")}, {0x5F, SD("vmaxsd")},
    {0x70, X("vpshuflw", Vx, Wx, Ib)}, {0x7C, V3("vhaddps")}, {0x7D, V3("vhsubps")},
    {0xC2, X("vcmpsd", Vo, Ho, Wsq, Ib)}, {0xD0, V3("vaddsubps")}, {0xE6, X("vcvtpd2dq", Vo, Wx)}, {0xF0, V2("vlddqu")},
};

// --- Map 0F 38 --------------------------------------------------------------

// Fused multiply-add: 132, 213 and 231 orders at 98, A8, B8 and around.
#define BINSPY_FMA(base, order)                                                                    \
    {base - 0x02, V3("vfmaddsub" order "pP")}, {base - 0x01, V3("vfmsubadd" order "pP")}, \
    {base + 0x00, V3("vfmadd" order "pP")}, {base + 0x01, X("vfmadd" order "sP", Vo, Ho, Wsw)},      \
    {base + 0x02, V3("vfmsub" order "pP")}, {base + 0x03, X("vfmsub" order "sP", Vo, Ho, Wsw)},      \
    {base + 0x04, V3("vfnmadd" order "pP")}, {base + 0x05, X("vfnmadd" order "sP", Vo, Ho, Wsw)},    \
    {base + 0x06, V3("vfnmsub" order "pP")}, {base + 0x07, X("vfnmsub" order "sP", Vo, Ho, Wsw)}

inline constexpr Row kMap38_66Rows[] = {
    {0x00, V3("vpshufb")}, {0x01, V3("vphaddw")}, {0x02, V3("vphaddd")}, {0x03, V3("vphaddsw")},
    {0x04, V3("vpmaddubsw")}, {0x05, V3("vphsubw")}, {0x06, V3("vphsubd")}, {0x07, V3("vphsubsw")},
    {0x08, V3("vpsignb")}, {0x09, V3("vpsignw")}, {0x0A, V3("vpsignd")}, {0x0B, V3("vpmulhrsw")},
    {0x0C, V3("vpermilps")}, {0x0D, V3("vpermilpd")}, {0x0E, V2("vtestps")}, {0x0F, V2("vtestpd")},
    {0x13, X("vcvtph2ps", Vx, Wh)}, {0x16, V3("vpermps")}, {0x17, V2("vptest")},
    {0x18, X("vbroadcastss", Vx, Wd)}, {0x19, X("vbroadcastsd", Vx, Wsq)}, {0x1A, X("vbroadcastf128", Vx, Wo)},
    {0x1C, V2("vpabsb")}, {0x1D, V2("vpabsw")}, {0x1E, V2("vpabsd")},
    {0x20, X("vpmovsxbw", Vx, Wh)}, {0x21, X("vpmovsxbd", Vx, Wq)}, {0x22, X("vpmovsxbq", Vx, We)},
    {0x23, X("vpmovsxwd", Vx, Wh)}, {0x24, X("vpmovsxwq", Vx, Wq)}, {0x25, X("vpmovsxdq", Vx, Wh)},
    {0x28, V3("vpmuldq")}, {0x29, V3("vpcmpeqq")}, {0x2A, V2("vmovntdqa")}, {0x2B, V3("vpackusdw")},
    {0x2C, V3("vmaskmovps")}, {0x2D, V3("vmaskmovpd")}, {0x2E, X("vmaskmovps", Wx, Hx, Vx)}, {0x2F, X("vmaskmovpd", Wx, Hx, Vx)},
    {0x30, X("vpmovzxbw", Vx, Wh)}, {0x31, X("vpmovzxbd", Vx, Wq)}, {0x32, X("vpmovzxbq", Vx, We)},
    {0x33, X("vpmovzxwd", Vx, Wh)}, {0x34, X("vpmovzxwq", Vx, Wq)}, {0x35, X("vpmovzxdq", Vx, Wh)},
    {0x36, V3("vpermd")}, {0x37, V3("vpcmpgtq")},
    {0x38, V3("vpminsb")}, {0x39, V3("vpminsd")}, {0x3A, V3("vpminuw")}, {0x3B, V3("vpminud")},
    {0x3C, V3("vpmaxsb")}, {0x3D, V3("vpmaxsd")}, {0x3E, V3("vpmaxuw")}, {0x3F, V3("vpmaxud")},
    {0x40, V3("vpmulld")}, {0x41, X("vphminposuw", Vo, Wo)},
    {0x45, V3("vpsrlvY")}, {0x46, V3("vpsravd")}, {0x47, V3("vpsllvY")},
    {0x58, X("vpbroadcastd", Vx, Wd)}, {0x59, X("vpbroadcastq", Vx, Wsq)}, {0x5A, X("vbroadcasti128", Vx, Wo)},
    {0x78, X("vpbroadcastb", Vx, Wb)}, {0x79, X("vpbroadcastw", Vx, Ww)},
    {0x8C, V3("vpmaskmovY")}, {0x8E, X("vpmaskmovY", Wx, Hx, Vx)},
    {0x90, X("vpgatherdY", Vx, Mdx, Hx)}, {0x91, X("vpgatherqY", Vqw, Mqx, Hqw)},
    {0x92, X("vgatherdpP", Vx, Mdx, Hx)}, {0x93, X("vgatherqpP", Vqw, Mqx, Hqw)},
    BINSPY_FMA(0x98, "132"), BINSPY_FMA(0xA8, "213"), BINSPY_FMA(0xB8, "231"),
    {0xDB, X("vaesimc", Vo, Wo)}, {0xDC, V3("vaesenc")}, {0xDD, V3("vaesenclast")}, {0xDE, V3("vaesdec")},
    {0xDF, V3("vaesdeclast")}, {0xF7, X("shlx", Gy, Ey, By)},
};
#undef BINSPY_FMA
inline constexpr Row kMap38NoneRows[] = {
    {0xF2, X("andn", Gy, By, Ey)}, {0xF3, GRP(10)}, {0xF5, X("bzhi", Gy, Ey, By)}, {0xF7, X("bextr", Gy, Ey, By)},
};
inline constexpr Row kMap38F3Rows[] = {
    {0xF5, X("pext", Gy, By, Ey)}, {0xF7, X("sarx", Gy, Ey, By)},
};
inline constexpr Row kMap38F2Rows[] = {
    {0xF5, X("pdep", Gy, By, Ey)}, {0xF6, X("mulx", Gy, By, Ey)}, {0xF7, X("shrx", Gy, Ey, By)},
};

// --- Map 0F 3A --------------------------------------------------------------

inline constexpr Row kMap3A_66Rows[] = {
    {0x00, X("vpermq", Vx, Wx, Ib)}, {0x01, X("vpermpd", Vx, Wx, Ib)}, {0x02, V3I("vpblendd")},
    {0x04, X("vpermilps", Vx, Wx, Ib)}, {0x05, X("vpermilpd", Vx, Wx, Ib)}, {0x06, V3I("vperm2f128")},
    {0x08, X("vroundps", Vx, Wx, Ib)}, {0x09, X("vroundpd", Vx, Wx, Ib)},
    {0x0A, X("vroundss", Vo, Ho, Wd, Ib)}, {0x0B, X("vroundsd", Vo, Ho, Wsq, Ib)},
    {0x0C, V3I("vblendps")}, {0x0D, V3I("vblendpd")}, {0x0E, V3I("vpblendw")}, {0x0F, V3I("vpalignr")},
    {0x14, X("vpextrb", ERb, Vo, Ib)}, {0x15, X("vpextrw", ERw, Vo, Ib)}, {0x16, X("vpextrY", Ey, Vo, Ib)},
    {0x17, X("vextractps", Ed, Vo, Ib)},
    {0x18, X("vinsertf128", Vx, Hx, Wo, Ib)}, {0x19, X("vextractf128", Wo, Vx, Ib)}, {0x1D, X("vcvtps2ph", Wh, Vx, Ib)},
    {0x20, X("vpinsrb", Vo, Ho, ERb, Ib)}, {0x21, X("vinsertps", Vo, Ho, Wd, Ib)}, {0x22, X("vpinsrY", Vo, Ho, Ey, Ib)},
    {0x38, X("vinserti128", Vx, Hx, Wo, Ib)}, {0x39, X("vextracti128", Wo, Vx, Ib)},
    {0x40, V3I("vdpps")}, {0x41, V3I("vdppd")}, {0x42, V3I("vmpsadbw")}, {0x44, V3I("vpclmulqdq")},
    {0x46, V3I("vperm2i128")}, {0x4A, X("vblendvps", Vx, Hx, Wx, Lx)}, {0x4B, X("vblendvpd", Vx, Hx, Wx, Lx)},
    {0x4C, X("vpblendvb", Vx, Hx, Wx, Lx)},
    {0x60, X("vpcmpestrm", Vo, Wo, Ib)}, {0x61, X("vpcmpestri", Vo, Wo, Ib)},
    {0x62, X("vpcmpistrm", Vo, Wo, Ib)}, {0x63, X("vpcmpistri", Vo, Wo, Ib)},
    {0xDF, X("vaeskeygenassist", Vo, Wo, Ib)},
};
// The four-operand multiply-adds of AMD processors (FMA4): the operands of
// the W0 form, whose last two VEX.W swaps (kFma4First + n indexes kFma4).
inline constexpr int kFma4First = 100;
constexpr Entry FMA4(int n) { return GRP(kFma4First + n); }
inline constexpr Entry kFma4[] = {
    X("vfmaddsubps", Vx, Hx, Wx, Lx), X("vfmaddsubpd", Vx, Hx, Wx, Lx), X("vfmsubaddps", Vx, Hx, Wx, Lx), X("vfmsubaddpd", Vx, Hx, Wx, Lx),
    X("vfmaddps", Vx, Hx, Wx, Lx), X("vfmaddpd", Vx, Hx, Wx, Lx), X("vfmaddss", Vo, Ho, Wd, Lo), X("vfmaddsd", Vo, Ho, Wsq, Lo),
    X("vfmsubps", Vx, Hx, Wx, Lx), X("vfmsubpd", Vx, Hx, Wx, Lx), X("vfmsubss", Vo, Ho, Wd, Lo), X("vfmsubsd", Vo, Ho, Wsq, Lo),
    X("vfnmaddps", Vx, Hx, Wx, Lx), X("vfnmaddpd", Vx, Hx, Wx, Lx), X("vfnmaddss", Vo, Ho, Wd, Lo), X("vfnmaddsd", Vo, Ho, Wsq, Lo),
    X("vfnmsubps", Vx, Hx, Wx, Lx), X("vfnmsubpd", Vx, Hx, Wx, Lx), X("vfnmsubss", Vo, Ho, Wd, Lo), X("vfnmsubsd", Vo, Ho, Wsq, Lo),
};
inline constexpr Row kMap3A_66Fma4Rows[] = {
    {0x5C, FMA4(0)}, {0x5D, FMA4(1)}, {0x5E, FMA4(2)}, {0x5F, FMA4(3)},
    {0x68, FMA4(4)}, {0x69, FMA4(5)}, {0x6A, FMA4(6)}, {0x6B, FMA4(7)},
    {0x6C, FMA4(8)}, {0x6D, FMA4(9)}, {0x6E, FMA4(10)}, {0x6F, FMA4(11)},
    {0x78, FMA4(12)}, {0x79, FMA4(13)}, {0x7A, FMA4(14)}, {0x7B, FMA4(15)},
    {0x7C, FMA4(16)}, {0x7D, FMA4(17)}, {0x7E, FMA4(18)}, {0x7F, FMA4(19)},
};

inline constexpr Row kMap3AF2Rows[] = {
    {0xF0, X("rorx", Gy, Ey, Ib)},
};

// The opmask instructions (AVX-512, VEX-encoded): Q and K give the size.
inline constexpr Row kMap0FNoneMaskRows[] = {
    {0x41, X("kandQ", Kg, Kv, Kw)}, {0x42, X("kandnQ", Kg, Kv, Kw)}, {0x44, X("knotQ", Kg, Kw)},
    {0x45, X("korQ", Kg, Kv, Kw)}, {0x46, X("kxnorQ", Kg, Kv, Kw)}, {0x47, X("kxorQ", Kg, Kv, Kw)},
    {0x4A, X("kaddQ", Kg, Kv, Kw)}, {0x4B, X("kunpckwd", Kg, Kv, Kw)},
    {0x90, X("kmovQ", Kg, Kw)}, {0x91, X("kmovQ", Kw, Kg)}, {0x92, X("kmovw", Kg, Ed)}, {0x93, X("kmovw", Gd, Kw)},
    {0x98, X("kortestQ", Kg, Kw)}, {0x99, X("ktestQ", Kg, Kw)},
};
inline constexpr Row kMap0F66MaskRows[] = {
    {0x41, X("kandK", Kgb, Kv, Kwb)}, {0x42, X("kandnK", Kgb, Kv, Kwb)}, {0x44, X("knotK", Kgb, Kwb)},
    {0x45, X("korK", Kgb, Kv, Kwb)}, {0x46, X("kxnorK", Kgb, Kv, Kwb)}, {0x47, X("kxorK", Kgb, Kv, Kwb)},
    {0x4A, X("kaddK", Kgb, Kv, Kwb)}, {0x4B, X("kunpckbw", Kgb, Kv, Kwb)},
    {0x90, X("kmovK", Kgb, Kwb)}, {0x91, X("kmovK", Kwb, Kgb)}, {0x92, X("kmovb", Kgb, Ed)}, {0x93, X("kmovb", Gd, Kwb)},
    {0x98, X("kortestK", Kgb, Kwb)}, {0x99, X("ktestK", Kgb, Kwb)},
};
inline constexpr Row kMap0FF2MaskRows[] = {{0x92, X("kmovY", Kg, Ey)}, {0x93, X("kmovY", Gy, Kw)}};
inline constexpr Row kMap3A66MaskRows[] = {
    {0x30, X("kshiftrK", Kgb, Kwb, Ib)}, {0x31, X("kshiftrQ", Kg, Kw, Ib)},
    {0x32, X("kshiftlK", Kgb, Kwb, Ib)}, {0x33, X("kshiftlQ", Kg, Kw, Ib)},
};

inline constexpr Row kNoRows[] = {{0x00, BAD}};

// [map - 1][pp]: pp 0 none, 1 66, 2 F3, 3 F2.
inline constexpr Table kMaps[3][4] = {
    {overlay(table_from_rows(kMap0FNoneRows), kMap0FNoneMaskRows, std::size(kMap0FNoneMaskRows)),
     overlay(table_from_rows(kMap0F66Rows), kMap0F66MaskRows, std::size(kMap0F66MaskRows)),
     table_from_rows(kMap0FF3Rows),
     overlay(table_from_rows(kMap0FF2Rows), kMap0FF2MaskRows, std::size(kMap0FF2MaskRows))},
    {table_from_rows(kMap38NoneRows), table_from_rows(kMap38_66Rows), table_from_rows(kMap38F3Rows), table_from_rows(kMap38F2Rows)},
    {table_from_rows(kNoRows),
     overlay(overlay(table_from_rows(kMap3A_66Rows), kMap3A_66Fma4Rows, std::size(kMap3A_66Fma4Rows)),
             kMap3A66MaskRows, std::size(kMap3A66MaskRows)),
     table_from_rows(kNoRows), table_from_rows(kMap3AF2Rows)},
};

// Groups: reg selects; an indirection in a group splits memory and register
// forms (kSubgroups[n][mod == 3]).
inline constexpr Entry kGroups[12][8] = {
    /*  0 (0F 12) */ {SUB(0), SUB(0), SUB(0), SUB(0), SUB(0), SUB(0), SUB(0), SUB(0)},
    /*  1 (0F 16) */ {SUB(1), SUB(1), SUB(1), SUB(1), SUB(1), SUB(1), SUB(1), SUB(1)},
    /*  2 (0F AE) */ {BAD, BAD, X("vldmxcsr", Ed), X("vstmxcsr", Ed), BAD, BAD, BAD, BAD},
    /*  3 (66 0F 71) */ {BAD, BAD, X("vpsrlw", Hx, Wx, Ib), BAD, X("vpsraw", Hx, Wx, Ib), BAD, X("vpsllw", Hx, Wx, Ib), BAD},
    /*  4 (66 0F 72) */ {BAD, BAD, X("vpsrld", Hx, Wx, Ib), BAD, X("vpsrad", Hx, Wx, Ib), BAD, X("vpslld", Hx, Wx, Ib), BAD},
    /*  5 (66 0F 73) */ {BAD, BAD, X("vpsrlq", Hx, Wx, Ib), X("vpsrldq", Hx, Wx, Ib), BAD, BAD, X("vpsllq", Hx, Wx, Ib), X("vpslldq", Hx, Wx, Ib)},
    /*  6 (F3 0F 10) */ {SUB(2), SUB(2), SUB(2), SUB(2), SUB(2), SUB(2), SUB(2), SUB(2)},
    /*  7 (F3 0F 11) */ {SUB(3), SUB(3), SUB(3), SUB(3), SUB(3), SUB(3), SUB(3), SUB(3)},
    /*  8 (F2 0F 10) */ {SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4)},
    /*  9 (F2 0F 11) */ {SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5)},
    /* 10 (0F 38 F3) */ {BAD, X("blsr", By, Ey), X("blsmsk", By, Ey), X("blsi", By, Ey), BAD, BAD, BAD, BAD},
    /* 11 (EVEX 66 0F 72) */ {X("vprorY", Hx, Wx, Ib), X("vprolY", Hx, Wx, Ib), X("vpsrld", Hx, Wx, Ib), BAD,
                              X("vpsraY", Hx, Wx, Ib), BAD, X("vpslld", Hx, Wx, Ib), BAD},
};
inline constexpr Entry kSubgroups[6][2] = {
    /* 0 */ {X("vmovlps", Vo, Ho, Wsq), X("vmovhlps", Vo, Ho, Wo)},
    /* 1 */ {X("vmovhps", Vo, Ho, Wsq), X("vmovlhps", Vo, Ho, Wo)},
    /* 2 */ {X("vmovss", Vo, Wd), X("vmovss", Vo, Ho, Wo)},
    /* 3 */ {X("vmovss", Wd, Vo), X("vmovss", Wo, Ho, Vo)},
    /* 4 */ {X("vmovsd", Vo, Wsq), X("vmovsd", Vo, Ho, Wo)},
    /* 5 */ {X("vmovsd", Wsq, Vo), X("vmovsd", Wo, Ho, Vo)},
};

// --- EVEX (AVX-512) ---------------------------------------------------------

// Rows whose EVEX form differs from the VEX row (compares into an opmask,
// element sizes in the name) and the rows EVEX alone has.
inline constexpr Row kEvex0FNoneRows[] = {{0xC2, X("vcmpps", Kg, Hx, Wx, Ib)}};
inline constexpr Row kEvex0F66Rows[] = {
    {0xC2, X("vcmppd", Kg, Hx, Wx, Ib)},
    {0x64, X("vpcmpgtb", Kg, Hx, Wx)}, {0x65, X("vpcmpgtw", Kg, Hx, Wx)}, {0x66, X("vpcmpgtd", Kg, Hx, Wx)},
    {0x74, X("vpcmpeqb", Kg, Hx, Wx)}, {0x75, X("vpcmpeqw", Kg, Hx, Wx)}, {0x76, X("vpcmpeqd", Kg, Hx, Wx)},
    {0x6F, V2("vmovdqaZ")}, {0x7F, X("vmovdqaZ", Wx, Vx)},
    {0xDB, V3("vpandY")}, {0xDF, V3("vpandnY")}, {0xEB, V3("vporY")}, {0xEF, V3("vpxorY")},
    {0x72, GRP(11)}, {0xE2, X("vpsraY", Vx, Hx, Wo)},
};
inline constexpr Row kEvex0FF3Rows[] = {
    {0x6F, V2("vmovdquZ")}, {0x7F, X("vmovdquZ", Wx, Vx)}, {0xC2, X("vcmpss", Kg, Ho, Wd, Ib)},
};
inline constexpr Row kEvex0FF2Rows[] = {
    {0x6F, V2("vmovdquH")}, {0x7F, X("vmovdquH", Wx, Vx)}, {0xC2, X("vcmpsd", Kg, Ho, Wsq, Ib)},
};
inline constexpr Row kEvex38_66Rows[] = {
    {0x10, V3("vpsrlvw")}, {0x11, V3("vpsravw")}, {0x12, V3("vpsllvw")},
    {0x16, V3("vpermpP")}, {0x19, X("vbroadcastsd", Vx, Wsq)},
    {0x1A, X("vbroadcastfF", Vx, Wo)}, {0x1B, X("vbroadcastfG", Vx, Wy)}, {0x1F, V2("vpabsq")},
    {0x26, X("vptestmB", Kg, Hx, Wx)}, {0x27, X("vptestmY", Kg, Hx, Wx)},
    {0x29, X("vpcmpeqq", Kg, Hx, Wx)}, {0x37, X("vpcmpgtq", Kg, Hx, Wx)},
    {0x2C, V3("vscalefpP")}, {0x2D, X("vscalefsP", Vo, Ho, Wsw)}, {0x36, V3("vpermY")},
    {0x39, V3("vpminsY")}, {0x3B, V3("vpminuY")}, {0x3D, V3("vpmaxsY")}, {0x3F, V3("vpmaxuY")}, {0x40, V3("vpmullY")},
    {0x42, V2("vgetexppP")}, {0x43, X("vgetexpsP", Vo, Ho, Wsw)}, {0x44, V2("vplzcntY")}, {0x46, V3("vpsravY")},
    {0x4C, V2("vrcp14pP")}, {0x4D, X("vrcp14sP", Vo, Ho, Wsw)}, {0x4E, V2("vrsqrt14pP")}, {0x4F, X("vrsqrt14sP", Vo, Ho, Wsw)},
    {0x5A, X("vbroadcastiF", Vx, Wo)}, {0x5B, X("vbroadcastiG", Vx, Wy)},
    {0x64, V3("vpblendmY")}, {0x65, V3("vblendmpP")}, {0x66, V3("vpblendmB")},
    {0x75, V3("vpermi2B")}, {0x76, V3("vpermi2Y")}, {0x77, V3("vpermi2pP")},
    {0x7A, X("vpbroadcastb", Vx, Ed)}, {0x7B, X("vpbroadcastw", Vx, Ed)}, {0x7C, X("vpbroadcastY", Vx, Ey)},
    {0x7D, V3("vpermt2B")}, {0x7E, V3("vpermt2Y")}, {0x7F, V3("vpermt2pP")}, {0x8D, V3("vpermB")},
    {0x88, X("vexpandpP", Vx, Wx)}, {0x89, X("vpexpandY", Vx, Wx)},
    {0x8A, X("vcompresspP", Wx, Vx)}, {0x8B, X("vpcompressY", Wx, Vx)},
    {0x90, X("vpgatherdY", Vx, Mdx)}, {0x91, X("vpgatherqY", Vqw, Mqx)},
    {0x92, X("vgatherdpP", Vx, Mdx)}, {0x93, X("vgatherqpP", Vqw, Mqx)},
    {0xA0, X("vpscatterdY", Mdx, Vx)}, {0xA1, X("vpscatterqY", Mqx, Vqw)},
    {0xA2, X("vscatterdpP", Mdx, Vx)}, {0xA3, X("vscatterqpP", Mqx, Vqw)},
    {0xC4, V2("vpconflictY")},
};
inline constexpr Row kEvex38F3Rows[] = {
    {0x10, X("vpmovuswb", Wh, Vx)}, {0x11, X("vpmovusdb", Wq, Vx)}, {0x12, X("vpmovusqb", We, Vx)},
    {0x13, X("vpmovusdw", Wh, Vx)}, {0x14, X("vpmovusqw", Wq, Vx)}, {0x15, X("vpmovusqd", Wh, Vx)},
    {0x20, X("vpmovswb", Wh, Vx)}, {0x21, X("vpmovsdb", Wq, Vx)}, {0x22, X("vpmovsqb", We, Vx)},
    {0x23, X("vpmovsdw", Wh, Vx)}, {0x24, X("vpmovsqw", Wq, Vx)}, {0x25, X("vpmovsqd", Wh, Vx)},
    {0x30, X("vpmovwb", Wh, Vx)}, {0x31, X("vpmovdb", Wq, Vx)}, {0x32, X("vpmovqb", We, Vx)},
    {0x33, X("vpmovdw", Wh, Vx)}, {0x34, X("vpmovqw", Wq, Vx)}, {0x35, X("vpmovqd", Wh, Vx)},
    {0x26, X("vptestnmB", Kg, Hx, Wx)}, {0x27, X("vptestnmY", Kg, Hx, Wx)},
    {0x28, X("vpmovm2B", Vx, Kw)}, {0x29, X("vpmovB2m", Kg, Wx)}, {0x38, X("vpmovm2Y", Vx, Kw)},
    {0x39, X("vpmovY2m", Kg, Wx)},
};
inline constexpr Row kEvex3A_66Rows[] = {
    {0x03, V3I("valignY")}, {0x08, X("vrndscaleps", Vx, Wx, Ib)}, {0x09, X("vrndscalepd", Vx, Wx, Ib)},
    {0x0A, X("vrndscaless", Vo, Ho, Wd, Ib)}, {0x0B, X("vrndscalesd", Vo, Ho, Wsq, Ib)},
    {0x18, X("vinsertfF", Vx, Hx, Wo, Ib)}, {0x19, X("vextractfF", Wo, Vx, Ib)},
    {0x1A, X("vinsertfG", Vx, Hx, Wy, Ib)}, {0x1B, X("vextractfG", Wy, Vx, Ib)},
    {0x1E, X("vpcmpuY", Kg, Hx, Wx, Ib)}, {0x1F, X("vpcmpY", Kg, Hx, Wx, Ib)},
    {0x23, V3I("vshuffF")}, {0x25, V3I("vpternlogY")}, {0x26, X("vgetmantpP", Vx, Wx, Ib)},
    {0x27, X("vgetmantsP", Vo, Ho, Wsw, Ib)},
    {0x38, X("vinsertiF", Vx, Hx, Wo, Ib)}, {0x39, X("vextractiF", Wo, Vx, Ib)},
    {0x3A, X("vinsertiG", Vx, Hx, Wy, Ib)}, {0x3B, X("vextractiG", Wy, Vx, Ib)},
    {0x3E, X("vpcmpuB", Kg, Hx, Wx, Ib)}, {0x3F, X("vpcmpB", Kg, Hx, Wx, Ib)},
    {0x43, V3I("vshufiF")}, {0x50, V3I("vrangepP")}, {0x54, V3I("vfixupimmpP")},
    {0x56, X("vreducepP", Vx, Wx, Ib)}, {0x66, X("vfpclasspP", Kg, Wx, Ib)},
};
// [map - 1][pp]: a "(bad)" row here sends the decoder to the VEX row.
inline constexpr Table kEvex[3][4] = {
    {table_from_rows(kEvex0FNoneRows), table_from_rows(kEvex0F66Rows), table_from_rows(kEvex0FF3Rows),
     table_from_rows(kEvex0FF2Rows)},
    {table_from_rows(kNoRows), table_from_rows(kEvex38_66Rows), table_from_rows(kEvex38F3Rows), table_from_rows(kNoRows)},
    {table_from_rows(kNoRows), table_from_rows(kEvex3A_66Rows), table_from_rows(kNoRows), table_from_rows(kNoRows)},
};

// --- The legacy 0F 38 and 0F 3A maps ----------------------------------------

// The SSE form of a VEX row: the name without its "v", the VEX.vvvv operand
// gone, and every vector operand an xmm register (or the memory width the
// 128-bit form reads).
constexpr Slot sse_slot(const Slot& s) {
    if (s.fmt == Fmt::VG) return s.arg >= kModeVx ? Slot{Fmt::G, kModeO} : Slot{Fmt::G, s.arg};
    if (s.fmt != Fmt::VE) return s;
    switch (s.arg) {
        case kModeVx: case kModeVo: return Slot{Fmt::RM_XMM, kModeO};
        case kModeVh: return Slot{Fmt::RM_XMM, kModeQ};
        case kModeVq: return Slot{Fmt::RM_XMM, kModeD};
        case kModeVe: return Slot{Fmt::RM_XMM, kModeW};
        default: return Slot{Fmt::RM_XMM, s.arg};
    }
}
constexpr Entry sse_form(const Entry& v) {
    Entry e{v.tmpl + 1, {}};
    int n = 0;
    for (const Slot& s : v.op)
        if (s.fmt != Fmt::VV && s.fmt != Fmt::None) e.op[n++] = sse_slot(s);
    return e;
}

// The 66 rows of a VEX map that exist in SSE form too, by opcode ranges.
constexpr Table sse_rows(const Table& vex, const int (*ranges)[2], std::size_t n) {
    Table t = x86::all_bad();
    for (std::size_t i = 0; i < n; ++i)
        for (int op = ranges[i][0]; op <= ranges[i][1]; ++op)
            t[static_cast<std::size_t>(op)] = sse_form(vex[static_cast<std::size_t>(op)]);
    return t;
}
inline constexpr int kSse38[][2] = {{0x00, 0x0B}, {0x17, 0x17}, {0x1C, 0x1E}, {0x20, 0x25}, {0x28, 0x2B},
                                    {0x30, 0x35}, {0x37, 0x41}, {0xDB, 0xDF}};
inline constexpr int kSse3A[][2] = {{0x08, 0x0F}, {0x14, 0x17}, {0x20, 0x22}, {0x40, 0x42}, {0x44, 0x44},
                                    {0x60, 0x63}, {0xDF, 0xDF}};

// The MMX forms of the SSSE3 rows (no prefix).
inline constexpr Row kLegacy38NoneRows[] = {
    {0x00, X("pshufb", Gq, EMq)}, {0x01, X("phaddw", Gq, EMq)}, {0x02, X("phaddd", Gq, EMq)}, {0x03, X("phaddsw", Gq, EMq)},
    {0x04, X("pmaddubsw", Gq, EMq)}, {0x05, X("phsubw", Gq, EMq)}, {0x06, X("phsubd", Gq, EMq)}, {0x07, X("phsubsw", Gq, EMq)},
    {0x08, X("psignb", Gq, EMq)}, {0x09, X("psignw", Gq, EMq)}, {0x0A, X("psignd", Gq, EMq)}, {0x0B, X("pmulhrsw", Gq, EMq)},
    {0x1C, X("pabsb", Gq, EMq)}, {0x1D, X("pabsw", Gq, EMq)}, {0x1E, X("pabsd", Gq, EMq)},
    {0xF0, X("movbe", Gv, Ev)}, {0xF1, X("movbe", Ev, Gv)},
};
inline constexpr Row kLegacy38_66Rows[] = {
    {0x10, X("pblendvb", Go, EXo, Slot{Fmt::REG, kRegXmm0})}, {0x14, X("blendvps", Go, EXo, Slot{Fmt::REG, kRegXmm0})},
    {0x15, X("blendvpd", Go, EXo, Slot{Fmt::REG, kRegXmm0})},
    {0xF0, X("movbe", Gv, Ev)}, {0xF1, X("movbe", Ev, Gv)}, {0xF6, X("adcx", Gy, Ey)},
};
inline constexpr Row kLegacy38F3Rows[] = {{0xF6, X("adox", Gy, Ey)}};
inline constexpr Row kLegacy38F2Rows[] = {{0xF0, X("crc32", Gy, Eb)}, {0xF1, X("crc32", Gy, Ev)}};
inline constexpr Row kLegacy3ANoneRows[] = {{0x0F, X("palignr", Gq, EMq, Ib)}};

// [map 38 or 3A][pp]: pp 0 none, 1 66, 2 F3, 3 F2.
inline constexpr Table kLegacy[2][4] = {
    {table_from_rows(kLegacy38NoneRows),
     overlay(sse_rows(kMaps[1][1], kSse38, std::size(kSse38)), kLegacy38_66Rows, std::size(kLegacy38_66Rows)),
     table_from_rows(kLegacy38F3Rows), table_from_rows(kLegacy38F2Rows)},
    {table_from_rows(kLegacy3ANoneRows), sse_rows(kMaps[2][1], kSse3A, std::size(kSse3A)), table_from_rows(kNoRows),
     table_from_rows(kNoRows)},
};
// clang-format on

}  // namespace binspy::disasm::vex
