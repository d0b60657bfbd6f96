// Differential tests of the x64 decoder against capstone in 64-bit mode: every
// opcode of the one-byte and the four two-byte tables, with and without REX
// prefixes, times a set of ModRM/SIB/displacement forms (RIP-relative
// included): the instruction lengths, and the text once both syntaxes are
// brought to one spelling. Rows this decoder spells otherwise by design are
// listed with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dumper/disasm/x64.h"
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
constexpr std::uint64_t kMask = ~std::uint64_t(0);  // numbers of 64-bit code keep every bit

const std::vector<Form> kForms = {
    {3, 1, {}},
    {3, 6, {}},
    {0, 0, {}},
    {0, 5, {0x78, 0x56, 0x34, 0x12}},        // RIP-relative
    {0, 4, {0x8D, 0x00, 0x10, 0x40, 0x00}},  // SIB without base: index rcx*4, disp32
    {0, 4, {0x88}},                          // SIB base rax, index rcx*4
    {0, 4, {0x25, 0x00, 0x10, 0x40, 0x00}},  // SIB without base and index
    {1, 0, {0x7F}},
    {1, 4, {0x24, 0x80}},
    {2, 3, {0x00, 0x01, 0x00, 0x00}},
    {2, 4, {0xC5, 0x00, 0x01, 0x00, 0x00}},
};

const std::vector<Variant> kVariants = {
    {"one-byte", {}, false},          {"REX.W one-byte", {0x48}, false}, {"REX.RB one-byte", {0x45}, false},
    {"REX.X one-byte", {0x42}, false}, {"REX one-byte", {0x40}, false},  {"0F", {0x0F}, true},
    {"REX.W 0F", {0x48, 0x0F}, true}, {"REX.RXB 0F", {0x47, 0x0F}, true}, {"66 0F", {0x66, 0x0F}, true},
    {"66 REX.W 0F", {0x66, 0x48, 0x0F}, true}, {"F2 0F", {0xF2, 0x0F}, true}, {"F2 REX.W 0F", {0xF2, 0x48, 0x0F}, true},
    {"F3 0F", {0xF3, 0x0F}, true},     {"F3 REX.R 0F", {0xF3, 0x44, 0x0F}, true},
};

constexpr std::uint64_t kPc = 0x140001000;

bool skipped_opcode(const Variant& v, int op, const Form& f, unsigned reg) {
    if (!v.two_byte && (op == 0x0F || binspy::testing::is_x86_prefix(std::uint8_t(op)))) return true;
    // REX bytes as opcodes: this decoder's "(rex)" row.
    if (!v.two_byte && (op & 0xF0) == 0x40) return true;
    // 8F with reg other than 0 starts an encoding of a later extension to capstone.
    if (!v.two_byte && op == 0x8F && reg != 0) return true;
    (void)f;
    return false;
}

// ud1 (0F B9) takes a ModRM byte, as processors decode it; capstone reads
// a two-byte ud2b.
bool length_differs_by_design(const Variant& v, int op) { return v.two_byte && op == 0xB9; }

TEST(X64CapstoneDiff, LengthsAgree) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_64, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    std::size_t compared = 0, mismatches = 0;
    std::set<std::vector<std::uint8_t>> seen;
    for_each_encoding(kVariants, kForms, {kPositiveFiller}, [&](const Variant& v, int op, const Form& f, unsigned reg,
                                                                 const std::vector<std::uint8_t>& b) {
        if (skipped_opcode(v, op, f, reg) || length_differs_by_design(v, op)) return;
        char text[1024];
        const std::size_t ours = x64_decode_one(kPc, ByteView(b.data(), b.size()), 0, text, sizeof text);
        if (!first_time(seen, b, ours)) return;
        const std::string t(text);
        const std::string mnemonic = t.substr(0, t.find(' '));
        // Outside the decoder's coverage or spelled as prefix words.
        if (mnemonic == "(bad)" || mnemonic == "fwait" || mnemonic == "repz" || mnemonic == "repnz" ||
            mnemonic == "lock")
            return;
        const std::size_t n = cs_disasm(handle, b.data(), b.size(), kPc, 1, &insn);
        if (n == 0) return;
        const std::size_t theirs = insn[0].size;
        const std::string their_text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
        cs_free(insn, n);
        ++compared;
        if (ours != theirs && ++mismatches <= 40)
            ADD_FAILURE() << v.name << ": " << hex(b, std::max(ours, theirs)) << " ours " << ours << " (" << t
                          << ") capstone " << theirs << " (" << their_text << ")";
    });
    cs_close(&handle);
    std::printf("compared %zu instructions; %zu length mismatches\n", compared, mismatches);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(compared, 20000u);
}

// --- Operand text ---------------------------------------------------------

// Capstone's RIP-relative operand becomes the address it reaches, as this
// decoder prints it.
Spelled spell_capstone(const std::string& mnemonic, const std::string& op_str, std::uint64_t next_pc) {
    static const std::map<std::string, std::string> kNames = {
        {"xlatb", "xlat"}, {"fcompi", "fcomip"}, {"fucompi", "fucomip"},
        {"je", "jz"}, {"jne", "jnz"}, {"jae", "jnb"}, {"ja", "jnbe"}, {"jge", "jnl"}, {"jg", "jnle"},
        {"loope", "loopz"}, {"loopne", "loopnz"}, {"cmove", "cmovz"}, {"cmovne", "cmovnz"}, {"cmovae", "cmovnb"},
        {"cmova", "cmovnbe"}, {"cmovge", "cmovnl"}, {"cmovg", "cmovnle"}, {"sete", "setz"}, {"setne", "setnz"},
        {"setae", "setnb"}, {"seta", "setnbe"}, {"setge", "setnl"}, {"setg", "setnle"}, {"sal", "shl"},
        {"movabs", "mov"},
    };
    Spelled r;
    const auto it = kNames.find(mnemonic);
    r.mnemonic = it == kNames.end() ? mnemonic : it->second;
    for (std::string op : split_operands(op_str)) {
        const std::size_t rip = op.find("[rip");
        if (rip != std::string::npos) {
            std::int64_t disp = 0;
            const std::size_t sign = op.find_first_of("+-", rip);
            if (sign != std::string::npos) {
                disp = static_cast<std::int64_t>(std::stoull(op.substr(op.find("0x", sign) + 2), nullptr, 16));
                if (op[sign] == '-') disp = -disp;
            }
            char target[40];
            std::snprintf(target, sizeof target, "[0x%llx]", static_cast<unsigned long long>(next_pc + disp));
            op = op.substr(0, rip) + target;
        }
        std::string o = spell_operand(op, false, kMask);
        if (o.rfind("ds:", 0) == 0) o.erase(0, 3);
        r.operands.push_back(o);
    }
    return r;
}

// Two numbers agree when equal, or when one is the other sign-extended from
// 8, 16 or 32 bits (sIb and Iz under REX.W print the narrow value here).
bool same_number(std::uint64_t a, std::uint64_t b) {
    if (a == b) return true;
    for (int bits : {8, 16, 32}) {
        const std::uint64_t m = (std::uint64_t(1) << bits) - 1;
        auto narrow_or_extended = [&](std::uint64_t x) {
            const std::uint64_t top = std::uint64_t(1) << (bits - 1);
            const std::uint64_t ext = (x & top) ? (x | ~m) : (x & m);
            return x <= m || x == ext || x == (ext & 0xFFFFFFFFu);
        };
        if ((a & m) == (b & m) && narrow_or_extended(a) && narrow_or_extended(b)) return true;
    }
    return false;
}

// Rows spelled otherwise by design: (table, opcode, reg or -1, why).
struct Deliberate {
    bool two_byte;
    int opcode;
    int reg;
    const char* why;
    const char* variant = nullptr;  // only the variants whose name begins so
};
const Deliberate kDeliberate[] = {
    {false, 0xCA, -1, "retf keeps its name under REX.W"}, {false, 0xCB, -1, "retf keeps its name under REX.W"},
    {false, 0x6C, -1, "string operands print nothing; port as [DX]"},
    {false, 0x6D, -1, "string operands print nothing; port as [DX]"},
    {false, 0x6E, -1, "outs without the size letter"}, {false, 0x6F, -1, "outs without the size letter"},
    {false, 0xA4, -1, "string operands print nothing"}, {false, 0xA5, -1, "string operands print nothing; movsd"},
    {false, 0xA6, -1, "string operands print nothing"}, {false, 0xA7, -1, "string operands print nothing"},
    {false, 0xAA, -1, "string operands print nothing"}, {false, 0xAB, -1, "string operands print nothing; stosd"},
    {false, 0xAC, -1, "string operands print nothing"}, {false, 0xAD, -1, "string operands print nothing; lodsd"},
    {false, 0xAE, -1, "string operands print nothing"}, {false, 0xAF, -1, "string operands print nothing; scasd"},
    {false, 0xEC, -1, "port as [DX]"}, {false, 0xED, -1, "port as [DX]"},
    {false, 0xEE, -1, "port as [DX]"}, {false, 0xEF, -1, "port as [DX]"},
    {false, 0x91, -1, "xchg reg,rAX order"}, {false, 0x92, -1, "xchg reg,rAX order"},
    {false, 0x93, -1, "xchg reg,rAX order"}, {false, 0x94, -1, "xchg reg,rAX order"},
    {false, 0x95, -1, "xchg reg,rAX order"}, {false, 0x96, -1, "xchg reg,rAX order"},
    {false, 0x97, -1, "xchg reg,rAX order"}, {false, 0x90, -1, "xchg r8,rAX order"},
    {false, 0x8C, -1, "segment moves name a 16-bit register"}, {false, 0x8E, -1, "segment moves name a 16-bit register"},
    {false, 0x9C, -1, "pushf: the D macro names only REX.W"}, {false, 0x9D, -1, "popf: the D macro names only REX.W"},
    {false, 0xCF, -1, "iretd: the S macro"},
    {false, 0xD8, -1, "x87 register forms name st(0) too"}, {false, 0xDB, -1, "x87 register forms name st(0) too"},
    {false, 0xDD, -1, "DD /4 register form prints st(i),st(0)"},
    {false, 0xDE, -1, "x87 register forms name st(0) too"}, {false, 0xDF, -1, "x87 register forms name st(0) too"},
    {false, 0xFF, 3, "far call: memory operand without size"}, {false, 0xFF, 5, "far jmp: memory operand without size"},
    {false, 0x63, -1, "capstone names a 64-bit destination also without REX.W"},
    {true, 0x00, -1, "system rows name word registers"}, {true, 0x01, -1, "system rows; later extensions"},
    {true, 0x02, -1, "lar reads E.w"}, {true, 0x03, -1, "lsl reads E.w"},
    {true, 0x19, -1, "hint nops take one operand"},
    {true, 0x12, -1, "66 0F 12 in register form is E.- (<bad dis table>)"},
    {true, 0x16, -1, "66 0F 16 in register form is E.- (<bad dis table>)"},
    {true, 0x7E, -1, "movd/movq spelled by REX.W"}, {true, 0x6E, -1, "movd/movq spelled by REX.W"},
    {true, 0xC4, -1, "pinsrw reads E.w"},
    {true, 0xAE, 6, "66 0F AE /6 is clwb; capstone reads xsaveopt64 under REX.W", "66"},
    {true, 0xC7, 7, "F3 0F C7 /7 is rdpid; capstone reads rdseed", "F3"},
};
// 66 before a 0F 8x jump: the 16-bit form's target is masked to 16 bits.
bool sixteen_bit_jump(const std::string& variant, bool two_byte, int opcode) {
    return two_byte && variant.rfind("66 ", 0) == 0 && opcode >= 0x80 && opcode <= 0x8F;
}

bool deliberate(const std::string& variant, bool two_byte, int opcode, int reg) {
    if (sixteen_bit_jump(variant, two_byte, opcode)) return true;
    for (const Deliberate& d : kDeliberate)
        if (d.two_byte == two_byte && d.opcode == opcode && (d.reg < 0 || d.reg == reg) &&
            (!d.variant || variant.rfind(d.variant, 0) == 0))
            return true;
    return false;
}

TEST(X64CapstoneDiff, OperandTextAgrees) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_64, &handle), CS_ERR_OK);
    cs_option(handle, CS_OPT_UNSIGNED, CS_OPT_ON);
    cs_insn* insn = nullptr;
    std::size_t compared = 0, mismatches = 0;
    std::set<std::vector<std::uint8_t>> seen;
    std::set<std::string> reported;  // one report per variant and opcode
    for_each_encoding(kVariants, kForms, {kPositiveFiller, kNegativeFiller},
                      [&](const Variant& v, int op, const Form& f, unsigned reg, const std::vector<std::uint8_t>& b) {
        if (skipped_opcode(v, op, f, reg) || deliberate(v.name, v.two_byte, op, int(reg))) return;
        char text[1024];
        const std::size_t ours = x64_decode_one(kPc, ByteView(b.data(), b.size()), 0, text, sizeof text);
        if (!first_time(seen, b, ours)) return;
        const std::string t(text);
        const std::string mnemonic = t.substr(0, t.find(' '));
        if (mnemonic == "(bad)" || mnemonic == "fwait") return;
        const std::size_t n = cs_disasm(handle, b.data(), b.size(), kPc, 1, &insn);
        if (n == 0) return;
        const bool same_length = insn[0].size == ours;
        const Spelled theirs = spell_capstone(insn[0].mnemonic, insn[0].op_str, kPc + ours);
        const std::string their_text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
        cs_free(insn, n);
        if (!same_length) return;  // lengths are the other test's business
        ++compared;
        if (!same_text(without_implicit_mask(spell_ours(t, kMask, true)), theirs, same_number) && ++mismatches &&
            reported.insert(std::string(v.name) + char(op)).second)
            ADD_FAILURE() << v.name << ": " << hex(b, ours) << " ours \"" << t << "\" capstone \"" << their_text
                          << "\"";
    });
    cs_close(&handle);
    std::printf("compared the text of %zu instructions; %zu mismatches\n", compared, mismatches);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(compared, 20000u);
}

// --- Code compiled for vector units ---------------------------------------

// Objects and images clang-14 built from gen/vector_code.c (loops it
// vectorised and intrinsics), walked instruction by instruction as the
// listing walks them: at every instruction capstone reads the same length,
// this decoder has a row wherever capstone decodes one, and the text agrees
// in the common spelling (compare predicates as capstone names them become
// the immediate printed here).
void compare_compiled(const char* const* files, std::size_t count) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_64, &handle), CS_ERR_OK);
    cs_option(handle, CS_OPT_UNSIGNED, CS_OPT_ON);
    std::size_t compared = 0, failures = 0, beyond = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = std::string(BINSPY_FIXTURES) + "/" + files[i];
        const compiled_code::CodeFile file = compiled_code::read_code(path);
        ASSERT_EQ(file.machine, 0x8664u) << path;
        ASSERT_FALSE(file.sections.empty()) << path;
        for (const compiled_code::CodeSection& section : file.sections) {
            const ByteView view(section.bytes.data(), section.bytes.size());
            for (std::size_t pos = 0; pos < section.bytes.size();) {
                const std::uint64_t pc = section.address + pos;
                char text[1024];
                const std::size_t ours = x64_decode_one(pc, view, pos, text, sizeof text);
                cs_insn* insn = nullptr;
                const std::size_t n =
                    cs_disasm(handle, section.bytes.data() + pos, section.bytes.size() - pos, pc, 1, &insn);
                const std::string t(text);
                ++compared;
                if (const char* why = beyond_capstone(section.bytes.data() + pos, section.bytes.size() - pos, n != 0,
                                                      false, t)) {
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
                    const Spelled theirs =
                        with_compare_immediate(spell_capstone(insn[0].mnemonic, insn[0].op_str, pc + ours));
                    if ((insn[0].size != ours ||
                         !same_text(without_implicit_mask(spell_ours(t, kMask, true)), theirs, same_number)) &&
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

TEST(X64CapstoneDiff, CompiledAvx2FmaBmiF16cCodeAgrees) {
    const char* const kFiles[] = {"vector/avx2.obj", "vector/avx2.dll"};
    compare_compiled(kFiles, std::size(kFiles));
}

TEST(X64CapstoneDiff, CompiledAvx512CodeAgrees) {
    const char* const kFiles[] = {"vector/avx512.obj", "vector/avx512.dll"};
    compare_compiled(kFiles, std::size(kFiles));
}

#else

TEST(X64CapstoneDiff, LengthsAgree) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }
TEST(X64CapstoneDiff, OperandTextAgrees) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }
TEST(X64CapstoneDiff, CompiledAvx2FmaBmiF16cCodeAgrees) {
    GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)";
}
TEST(X64CapstoneDiff, CompiledAvx512CodeAgrees) { GTEST_SKIP() << "capstone is not installed (Debian libcapstone-dev)"; }

#endif

}  // namespace
}  // namespace binspy::disasm
