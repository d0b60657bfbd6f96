// The x86 decoder, one instruction at a time: (bytes, pc) -> (text, length).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/x86.h"
#include "tests/dumper/disasm/decode_cases.h"

namespace binspy::disasm {
namespace {

using decode_cases::Case;
using decode_cases::hex_bytes;

// The mnemonic column of 32-bit code is ten characters wide.
std::string ins(const std::string& mnemonic, const std::string& operands = "") {
    return decode_cases::mnemonic_column(10, mnemonic, operands);
}

void check_cases(const std::vector<Case>& cases) { decode_cases::check<std::uint32_t>(x86_decode_one, cases); }

TEST(X86Decode, PaddingAndBasicForms) {
    check_cases({
        {"55", 0, "push      ebp", 1},
        {"8B 45 08", 0, "mov       eax,dword ptr [ebp+8]", 3},
        {"8B 45 FC", 0, "mov       eax,dword ptr [ebp-4]", 3},
        {"83 EC 08", 0, "sub       esp,+8", 3},
        {"6A FF", 0, "push      -1", 2},
        {"6A 80", 0, "push      -80", 2},
        {"F3 A5", 0, "repz movsd ", 2},
        {"D9 EE", 0, "fldz      ", 2},
        {"90", 0, "nop       ", 1},
        {"F0 01 08", 0, "lock add  dword ptr [eax],ecx", 3},
        {"F2 AE", 0, "repnz scasb al", 2},
    });
}

TEST(X86Decode, MemoryOperands) {
    check_cases({
        {"64 A1 00 00 00 00", 0, ins("mov", "eax,dword ptr fs:[00000000]"), 6},
        {"8D 04 85 00 10 40 00", 0, ins("lea", "eax,[eax*4+00401000]"), 7},
        {"8D 04 24", 0, ins("lea", "eax,[esp]"), 3},
        {"8D 04 64", 0, ins("lea", "eax,[esp*2]"), 3},
        {"8B 04 E5 10 00 00 00", 0, ins("mov", "eax,dword ptr [*8+00000010]"), 7},
        {"8B 05 78 56 34 12", 0, ins("mov", "eax,dword ptr [12345678]"), 6},
        // SIB without base and without index: the "+" still stands before the displacement.
        {"8B 04 25 00 10 40 00", 0, ins("mov", "eax,dword ptr [+00401000]"), 7},
        {"8B 80 10 00 00 00", 0, ins("mov", "eax,dword ptr [eax+00000010]"), 6},
        {"8B 80 F0 FF FF FF", 0, ins("mov", "eax,dword ptr [eax+FFFFFFF0]"), 6},
        {"8B 44 8D 08", 0, ins("mov", "eax,dword ptr [ebp+ecx*4+8]"), 4},
        {"8B 84 8D 00 01 00 00", 0, ins("mov", "eax,dword ptr [ebp+ecx*4+00000100]"), 7},
        {"8B 45 80", 0, ins("mov", "eax,dword ptr [ebp-80]"), 3},
        {"8B 45 00", 0, ins("mov", "eax,dword ptr [ebp+0]"), 3},
        {"8B 04 C8", 0, ins("mov", "eax,dword ptr [eax+ecx*8]"), 3},
        {"64 2E 8B 00", 0, ins("mov", "eax,dword ptr cs:fs:[eax]"), 4},
        {"65 3E 26 36 88 00", 0, ins("mov", "byte ptr ds:ss:es:gs:[eax],al"), 6},
        {"26 8B 00", 0, ins("mov", "eax,dword ptr es:[eax]"), 3},
        {"2E 90", 0, ins("nop"), 2},
        {"66 8B 00", 0, ins("mov", "ax,word ptr [eax]"), 3},
        {"A0 78 56 34 12", 0, ins("mov", "al,byte ptr [12345678]"), 5},
        {"A3 78 56 34 12", 0, ins("mov", "dword ptr [12345678],eax"), 5},
        {"67 A1 34 12", 0, "addr16 mov eax,dword ptr [1234]", 4},
        {"8D C0", 0, ins("lea", "eax,<bad dis table>"), 2},
        {"C4 00", 0, ins("les", "eax,[eax]"), 2},
        {"0F B2 00", 0, ins("lss", "eax,[eax]"), 3},
    });
}

TEST(X86Decode, ImmediatesAndTargets) {
    check_cases({
        {"B8 01 00 00 00", 0, ins("mov", "eax,00000001"), 5},
        {"66 B8 01 00", 0, ins("mov", "ax,0001"), 4},
        {"B1 05", 0, ins("mov", "cl,5"), 2},
        {"81 C1 00 01 00 00", 0, ins("add", "ecx,00000100"), 6},
        {"69 C0 10 00 00 00", 0, ins("imul", "eax,eax,00000010"), 6},
        {"6B C0 05", 0, ins("imul", "eax,eax,5"), 3},
        {"C2 08 00", 0, ins("ret", "8"), 3},
        {"CA 04 00", 0, ins("retf", "4"), 3},
        {"C8 10 00 01", 0, ins("enter", "10,1"), 4},
        {"CD 21", 0, ins("int", "21"), 2},
        {"E4 60", 0, ins("in", "al,60"), 2},
        {"E6 60", 0, ins("out", "60,al"), 2},
        {"EC", 0, ins("in", "al,[dx]"), 1},
        {"EF", 0, ins("out", "[dx],eax"), 1},
        {"E8 00 00 00 00", 0x401000, ins("call", "00401005"), 5},
        {"E8 F6 FF FF FF", 0x401000, ins("call", "00400FFB"), 5},
        {"0F 84 10 00 00 00", 0x401000, ins("je", "00401016"), 6},
        {"EB FE", 0x401000, ins("jmp", "00401000"), 2},
        {"74 80", 0x401000, ins("je", "00400F82"), 2},
        {"66 E8 10 00", 0x401000, ins("call", "1014"), 4},
        {"E3 10", 0x401000, ins("jecxz", "00401012"), 2},
        {"67 E3 10", 0x401000, "addr16 jcxz 00401013", 3},
        {"9A 00 10 40 00 1B 00", 0, ins("call", "1B,401000"), 7},
        {"67 EA 34 12 1B 00", 0, "addr16 jmp 1B,1234", 6},
        {"82 C0 05", 0, ins("add", "al,5"), 3},
    });
}

TEST(X86Decode, MacrosAndStringInstructions) {
    check_cases({
        {"60", 0, ins("pushad"), 1},
        {"66 60", 0, ins("pusha"), 2},
        {"9C", 0, ins("pushfd"), 1},
        {"66 9D", 0, ins("popf"), 2},
        {"98", 0, ins("cwde"), 1},
        {"66 98", 0, ins("cbw"), 2},
        {"99", 0, ins("cdq"), 1},
        {"66 99", 0, ins("cwd"), 2},
        {"A4", 0, ins("movsb"), 1},
        {"66 A5", 0, ins("movsw"), 2},
        {"AA", 0, ins("stosb", "al"), 1},
        {"AD", 0, ins("lodsd", "eax"), 1},
        {"66 AF", 0, ins("scasw", "ax"), 2},
        {"6C", 0, ins("insb", "[dx]"), 1},
        {"6D", 0, ins("insd", "[dx]"), 1},
        {"6E", 0, ins("outs", "[dx]"), 1},
        {"0F 78", 0, ins("MMXUd"), 2},
        {"66 0F 7B", 0, ins("MMXU"), 3},
        {"66 50", 0, ins("push", "ax"), 2},
        {"91", 0, ins("xchg", "ecx,eax"), 1},
        {"66 91", 0, ins("xchg", "cx,ax"), 2},
    });
}

TEST(X86Decode, OneByteGroups) {
    check_cases({
        {"C1 E0 04", 0, ins("shl", "eax,4"), 3},
        {"D1 F8", 0, ins("sar", "eax,1"), 2},
        {"D0 E0", 0, ins("shl", "al,1"), 2},
        {"D3 E0", 0, ins("shl", "eax,cl"), 2},
        {"D2 C8", 0, ins("ror", "al,cl"), 2},
        {"C0 F0 01", 0, ins("(bad)"), 1},
        {"F6 C0 7F", 0, ins("test", "al,7F"), 3},
        {"F6 C8", 0, ins("(bad)"), 1},
        {"F7 D8", 0, ins("neg", "eax"), 2},
        {"F7 C1 01 00 00 00", 0, ins("test", "ecx,00000001"), 6},
        {"F7 F9", 0, ins("idiv", "ecx"), 2},
        {"FE C0", 0, ins("inc", "al"), 2},
        {"FE D0", 0, ins("(bad)"), 1},
        {"FF 15 00 20 40 00", 0, ins("call", "dword ptr [00402000]"), 6},
        {"FF 18", 0, ins("call", "dword ptr [eax]"), 2},
        {"FF E0", 0, ins("jmp", "eax"), 2},
        {"FF 30", 0, ins("push", "dword ptr [eax]"), 2},
        {"FF F8", 0, ins("(bad)"), 1},
        {"8F 00", 0, ins("pop", "dword ptr [eax]"), 2},
        // C6 is no group: every reg reads mov.
        {"C6 F8 11", 0, ins("mov", "al,11"), 3},
    });
}

TEST(X86Decode, TwoByteIntegerAndSystem) {
    check_cases({
        {"0F BA E0 03", 0, ins("bt", "eax,3"), 4},
        {"0F BA C0 03", 0, ins("(bad)"), 2},
        {"0F C7 08", 0, ins("cmpxchg8b", "qword ptr [eax]"), 3},
        {"0F 00 C8", 0, ins("str", "eax"), 3},
        {"0F 00 C0", 0, ins("sldt", "ax"), 3},
        {"0F 02 C1", 0, ins("lar", "eax,cx"), 3},
        {"0F 01 E0", 0, ins("smsw", "ax"), 3},
        {"0F 01 08", 0, ins("sidt", "[eax]"), 3},
        {"0F 01 C8", 0, ins("monitor"), 3},
        {"0F 01 C9", 0, ins("mwait"), 3},
        {"0F 01 CA", 0, ins("clac"), 3},
        {"0F B9 00", 0, ins("ud1", "eax,dword ptr [eax]"), 3},
        {"0F 18 00", 0, ins("prefetchnta", "byte ptr [eax]"), 3},
        {"0F 18 20", 0, ins("nop", "dword ptr [eax]"), 3},
        {"0F 0D 08", 0, ins("prefetchw", "byte ptr [eax]"), 3},
        {"0F 20 C0", 0, ins("mov", "eax,cr0"), 3},
        {"0F 22 D8", 0, ins("mov", "cr3,eax"), 3},
        {"0F 23 F8", 0, ins("mov", "dr7,eax"), 3},
        {"0F 24 C0", 0, ins("mov", "eax,tr0"), 3},
        {"8C D8", 0, ins("mov", "ax,ds"), 2},
        {"8E D8", 0, ins("mov", "ds,ax"), 2},
        {"8C F8", 0, ins("mov", "ax,?"), 2},
        {"63 C8", 0, ins("arpl", "ax,cx"), 2},
        {"62 00", 0, ins("bound", "eax,dword ptr [eax]"), 2},
        {"0F A4 C1 04", 0, ins("shld", "ecx,eax,4"), 4},
        {"0F A5 C1", 0, ins("shld", "ecx,eax,cl"), 3},
        {"0F C8", 0, ins("bswap", "eax"), 2},
        {"0F CF", 0, ins("bswap", "edi"), 2},
        {"0F 95 C0", 0, ins("setne", "al"), 3},
        {"0F 4C C1", 0, ins("cmovl", "eax,ecx"), 3},
        {"0F B6 C1", 0, ins("movzx", "eax,cl"), 3},
        {"66 0F B6 C1", 0, ins("movzx", "ax,cl"), 4},
        {"0F BF 00", 0, ins("movsx", "eax,word ptr [eax]"), 3},
        {"0F C1 08", 0, ins("xadd", "dword ptr [eax],ecx"), 3},
        {"0F A2", 0, ins("cpuid"), 2},
        {"0F 31", 0, ins("rdtsc"), 2},
        {"0F 34", 0, ins("sysenter"), 2},
        {"0F 0B", 0, ins("ud2"), 2},
        {"0F 0E", 0, ins("femms"), 2},
        {"0F A0", 0, ins("push", "fs"), 2},
        {"0F 0F", 0, ins("(bad)"), 2},
        {"D6", 0, ins("(bad)"), 1},
        // The cache-control group and its register-form subgroups.
        {"0F AE 00", 0, ins("fxsave", "[eax]"), 3},
        {"0F AE C0", 0, ins("fxsave", "<bad dis table>"), 3},
        {"0F AE 10", 0, ins("ldmxcsr", "[eax]"), 3},
        {"0F AE 20", 0, ins("xsave", "[eax]"), 3},
        {"0F AE 28", 0, ins("xrstor", "[eax]"), 3},
        {"0F AE E8", 0, ins("lfence"), 3},
        {"0F AE F0", 0, ins("mfence"), 3},
        {"0F AE F8", 0, ins("sfence"), 3},
        {"0F AE F9", 0, ins("(bad)"), 2},
        {"0F AE 38", 0, ins("clflush", "[eax]"), 3},
    });
}

TEST(X86Decode, MmxSseAndPrefixedTables) {
    check_cases({
        {"0F 6E C0", 0, ins("movd", "mm0,eax"), 3},
        {"0F 7E C0", 0, ins("movd", "eax,mm0"), 3},
        {"0F 6F 00", 0, ins("movq", "mm0,qword ptr [eax]"), 3},
        {"0F 7F 00", 0, ins("movq", "qword ptr [eax],mm0"), 3},
        {"0F 60 00", 0, ins("punpcklbw", "mm0,dword ptr [eax]"), 3},
        {"0F 70 C1 1B", 0, ins("pshufw", "mm0,mm1,1B"), 4},
        {"0F C5 C1 02", 0, ins("pextrw", "eax,mm1,2"), 4},
        {"0F C4 C1 02", 0, ins("pinsrw", "mm0,ecx,2"), 4},
        {"0F D7 C1", 0, ins("pmovmskb", "eax,mm1"), 3},
        {"0F E7 07", 0, ins("movntq", "qword ptr [edi],mm0"), 3},
        {"0F 72 D0 05", 0, ins("psrld", "mm0,5"), 4},
        {"0F 73 D8 08", 0, ins("(bad)"), 2},
        {"0F 28 00", 0, ins("movaps", "xmm0,mem ptr [eax]"), 3},
        {"0F 12 C1", 0, ins("movhlps", "xmm0,xmm1"), 3},
        {"0F 12 00", 0, ins("movlps", "xmm0,qword ptr [eax]"), 3},
        {"0F 12 45 08", 0, ins("movlps", "xmm0,qword ptr [ebp+8]"), 4},
        {"0F 16 C1", 0, ins("movlhps", "xmm0,xmm1"), 3},
        {"0F 16 00", 0, ins("movhps", "xmm0,qword ptr [eax]"), 3},
        {"0F 2A C1", 0, ins("cvtpi2ps", "xmm0,mm1"), 3},
        {"0F 2B C0", 0, ins("movntps", "<bad dis table>,xmm0"), 3},
        {"0F C3 00", 0, ins("movnti", "[eax],eax"), 3},
        {"0F C2 C1 01", 0, ins("cmpps", "xmm0,xmm1,1"), 4},
        {"0F 77", 0, ins("emms"), 2},
        // 66 0F
        {"66 0F 68 C1", 0, ins("punpckhbw", "xmm0,xmm1"), 4},
        {"66 0F D7 C1", 0, ins("pmovmskb", "eax,xmm1"), 4},
        {"66 0F 6E C0", 0, ins("movd", "xmm0,eax"), 4},
        {"66 0F 6F 00", 0, ins("movdqa", "xmm0,mem ptr [eax]"), 4},
        {"66 0F D6 00", 0, ins("movq", "qword ptr [eax],xmm0"), 4},
        {"66 0F E7 00", 0, ins("movntdq", "mem ptr [eax],xmm0"), 4},
        {"66 0F C5 C1 02", 0, ins("pextrw", "eax,xmm1,2"), 5},
        {"66 0F 72 D0 05", 0, ins("psrld", "xmm0,5"), 5},
        {"66 0F 73 D8 08", 0, ins("psrldq", "xmm0,8"), 5},
        {"66 0F 7C C1", 0, ins("haddpd", "xmm0,xmm1"), 4},
        {"66 0F D0 C1", 0, ins("addsubpd", "xmm0,xmm1"), 4},
        {"66 0F FE C1", 0, ins("paddd", "xmm0,xmm1"), 4},
        {"66 0F F7 C1", 0, ins("maskmovdqu", "xmm0,xmm1"), 4},
        {"66 0F 77", 0, ins("emms"), 3},
        {"66 0F 0E", 0, ins("(bad)"), 3},
        {"66 0F 52 C1", 0, ins("(bad)"), 3},
        {"66 F3 0F 10 C1", 0, ins("movupd", "xmm0,xmm1"), 5},
        // F2 0F
        {"F2 0F 10 C1", 0, ins("movsd", "xmm0,xmm1"), 4},
        {"F2 0F 2C C1", 0, ins("cvttsd2si", "eax,xmm1"), 4},
        {"F2 0F 12 C1", 0, ins("movddup", "xmm0,xmm1"), 4},
        {"F2 0F 7C C1", 0, ins("haddps", "xmm0,xmm1"), 4},
        {"F2 0F D0 C1", 0, ins("addsubps", "xmm0,xmm1"), 4},
        {"F2 0F D6 C1", 0, ins("movdq2q", "mm0,xmm1"), 4},
        {"F2 0F F0 08", 0, ins("lddqu", "xmm1,mem ptr [eax]"), 4},
        {"F2 0F 71 D0 03", 0, ins("psrlw", "mm0,3"), 5},
        {"F2 0F 0E", 0, ins("(bad)"), 3},
        {"F2 0F 77", 0, ins("(bad)"), 3},
        {"F2 0F AF C1", 0, ins("imul", "eax,ecx"), 4},
        // F3 0F
        {"F3 0F 10 C1", 0, ins("movss", "xmm0,xmm1"), 4},
        {"F3 0F 2A C0", 0, ins("cvtsi2ss", "xmm0,eax"), 4},
        {"F3 0F 7E C1", 0, ins("movq", "xmm0,xmm1"), 4},
        {"F3 0F D6 C1", 0, ins("movq2dq", "xmm0,mm1"), 4},
        {"F3 0F 12 C1", 0, ins("movsldup", "xmm0,xmm1"), 4},
        {"F3 0F 16 C1", 0, ins("movshdup", "xmm0,xmm1"), 4},
        {"F3 0F 6F 00", 0, ins("movdqu", "xmm0,mem ptr [eax]"), 4},
        {"F3 0F E6 C1", 0, ins("cvtdq2pd", "xmm0,xmm1"), 4},
        {"F3 0F 77", 0, ins("(bad)"), 3},
        {"F3 0F BC C1", 0, ins("tzcnt", "eax,ecx"), 4},
        {"F3 0F B8 C1", 0, ins("popcnt", "eax,ecx"), 4},
    });
}

TEST(X86Decode, X87) {
    check_cases({
        {"D8 C1", 0, ins("fadd", "st(0),st(1)"), 2},
        {"DC C1", 0, ins("fadd", "st(1),st(0)"), 2},
        {"D8 D1", 0, ins("fcom", "st(1)"), 2},
        {"D9 C9", 0, ins("fxch", "st(1)"), 2},
        {"DA C1", 0, ins("fcmovb", "st(0),st(1)"), 2},
        {"DB F1", 0, ins("fcomi", "st(0),st(1)"), 2},
        {"DF E9", 0, ins("fucomip", "st(0),st(1)"), 2},
        {"DD E1", 0, ins("fucom", "st(1)"), 2},
        {"DE C1", 0, ins("faddp", "st(1),st(0)"), 2},
        {"DE F9", 0, ins("fdivp", "st(1),st(0)"), 2},
        // register groups
        {"D9 D0", 0, ins("fnop"), 2},
        {"D9 E1", 0, ins("fabs"), 2},
        {"D9 E2", 0, ins("(bad)"), 2},
        {"D9 F0", 0, ins("f2xm1"), 2},
        {"D9 FF", 0, ins("fcos"), 2},
        {"DA E9", 0, ins("fucompp"), 2},
        {"DE D9", 0, ins("fcompp"), 2},
        {"DB E0", 0, "feni(287 only) ", 2},
        {"DB E2", 0, ins("fnclex"), 2},
        {"DB E3", 0, ins("fninit"), 2},
        {"9B DB E3", 0, ins("finit"), 3},
        {"DB E4", 0, "fnsetpm(287 only) ", 2},
        {"DF E0", 0, ins("fnstsw", "ax"), 2},
        {"9B DF E0", 0, ins("fstsw", "ax"), 3},
        {"DF E1", 0, ins("(bad)"), 2},
        {"D9 D8", 0, ins("(bad)"), 2},
        // memory forms
        {"D9 45 FC", 0, ins("fld", "dword ptr [ebp-4]"), 3},
        {"DD 45 F8", 0, ins("fld", "qword ptr [ebp-8]"), 3},
        {"DB 28", 0, ins("fld", "[eax]"), 2},
        {"DF 2C 24", 0, ins("fild", "qword ptr [esp]"), 3},
        {"DF 08", 0, ins("fisttp", "word ptr [eax]"), 2},
        {"DB 08", 0, ins("fisttp", "dword ptr [eax]"), 2},
        {"DE 00", 0, ins("fiadd", "word ptr [eax]"), 2},
        {"D9 28", 0, ins("fldcw", "word ptr [eax]"), 2},
        {"D9 7D FC", 0, ins("fnstcw", "word ptr [ebp-4]"), 3},
        {"9B D9 7D FC", 0, ins("fstcw", "word ptr [ebp-4]"), 4},
        {"D9 30", 0, ins("fnstenv", "[eax]"), 2},
        {"DD 30", 0, ins("fnsave", "[eax]"), 2},
        {"9B DD 30", 0, ins("fsave", "[eax]"), 3},
        {"DD 38", 0, ins("fnstsw", "word ptr [eax]"), 2},
        {"DD 08", 0, ins("fisttp", "qword ptr [eax]"), 2},
        {"DD 4D F8", 0, ins("fisttp", "qword ptr [ebp-8]"), 3},
        {"D9 08", 0, ins("(bad)"), 1},
    });
}

TEST(X86Decode, VexAndLaterRows) {
    check_cases({
        // C4 and C5 before a ModRM byte with mod 0 to 2 are les and lds; with mod 3 they start VEX, whose vvvv and fourth-register fields lose their top bit in 32-bit code.
        {"C5 00 58", 0x1000, ins("lds", "eax,[eax]"), 2},
        {"C4 00 00 58", 0x1000, ins("les", "eax,[eax]"), 2},
        {"C5 F8 57 C0", 0x1000, ins("vxorps", "xmm0,xmm0,xmm0"), 4},
        {"C5 FC 57 D2", 0x1000, ins("vxorps", "ymm2,ymm0,ymm2"), 4},
        {"C5 3C 57 D2", 0x1000, ins("lds", "edi,[edi+edx*2]"), 3},
        {"C4 E2 7D A8 40 14", 0x1000, ins("vfmadd213ps", "ymm0,ymm0,ymmword ptr [eax+14]"), 6},
        {"C4 E2 75 90 04 B8", 0x1000, ins("vpgatherdd", "ymm0,dword ptr [eax+ymm7*4],ymm1"), 6},
        {"C4 E3 79 4A C1 F0", 0x1000, ins("vblendvps", "xmm0,xmm0,xmm1,xmm7"), 6},
        {"C4 E1 FB 2A C0", 0x1000, ins("vcvtsi2sd", "xmm0,xmm0,eax"), 5},
        {"C5 F9 7E C0", 0x1000, ins("vmovd", "eax,xmm0"), 4},
        {"C4 E3 79 16 C0 01", 0x1000, ins("vpextrd", "eax,xmm0,1"), 6},
        {"C4 E2 70 F7 C3", 0x1000, ins("bextr", "eax,ebx,ecx"), 5},
        {"C5 F8 77", 0x1000, ins("vzeroupper"), 3},
        {"C4 E0 7D 58 C1", 0x1000, ins("(bad)"), 1},
        {"C5 FC 10 05 00 10 40 00", 0x1000, ins("vmovups", "ymm0,ymmword ptr [00401000]"), 8},
        // The three-byte maps and the later rows.
        {"66 0F 38 00 C1", 0x1000, ins("pshufb", "xmm0,xmm1"), 5},
        {"66 0F 3A 16 C0 01", 0x1000, ins("pextrd", "eax,xmm0,1"), 6},
        {"66 0F 3A 63 C1 0C", 0x1000, ins("pcmpistri", "xmm0,xmm1,C"), 6},
        {"F2 0F 38 F1 C1", 0x1000, ins("crc32", "eax,ecx"), 5},
        {"F3 0F B8 C1", 0x1000, ins("popcnt", "eax,ecx"), 4},
        {"66 F3 0F BC C1", 0x1000, ins("tzcnt", "ax,cx"), 5},
        {"F3 90", 0x1000, ins("pause"), 2},
        {"0F 1F 44 00 00", 0x1000, ins("nop", "dword ptr [eax+eax+0]"), 5},
        {"66 0F 1F 44 00 00", 0x1000, ins("nop", "word ptr [eax+eax+0]"), 6},
        {"F3 0F 1E FB", 0x1000, ins("endbr32"), 4},
        {"0F C7 F0", 0x1000, ins("rdrand", "eax"), 3},
        {"F3 0F C7 F8", 0x1000, ins("rdpid", "eax"), 4},
        {"0F 01 D0", 0x1000, ins("xgetbv"), 3},
        {"0F 01 F8", 0x1000, ins("(bad)"), 2},
        {"0F AE 20", 0x1000, ins("xsave", "[eax]"), 3},
        {"66 0F AE 38", 0x1000, ins("clflushopt", "[eax]"), 4},
        {"DF C1", 0x1000, ins("ffreep", "st(1)"), 2},
        {"9B DF E0", 0x1000, ins("fstsw", "ax"), 3},
        {"0F B9 C1", 0x1000, ins("ud1", "eax,ecx"), 3},
        {"0F 0D 08", 0x1000, ins("prefetchw", "byte ptr [eax]"), 3},
    });
}

TEST(X86Decode, EvexIn32BitCode) {
    check_cases({
        // 62 is bound before a ModRM byte with mod 0 to 2; EVEX (W included) before mod 3.
        {"62 00", 0x1000, ins("bound", "eax,dword ptr [eax]"), 2},
        {"62 F1 7C 48 58 C1", 0x1000, ins("vaddps", "zmm0,zmm0,zmm1"), 6},
        {"62 F1 7C 48 58 40 01", 0x1000, ins("vaddps", "zmm0,zmm0,zmmword ptr [eax+40]"), 7},
        {"62 F1 FE 48 7F 0C BA", 0x1000, ins("vmovdqu64", "zmmword ptr [edx+edi*4],zmm1"), 7},
        {"62 F1 7D 49 6F D0", 0x1000, ins("vmovdqa32", "zmm2{k1},zmm0"), 6},
        {"62 F1 7C 58 58 00", 0x1000, ins("vaddps", "zmm0,zmm0,dword ptr [eax]{1to16}"), 6},
    });
}

TEST(X86Decode, FwaitAndPrefixRuns) {
    check_cases({
        {"9B 90", 0, "fwait", 1},
        {"9B", 0, "fwait", 1},
        {"66 9B 90", 0, "fwait", 1},
        {"9B 0F A2", 0, "fwait", 1},
        {"66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", 0, ins("nop"), 21},
        {"F3 F3 F2 F0 F0 66 67 2E 90", 0, "repz repnz lock addr16 nop ", 9},
        // A prefix with nothing after it: the missing bytes read as 0.
        {"66", 0, ins("add", "byte ptr [eax],al"), 3},
    });
}

TEST(X86Decode, MissingBytesReadAsZero) {
    check_cases({
        {"", 0, ins("add", "byte ptr [eax],al"), 2},
        {"8B 80", 0, ins("mov", "eax,dword ptr [eax+00000000]"), 6},
        {"E8", 0x1000, ins("call", "00001005"), 5},
        {"0F", 0, ins("sldt", "word ptr [eax]"), 3},
    });
}

TEST(X86Decode, DecodesAtAnOffsetInsideTheView) {
    auto bytes = hex_bytes("90 90 8B 45 08");
    char text[64];
    ByteView view(bytes.data(), bytes.size());
    EXPECT_EQ(x86_decode_one(0x1002, view, 2, text, sizeof text), 3u);
    EXPECT_STREQ(text, "mov       eax,dword ptr [ebp+8]");
}

TEST(X86Decode, SmallTextBufferIsCutNotOverrun) {
    auto bytes = hex_bytes("64 2E 8B 84 8D 00 01 00 00");
    char text[16 + 8];
    std::memset(text, '#', sizeof text);
    ByteView view(bytes.data(), bytes.size());
    EXPECT_EQ(x86_decode_one(0, view, 0, text, 16), 9u);
    EXPECT_EQ(std::string(text), std::string("mov       eax,d"));
    for (std::size_t i = 16; i < sizeof text; ++i) EXPECT_EQ(text[i], '#');
}

}  // namespace
}  // namespace binspy::disasm
