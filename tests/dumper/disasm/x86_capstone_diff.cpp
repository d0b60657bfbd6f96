// Differential test of the x86 decoder's instruction lengths against
// capstone, over every table entry the decoder covers, each with a set of
// representative ModRM/SIB/displacement forms. Text is not compared (the
// syntaxes differ) except for mnemonics both spell alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dumper/disasm/x86.h"

#ifdef HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

namespace binspy::disasm {
namespace {

#ifdef HAVE_CAPSTONE

std::string hex(const std::vector<std::uint8_t>& b, std::size_t n) {
    std::string s;
    char t[4];
    for (std::size_t i = 0; i < n && i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%02X ", b[i]);
        s += t;
    }
    return s;
}

// ModRM forms: register, each memory form with its SIB and displacement.
struct Form {
    std::uint8_t mod, rm;
    std::vector<std::uint8_t> tail;  // SIB and displacement
};
const std::vector<Form> kForms = {
    {3, 1, {}},
    {0, 0, {}},
    {0, 5, {0x78, 0x56, 0x34, 0x12}},
    {0, 4, {0x8D, 0x00, 0x10, 0x40, 0x00}},  // SIB base 5 at mod 0: index ecx*4 and disp32
    {0, 4, {0x88, 0x10, 0x20, 0x30, 0x40}},  // SIB base eax, index ecx*4
    {0, 4, {0x25, 0x00, 0x10, 0x40, 0x00}},  // SIB without base: disp32
    {1, 0, {0x7F}},
    {1, 4, {0x24, 0x80}},
    {2, 3, {0x00, 0x01, 0x00, 0x00}},
    {2, 4, {0xC5, 0x00, 0x01, 0x00, 0x00}},  // SIB base ebp, index eax*8, disp32
};

// Filler after the instruction: immediates and whatever follows.
constexpr std::uint8_t kFiller[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x12, 0x34, 0x56, 0x78, 0x12};

// Mnemonics both disassemblers spell alike.
const std::set<std::string> kSameSpelling = {
    "add", "or", "adc", "sbb", "and", "sub", "xor", "cmp", "inc", "dec", "push", "pop", "mov", "lea",
    "test", "xchg", "imul", "movzx", "movsx", "shl", "shr", "sar", "rol", "ror", "rcl", "rcr", "not",
    "neg", "mul", "div", "idiv", "bswap", "cmpxchg", "xadd", "bt", "bts", "btr", "btc", "bsf", "bsr",
    "shld", "shrd", "movaps", "movups", "addps", "mulps", "subps", "paddb", "paddw", "pxor", "por",
    "punpcklbw", "pshufd", "movdqa", "movdqu", "addsd", "mulsd", "cvtsi2sd", "fadd", "fmul", "fld",
    "fstp", "fxch", "fild", "cpuid", "rdtsc", "cmovl", "cmove", "sete", "setne", "ja", "jb", "je", "jne",
    "call", "jmp", "ret", "leave", "enter", "lfence", "mfence", "sfence", "clflush", "haddps", "lddqu",
};

bool is_prefix(std::uint8_t b) {
    switch (b) {
        case 0xF3: case 0xF2: case 0xF0: case 0x2E: case 0x36: case 0x3E:
        case 0x26: case 0x64: case 0x65: case 0x66: case 0x67: case 0x9B:
            return true;
        default:
            return false;
    }
}

struct Variant {
    const char* name;
    std::vector<std::uint8_t> lead;  // prefixes and escape bytes before the opcode
    bool two_byte;
};

TEST(X86CapstoneDiff, LengthsAgree) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;

    const Variant variants[] = {
        {"one-byte", {}, false},     {"66 one-byte", {0x66}, false}, {"0F", {0x0F}, true},
        {"66 0F", {0x66, 0x0F}, true}, {"F2 0F", {0xF2, 0x0F}, true}, {"F3 0F", {0xF3, 0x0F}, true},
    };
    std::size_t compared = 0, mnemonic_checked = 0, mismatches = 0, mnemonic_mismatches = 0;
    std::set<std::vector<std::uint8_t>> seen;
    for (const Variant& v : variants) {
        for (int op = 0; op < 256; ++op) {
            if (!v.two_byte && (op == 0x0F || is_prefix(std::uint8_t(op)))) continue;
            // Far pointers take the width of their offset from the address
            // size in this decoder, from the operand size in capstone.
            if (!v.two_byte && !v.lead.empty() && (op == 0x9A || op == 0xEA)) continue;
            for (const Form& f : kForms) {
                // C4 and C5 in register form are VEX prefixes to capstone;
                // VEX is outside this decoder's coverage.
                if (!v.two_byte && (op == 0xC4 || op == 0xC5) && f.mod == 3) continue;
                for (unsigned reg = 0; reg < 8; ++reg) {
                    std::vector<std::uint8_t> b = v.lead;
                    b.push_back(std::uint8_t(op));
                    b.push_back(std::uint8_t(f.mod << 6 | reg << 3 | f.rm));
                    b.insert(b.end(), f.tail.begin(), f.tail.end());
                    b.insert(b.end(), std::begin(kFiller), std::end(kFiller));

                    char text[1024];
                    const ByteView view(b.data(), b.size());
                    const std::size_t ours = x86_decode_one(0x401000, view, 0, text, sizeof text);
                    if (!seen.insert(std::vector<std::uint8_t>(b.begin(), b.begin() + ours)).second) continue;
                    std::string t(text);
                    // Outside the decoder's coverage: prefixes that the
                    // other side reads as something else, "(bad)" and the
                    // placeholder rows.
                    std::string mnemonic = t.substr(0, t.find(' '));
                    if (mnemonic == "repz" || mnemonic == "repnz" || mnemonic == "lock") continue;
                    if (mnemonic == "(bad)" || mnemonic.rfind("MMXU", 0) == 0 || mnemonic == "fwait") continue;

                    const std::size_t n = cs_disasm(handle, b.data(), b.size(), 0x401000, 1, &insn);
                    if (n == 0) continue;  // the other side has no instruction here
                    const std::size_t theirs = insn[0].size;
                    const std::string their_mnemonic = insn[0].mnemonic;
                    cs_free(insn, n);
                    ++compared;
                    if (ours != theirs) {
                        if (++mismatches <= 40)
                            ADD_FAILURE() << v.name << ": " << hex(b, std::max(ours, theirs)) << " ours " << ours
                                          << " (" << t << ") capstone " << theirs << " (" << their_mnemonic << ")";
                    } else if (v.lead.size() == (v.two_byte ? 1u : 0u) && kSameSpelling.count(mnemonic)) {
                        // Only unprefixed encodings: later extensions gave some
                        // prefixed rows that repeat the plain table new names
                        // (F3 0F BC tzcnt, 66 0F AE /7 clflushopt).
                        ++mnemonic_checked;
                        // capstone spells far transfers with an "l" in front.
                        if (mnemonic != their_mnemonic && "l" + mnemonic != their_mnemonic &&
                            ++mnemonic_mismatches <= 20)
                            ADD_FAILURE() << hex(b, ours) << " mnemonic " << mnemonic << " vs " << their_mnemonic;
                    }
                }
            }
        }
    }
    cs_close(&handle);
    std::printf("compared %zu instructions, %zu mnemonics; %zu length mismatches\n", compared, mnemonic_checked,
                mismatches);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(mnemonic_mismatches, 0u);
    EXPECT_GT(compared, 10000u);
}

#else

TEST(X86CapstoneDiff, LengthsAgree) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }

#endif

}  // namespace
}  // namespace binspy::disasm
