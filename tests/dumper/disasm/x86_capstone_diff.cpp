// Differential tests of the x86 decoder against capstone, over every table
// entry the decoder covers, each with a set of representative
// ModRM/SIB/displacement forms: the instruction lengths, and the mnemonics and
// operand text once both syntaxes are brought to one spelling (numbers as
// values, no blanks, no memory-size words).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dumper/disasm/x86.h"
#include "tests/dumper/disasm/capstone_spelling.h"
#include "tests/dumper/disasm/compiled_code.h"
#include "tests/dumper/disasm/x86_prefixes.h"

#ifdef HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

namespace binspy::disasm {
namespace {

#ifdef HAVE_CAPSTONE

using namespace capstone_spelling;
constexpr std::uint64_t kMask = 0xFFFFFFFFu;  // numbers of 32-bit code

// ModRM forms: register, each memory form with its SIB and displacement.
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

bool is_prefix(std::uint8_t b) { return binspy::testing::is_x86_prefix(b); }

const std::vector<Variant> kVariants = {
    {"one-byte", {}, false},     {"66 one-byte", {0x66}, false}, {"0F", {0x0F}, true},
    {"66 0F", {0x66, 0x0F}, true}, {"F2 0F", {0xF2, 0x0F}, true}, {"F3 0F", {0xF3, 0x0F}, true},
};
constexpr std::uint32_t kPc = 0x401000;

TEST(X86CapstoneDiff, LengthsAgree) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    std::size_t compared = 0, mnemonic_checked = 0, mismatches = 0, mnemonic_mismatches = 0;
    std::set<std::vector<std::uint8_t>> seen;
    for_each_encoding(kVariants, kForms, {kPositiveFiller}, [&](const Variant& v, int op, const Form& f, unsigned,
                                                                 const std::vector<std::uint8_t>& b) {
        if (!v.two_byte && (op == 0x0F || is_prefix(std::uint8_t(op)))) return;
        // Far pointers take the width of their offset from the address
        // size in this decoder, from the operand size in capstone.
        if (!v.two_byte && !v.lead.empty() && (op == 0x9A || op == 0xEA)) return;
        // ud1 (0F B9) takes a ModRM byte, as processors decode it; capstone
        // reads a two-byte ud2b.
        if (v.two_byte && op == 0xB9) return;
        char text[1024];
        const std::size_t ours = x86_decode_one(kPc, ByteView(b.data(), b.size()), 0, text, sizeof text);
        if (!first_time(seen, b, ours)) return;
        const std::string t(text);
        // Outside the decoder's coverage: prefixes that the other side reads
        // as something else, "(bad)" and the placeholder rows.
        const std::string mnemonic = t.substr(0, t.find(' '));
        if (mnemonic == "repz" || mnemonic == "repnz" || mnemonic == "lock") return;
        if (mnemonic == "(bad)" || mnemonic.rfind("MMXU", 0) == 0 || mnemonic == "fwait") return;

        const std::size_t n = cs_disasm(handle, b.data(), b.size(), kPc, 1, &insn);
        if (n == 0) return;  // the other side has no instruction here
        const std::size_t theirs = insn[0].size;
        const std::string their_mnemonic = insn[0].mnemonic;
        cs_free(insn, n);
        ++compared;
        if (ours != theirs) {
            if (++mismatches <= 40)
                ADD_FAILURE() << v.name << ": " << hex(b, std::max(ours, theirs)) << " ours " << ours << " (" << t
                              << ") capstone " << theirs << " (" << their_mnemonic << ")";
        } else if (v.lead.size() == (v.two_byte ? 1u : 0u) && kSameSpelling.count(mnemonic)) {
            // Only unprefixed encodings: later extensions gave some prefixed
            // rows that repeat the plain table new names (F3 0F BC tzcnt,
            // 66 0F AE /7 clflushopt).
            ++mnemonic_checked;
            // capstone spells far transfers with an "l" in front.
            if (mnemonic != their_mnemonic && "l" + mnemonic != their_mnemonic && ++mnemonic_mismatches <= 20)
                ADD_FAILURE() << hex(b, ours) << " mnemonic " << mnemonic << " vs " << their_mnemonic;
        }
    });
    cs_close(&handle);
    std::printf("compared %zu instructions, %zu mnemonics; %zu length mismatches\n", compared, mnemonic_checked,
                mismatches);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(mnemonic_mismatches, 0u);
    EXPECT_GT(compared, 10000u);
}

// --- Operand text ---------------------------------------------------------

Spelled spell_capstone(const std::string& mnemonic, const std::string& op_str) {
    // Capstone's own names for what this decoder calls otherwise.
    static const std::map<std::string, std::string> kNames = {
        {"pushal", "pushad"}, {"popal", "popad"}, {"pushaw", "pusha"}, {"popaw", "popa"},
        {"pushfw", "pushf"},  {"popfw", "popf"},  {"xlatb", "xlat"},   {"iretd", "iret"},
        {"lcall", "call"},    {"ljmp", "jmp"},    {"fcompi", "fcomip"}, {"fucompi", "fucomip"},
    };
    Spelled r;
    const auto it = kNames.find(mnemonic);
    r.mnemonic = it == kNames.end() ? mnemonic : it->second;
    std::string ops = op_str;
    // A far pointer "seg:off" is two numbers here.
    if (ops.rfind("0x", 0) == 0 || (!ops.empty() && std::isdigit(static_cast<unsigned char>(ops[0])))) {
        const std::size_t colon = ops.find(':');
        if (colon != std::string::npos) ops[colon] = ',';
    }
    for (const std::string& op : split_operands(ops)) {
        std::string o = spell_operand(op, false, kMask);
        // capstone names the default data segment of an absolute address
        if (o.rfind("ds:", 0) == 0) o.erase(0, 3);
        r.operands.push_back(o);
    }
    return r;
}

std::uint32_t sign_extend(std::uint32_t v, int bits) {
    const std::uint32_t m = (1u << bits) - 1, top = 1u << (bits - 1);
    v &= m;
    return (v & top) ? v | ~m : v;
}

// Two numbers agree when equal, or when one is the other sign-extended from 8
// or 16 bits (sIb, 16-bit immediates and branch targets).
bool same_number(std::uint32_t a, std::uint32_t b) {
    if (a == b) return true;
    for (int bits : {8, 16}) {
        const std::uint32_t m = (1u << bits) - 1;
        auto plain_or_extended = [&](std::uint32_t x) { return x <= m || x == sign_extend(x, bits) || x == (sign_extend(x, bits) & 0xFFFF); };
        if ((a & m) == (b & m) && plain_or_extended(a) && plain_or_extended(b)) return true;
    }
    return false;
}

// Rows whose text this decoder spells otherwise by design, keyed by variant
// and opcode (and reg for groups, -1 for every reg; register forms only where
// later extensions gave them names of their own). The rows of the plain 0F
// table stand for the rows the prefixed tables repeat.
struct Deliberate {
    const char* variant;
    int opcode;
    int reg;
    const char* why;
    bool register_form_only = false;
};
const Deliberate kDeliberate[] = {
    {"one-byte", 0x6C, -1, "string operands print nothing; port as [dx]"},
    {"one-byte", 0x6D, -1, "string operands print nothing; port as [dx]"},
    {"one-byte", 0x6E, -1, "outs without the size letter"},
    {"one-byte", 0x6F, -1, "outs without the size letter"},
    {"one-byte", 0xA4, -1, "string operands print nothing"}, {"one-byte", 0xA5, -1, "string operands print nothing"},
    {"one-byte", 0xA6, -1, "string operands print nothing"}, {"one-byte", 0xA7, -1, "string operands print nothing"},
    {"one-byte", 0xAA, -1, "string operands print nothing"}, {"one-byte", 0xAB, -1, "string operands print nothing"},
    {"one-byte", 0xAC, -1, "string operands print nothing"}, {"one-byte", 0xAD, -1, "string operands print nothing"},
    {"one-byte", 0xAE, -1, "string operands print nothing"}, {"one-byte", 0xAF, -1, "string operands print nothing"},
    {"one-byte", 0xEC, -1, "port as [dx]"}, {"one-byte", 0xED, -1, "port as [dx]"},
    {"one-byte", 0xEE, -1, "port as [dx]"}, {"one-byte", 0xEF, -1, "port as [dx]"},
    {"one-byte", 0x91, -1, "xchg reg,eAX order"}, {"one-byte", 0x92, -1, "xchg reg,eAX order"},
    {"one-byte", 0x93, -1, "xchg reg,eAX order"}, {"one-byte", 0x94, -1, "xchg reg,eAX order"},
    {"one-byte", 0x95, -1, "xchg reg,eAX order"}, {"one-byte", 0x96, -1, "xchg reg,eAX order"},
    {"one-byte", 0x97, -1, "xchg reg,eAX order"},
    {"one-byte", 0x8C, -1, "segment moves name a 16-bit register"},
    {"one-byte", 0x8E, -1, "segment moves name a 16-bit register"},
    {"one-byte", 0xC4, -1, "capstone writes a bare ptr"}, {"one-byte", 0xC5, -1, "capstone writes a bare ptr"},
    {"one-byte", 0xC0, 6, "no sal alias"}, {"one-byte", 0xC1, 6, "no sal alias"}, {"one-byte", 0xD0, 6, "no sal alias"},
    {"one-byte", 0xD1, 6, "no sal alias"}, {"one-byte", 0xD2, 6, "no sal alias"}, {"one-byte", 0xD3, 6, "no sal alias"},
    {"one-byte", 0xD8, -1, "x87 register forms name st(0) too"},
    {"one-byte", 0xDB, -1, "x87 register forms name st(0) too"},
    {"one-byte", 0xDE, -1, "x87 register forms name st(0) too"},
    {"one-byte", 0xDF, -1, "x87 register forms name st(0) too"},
    {"one-byte", 0xF6, 1, "test has no /1 alias"}, {"one-byte", 0xF7, 1, "test has no /1 alias"},
    {"one-byte", 0xC6, 7, "later extensions: xabort", true}, {"one-byte", 0xC7, 7, "later extensions: xbegin", true},
    {"0F", 0x00, 0, "sldt of a register names a word register"},
    {"0F", 0x01, 4, "smsw of a register names a word register"},
    {"0F", 0x19, -1, "hint nops take one operand"},
    {"0F", 0x02, -1, "lar reads E.w"}, {"0F", 0x03, -1, "lsl reads E.w"},
    {"0F", 0x01, 3, "later extensions: vmrun and others", true},
    {"0F", 0xB2, -1, "capstone writes a bare ptr"}, {"0F", 0xB4, -1, "capstone writes a bare ptr"},
    {"0F", 0xB5, -1, "capstone writes a bare ptr"},
    {"0F", 0xC2, -1, "capstone names the compare predicate"},
    {"66 0F", 0x12, -1, "register form through E.q"}, {"66 0F", 0x16, -1, "register form through E.q"},
    {"66 0F", 0xC2, -1, "capstone names the compare predicate"},
    {"F2 0F", 0xC2, -1, "capstone names the compare predicate"},
    {"F3 0F", 0xC7, 7, "F3 0F C7 /7 is rdpid; capstone reads rdseed", true},
    {"F3 0F", 0xC2, -1, "capstone names the compare predicate"},
};

// The forms of the length test, plus register forms of other rm values (x87
// register groups, register sets) and negative displacements.
std::vector<Form> text_forms() {
    std::vector<Form> forms = kForms;
    for (std::uint8_t rm : {0, 2, 3, 4, 5, 6, 7}) forms.push_back({3, rm, {}});
    forms.push_back({1, 5, {0x80}});
    forms.push_back({2, 7, {0x00, 0xFF, 0xFF, 0xFF}});
    return forms;
}

bool deliberate(const std::string& variant, int opcode, int reg, bool register_form) {
    const std::string base = variant == "66 one-byte" ? "one-byte" : variant;
    for (const Deliberate& d : kDeliberate)
        if ((base == d.variant || (variant.find("0F") != std::string::npos && std::string(d.variant) == "0F")) &&
            d.opcode == opcode && (d.reg < 0 || d.reg == reg) && (!d.register_form_only || register_form))
            return true;
    return false;
}

TEST(X86CapstoneDiff, OperandTextAgrees) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_option(handle, CS_OPT_UNSIGNED, CS_OPT_ON);
    cs_insn* insn = nullptr;
    constexpr std::uint32_t kTextPc = 0x1000;
    std::size_t compared = 0, mismatches = 0;
    std::set<std::vector<std::uint8_t>> seen;
    for_each_encoding(kVariants, text_forms(), {kPositiveFiller, kNegativeFiller},
                      [&](const Variant& v, int op, const Form& f, unsigned reg, const std::vector<std::uint8_t>& b) {
        if (!v.two_byte && (op == 0x0F || is_prefix(std::uint8_t(op)))) return;
        if (deliberate(v.name, op, int(reg), f.mod == 3)) return;
        char text[1024];
        const std::size_t ours = x86_decode_one(kTextPc, ByteView(b.data(), b.size()), 0, text, sizeof text);
        if (!first_time(seen, b, ours)) return;
        const std::string t(text);
        if (t.rfind("(bad)", 0) == 0 || t.rfind("MMXU", 0) == 0) return;

        const std::size_t n = cs_disasm(handle, b.data(), b.size(), kTextPc, 1, &insn);
        if (n == 0) return;
        const Spelled theirs = spell_capstone(insn[0].mnemonic, insn[0].op_str);
        const std::string their_text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
        const bool same_length = insn[0].size == ours;
        cs_free(insn, n);
        if (!same_length) return;  // lengths are the other test's business
        ++compared;
        const auto same_32 = [](std::uint64_t a, std::uint64_t b) {
            return same_number(std::uint32_t(a), std::uint32_t(b));
        };
        if (!same_text(without_implicit_mask(spell_ours(t, kMask, false)), theirs, same_32) && ++mismatches <= 40)
            ADD_FAILURE() << v.name << ": " << hex(b, ours) << " ours \"" << t << "\" capstone \"" << their_text
                          << "\"";
    });
    cs_close(&handle);
    std::printf("compared the text of %zu instructions; %zu mismatches\n", compared, mismatches);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(compared, 10000u);
}

// --- Code compiled for vector units ---------------------------------------

// Objects clang-14 built for i686 from gen/vector_code.c, walked as the
// listing walks them: lengths, coverage and text agree with capstone
// (compare predicates become the immediate printed here).
void compare_compiled(const char* const* files, std::size_t count) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_option(handle, CS_OPT_UNSIGNED, CS_OPT_ON);
    std::size_t compared = 0, failures = 0, beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(BINSPY_FIXTURES) + "/" + files[i];
        const compiled_code::CodeFile file = compiled_code::read_code(path);
        ASSERT_EQ(file.machine, 0x14Cu) << path;
        ASSERT_FALSE(file.sections.empty()) << path;
        for (const compiled_code::CodeSection& section : file.sections) {
            const ByteView view(section.bytes.data(), section.bytes.size());
            for (std::size_t pos = 0; pos < section.bytes.size();) {
                const std::uint32_t pc = std::uint32_t(section.address + pos);
                char text[1024];
                const std::size_t ours = x86_decode_one(pc, view, pos, text, sizeof text);
                cs_insn* insn = nullptr;
                const std::size_t n =
                    cs_disasm(handle, section.bytes.data() + pos, section.bytes.size() - pos, pc, 1, &insn);
                const std::string t(text);
                ++compared;
                const auto same_32 = [](std::uint64_t a, std::uint64_t b) {
                    return same_number(std::uint32_t(a), std::uint32_t(b));
                };
                if (const char* why = beyond_capstone(section.bytes.data() + pos, section.bytes.size() - pos, n != 0,
                                                      true, t)) {
                    ++beyond;
                    if (t.rfind("(bad)", 0) == 0 && ++failures <= 20)
                        ADD_FAILURE() << files[i] << " +" << std::hex << pos << ": (bad) where " << why;
                    if (n) cs_free(insn, n);
                } else if (n == 0) {
                    if (t.rfind("(bad)", 0) != 0 && ++failures <= 20)
                        ADD_FAILURE() << files[i] << " +" << std::hex << pos << ": ours \"" << t
                                      << "\", capstone has no instruction";
                } else {
                    const std::string their_text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
                    const Spelled theirs = with_compare_immediate(spell_capstone(insn[0].mnemonic, insn[0].op_str));
                    if ((insn[0].size != ours ||
                         !same_text(without_implicit_mask(spell_ours(t, kMask, false)), theirs, same_32)) &&
                        ++failures <= 20)
                        ADD_FAILURE() << files[i] << " +" << std::hex << pos << ": ours " << std::dec << ours
                                      << " \"" << t << "\" capstone " << insn[0].size << " \"" << their_text
                                      << "\"";
                    cs_free(insn, n);
                }
                pos += ours;
            }
        }
    }
    cs_close(&handle);
    std::printf("compared %zu instructions of compiled code (%zu outside capstone's reading, listed in "
                "beyond_capstone); %zu differ\n",
                compared, beyond, failures);
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(compared, 1000u);
}

TEST(X86CapstoneDiff, CompiledVectorCodeAgrees) {
    const char* const kFiles[] = {"vector/avx2_x86.obj", "vector/avx512_x86.obj"};
    compare_compiled(kFiles, std::size(kFiles));
}

#else

TEST(X86CapstoneDiff, LengthsAgree) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }
TEST(X86CapstoneDiff, OperandTextAgrees) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }
TEST(X86CapstoneDiff, CompiledVectorCodeAgrees) {
    GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)";
}

#endif

}  // namespace
}  // namespace binspy::disasm
