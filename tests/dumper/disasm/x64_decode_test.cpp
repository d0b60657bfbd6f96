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
        {"0F 0D 08", 0, ins("prefetchw", "byte ptr [rax]"), 3},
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
        {"48 0F C7 08", 0, ins("cmpxchg16b", "xmmword ptr [rax]"), 4},
        {"0F 01 E8", 0, ins("(bad)"), 2},
        {"0F 01 F8", 0, ins("swapgs"), 3},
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
        {"9B D9 7D FC", 0, ins("fstcw", "word ptr [rbp-4]"), 4},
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

TEST(X64Decode, WaitingFormsAndRexWWidenedRows) {
    check_cases({
        // A wait before an x87 control instruction makes its waiting form.
        {"9B DF E0", 0x1000, ins("fstsw", "ax"), 3},
        {"DF E0", 0x1000, ins("fnstsw", "ax"), 2},
        {"9B D9 7D FC", 0x1000, ins("fstcw", "word ptr [rbp-4]"), 4},
        {"9B DB E2", 0x1000, ins("fclex"), 3},
        {"9B DD 30", 0x1000, ins("fsave", "[rax]"), 3},
        {"48 0F C7 0F", 0x1000, ins("cmpxchg16b", "xmmword ptr [rdi]"), 4},
        {"0F C7 0F", 0x1000, ins("cmpxchg8b", "qword ptr [rdi]"), 3},
        {"48 0F C3 11", 0x1000, ins("movnti", "qword ptr [rcx],rdx"), 4},
        {"0F C3 11", 0x1000, ins("movnti", "dword ptr [rcx],edx"), 3},
    });
}

TEST(X64Decode, LaterIntegerAndSystemRows) {
    check_cases({
        {"0F C7 F0", 0x1000, ins("rdrand", "eax"), 3},
        {"48 0F C7 F0", 0x1000, ins("rdrand", "rax"), 4},
        {"0F C7 F8", 0x1000, ins("rdseed", "eax"), 3},
        {"F3 0F C7 F8", 0x1000, ins("rdpid", "rax"), 4},
        {"0F C7 30", 0x1000, ins("vmptrld", "qword ptr [rax]"), 3},
        {"0F 01 D0", 0x1000, ins("xgetbv"), 3},
        {"0F 01 D1", 0x1000, ins("xsetbv"), 3},
        {"0F 01 F9", 0x1000, ins("rdtscp"), 3},
        {"0F 01 F8", 0x1000, ins("swapgs"), 3},
        {"0F 01 CA", 0x1000, ins("clac"), 3},
        {"0F AE 20", 0x1000, ins("xsave", "[rax]"), 3},
        {"48 0F AE 20", 0x1000, ins("xsave64", "[rax]"), 4},
        {"48 0F AE 00", 0x1000, ins("fxsave64", "[rax]"), 4},
        {"0F AE 28", 0x1000, ins("xrstor", "[rax]"), 3},
        {"0F AE 30", 0x1000, ins("xsaveopt", "[rax]"), 3},
        {"0F C7 20", 0x1000, ins("xsavec", "[rax]"), 3},
        {"48 0F C7 28", 0x1000, ins("xsaves64", "[rax]"), 4},
        {"66 0F AE 38", 0x1000, ins("clflushopt", "[rax]"), 4},
        {"66 0F AE 30", 0x1000, ins("clwb", "[rax]"), 4},
        {"0F AE 38", 0x1000, ins("clflush", "[rax]"), 3},
        {"F3 48 0F AE C0", 0x1000, ins("rdfsbase", "rax"), 5},
        {"F3 0F 1E FA", 0x1000, ins("endbr64"), 4},
        {"F3 0F 1E FB", 0x1000, ins("endbr32"), 4},
        {"F3 0F 1E C8", 0x1000, ins("nop", "eax"), 4},
        {"F3 0F B8 C1", 0x1000, ins("popcnt", "eax,ecx"), 4},
        {"F3 48 0F BC C1", 0x1000, ins("tzcnt", "rax,rcx"), 5},
        {"F3 0F BD 00", 0x1000, ins("lzcnt", "eax,dword ptr [rax]"), 4},
        {"66 F3 0F BD C1", 0x1000, ins("lzcnt", "ax,cx"), 5},
        {"0F B9 C1", 0x1000, ins("ud1", "eax,ecx"), 3},
        {"0F 0D 08", 0x1000, ins("prefetchw", "byte ptr [rax]"), 3},
        {"0F 0D 00", 0x1000, ins("prefetch", "byte ptr [rax]"), 3},
        {"0F 0D 10", 0x1000, ins("prefetchwt1", "byte ptr [rax]"), 3},
        {"F3 90", 0x1000, ins("pause"), 2},
        {"DF C1", 0x1000, ins("ffreep", "st(1)"), 2},
        {"DB E4", 0x1000, ins("fnsetpm"), 2},
        {"9B DB E4", 0x1000, ins("fsetpm"), 3},
        {"0F 1F 44 00 00", 0x1000, ins("nop", "dword ptr [rax+rax+0]"), 5},
    });
}

TEST(X64Decode, ThreeByteMaps) {
    check_cases({
        // SSSE3 to SSE4.2, AES, carry-less multiply; F2 before 66 for crc32.
        {"0F 38 00 C1", 0x1000, ins("pshufb", "mm0,mm1"), 4},
        {"66 0F 38 00 C1", 0x1000, ins("pshufb", "xmm0,xmm1"), 5},
        {"66 41 0F 38 00 08", 0x1000, ins("pshufb", "xmm1,xmmword ptr [r8]"), 6},
        {"66 0F 38 10 C1", 0x1000, ins("pblendvb", "xmm0,xmm1,xmm0"), 5},
        {"66 0F 38 17 C1", 0x1000, ins("ptest", "xmm0,xmm1"), 5},
        {"66 0F 38 20 00", 0x1000, ins("pmovsxbw", "xmm0,qword ptr [rax]"), 5},
        {"66 0F 38 21 00", 0x1000, ins("pmovsxbd", "xmm0,dword ptr [rax]"), 5},
        {"66 0F 38 22 00", 0x1000, ins("pmovsxbq", "xmm0,word ptr [rax]"), 5},
        {"66 0F 38 2A 00", 0x1000, ins("movntdqa", "xmm0,xmmword ptr [rax]"), 5},
        {"66 0F 38 37 C1", 0x1000, ins("pcmpgtq", "xmm0,xmm1"), 5},
        {"66 0F 38 40 C1", 0x1000, ins("pmulld", "xmm0,xmm1"), 5},
        {"66 0F 38 DC C1", 0x1000, ins("aesenc", "xmm0,xmm1"), 5},
        {"F2 0F 38 F0 C1", 0x1000, ins("crc32", "eax,cl"), 5},
        {"66 F2 0F 38 F1 C1", 0x1000, ins("crc32", "eax,cx"), 6},
        {"F2 48 0F 38 F1 00", 0x1000, ins("crc32", "rax,qword ptr [rax]"), 6},
        {"0F 38 F0 01", 0x1000, ins("movbe", "eax,dword ptr [rcx]"), 4},
        {"66 0F 38 F6 C1", 0x1000, ins("adcx", "eax,ecx"), 5},
        {"F3 0F 38 F6 C1", 0x1000, ins("adox", "eax,ecx"), 5},
        {"0F 3A 0F C1 08", 0x1000, ins("palignr", "mm0,mm1,8"), 5},
        {"66 0F 3A 0F C1 08", 0x1000, ins("palignr", "xmm0,xmm1,8"), 6},
        {"66 0F 3A 0A C1 04", 0x1000, ins("roundss", "xmm0,xmm1,4"), 6},
        {"66 0F 3A 14 00 01", 0x1000, ins("pextrb", "byte ptr [rax],xmm0,1"), 6},
        {"66 0F 3A 14 C0 01", 0x1000, ins("pextrb", "eax,xmm0,1"), 6},
        {"66 0F 3A 16 C0 01", 0x1000, ins("pextrd", "eax,xmm0,1"), 6},
        {"66 48 0F 3A 16 C0 01", 0x1000, ins("pextrq", "rax,xmm0,1"), 7},
        {"66 0F 3A 20 C0 01", 0x1000, ins("pinsrb", "xmm0,eax,1"), 6},
        {"66 48 0F 3A 22 C0 01", 0x1000, ins("pinsrq", "xmm0,rax,1"), 7},
        {"66 0F 3A 21 00 10", 0x1000, ins("insertps", "xmm0,dword ptr [rax],10"), 6},
        {"66 0F 3A 44 C1 11", 0x1000, ins("pclmulqdq", "xmm0,xmm1,11"), 6},
        {"66 0F 3A 60 C1 0C", 0x1000, ins("pcmpestrm", "xmm0,xmm1,C"), 6},
        {"66 0F 3A 61 C1 0C", 0x1000, ins("pcmpestri", "xmm0,xmm1,C"), 6},
        {"66 0F 3A 62 C1 0C", 0x1000, ins("pcmpistrm", "xmm0,xmm1,C"), 6},
        {"66 0F 3A 63 05 00 00 00 00 0C", 0x1000, ins("pcmpistri", "xmm0,xmmword ptr [000000000000100A],C"), 10},
        {"66 0F 3A DF C1 01", 0x1000, ins("aeskeygenassist", "xmm0,xmm1,1"), 6},
        // Rows the maps do not have.
        {"66 0F 38 FF C1", 0x1000, ins("(bad)"), 4},
        {"0F 3A 00 C1 00", 0x1000, ins("(bad)"), 3},
    });
}

TEST(X64Decode, VexForms) {
    check_cases({
        // Two- and three-byte prefixes, VEX.L, and registers 8 to 15 through R, X, B and vvvv.
        {"C5 F8 57 C0", 0x1000, ins("vxorps", "xmm0,xmm0,xmm0"), 4},
        {"C5 EC 57 D2", 0x1000, ins("vxorps", "ymm2,ymm2,ymm2"), 4},
        {"C4 E1 6C 57 D2", 0x1000, ins("vxorps", "ymm2,ymm2,ymm2"), 5},
        {"C5 F8 10 00", 0x1000, ins("vmovups", "xmm0,xmmword ptr [rax]"), 4},
        {"C5 FC 10 00", 0x1000, ins("vmovups", "ymm0,ymmword ptr [rax]"), 4},
        {"C5 FC 11 00", 0x1000, ins("vmovups", "ymmword ptr [rax],ymm0"), 4},
        {"C4 41 7C 28 C1", 0x1000, ins("vmovaps", "ymm8,ymm9"), 5},
        {"C5 7C 28 C1", 0x1000, ins("vmovaps", "ymm8,ymm1"), 4},
        {"C4 C1 7C 28 C1", 0x1000, ins("vmovaps", "ymm0,ymm9"), 5},
        {"C4 A1 7C 28 04 E0", 0x1000, ins("vmovaps", "ymm0,ymmword ptr [rax+r12*8]"), 6},
        {"C4 21 7C 28 04 E0", 0x1000, ins("vmovaps", "ymm8,ymmword ptr [rax+r12*8]"), 6},
        {"C5 38 57 C0", 0x1000, ins("vxorps", "xmm8,xmm8,xmm0"), 4},
        {"C5 B8 57 C0", 0x1000, ins("vxorps", "xmm0,xmm8,xmm0"), 4},
        // vzeroupper and vzeroall by VEX.L.
        {"C5 F8 77", 0x1000, ins("vzeroupper"), 3},
        {"C5 FC 77", 0x1000, ins("vzeroall"), 3},
        // Map 0F 38: FMA3 (VEX.W picks ps or pd, ss or sd), AVX2 broadcasts, permutes, variable shifts, widening moves, F16C.
        {"C4 E2 7D A8 40 14", 0x1000, ins("vfmadd213ps", "ymm0,ymm0,ymmword ptr [rax+14]"), 6},
        {"C4 E2 FD A8 40 14", 0x1000, ins("vfmadd213pd", "ymm0,ymm0,ymmword ptr [rax+14]"), 6},
        {"C4 E2 F5 B8 48 01", 0x1000, ins("vfmadd231pd", "ymm1,ymm1,ymmword ptr [rax+1]"), 6},
        {"C4 E2 79 99 C1", 0x1000, ins("vfmadd132ss", "xmm0,xmm0,xmm1"), 5},
        {"C4 E2 F9 99 C1", 0x1000, ins("vfmadd132sd", "xmm0,xmm0,xmm1"), 5},
        {"C4 E2 F9 A9 00", 0x1000, ins("vfmadd213sd", "xmm0,xmm0,qword ptr [rax]"), 5},
        {"C4 E2 7D 18 C1", 0x1000, ins("vbroadcastss", "ymm0,xmm1"), 5},
        {"C4 E2 7D 19 00", 0x1000, ins("vbroadcastsd", "ymm0,qword ptr [rax]"), 5},
        {"C4 E2 7D 5A 00", 0x1000, ins("vbroadcasti128", "ymm0,xmmword ptr [rax]"), 5},
        {"C4 E2 7D 58 C1", 0x1000, ins("vpbroadcastd", "ymm0,xmm1"), 5},
        {"C4 E2 7D 78 C1", 0x1000, ins("vpbroadcastb", "ymm0,xmm1"), 5},
        {"C4 E2 7D 36 C1", 0x1000, ins("vpermd", "ymm0,ymm0,ymm1"), 5},
        {"C4 E2 7D 16 C1", 0x1000, ins("vpermps", "ymm0,ymm0,ymm1"), 5},
        {"C4 E2 75 45 C2", 0x1000, ins("vpsrlvd", "ymm0,ymm1,ymm2"), 5},
        {"C4 E2 F5 45 C2", 0x1000, ins("vpsrlvq", "ymm0,ymm1,ymm2"), 5},
        {"C4 E2 7D 20 C1", 0x1000, ins("vpmovsxbw", "ymm0,xmm1"), 5},
        {"C4 E2 7D 20 00", 0x1000, ins("vpmovsxbw", "ymm0,xmmword ptr [rax]"), 5},
        {"C4 E2 7D 21 00", 0x1000, ins("vpmovsxbd", "ymm0,qword ptr [rax]"), 5},
        {"C4 E2 7D 22 00", 0x1000, ins("vpmovsxbq", "ymm0,dword ptr [rax]"), 5},
        {"C4 E2 7D 13 C1", 0x1000, ins("vcvtph2ps", "ymm0,xmm1"), 5},
        // Map 0F 3A: immediates after the operands, the fourth register in the top bits of a byte, element moves, AES and carry-less multiply.
        {"C4 E3 7D 1D C1 04", 0x1000, ins("vcvtps2ph", "xmm1,ymm0,4"), 6},
        {"C4 E3 7D 1D 00 04", 0x1000, ins("vcvtps2ph", "xmmword ptr [rax],ymm0,4"), 6},
        {"C4 E3 7D 18 C1 01", 0x1000, ins("vinsertf128", "ymm0,ymm0,xmm1,1"), 6},
        {"C4 E3 7D 39 C1 01", 0x1000, ins("vextracti128", "xmm1,ymm0,1"), 6},
        {"C4 E3 7D 06 C1 20", 0x1000, ins("vperm2f128", "ymm0,ymm0,ymm1,20"), 6},
        {"C4 E3 FD 00 C1 4E", 0x1000, ins("vpermq", "ymm0,ymm1,4E"), 6},
        {"C4 E3 7D 4C C1 30", 0x1000, ins("vpblendvb", "ymm0,ymm0,ymm1,ymm3"), 6},
        {"C4 E3 79 4A C1 F0", 0x1000, ins("vblendvps", "xmm0,xmm0,xmm1,xmm15"), 6},
        {"C4 E3 79 0F C1 08", 0x1000, ins("vpalignr", "xmm0,xmm0,xmm1,8"), 6},
        {"C4 E3 79 16 C0 01", 0x1000, ins("vpextrd", "eax,xmm0,1"), 6},
        {"C4 E3 F9 16 C0 01", 0x1000, ins("vpextrq", "rax,xmm0,1"), 6},
        {"C4 E3 79 20 C0 01", 0x1000, ins("vpinsrb", "xmm0,xmm0,eax,1"), 6},
        {"C4 E3 79 63 C1 0C", 0x1000, ins("vpcmpistri", "xmm0,xmm1,C"), 6},
        {"C4 E3 79 44 C1 11", 0x1000, ins("vpclmulqdq", "xmm0,xmm0,xmm1,11"), 6},
        {"C4 E2 71 DC C2", 0x1000, ins("vaesenc", "xmm0,xmm1,xmm2"), 5},
        {"C4 E3 79 DF C1 01", 0x1000, ins("vaeskeygenassist", "xmm0,xmm1,1"), 6},
        // Map 0F: vvvv as the destination of the shift groups, the scalar and integer forms, and memory and register forms that differ.
        {"C5 F1 72 D0 05", 0x1000, ins("vpsrld", "xmm1,xmm0,5"), 5},
        {"C5 F5 73 F8 08", 0x1000, ins("vpslldq", "ymm1,ymm0,8"), 5},
        {"C5 F5 D2 C2", 0x1000, ins("vpsrld", "ymm0,ymm1,xmm2"), 4},
        {"C5 FD D7 C1", 0x1000, ins("vpmovmskb", "eax,ymm1"), 4},
        {"C5 F9 6E C0", 0x1000, ins("vmovd", "xmm0,eax"), 4},
        {"C4 E1 F9 6E C0", 0x1000, ins("vmovq", "xmm0,rax"), 5},
        {"C4 C1 F9 7E C0", 0x1000, ins("vmovq", "r8,xmm0"), 5},
        {"C5 FA 7E C1", 0x1000, ins("vmovq", "xmm0,xmm1"), 4},
        {"C5 F9 D6 00", 0x1000, ins("vmovq", "qword ptr [rax],xmm0"), 4},
        {"C5 F9 C5 C1 01", 0x1000, ins("vpextrw", "eax,xmm1,1"), 5},
        {"C5 F9 C4 C0 01", 0x1000, ins("vpinsrw", "xmm0,xmm0,eax,1"), 5},
        {"C5 FA 10 C1", 0x1000, ins("vmovss", "xmm0,xmm0,xmm1"), 4},
        {"C5 FA 10 00", 0x1000, ins("vmovss", "xmm0,dword ptr [rax]"), 4},
        {"C5 FB 11 00", 0x1000, ins("vmovsd", "qword ptr [rax],xmm0"), 4},
        {"C5 F8 12 C1", 0x1000, ins("vmovhlps", "xmm0,xmm0,xmm1"), 4},
        {"C5 F8 12 00", 0x1000, ins("vmovlps", "xmm0,xmm0,qword ptr [rax]"), 4},
        {"C5 FA 2A C0", 0x1000, ins("vcvtsi2ss", "xmm0,xmm0,eax"), 4},
        {"C4 E1 FB 2A C0", 0x1000, ins("vcvtsi2sd", "xmm0,xmm0,rax"), 5},
        {"C4 E1 FA 2D C0", 0x1000, ins("vcvtss2si", "rax,xmm0"), 5},
        {"C5 FB 2C 00", 0x1000, ins("vcvttsd2si", "eax,qword ptr [rax]"), 4},
        {"C5 FA 5A C1", 0x1000, ins("vcvtss2sd", "xmm0,xmm0,xmm1"), 4},
        {"C5 FC 5A C1", 0x1000, ins("vcvtps2pd", "ymm0,xmm1"), 4},
        {"C5 FD 5A C1", 0x1000, ins("vcvtpd2ps", "xmm0,ymm1"), 4},
        {"C5 FD 5A 00", 0x1000, ins("vcvtpd2ps", "xmm0,ymmword ptr [rax]"), 4},
        {"C5 FE E6 C1", 0x1000, ins("vcvtdq2pd", "ymm0,xmm1"), 4},
        {"C5 FC C2 C1 01", 0x1000, ins("vcmpps", "ymm0,ymm0,ymm1,1"), 5},
        {"C5 FA C2 C1 01", 0x1000, ins("vcmpss", "xmm0,xmm0,xmm1,1"), 5},
        {"C5 FE 6F 00", 0x1000, ins("vmovdqu", "ymm0,ymmword ptr [rax]"), 4},
        {"C5 FF 12 00", 0x1000, ins("vmovddup", "ymm0,ymmword ptr [rax]"), 4},
        {"C5 FB 12 00", 0x1000, ins("vmovddup", "xmm0,qword ptr [rax]"), 4},
        {"C5 F8 AE 10", 0x1000, ins("vldmxcsr", "dword ptr [rax]"), 4},
        {"C5 F8 AE 18", 0x1000, ins("vstmxcsr", "dword ptr [rax]"), 4},
        // FMA4: VEX.W swaps which of the last two operands is the memory one.
        {"C4 63 A1 68 E0 A0", 0x1000, ins("vfmaddps", "xmm12,xmm11,xmm10,xmm0"), 6},
        {"C4 83 59 6B 3C C7 70", 0x1000, ins("vfmaddsd", "xmm7,xmm4,qword ptr [r15+r8*8],xmm7"), 7},
        {"C4 E3 D9 6B 3C C7 70", 0x1000, ins("vfmaddsd", "xmm7,xmm4,xmm7,qword ptr [rdi+rax*8]"), 7},
        {"C4 E3 45 68 C1 30", 0x1000, ins("vfmaddps", "ymm0,ymm7,ymm1,ymm3"), 6},
        // Gathers: a vector index (VSIB) whose width VEX.W and VEX.L set.
        {"C4 E2 75 90 04 B8", 0x1000, ins("vpgatherdd", "ymm0,dword ptr [rax+ymm7*4],ymm1"), 6},
        {"C4 E2 F5 90 04 B8", 0x1000, ins("vpgatherdq", "ymm0,qword ptr [rax+xmm7*4],ymm1"), 6},
        {"C4 E2 75 91 04 B8", 0x1000, ins("vpgatherqd", "xmm0,dword ptr [rax+ymm7*4],xmm1"), 6},
        {"C4 E2 71 92 44 B8 08", 0x1000, ins("vgatherdps", "xmm0,dword ptr [rax+xmm7*4+8],xmm1"), 7},
        {"C4 82 F5 93 04 B8", 0x1000, ins("vgatherqpd", "ymm0,qword ptr [r8+ymm15*4],ymm1"), 6},
        // BMI1 and BMI2: general registers, VEX.W for 64 bits.
        {"C4 E2 F0 F2 C3", 0x1000, ins("andn", "rax,rcx,rbx"), 5},
        {"C4 E2 70 F3 C8", 0x1000, ins("blsr", "ecx,eax"), 5},
        {"C4 E2 60 F5 C1", 0x1000, ins("bzhi", "eax,ecx,ebx"), 5},
        {"C4 E2 F3 F6 C3", 0x1000, ins("mulx", "rax,rcx,rbx"), 5},
        {"C4 E2 72 F5 C3", 0x1000, ins("pext", "eax,ecx,ebx"), 5},
        {"C4 E2 70 F7 C3", 0x1000, ins("bextr", "eax,ebx,ecx"), 5},
        {"C4 E2 F1 F7 C3", 0x1000, ins("shlx", "rax,rbx,rcx"), 5},
        {"C4 E2 F3 F7 C3", 0x1000, ins("shrx", "rax,rbx,rcx"), 5},
        {"C4 E3 FB F0 C1 05", 0x1000, ins("rorx", "rax,rcx,5"), 6},
        // RIP-relative operands count from the end of the instruction, the immediate included.
        {"C5 F9 58 05 00 00 00 00", 0x1000, ins("vaddpd", "xmm0,xmm0,xmmword ptr [0000000000001008]"), 8},
        {"C4 E3 79 0F 05 00 00 00 00 08", 0x1000, ins("vpalignr", "xmm0,xmm0,xmmword ptr [000000000000100A],8"), 10},
        // A map the tables do not have takes the C4 byte alone; an opcode without a row is "(bad)".
        {"C4 E0 7D 58 C1", 0x1000, ins("(bad)"), 1},
        {"C4 E2 75 FF C1", 0x1000, ins("(bad)"), 4},
    });
}

TEST(X64Decode, EvexForms) {
    check_cases({
        // The vector length by L'L; registers 16 to 31 through R', X (rm) and V' (vvvv).
        {"62 F1 7C 48 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm1"), 6},
        {"62 F1 7C 28 58 C1", 0x1000, ins("vaddps", "ymm0,ymm0,ymm1"), 6},
        {"62 F1 7C 08 58 C1", 0x1000, ins("vaddps", "xmm0,xmm0,xmm1"), 6},
        {"62 E1 7C 48 58 C1", 0x1000, ins("vaddps", "zmm16,zmm0,zmm1"), 6},
        {"62 B1 7C 48 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm17"), 6},
        {"62 11 7C 48 58 C1", 0x1000, ins("vaddps", "zmm8,zmm0,zmm25"), 6},
        {"62 F1 7C 40 58 C1", 0x1000, ins("vaddps", "zmm0,zmm16,zmm1"), 6},
        // Masking and zeroing follow the first operand.
        {"62 F1 7C 49 58 C1", 0x1000, ins("vaddps", "zmm0{k1},zmm0,zmm1"), 6},
        {"62 F1 7C C9 58 C1", 0x1000, ins("vaddps", "zmm0{k1}{z},zmm0,zmm1"), 6},
        // Broadcast: one element and {1toN}; an 8-bit displacement counts in units of the operand, or of the element when broadcast.
        {"62 F1 7C 58 58 00", 0x1000, ins("vaddps", "zmm0,zmm0,dword ptr [rax]{1to16}"), 6},
        {"62 F1 FD 58 58 40 01", 0x1000, ins("vaddpd", "zmm0,zmm0,qword ptr [rax+8]{1to8}"), 7},
        {"62 F1 7C 48 58 40 01", 0x1000, ins("vaddps", "zmm0,zmm0,zmmword ptr [rax+40]"), 7},
        {"62 F1 7C 28 58 40 01", 0x1000, ins("vaddps", "ymm0,ymm0,ymmword ptr [rax+20]"), 7},
        {"62 F1 7C 48 58 80 00 01 00 00", 0x1000, ins("vaddps", "zmm0,zmm0,zmmword ptr [rax+00000100]"), 10},
        // EVEX.b in register form: the rounding mode by L'L, at 512 bits.
        {"62 F1 7C 18 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm1,{rn-sae}"), 6},
        {"62 F1 7C 38 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm1,{rd-sae}"), 6},
        {"62 F1 7C 78 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm1,{rz-sae}"), 6},
        {"62 F1 7E 08 58 40 01", 0x1000, ins("vaddss", "xmm0,xmm0,dword ptr [rax+4]"), 7},
        {"62 F1 FF 08 58 40 01", 0x1000, ins("vaddsd", "xmm0,xmm0,qword ptr [rax+8]"), 7},
        // Rows of EVEX's own: compares into an opmask, element sizes in the name by W, the 512-bit moves and extracts, down-converts, gathers and scatters.
        {"62 F1 5C 48 C2 C8 01", 0x1000, ins("vcmpps", "k1,zmm4,zmm0,1"), 7},
        {"62 F1 7D 49 6F D0", 0x1000, ins("vmovdqa32", "zmm2{k1},zmm0"), 6},
        {"62 F1 FE 48 6F 00", 0x1000, ins("vmovdqu64", "zmm0,zmmword ptr [rax]"), 6},
        {"62 F1 7F 48 6F 00", 0x1000, ins("vmovdqu8", "zmm0,zmmword ptr [rax]"), 6},
        {"62 F1 75 48 EF C2", 0x1000, ins("vpxord", "zmm0,zmm1,zmm2"), 6},
        {"62 F1 F5 48 EF C2", 0x1000, ins("vpxorq", "zmm0,zmm1,zmm2"), 6},
        {"62 F3 7D 48 25 C2 96", 0x1000, ins("vpternlogd", "zmm0,zmm0,zmm2,96"), 7},
        {"62 F2 7D 49 90 04 88", 0x1000, ins("vpgatherdd", "zmm0{k1},dword ptr [rax+zmm1*4]"), 7},
        {"62 92 7D 41 90 04 88", 0x1000, ins("vpgatherdd", "zmm0{k1},dword ptr [r8+zmm25*4]"), 7},
        {"62 F2 7D 49 A0 04 88", 0x1000, ins("vpscatterdd", "dword ptr [rax+zmm1*4]{k1},zmm0"), 7},
        {"62 D3 FD 48 3B E5 01", 0x1000, ins("vextracti64x4", "ymm13,zmm4,1"), 7},
        {"62 F3 7D 48 19 C1 02", 0x1000, ins("vextractf32x4", "xmm1,zmm0,2"), 7},
        {"62 F2 7E 48 33 04 41", 0x1000, ins("vpmovdw", "ymmword ptr [rcx+rax*2],zmm0"), 7},
        {"62 F2 7E 48 38 C0", 0x1000, ins("vpmovm2d", "zmm0,k0"), 6},
        {"62 F2 7E 48 39 C1", 0x1000, ins("vpmovd2m", "k0,zmm1"), 6},
        {"62 C1 FD 08 6E C5", 0x1000, ins("vmovq", "xmm16,r13"), 6},
        {"62 F1 7D 48 72 C1 05", 0x1000, ins("vprord", "zmm0,zmm1,5"), 7},
        {"62 F1 F5 48 72 E1 05", 0x1000, ins("vpsraq", "zmm1,zmm1,5"), 7},
        {"62 F1 7C 48 58 05 00 00 00 00", 0x1000, ins("vaddps", "zmm0,zmm0,zmmword ptr [000000000000100A]"), 10},
        // The opmask instructions (VEX).
        {"C5 F8 92 D8", 0x1000, ins("kmovw", "k3,eax"), 4},
        {"C5 F8 90 4C 24 28", 0x1000, ins("kmovw", "k1,word ptr [rsp+28]"), 6},
        {"C4 E1 FB 92 C9", 0x1000, ins("kmovq", "k1,rcx"), 5},
        {"C5 FC 41 CA", 0x1000, ins("kandw", "k1,k0,k2"), 4},
        {"C4 E3 79 30 CA 04", 0x1000, ins("kshiftrb", "k1,k2,4"), 6},
        {"C5 F8 98 C1", 0x1000, ins("kortestw", "k0,k1"), 4},
        // A map the tables do not have takes the 62 alone.
        {"62 F0 7C 48 58 C1", 0x1000, ins("(bad)"), 1},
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
