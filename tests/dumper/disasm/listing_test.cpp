// The disassembly listing: label lookup, code-bytes column, source lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dumper/disasm/listing.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "tests/dumper/disasm/mini_coff.h"

namespace binspy {
namespace {

using testing::bf_aux;
using testing::function_aux;
using testing::MiniCoff;
using testing::MiniSymbol;
using testing::text_aux;

// Runs f with the listing options set and returns what it printed.
template <class F>
std::string captured(bool no_code_bytes, bool no_source, F f) {
    DumpOptions saved = options();
    options().disasm = true;
    options().no_code_bytes = no_code_bytes;
    options().no_source = no_source;
    std::string text;
    out().capture(&text);
    f();
    out().flush();
    out().to_fd(1);
    close_source_file();
    options() = saved;
    return text;
}

std::string label_at(const DumpContext& ctx, LabelIndex& index, std::uint64_t address) {
    char label[1024];
    return find_label(ctx, index, address, label, sizeof label) ? std::string(label) : std::string("(none)");
}

TEST(FindLabel, SymbolsQualifyBySectionAddressAndClass) {
    MiniCoff m;
    m.code.assign(16, 0x90);
    m.symbols = {
        {".text", 0, 1, 0, 3, {{}}},      // section symbol: never a label
        {"_ext", 0, 1, 0, 2, {}},         // first named record at 0
        {"_stat", 0, 1, 0, 3, {}},
        {"_other", 4, 2, 0, 2, {}},       // another section
        {".bf", 4, 1, 0, 101, {{}}},      // class 101, not a function type
        {"_fn", 8, 1, 0x20, 0, {}},       // a function type qualifies whatever its class
        {"$L1", 10, 1, 0, 6, {}},         // label class
        {".dot", 12, 1, 0, 2, {}},        // qualifies, but names nothing
        {"_undef", 14, 0, 0, 2, {}},      // undefined
        {std::string(1100, 'y'), 15, 1, 0, 2, {}},  // cut to the label buffer
    };
    DumpContext ctx = m.build();
    LabelIndex index(ctx, 1);
    EXPECT_EQ(label_at(ctx, index, 0), "_ext");
    EXPECT_EQ(label_at(ctx, index, 4), "(none)");
    EXPECT_EQ(label_at(ctx, index, 8), "_fn");
    EXPECT_EQ(label_at(ctx, index, 10), "$L1");
    EXPECT_EQ(label_at(ctx, index, 12), "(none)");
    EXPECT_EQ(label_at(ctx, index, 14), "(none)");
    EXPECT_EQ(label_at(ctx, index, 15), std::string(1023, 'y'));
}

TEST(FindLabel, ImageAddressesIncludeTheImageBase) {
    MiniCoff m;
    m.code.assign(16, 0x90);
    m.image_base = 0x400000;
    m.symbols = {{"_start", 0x1000, 1, 0x20, 2, {}}};
    DumpContext ctx = m.build();
    LabelIndex index(ctx, 1);
    EXPECT_EQ(label_at(ctx, index, 0x1000), "(none)");
    EXPECT_EQ(label_at(ctx, index, 0x401000), "_start");
}

TEST(FindLabel, ExportedNamesWhenNoSymbolQualifies) {
    MiniCoff m;
    m.code.assign(16, 0x90);
    m.image_base = 0x10000000;
    // Names in name-table order: the first match at an address wins.
    m.exports = {{"alias", 0x1000}, {"alpha", 0x1000}, {"beta", 0x1008}, {std::string(1100, 'x'), 0x100C}};
    m.symbols = {{"_sym", 0x1008, 1, 0x20, 2, {}}};
    DumpContext ctx = m.build();
    LabelIndex index(ctx, 1);
    EXPECT_EQ(label_at(ctx, index, 0x10001000), "alias");
    EXPECT_EQ(label_at(ctx, index, 0x10001004), "(none)");
    EXPECT_EQ(label_at(ctx, index, 0x10001008), "_sym");
    EXPECT_EQ(label_at(ctx, index, 0x1000100C), std::string(1023, 'x'));
}

TEST(FindLabel, ObjectsIgnoreExportDirectories) {
    MiniCoff m;
    m.code.assign(16, 0x90);
    m.exports = {{"name", 0}};
    m.image_base = 0;
    DumpContext ctx = m.build();
    LabelIndex index(ctx, 1);
    EXPECT_EQ(label_at(ctx, index, 0), "(none)");
}

TEST(ListCodeSection, LineFormatsAndLabels) {
    MiniCoff m;
    m.code = {0x55, 0x8B, 0xEC, 0xC3};
    m.symbols = {{"_f", 1, 1, 0, 2, {}}};
    DumpContext ctx = m.build();
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, 0, 4, 0x1000, 1); }),
              "  [00001000] 55                   push      ebp\n"
              "  [00001001] 8BEC                 mov       ebp,esp\n"
              "  [00001003] C3                   ret       \n");
    MiniCoff at_zero;
    at_zero.code = {0x55, 0xC3};
    at_zero.symbols = {{"_f", 0, 1, 0, 2, {}}, {"_g", 1, 1, 0, 2, {}}};
    DumpContext ctx0 = at_zero.build();
    EXPECT_EQ(captured(true, true, [&] { list_code_section(ctx0, 0, 2, 0, 1); }),
              "\n_f:\n"
              "  [00000000] push      ebp\n"
              "\n_g:\n"
              "  [00000001] ret       \n");
}

TEST(ListCodeSection, LongInstructionsPushTheTextRight) {
    MiniCoff m;
    m.code.assign(40, 0x66);
    m.code.push_back(0x90);
    DumpContext ctx = m.build();
    const std::string text = captured(false, true, [&] { list_code_section(ctx, 0, 41, 0, 1); });
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += "66";
    EXPECT_EQ(text, "  [00000000] " + bytes + "90 nop       \n");
}

TEST(ListCodeSection, TheLastInstructionMayRunPastTheSectionButNotTheFile) {
    MiniCoff m;
    m.code = {0x90, 0xB8, 0x01};  // mov eax,imm32 cut by the end of the file
    DumpContext ctx = m.build();
    ctx.file = ByteView(ctx.file.bytes(0, 3).data(), 3);
    ctx.reloc_count = ctx.linenum_count = ctx.symbol_count = 0;
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, 0, 2, 0, 1); }),
              "  [00000000] 90                   nop       \n"
              "  [00000001] B801000000           mov       eax,00000001\n");
}

TEST(ListCodeSection, RelocatedOperandsInTheListing) {
    MiniCoff m;
    m.code = {0xE8, 0xFC, 0xFF, 0xFF, 0xFF, 0xA1, 0, 0, 0, 0};
    m.symbols = {{"_callee", 0, 0, 0x20, 2, {}}, {"_data", 0, 0, 0, 2, {}}};
    m.reloc(1, 0, 20);
    m.reloc(6, 1, 6);
    DumpContext ctx = m.build();
    EXPECT_EQ(captured(true, true, [&] { list_code_section(ctx, 0, 10, 0, 1); }),
              "  [00000000] call      _callee-4\n"
              "  [00000005] mov       eax,dword ptr [_data]\n");
}

// ARM words: most significant byte first in the code column, a branch whose
// instruction carries a relocation names its symbol, and a last word cut short
// by the end of the file reads its missing bytes as 0.
TEST(ListCodeSection, ArmWords) {
    MiniCoff m;
    m.code = {0x00, 0x00, 0xA0, 0xE1, 0xFE, 0xFF, 0xFF, 0xEB, 0xFE, 0xFF, 0xFF, 0xEA};
    m.symbols = {{"callee", 0, 0, 0x20, 2, {}}, {"entry", 0, 1, 0x20, 2, {}}};
    m.reloc(4, 0, 3);
    DumpContext ctx = m.build();
    ctx.machine = 0x01C0;
    EXPECT_TRUE(disasm_supported(0x01C0));
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, 0, 12, 0, 1); }),
              "\nentry:\n"
              "  [00000000] E1A00000     nop  ; = mov r0,r0\n"
              "  [00000004] EBFFFFFE     bl          callee\n"
              "  [00000008] EAFFFFFE     b           00000008\n");

    MiniCoff cut;
    cut.code = {0x1E, 0xFF};
    DumpContext cut_ctx = cut.build();
    cut_ctx.machine = 0x01C0;
    cut_ctx.file = ByteView(cut_ctx.file.bytes(0, 2).data(), 2);
    cut_ctx.reloc_count = cut_ctx.linenum_count = cut_ctx.symbol_count = 0;
    EXPECT_EQ(captured(true, true, [&] { list_code_section(cut_ctx, 0, 2, 0x10000, 1); }),
              "  [00010000] andeq       pc, r0, lr, lsl pc\n");
}

// A stand-in decoder for the listing hooks of the other instruction sets.
std::size_t stub_decode(std::uint64_t, const ByteView&, std::uint64_t, char* text, std::size_t text_size,
                        const disasm::TargetContext*) {
    std::snprintf(text, text_size, "insn");
    return 3;  // ignored by fixed-size listings
}

TEST(ListCodeSection, HooksForSixtyFourBitAndFixedSizeWords) {
    MiniCoff m;
    m.code = {0x00, 0x00, 0xA0, 0xE1, 0x1E, 0xFF, 0x2F, 0xE1};
    DumpContext ctx = m.build();
    const IsaListing arm{0x01C0, 8, 12, 4, true, stub_decode};
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, arm, 0, 8, 0x10000, 1); }),
              "  [00010000] E1A00000     insn\n"
              "  [00010004] E12FFF1E     insn\n");
    const IsaListing x64{0x8664, 16, 28, 0, false, stub_decode};
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, x64, 0, 6, 0x140001000ull, 1); }),
              "  [0000000140001000] 0000A0                       insn\n"
              "  [0000000140001003] E11EFF                       insn\n");
    EXPECT_TRUE(disasm_supported(0x014C));
}

TEST(ListCodeSection, Amd64ImagesListWithTheirWholeImageBase) {
    MiniCoff m;
    m.machine = 0x8664;
    m.image_base = 0x140000000ull;
    // push rbp; lea rax,[rip-7] (its own address); call the next instruction.
    m.code = {0x55, 0x48, 0x8D, 0x05, 0xF9, 0xFF, 0xFF, 0xFF, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xC3};
    m.symbols = {{"main", 0x1000, 1, 0x20, 2, {}}};
    m.exports = {{"exported", 0x1001}, {"later", 0x100D}};
    DumpContext ctx = m.build();
    ASSERT_TRUE(disasm_supported(0x8664));
    EXPECT_EQ(captured(false, true, [&] { list_code_section(ctx, 0, 14, 0x140001000ull, 1); }),
              "\nmain:\n"
              "  [0000000140001000] 55                           push           rbp\n"
              "\nexported:\n"
              "  [0000000140001001] 488D05F9FFFFFF               lea            rax,[0000000140001001]\n"
              "  [0000000140001008] E800000000                   call           000000014000100D\n"
              "\nlater:\n"
              "  [000000014000100D] C3                           ret            \n");
}

// Source files: each case runs in a fresh folder holding the files named.
class SourceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/binspy_listing_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void write(const std::string& name, const std::string& text) {
        const std::filesystem::path path(name);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }
    // A one-function object whose file symbol names file_name; its .bf says
    // the function opens on line bf_line; the first instruction is line +1.
    static MiniCoff one_function(const std::string& file_name, std::uint16_t bf_line) {
        MiniCoff m;
        m.code = {0x55, 0xC3};
        std::vector<std::vector<std::uint8_t>> name_aux;
        // As compilers write it: zero-padded records, no zero byte when the
        // name fills them exactly.
        for (std::size_t i = 0; i < file_name.size(); i += 18) name_aux.push_back(text_aux(file_name.substr(i, 18)));
        const std::uint32_t fn = 1 + std::uint32_t(name_aux.size());
        m.symbols = {{".file", 0, -2, 0, 103, name_aux},
                     {"_f", 0, 1, 0x20, 2, {function_aux(fn + 2)}},
                     {".bf", 0, 1, 0, 101, {bf_aux(bf_line)}}};
        m.lines = {{fn, 0}, {1, 1}};
        return m;
    }
    static std::string listing(MiniCoff& m, bool no_source = false) {
        DumpContext ctx = m.build();
        return captured(true, no_source, [&] {
            open_source_file(ctx);
            list_code_section(ctx, 0, std::uint32_t(m.code.size()), 0, 1);
            close_source_file();
        });
    }

    std::filesystem::path dir_, old_;
};

TEST_F(SourceFiles, InterleavesLinesBeforeTheirInstructions) {
    write("f.c", "int g;\nint f(void)\n{\n  return 0;\n}\n");
    MiniCoff m = one_function("f.c", 3);
    EXPECT_EQ(listing(m),
              "1: int g;\n2: int f(void)\n3: {\n"
              "\n_f:\n"
              "  [00000000] push      ebp\n"
              "4:   return 0;\n"
              "  [00000001] ret       \n");
    EXPECT_EQ(listing(m, true),
              "\n_f:\n"
              "  [00000000] push      ebp\n"
              "  [00000001] ret       \n");
}

TEST_F(SourceFiles, SearchOrder) {
    struct Case {
        const char* stored;
        std::vector<const char*> present;  // files in the folder; each holds its own name as line 1
        const char* found;                 // nullptr: no source
    } cases[] = {
        {"C:\\gone\\away\\moved.c", {"moved.c"}, "moved.c"},
        {"a.b.obj", {"a.b.c", "a.c", "a.b.cpp"}, "a.b.c"},
        {"a.b.obj", {"a.c", "a.b.cpp"}, "a.b.cpp"},
        {"C:\\x\\k.obj", {"k.cpp"}, "k.cpp"},
        {"noext", {"noext.c", "noext.cpp"}, nullptr},
        {"C:\\d\\noext", {"noext"}, "noext"},
        {"a_name_longer_than_one_record.c", {"a_name_longer_than_one_record.c"}, "a_name_longer_than_one_record.c"},
        // A name that fills its auxiliary record ends with it, not in the next symbol.
        {"no_dot_name_is_18c", {"no_dot_name_is_18c"}, "no_dot_name_is_18c"},
        // Folder parts written with either separator.
        {"sub\\rel.c", {"sub/rel.c", "rel.c"}, "sub/rel.c"},
        {"/gone/away/fwd.c", {"fwd.c"}, "fwd.c"},
        // Only regular files are sources: a folder, a pipe (which would block)
        // or a device of that name is passed over.
        {"folder.c", {"folder.c/", "folder.cpp"}, "folder.cpp"},
        {"pipe.c", {"pipe.c|", "pipe.cpp"}, "pipe.cpp"},
        {"/dev/null", {"null"}, "null"},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
        for (std::string p : c.present) {
            if (p.back() == '/') {
                std::filesystem::create_directory(p);
            } else if (p.back() == '|') {
                p.pop_back();
                ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
            } else {
                write(p, p + "\n");
            }
        }
        MiniCoff m = one_function(c.stored, 1);
        const std::string text = listing(m);
        const std::string want_first = c.found ? std::string("1: ") + c.found + "\n\n_f:\n" : "\n_f:\n";
        EXPECT_EQ(text.substr(0, want_first.size()), want_first) << c.stored;
    }
}

TEST_F(SourceFiles, LongLinesArePrintedInPiecesAndCrLfReadsAsLf) {
    const std::string long_line(5000, 'a');
    // A line of 4094 characters and its CR LF is one line of 4095 characters
    // with its end, as a text-mode read gives it; a lone CR stays.
    const std::string just_fits(4094, 'c');
    write("f.c", long_line + "\r\n" + just_fits + "\r\nb\rb\r\n{\r\n");
    MiniCoff m = one_function("f.c", 5);
    const std::string text = listing(m);
    const std::string want = "1: " + long_line.substr(0, 4095) + "2: " + long_line.substr(4095) + "\n3: " +
                             just_fits + "\n4: b\rb\n5: {\n\n_f:\n";
    EXPECT_EQ(text.substr(0, want.size()), want);
}

TEST_F(SourceFiles, MissingAuxiliaryRecordsStopTheSourceForTheFile) {
    write("f.c", "line1\nline2\n");
    MiniCoff m;
    m.code = {0x90, 0xC3};
    m.symbols = {{".file", 0, -2, 0, 103, {text_aux("f.c")}},
                 {"_a", 0, 1, 0x20, 2, {}},
                 {"_b", 1, 1, 0x20, 2, {function_aux(4)}},  // its .bf would be record 4
                 {".bf", 1, 1, 0, 101, {bf_aux(2)}}};
    const std::string text = listing(m);
    EXPECT_EQ(text,
              "Can't synchronize source and assembly code\n"
              "\n_a:\n"
              "  [00000000] nop       \n"
              "\n_b:\n"
              "  [00000001] ret       \n");
    EXPECT_EQ(listing(m, true).find("Can't"), std::string::npos);
}

TEST_F(SourceFiles, ALastLineWithoutItsLineEndStillEndsItsListingLine) {
    write("f.c", "int f(void)\n{ return 0; }");
    MiniCoff m = one_function("f.c", 1);
    EXPECT_EQ(listing(m),
              "1: int f(void)\n"
              "\n_f:\n"
              "  [00000000] push      ebp\n"
              "2: { return 0; }\n"
              "  [00000001] ret       \n");
}

TEST_F(SourceFiles, TheSourceEndingEarlyEndsOnlyTheSourceLines) {
    write("f.c", "only line\n");
    MiniCoff m = one_function("f.c", 5);
    EXPECT_EQ(listing(m),
              "1: only line\n"
              "\n_f:\n"
              "  [00000000] push      ebp\n"
              "  [00000001] ret       \n");
}

}  // namespace
}  // namespace binspy
