// Shared lookups of the dump context, the raw-data lines, GUID lines and the
// summary, on small COFF images built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dumper/coff.h"
#include "dumper/context.h"
#include "dumper/driver.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/rawdata.h"
#include "tests/dumper/byte_builder.h"

namespace binspy {
namespace {

using testing::Bytes;

template <class F> std::string printed(F&& f) { return testing::captured_output(f); }

class RawDataTest : public ::testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

TEST(Context, TimeText) {
    // Tests run with TZ=UTC.
    EXPECT_EQ(time_text(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(time_text(0x44ECD8A4), "Wed Aug 23 22:37:24 2006");
    EXPECT_EQ(time_text(0xFFFFFFFF), "Sun Feb  7 06:28:15 2106") << "the stamp is unsigned";
}

TEST(Context, GuidText) {
    Bytes g;
    g.u32(0x12345678).u16(0x9ABC).u16(0xDEF0);
    for (int i = 0; i < 8; ++i) g.u8(std::uint8_t(0x10 * i + 1));
    EXPECT_EQ(guid_text(g.view(), 0), "12345678-9ABC-DEF0-0111-213141516171");
}

TEST(Context, SymbolNames) {
    Bytes f;
    f.symbol("fullname", 0, 1);                                       // 8 characters, no zero byte
    f.symbol("short", 0, 1);
    f.u32(0).u32(4).u32(0).u16(1).u16(0).u8(2).u8(0);                 // string-table name at 4
    f.u32(0).u32(0x1000).u32(0).u16(1).u16(0).u8(2).u8(0);            // string-table offset outside
    f.u32(20).text("a_rather_long_name", 16);                         // the string table
    DumpContext ctx;
    ctx.file = f.view();
    ctx.symbol_count = 4;
    ctx.strings_offset = 4 * kSymbolSize;
    ctx.has_strings = true;
    EXPECT_EQ(symbol_name(ctx, ctx.symbol(0)), "fullname");
    EXPECT_EQ(symbol_name(ctx, ctx.symbol(1)), "short");
    EXPECT_EQ(symbol_name(ctx, ctx.symbol(2)), "a_rather_long_na");
    EXPECT_EQ(symbol_name(ctx, ctx.symbol(2), 6), "a_rath");
    EXPECT_EQ(symbol_name(ctx, ctx.symbol(3)), "");
}

TEST(Context, OffsetsOfAddresses) {
    Bytes f;
    // Two sections that both claim 0x1800: the first in table order wins.
    f.text(".a", 8).u32(0x1000).u32(0x1000).u32(0x200).u32(0x400).u32(0).u32(0).u16(0).u16(0).u32(0);
    f.text(".b", 8).u32(0x1000).u32(0x1800).u32(0x200).u32(0x800).u32(0).u32(0).u16(0).u16(0).u32(0);
    DumpContext ctx;
    ctx.file = f.view();
    ctx.section_count = 2;
    EXPECT_EQ(offset_in_section(ctx.section(0), 0x1000), 0x400u);
    EXPECT_EQ(offset_in_section(ctx.section(0), 0x1FFF), 0x13FFu);
    EXPECT_EQ(offset_in_section(ctx.section(0), 0x2000), 0u) << "the end is outside";
    EXPECT_EQ(offset_in_section(ctx.section(0), 0xFFF), 0u);
    EXPECT_EQ(offset_in_image(ctx, 0x1800), 0xC00u);
    EXPECT_EQ(offset_in_image(ctx, 0x2400), 0x1400u);
    EXPECT_EQ(offset_in_image(ctx, 0x2800), 0u);
}

TEST(Context, SectionLabelsTakeTheFirstSymbolPerValueThatIsNotTheSectionName) {
    Bytes f;
    f.symbol(".data", 0, 1);        // 0: the section's own name: never a label
    f.symbol("first", 0, 1);        // 1
    f.symbol("second", 0, 1);       // 2: same value, later: not the label
    f.text("aux", 8).u32(4).u16(1).u16(0).u8(2).u8(1);  // 3: has one auxiliary record
    f.symbol("auxrec", 8, 1);       // 4: an auxiliary record, never read as a symbol
    f.symbol("other", 4, 2);        // 5: another section
    f.symbol("last", 2, 1);         // 6
    DumpContext ctx;
    ctx.file = f.view();
    ctx.symbol_count = 7;
    ctx.section_count = 2;
    auto labels = section_labels(ctx, 1, ".data");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].value, 0u);
    EXPECT_EQ(labels[0].symbol_index, 1u);
    EXPECT_EQ(labels[1].value, 2u);
    EXPECT_EQ(labels[1].symbol_index, 6u);
    EXPECT_EQ(labels[2].value, 4u);
    EXPECT_EQ(labels[2].symbol_index, 3u);
    EXPECT_EQ(section_labels(ctx, 2, ".x").size(), 1u);
    EXPECT_TRUE(section_labels(ctx, 3, ".x").empty());
}

// Raw data of a section with no symbols and no relocations.
std::string raw(const std::vector<std::uint8_t>& data, std::uint32_t address, int unit) {
    options().raw_data_unit = unit;
    DumpContext ctx;
    ctx.file = ByteView(data.data(), data.size());
    return printed([&] { dump_raw_data(ctx, 0, std::uint32_t(data.size()), address, 1, ".data"); });
}

std::vector<std::uint8_t> letters(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t('A' + i % 26);
    return v;
}

TEST_F(RawDataTest, LinesCellsAndCharacterColumn) {
    struct Case {
        std::size_t size;
        std::uint32_t address;
        int unit;
        const char* expected;
    } cases[] = {
        {20, 0, 1,
         "\nRAW DATA #1\n"
         "[00000000] 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\n"
         "[00000010] 51 52 53 54                                     QRST\n"},
        {20, 0, 4,
         "\nRAW DATA #1\n"
         "[00000000] 44434241 48474645 4C4B4A49 504F4E4D ABCDEFGHIJKLMNOP\n"
         "[00000010] 54535251                            QRST\n"},
        {6, 0x1003, 2,
         "\nRAW DATA #1\n"
         "[00001003]           4241 4443 4645                        ABCDEF\n"},
        {3, 0x400FFE, 1,
         "\nRAW DATA #1\n"
         "[00400FFE]                                           41 42               AB\n"
         "[00401000] 43                                              C\n"},
        // A last item cut by the section's end shows only the section's bytes
        // (here also the file's last bytes) as its low-order digits.
        {5, 0, 4,
         "\nRAW DATA #1\n"
         "[00000000] 44434241       45                   ABCDE\n"},
        {3, 0x1001, 2,
         "\nRAW DATA #1\n"
         "[00001001]      4241   43                                ABC\n"},
        {0, 0, 1, "\nRAW DATA #1\n"},
        {5, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw(letters(c.size), c.address, c.unit), c.expected) << c.size << "@" << c.address;
}

TEST_F(RawDataTest, SectionRunningPastTheFileKeepsWhatWasReadOfTheOpenLine) {
    options().raw_data_unit = 1;
    std::vector<std::uint8_t> data = letters(8);
    DumpContext ctx;
    ctx.file = ByteView(data.data(), data.size());
    std::string text;
    out().capture(&text);
    EXPECT_THROW(dump_raw_data(ctx, 0, 16, 0x1000, 1, ".data"), ReadOutside);
    out().flush();
    out().to_fd(1);
    EXPECT_EQ(text, "\nRAW DATA #1\n[00001000] 41 42 43 44 45 46 47 48 ");
}

// An i386 object with one data section, symbols and relocations; unit bytes.
struct ObjectWithMarks {
    Bytes f;
    DumpContext ctx;
    std::uint64_t data = 0;
    explicit ObjectWithMarks(std::uint16_t machine, std::uint16_t reloc_type, std::uint32_t at = 8) {
        data = f.b.size();
        for (int i = 0; i < 24; ++i) f.u8(std::uint8_t(0x61 + i));
        ctx.relocs_offset = f.b.size();
        f.u32(at).u32(1).u16(reloc_type);  // relocation at 8 to symbol 1
        f.u32(at).u32(2).u16(reloc_type);  // a second one at 8: the first counts
        ctx.reloc_count = 2;
        ctx.symbols_offset = f.b.size();
        f.symbol("lbl5", 5, 1);   // 0
        f.symbol("target", 0, 0); // 1
        f.symbol("other", 0, 0);  // 2
        f.symbol("odd", 10, 1);   // 3: inside a relocated word: never reached
        ctx.symbol_count = 4;
        ctx.section_count = 1;
        ctx.machine = machine;
        ctx.file = f.view();
    }
    std::string dump(int unit) {
        options().raw_data_unit = unit;
        return printed([&] { dump_raw_data(ctx, data, 24, 0, 1, ".data"); });
    }
};

TEST_F(RawDataTest, LabelsAndRelocatedWords) {
    ObjectWithMarks i386(0x014C, 6);
    EXPECT_EQ(i386.dump(1),
              "\nRAW DATA #1\n"
              "[00000000] 61 62 63 64 65                                  abcde\n"
              "lbl5:\n"
              "[00000005]                66 67 68 6C6B6A69=target                 fghijkl\n"
              "[0000000C]                                     6D 6E 6F 70             mnop\n"
              "[00000010] 71 72 73 74 75 76 77 78                         qrstuvwx\n");
    // REL32 is a relocated word too; ARM's ADDR32 is type 1.
    EXPECT_NE(ObjectWithMarks(0x014C, 20).dump(1).find("6C6B6A69=target"), std::string::npos);
    EXPECT_NE(ObjectWithMarks(0x01C0, 1).dump(1).find("6C6B6A69=target"), std::string::npos);
    // Other types and machines print plain items.
    EXPECT_EQ(ObjectWithMarks(0x014C, 7).dump(1).find('='), std::string::npos);
    EXPECT_EQ(ObjectWithMarks(0x8664, 6).dump(1).find('='), std::string::npos);
    // The ARM64 machines mark ADDR32 (1) and REL32 (17), Thumb-2 ADDR32 (1)
    // and REL32 (10); the 64-bit ADDR64 (14) and the instruction fields are
    // no 32-bit word.
    for (const std::uint16_t machine : {0xAA64, 0xA641, 0xA64E}) {
        EXPECT_NE(ObjectWithMarks(machine, 1).dump(1).find("6C6B6A69=target"), std::string::npos) << machine;
        EXPECT_NE(ObjectWithMarks(machine, 17).dump(1).find("6C6B6A69=target"), std::string::npos) << machine;
        EXPECT_EQ(ObjectWithMarks(machine, 14).dump(1).find('='), std::string::npos) << machine;
        EXPECT_EQ(ObjectWithMarks(machine, 3).dump(1).find('='), std::string::npos) << machine;
    }
    EXPECT_NE(ObjectWithMarks(0x01C4, 1).dump(1).find("6C6B6A69=target"), std::string::npos);
    EXPECT_NE(ObjectWithMarks(0x01C4, 10).dump(1).find("6C6B6A69=target"), std::string::npos);
    EXPECT_EQ(ObjectWithMarks(0x01C4, 17).dump(1).find('='), std::string::npos);
    // With two-byte items the label at 5 is never an item's address.
    EXPECT_EQ(ObjectWithMarks(0x014C, 6).dump(2),
              "\nRAW DATA #1\n"
              "[00000000] 6261 6463 6665 6867 6C6B6A69=target          abcdefghijkl\n"
              "[0000000C]                               6E6D 706F             mnop\n"
              "[00000010] 7271 7473 7675 7877                     qrstuvwx\n");
}

TEST_F(RawDataTest, RelocatedWordCutByTheSectionEndReadsOnlyTheSection) {
    // The bytes after the section are the relocation records (offset 16 00 ...),
    // which a whole-word read would show as the word's high digits.
    const std::string expected[] = {
        std::string("[00000010] 71 72 73 74 75 76     7877=target") + std::string(18, ' ') + "qrstuvwx\n",
        std::string("[00000010] 71 72 73 74 75 76 77       78=target") + std::string(15, ' ') + "qrstuvwx\n",
    };
    for (std::uint32_t at : {22u, 23u}) {
        std::string got = ObjectWithMarks(0x014C, 6, at).dump(1);
        std::string last = got.substr(got.rfind("[00000010]"));
        EXPECT_EQ(last, expected[at - 22]) << at;
    }
}

TEST_F(RawDataTest, GuidLines) {
    Bytes f;
    const std::uint64_t data = 0;
    f.u32(0x12345678).u16(0x9ABC).u16(0xDEF0).u8(1).u8(0x23).u8(0x45).u8(0x67).u8(0x89).u8(0xAB).u8(0xCD).u8(0xEF);
    for (int i = 0; i < 16; ++i) f.u8(std::uint8_t(i));
    DumpContext ctx;
    ctx.symbols_offset = f.b.size();
    f.symbol(".rdata", 0, 1);
    f.symbol("_IID_IX", 0, 1);
    f.symbol("CLSID_Y", 16, 1);
    f.symbol("_mid", 8, 1);
    ctx.symbol_count = 4;
    ctx.section_count = 1;
    ctx.file = f.view();
    auto guids = [&](std::uint32_t size) {
        return printed([&] { dump_guids(ctx, data, size, 1, ".rdata"); });
    };
    options().guids = true;
    EXPECT_EQ(guids(32),
              "const GUID IID_IX = {0x12345678,0x9abc,0xdef0,{0x1,0x23,0x45,0x67,0x89,0xab,0xcd,0xef}};\n"
              "const GUID CLSID_Y = {0x3020100,0x504,0x706,{0x8,0x9,0xa,0xb,0xc,0xd,0xe,0xf}};\n");
    EXPECT_EQ(guids(24), "") << "size not a multiple of 16";
    EXPECT_EQ(guids(16).find("CLSID_Y"), std::string::npos) << "a block past the size";
    options().guids = false;
    EXPECT_EQ(guids(32), "");
}

TEST_F(RawDataTest, SummaryAddsByNameAndSortsByteWise) {
    summary_add(".text", 0x10);
    summary_add(".data", 0x1000);
    summary_add(".text", 0x20);
    summary_add(".TEXT", 1);
    summary_add(".rdata$zz", 2);
    EXPECT_EQ(printed([] { summary_print(); }),
              "\nSUMMARY\n"
              "       1 .TEXT\n"
              "    1000 .data\n"
              "       2 .rdata$zz\n"
              "      30 .text\n");
    summary_reset();
    EXPECT_EQ(printed([] { summary_print(); }), "");
}

TEST_F(RawDataTest, SectionFilterSkipsHeaderContentAndSummary) {
    Bytes f;
    f.text(".text", 8).u32(0x20).u32(0x1000).u32(4).u32(80).u32(0).u32(0).u16(0).u16(0).u32(0x60000020);
    f.text(".data", 8).u32(0).u32(0x2000).u32(4).u32(84).u32(0).u32(0).u16(0).u16(0).u32(0xC0000040);
    f.u32(0x90909090).u32(0x01020304);
    DumpContext ctx;
    ctx.file = f.view();
    ctx.section_count = 2;
    options().headers = true;
    options().raw_data_unit = 1;
    options().section_filter = {".DATA"};
    std::string text = printed([&] {
        dump_section(ctx, ctx.section(0), 1, false);
        dump_section(ctx, ctx.section(1), 2, false);
        summary_print();
    });
    EXPECT_EQ(text.find(".text"), std::string::npos);
    EXPECT_NE(text.find("\nSECTION #2\n   .data name\n"), std::string::npos);
    EXPECT_NE(text.find("[00002000] 04 03 02 01 "), std::string::npos);
    EXPECT_NE(text.find("\nSUMMARY\n       4 .data\n"), std::string::npos);
}

TEST_F(RawDataTest, SectionHeaderAlignmentLines) {
    struct Case {
        std::uint32_t characteristics;
        const char* flag_lines;
    } cases[] = {
        {0x60000020, "\t   Code\n\t   Memory execute\n\t   Memory read\n\t   16 byte alignment\n"},
        {0x00300040, "\t   Initialized data\n\t   4 byte alignment\n"},
        {0x00E00040, "\t   Initialized data\n\t   8192 byte alignment\n"},
        {0x00F00000, "\t   16384 byte alignment\n"},
        {0x00300048, "\t   Initialized data\n\t   No padding\n"},
        {0x00000000, "\t   16 byte alignment\n"},
        {0x00000001, "\t   16 byte alignment\n"},  // a bit no row names prints nothing
        {0x81000200, "\t   Link info\n\t   Link extended relocations\n\t   Memory write\n\t   16 byte alignment\n"},
    };
    for (const Case& c : cases) {
        Bytes f;
        f.text(".x", 8).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0).u16(0).u32(c.characteristics);
        DumpContext ctx;
        ctx.file = f.view();
        std::string text = printed([&] { print_section_header(ctx, ctx.section(0), 1); });
        std::string tail = text.substr(text.find("characteristics:\n") + 17);
        EXPECT_EQ(tail, c.flag_lines) << std::hex << c.characteristics;
    }
}

}  // namespace
}  // namespace binspy
