#include "dumper/relocations.h"

#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

using testing::DumpTest;

TEST(RelocationTypeNames, ByMachine) {
    struct Case { std::uint16_t machine, type; const char* name; };
    const Case cases[] = {
        {0x014C, 0, "I386_ABSOLUTE"}, {0x014C, 6, "I386_DIR32"}, {0x014C, 9, "I386_SEG12"},
        {0x014C, 20, "I386_REL32"},   {0x014C, 3, "???"},        {0x014C, 19, "???"},
        {0x01C0, 3, "ARM_BRANCH24"},  {0x01C0, 0x0E, "ARM_SECTION"}, {0x01C0, 15, "ARM_SECREL"},
        {0x01C0, 4, "???"},           {0x8664, 1, "AMD64_ADDR64"}, {0x8664, 9, "AMD64_REL32_5"},
        {0x8664, 16, "AMD64_SSPAN32"}, {0x8664, 17, "???"},
        // Thumb-2 objects name the whole published ARM set; the ARM64
        // machines share one table.
        {0x01C4, 0, "ARM_ABSOLUTE"}, {0x01C4, 4, "ARM_BRANCH11"}, {0x01C4, 10, "ARM_REL32"},
        {0x01C4, 17, "THUMB_MOV32"}, {0x01C4, 18, "THUMB_BRANCH20"}, {0x01C4, 19, "???"},
        {0x01C4, 20, "THUMB_BRANCH24"}, {0x01C4, 22, "ARM_PAIR"}, {0x01C4, 23, "???"},
        {0xAA64, 0, "ARM64_ABSOLUTE"}, {0xAA64, 3, "ARM64_BRANCH26"}, {0xAA64, 4, "ARM64_PAGEBASE_REL21"},
        {0xAA64, 7, "ARM64_PAGEOFFSET_12L"}, {0xAA64, 10, "ARM64_SECREL_HIGH12A"}, {0xAA64, 14, "ARM64_ADDR64"},
        {0xAA64, 17, "ARM64_REL32"}, {0xAA64, 18, "???"}, {0xA641, 15, "ARM64_BRANCH19"},
        {0xA64E, 16, "ARM64_BRANCH14"},
        // Machines without a table name no type at all, not even 0.
        {0x0000, 6, "???"}, {0x01C2, 0, "???"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(relocation_type_name(c.machine, c.type), c.name) << std::hex << c.machine << " " << c.type;
}

TEST(RelocationTypeNames, BaseRelocations) {
    const char* want[] = {"ABSOLUTE", "HIGH", "LOW", "HIGHLOW", "HIGHADJ", "???", "???", "???",
                          "???", "???", "???", "???", "???", "???", "???", "???"};
    for (unsigned t = 0; t < 16; ++t) EXPECT_STREQ(base_relocation_type_name(t), want[t]) << t;
    // The ARM machines name their own types; the others keep the five.
    struct Case { std::uint16_t machine; unsigned type; const char* name; };
    const Case cases[] = {
        {0xAA64, 10, "DIR64"}, {0xA641, 10, "DIR64"}, {0xA64E, 3, "HIGHLOW"}, {0xAA64, 7, "???"},
        {0x01C4, 5, "ARM_MOV32"}, {0x01C4, 7, "THUMB_MOV32"}, {0x01C4, 10, "DIR64"}, {0x01C4, 6, "???"},
        {0x8664, 10, "???"}, {0x014C, 3, "HIGHLOW"}, {0x01C0, 5, "???"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(base_relocation_type_name(c.machine, c.type), c.name) << std::hex << c.machine << " " << c.type;
}

class CoffRelocations : public DumpTest {};

TEST_F(CoffRelocations, I386ObjectNamesEachTarget) {
    options().relocations = true;
    auto bytes = testing::load_fixture("symbols/handmade_i386.obj");
    ByteView f{bytes.data(), bytes.size()};
    DumpContext ctx = testing::object_context(f);
    testing::select_section(ctx, 0);
    dump_coff_relocations(ctx, 1);
    EXPECT_EQ(output(),
              "\n\tRelocations for section #1\n"
              "\n\toffset    type              symbol\n"
              "\t00000001  I386_DIR32        ext_target\n"
              "\t00000006  I386_REL32        ext_target\n"
              "\t0000000A  I386_DIR32NB      handmade_main_function\n"
              "\t0000000E  I386_SECREL       .data\n"
              "\t00000012  I386_SECTION      .data\n"
              "\t00000014  I386_SEG12        ext_target\n"
              "\t00000016  I386_REL16        ext_target\n"
              "\t00000018  I386_DIR16        ext_target\n"
              "\t0000001A  I386_ABSOLUTE     .file\n"
              "\t0000001C  ???               ext_target\n"
              "\n");
}

TEST_F(CoffRelocations, ArmAndUnknownMachines) {
    options().relocations = true;
    struct Case { const char* file; const char* types[7]; };
    const Case cases[] = {
        {"relocations/arm.obj", {"ARM_ABSOLUTE", "ARM_ADDR32", "ARM_ADDR32NB", "ARM_BRANCH24",
                                 "ARM_SECTION", "ARM_SECREL", "???"}},
        {"relocations/thumb.obj", {"???", "???", "???", "???", "???", "???", "???"}},
    };
    for (const Case& c : cases) {
        auto bytes = testing::load_fixture(c.file);
        ByteView f{bytes.data(), bytes.size()};
        DumpContext ctx = testing::object_context(f);
        testing::select_section(ctx, 0);
        dump_coff_relocations(ctx, 1);
        std::string text = output();
        for (const char* t : c.types) {
            std::string cell = std::string("  ") + t;
            cell.resize(2 + 16, ' ');
            EXPECT_NE(text.find(cell), std::string::npos) << c.file << ": " << t;
        }
    }
}

TEST_F(CoffRelocations, SymbolIndexOutsideTheFileEndsTheDump) {
    options().relocations = true;
    auto bytes = testing::load_fixture("relocations/arm.obj");
    ByteView f{bytes.data(), bytes.size()};
    DumpContext ctx = testing::object_context(f);
    SectionHeader s = testing::select_section(ctx, 0);
    bytes[s.relocs_offset + 4] = 0xFF;  // symbol index 0x000000FF: far past the table and the file
    bytes[s.relocs_offset + 5] = 0xFF;
    EXPECT_THROW(dump_coff_relocations(ctx, 1), ReadOutside);
}

// Base relocations over hand-built blocks at file offset 0.
class BaseRelocations : public DumpTest {
protected:
    std::vector<std::uint8_t> data;
    DumpContext ctx;

    void blocks(std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t w : words) {
            data.push_back(std::uint8_t(w));
            data.push_back(std::uint8_t(w >> 8));
        }
        ctx.file = ByteView(data.data(), data.size());
        ctx.image_base = 0x400000;
        ctx.is_image = true;
        options().relocations = true;
    }
};

TEST_F(BaseRelocations, BlockOfSizeEightPrintsOnlyItsHeader) {
    blocks({0x1000, 0, 8, 0, /*next*/ 0x2000, 0, 12, 0, 0x3004, 0x0000, /*end*/ 0, 0, 0, 0});
    dump_base_relocations(ctx, 0, data.size());
    EXPECT_EQ(output(),
              "\nBASE RELOCATIONS\n"
              "    1000 virtual address,        8 size of block\n"
              "    2000 virtual address,        C size of block\n"
              "       4 HIGHLOW\n"
              "       0 ABSOLUTE\n");
    EXPECT_TRUE(ctx.base_relocs_done);
}

TEST_F(BaseRelocations, HighAdjParameterIsPrintedAsAnEntry) {
    blocks({0x5000, 0, 12, 0, 0x4008, 0x1234, 0, 0, 0, 0});
    dump_base_relocations(ctx, 0, data.size());
    EXPECT_EQ(output(),
              "\nBASE RELOCATIONS\n"
              "    5000 virtual address,        C size of block\n"
              "       8 HIGHADJ\n"
              "     234 HIGH\n");
}

TEST_F(BaseRelocations, WalkStopsAtTheLimitWithoutAClosingBlock) {
    // Two blocks and no block of size 0: the bound ends the walk, nothing is
    // read past it even though the file goes on with garbage.
    blocks({0x1000, 0, 10, 0, 0x3001, /*second*/ 0x2000, 0, 10, 0, 0x2002, /*garbage*/ 0xFFFF, 0xFFFF});
    dump_base_relocations(ctx, 0, 20);
    EXPECT_EQ(output(),
              "\nBASE RELOCATIONS\n"
              "    1000 virtual address,        A size of block\n"
              "       1 HIGHLOW\n"
              "    2000 virtual address,        A size of block\n"
              "       2 LOW\n");
}

TEST_F(BaseRelocations, BlockRunningPastTheLimitIsCutThere) {
    blocks({0x1000, 0, 0x100, 0, 0x3001, 0x3002, 0x3003});
    EXPECT_NO_THROW(dump_base_relocations(ctx, 0, 1 << 20));  // limit past the file: the file bounds it
    EXPECT_EQ(output(),
              "\nBASE RELOCATIONS\n"
              "    1000 virtual address,      100 size of block\n"
              "       1 HIGHLOW\n       2 HIGHLOW\n       3 HIGHLOW\n");
}

TEST_F(BaseRelocations, OncePerFileAndOnlyForImages) {
    blocks({0x1000, 0, 8, 0, 0, 0, 0, 0});
    dump_base_relocations(ctx, 0, data.size());
    output();
    dump_base_relocations(ctx, 0, data.size());
    EXPECT_EQ(output(), "");
    DumpContext object;
    object.file = ctx.file;
    dump_base_relocations(object, 0, data.size());
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(object.base_relocs_done);
}

}  // namespace
}  // namespace binspy
