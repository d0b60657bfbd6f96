// The x64 decoder, one instruction at a time: (bytes, pc) -> (text, length).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/x64.h"
#include "tests/dumper/disasm/decode_cases.h"
#include "tests/dumper/disasm/mini_coff.h"

namespace binspy::disasm {
namespace {

using decode_cases::Case;
using decode_cases::hex_bytes;

// The mnemonic column of 64-bit code is fifteen characters wide.
std::string ins(const std::string& mnemonic, const std::string& operands = "") {
    return decode_cases::mnemonic_column(15, mnemonic, operands);
}

void check_cases(const std::vector<Case>& cases, const TargetContext* targets = nullptr) {
    decode_cases::check<std::uint64_t>(x64_decode_one, cases, targets);
}

TEST(X64Decode, OperandSizesAndTheSizeMacros) {
    check_cases({
        {"48 8B 45 08", 0, ins("mov", "rax,qword ptr [rbp+8]"), 4},
        {"4C 8B 45 08", 0, ins("mov", "r8,qword ptr [rbp+8]"), 4},
        {"8B 45 FC", 0, ins("mov", "eax,dword ptr [rbp-4]"), 3},
        {"66 8B 45 FC", 0, ins("mov", "ax,word ptr [rbp-4]"), 4},
        {"41 54", 0, ins("push", "r12"), 2},
        {"66 41 54", 0, ins("push", "r12w"), 3},
        {"55", 0, ins("push", "rbp"), 1},
        {"5D", 0, ins("pop", "rbp"), 1},
        {"48 98", 0, ins("cdqe"), 2},
        {"98", 0, ins("cwde"), 1},
        {"66 98", 0, ins("cbw"), 2},
        {"48 99", 0, ins("cqo"), 2},
        {"99", 0, ins("cdq"), 1},
        {"9C", 0, ins("pushf"), 1},
        {"48 9D", 0, ins("popfq"), 2},
        {"A5", 0, ins("movsd"), 1},
        {"66 A5", 0, ins("movsw"), 2},
        {"F3 48 AB", 0, ins("repz stosd", "rax"), 3},
        {"6D", 0, ins("insd", "[DX]"), 1},
        {"EC", 0, ins("in", "al,[DX]"), 1},
        {"48 63 C1", 0, ins("movsxd", "rax,ecx"), 3},
        {"6A FF", 0, ins("push", "-1"), 2},
        {"68 00 10 00 00", 0, ins("push", "00001000"), 5},
        // Near indirect branches, push and pop move 64 bits.
        {"FF D0", 0, ins("call", "rax"), 2},
        {"41 FF D3", 0, ins("call", "r11"), 3},
        {"FF 10", 0, ins("call", "qword ptr [rax]"), 2},
        {"FF 60 08", 0, ins("jmp", "qword ptr [rax+8]"), 3},
        {"FF 30", 0, ins("push", "qword ptr [rax]"), 2},
        {"8F 00", 0, ins("pop", "qword ptr [rax]"), 2},
        {"66 FF D0", 0, ins("call", "ax"), 3},
        {"FF C0", 0, ins("inc", "eax"), 2},
        {"FF 18", 0, ins("call", "[rax]"), 2},
    });
}

TEST(X64Decode, RexInEveryPosition) {
    check_cases({
        // R extends reg, X the index, B rm and the base.
        {"44 89 C0", 0, ins("mov", "eax,r8d"), 3},
        {"41 89 C0", 0, ins("mov", "r8d,eax"), 3},
        {"4D 8B 04 24", 0, ins("mov", "r8,qword ptr [r12]"), 4},
        {"43 8B 04 A4", 0, ins("mov", "eax,dword ptr [r12+r12*4]"), 4},
        {"42 8B 04 25 00 10 00 00", 0, ins("mov", "eax,dword ptr [r12+00001000]"), 8},
        {"8B 04 25 00 10 00 00", 0, ins("mov", "eax,dword ptr [+00001000]"), 7},
        {"41 8B 45 00", 0, ins("mov", "eax,dword ptr [r13+0]"), 4},
        {"41 8B 44 24 F8", 0, ins("mov", "eax,dword ptr [r12-8]"), 5},
        {"45 0F 28 C8", 0, ins("movaps", "xmm9,xmm8"), 4},
        {"44 0F 20 C0", 0, ins("mov", "rax,cr8"), 4},
        // Any REX turns codes 4 to 7 of the 8-bit set into spl, bpl, sil, dil.
        {"88 E0", 0, ins("mov", "al,ah"), 2},
        {"40 88 E0", 0, ins("mov", "al,spl"), 3},
        {"44 88 C7", 0, ins("mov", "dil,r8b"), 3},
        {"40 B6 05", 0, ins("mov", "sil,5"), 3},
        {"41 B6 05", 0, ins("mov", "r14b,5"), 3},
        {"B6 05", 0, ins("mov", "dh,5"), 2},
        {"40 0F B6 C5", 0, ins("movzx", "eax,bpl"), 4},
        // REX.B extends the register an opcode names, never the accumulator.
        {"41 05 01 00 00 00", 0, ins("add", "eax,00000001"), 6},
        {"48 05 01 00 00 00", 0, ins("add", "rax,00000001"), 6},
        {"49 91", 0, ins("xchg", "r9,rax"), 2},
        {"41 90", 0, ins("xchg", "r8d,eax"), 2},
        {"90", 0, ins("nop"), 1},
        {"41 0F C9", 0, ins("bswap", "r9d"), 3},
        {"49 BF 01 00 00 00 00 00 00 00", 0, ins("mov", "r15,0000000000000001"), 10},
        {"41 D3 E0", 0, ins("shl", "r8d,cl"), 3},
        // A REX that changes nothing, one that a legacy prefix follows (the
        // processor ignores it), and a second REX (the table's "(rex)" row).
        {"40 C3", 0, ins("ret"), 2},
        {"48 66 89 C0", 0, ins("mov", "ax,ax"), 4},
        {"48 48 89 C0", 0, ins("(rex)"), 2},
        // A mandatory prefix before REX and 0F still selects its table.
        {"F3 48 0F 10 C1", 0, ins("movss", "xmm0,xmm1"), 5},
        {"66 48 0F 7E C0", 0, ins("movq", "rax,xmm0"), 5},
    });
}

TEST(X64Decode, ImmediatesTargetsAndRipRelativeOperands) {
    check_cases({
        {"48 B8 88 77 66 55 44 33 22 11", 0, ins("mov", "rax,1122334455667788"), 10},
        {"B8 01 00 00 00", 0, ins("mov", "eax,00000001"), 5},
        {"66 B8 01 00", 0, ins("mov", "ax,0001"), 4},
        {"48 C7 C0 FF FF FF FF", 0, ins("mov", "rax,FFFFFFFF"), 7},
        {"48 A1 88 77 66 55 44 33 22 11", 0, ins("mov", "rax,qword ptr [1122334455667788]"), 10},
        {"67 A1 11 22 33 44", 0, ins("mov", "eax,dword ptr [44332211]"), 6},
        {"E8 00 00 00 00", 0x140001000, ins("call", "0000000140001005"), 5},
        {"E9 FB FF FF FF", 0x140001000, ins("jmp", "0000000140001000"), 5},
        {"EB FE", 0x1000, ins("jmp", "0000000000001000"), 2},
        {"0F 84 10 00 00 00", 0x180001000, ins("jz", "0000000180001016"), 6},
        {"74 02", 0, ins("jz", "0000000000000004"), 2},
        {"E3 00", 0, ins("jrcxz", "0000000000000002"), 2},
        {"67 E3 00", 0, ins("jecxz", "0000000000000003"), 3},
        // RIP-relative: the address reached from the end of the instruction,
        // immediates after the displacement included.
        {"48 8D 05 F9 FF FF FF", 0x1000, ins("lea", "rax,[0000000000001000]"), 7},
        {"8B 05 10 00 00 00", 0x140001000, ins("mov", "eax,dword ptr [0000000140001016]"), 6},
        {"41 8B 05 10 00 00 00", 0x140001000, ins("mov", "eax,dword ptr [0000000140001017]"), 7},
        {"C7 05 10 00 00 00 01 00 00 00", 0, ins("mov", "dword ptr [000000000000001A],00000001"), 10},
        {"66 0F 6F 05 00 01 00 00", 0x140001000, ins("movdqa", "xmm0,xmmword ptr [0000000140001108]"), 8},
        {"DD 05 00 00 00 00", 0, ins("fld", "qword ptr [0000000000000006]"), 6},
        {"0F 1F 44 00 00", 0, ins("nop", "dword ptr [rax+rax+0]"), 5},
        {"0F 1F 80 00 00 00 00", 0, ins("nop", "dword ptr [rax+00000000]"), 7},
    });
}

TEST(X64Decode, FormsThatFollowRexW) {
    check_cases({
        {"0F 6E C0", 0, ins("movd", "mm0,eax"), 3},
        {"48 0F 6E C0", 0, ins("movq", "mm0,rax"), 4},
        {"48 0F 7E 00", 0, ins("movq", "qword ptr [rax],mm0"), 4},
        {"66 0F 7E C0", 0, ins("movd", "eax,xmm0"), 4},
        {"66 48 0F 6E C0", 0, ins("movq", "xmm0,rax"), 5},
        {"F2 0F 2A C0", 0, ins("cvtsi2sd", "xmm0,eax"), 4},
        {"F2 48 0F 2A C0", 0, ins("cvtsi2sd", "xmm0,rax"), 5},
        {"F2 48 0F 2A 00", 0, ins("cvtsi2sd", "xmm0,qword ptr [rax]"), 5},
        {"F3 48 0F 2A C0", 0, ins("cvtsi2ss", "xmm0,rax"), 5},
        {"F2 48 0F 2C C0", 0, ins("cvttsd2si", "rax,xmm0"), 5},
        {"F2 0F 2D C0", 0, ins("cvtsd2si", "eax,xmm0"), 4},
        {"F3 48 0F 2D C0", 0, ins("cvtss2si", "rax,xmm0"), 5},
        {"F3 4C 0F 2C C1", 0, ins("cvttss2si", "r8,xmm1"), 5},
    });
}

TEST(X64Decode, TableRowsOf64BitCode) {
    check_cases({
        // Invalid in 64-bit code: the opcode alone is taken.
        {"06", 0, ins("(bad)"), 1},
        {"27", 0, ins("(bad)"), 1},
        {"60", 0, ins("(bad)"), 1},
        {"62 00", 0, ins("(bad)"), 1},
        {"9A 00 00 00 00 00 00", 0, ins("(bad)"), 1},
        {"C4 00", 0, ins("(bad)"), 1},
        {"D4 0A", 0, ins("(bad)"), 1},
        {"EA 00", 0, ins("(bad)"), 1},
        {"82 C0 05", 0, ins("(bad)"), 1},
        {"0F 24 C0", 0, ins("(bad)"), 2},
        {"0F 78", 0, ins("(bad)"), 2},
        {"0F 05", 0, ins("syscall"), 2},
        {"0F 07", 0, ins("sysret"), 2},
        {"F1", 0, ins("int1"), 1},
        {"CF", 0, ins("iretd"), 1},
        {"0F 0B", 0, ins("ud2"), 2},
        {"66 0F 0B", 0, ins("ud2"), 3},
        {"F2 0F 0B", 0, ins("ud2"), 3},
        {"F3 0F 0B", 0, ins("ud2"), 3},
        {"0F 0E", 0, ins("femms"), 2},
        {"66 0F 0E", 0, ins("femms"), 3},
        {"D0 F0", 0, ins("shl", "al,1"), 2},
        {"F6 C8 05", 0, ins("test", "al,5"), 3},
        {"48 F7 C8 01 00 00 00", 0, ins("test", "rax,00000001"), 7},
        {"48 83 EC 28", 0, ins("sub", "rsp,+28"), 4},
        {"48 69 C0 10 00 00 00", 0, ins("imul", "rax,rax,00000010"), 7},
        {"0F 44 C1", 0, ins("cmovz", "eax,ecx"), 3},
        {"0F 9F C0", 0, ins("setnle", "al"), 3},
        {"E1 00", 0, ins("loopz", "0000000000000002"), 2},
        {"0F 18 20", 0, ins("nop", "dword ptr [rax]"), 3},
        {"0F 18 08", 0, ins("prefetcht0", "byte ptr [rax]"), 3},
        {"0F 0D 08", 0, "prefetch modified byte ptr [rax]", 3},
        {"0F 12 C1", 0, ins("movhlps", "xmm0,xmm1"), 3},
        {"0F 12 00", 0, ins("movlps", "xmm0,qword ptr [rax]"), 3},
        {"0F 16 C1", 0, ins("movlhps", "xmm0,xmm1"), 3},
        {"0F 13 00", 0, ins("movlps", "[rax],xmm0"), 3},
        {"66 0F 6C C1", 0, ins("punpcklqdq", "xmm0,xmm1"), 4},
        {"66 0F 60 00", 0, ins("punpcklbw", "xmm0,qword ptr [rax]"), 4},
        {"66 0F 77", 0, ins("(bad)"), 3},
        {"F3 0F 71 D0 02", 0, ins("(bad)"), 3},
        {"0F 71 D0 02", 0, ins("psrlw", "mm0,2"), 4},
        {"0F B2 00", 0, ins("lss", "eax,[rax]"), 3},
        {"48 0F C7 08", 0, ins("cmpxchg8b", "[rax]"), 4},
        {"0F 01 E8", 0, ins("(bad)"), 2},
        {"0F 01 F8", 0, ins("invlpg", "al"), 3},
        {"0F 00 C8", 0, ins("str", "ax"), 3},
        {"0F 20 C0", 0, ins("mov", "rax,cr0"), 3},
        {"0F 22 D8", 0, ins("mov", "cr3,rax"), 3},
        {"8C D8", 0, ins("mov", "ax,ds"), 2},
    });
}

TEST(X64Decode, X87) {
    check_cases({
        {"D9 45 FC", 0, ins("fld", "dword ptr [rbp-4]"), 3},
        {"48 D9 45 FC", 0, ins("fld", "dword ptr [rbp-4]"), 4},
        {"DD 45 F8", 0, ins("fld", "qword ptr [rbp-8]"), 3},
        {"DD 08", 0, ins("fisttp", "qword ptr [rax]"), 2},
        {"DF 2C 24", 0, ins("fild", "qword ptr [rsp]"), 3},
        {"DA 00", 0, ins("fiadd", "dword ptr [rax]"), 2},
        {"D9 7D FC", 0, ins("fnstcw", "word ptr [rbp-4]"), 3},
        {"9B D9 7D FC", 0, ins("fnstcw", "word ptr [rbp-4]"), 4},
        {"9B 90", 0, "fwait", 1},
        {"DB E2", 0, ins("fnclex"), 2},
        {"DB E3", 0, ins("fninit"), 2},
        {"DB E0", 0, ins("(bad)"), 2},
        {"DD E1", 0, ins("fucom", "st(1),st(0)"), 2},
        {"DF E0", 0, ins("fnstsw", "ax"), 2},
        {"D9 EE", 0, ins("fldz"), 2},
        {"D8 C1", 0, ins("fadd", "st(0),st(1)"), 2},
        {"41 D8 C1", 0, ins("fadd", "st(0),st(1)"), 3},
    });
}

TEST(X64Decode, NeverReadsPastTheBuffer) {
    // Missing bytes read as zero: the cut instruction is listed as far as it goes.
    const std::uint8_t cut[] = {0x48, 0xB8, 0x01};
    char text[64];
    EXPECT_EQ(x64_decode_one(0, ByteView(cut, sizeof cut), 0, text, sizeof text), 10u);
    EXPECT_EQ(std::string(text), ins("mov", "rax,0000000000000001"));
    // A long prefix run fills a small text buffer without overrunning it.
    std::vector<std::uint8_t> prefixes(40, 0xF0);
    prefixes.push_back(0x90);
    char small[16];
    std::memset(small, 'X', sizeof small);
    EXPECT_EQ(x64_decode_one(0, ByteView(prefixes.data(), prefixes.size()), 0, small, sizeof small), 41u);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST(X64Decode, RelocatedFieldsPrintSymbolNames) {
    using binspy::testing::MiniCoff;
    MiniCoff m;
    m.machine = 0x8664;
    // call rel32 (REL32, stored 0); lea rax,[rip+x] (REL32, stored 8);
    // mov rax,imm64 (ADDR64, stored -10); mov eax,imm32 (ADDR32NB, stored 0).
    m.code = hex_bytes("E8 00 00 00 00 48 8D 05 08 00 00 00 48 B8 F0 FF FF FF FF FF FF FF B8 00 00 00 00");
    m.symbols = {{"callee", 0, 0, 0x20, 2, {}}, {"table", 0, 0, 0, 2, {}}};
    m.reloc(1, 0, 4);
    m.reloc(8, 1, 4);
    m.reloc(14, 1, 1);
    m.reloc(23, 0, 3);
    DumpContext ctx = m.build();
    RelocIndex index(ctx);
    const ByteView code(ctx.file.bytes(0, m.code.size()).data(), m.code.size());
    const TargetContext targets{&index, code, 0};
    auto at = [&](std::uint64_t pos) {
        char text[256];
        x64_decode_one(pos, code, pos, text, sizeof text, &targets);
        return std::string(text);
    };
    EXPECT_EQ(at(0), ins("call", "callee"));
    EXPECT_EQ(at(5), ins("lea", "rax,[table+8]"));
    EXPECT_EQ(at(12), ins("mov", "rax,table-10"));
    EXPECT_EQ(at(22), ins("mov", "eax,callee"));
}

}  // namespace
}  // namespace binspy::disasm
