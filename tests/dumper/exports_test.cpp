#include "dumper/exports.h"

#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

// The hand-made image keeps its export directory at the start of .edata
// (section 2): ordinal base 5, four functions, two names.
class Exports : public testing::DumpTest {
protected:
    std::vector<std::uint8_t> bytes = testing::load_fixture("imports/handmade32.dll");
    ByteView file{bytes.data(), bytes.size()};
    DumpContext ctx = testing::image_context(file);
    SectionHeader edata = ctx.section(1);

    void dump() { dump_exports(ctx, edata, edata.raw_offset, 0x75); }
};

TEST_F(Exports, NamedForwardedAndUnnamed) {
    options().exports = true;
    dump();
    EXPECT_EQ(output(),
              "\n\tExported symbols for handmade.dll\n\n"
              "\t       0 characteristics\n"
              "\t5A000004 timestamp (Mon Nov  6 06:24:04 2017)\n"
              "\t    1.02 version\n"
              "\t       5 ordinal base\n"
              "\t       4 number of functions\n"
              "\t       2 number of names\n"
              "\n\taddress     ord  index  name\n"
              "\t00401000      5      0  first\n"
              // The address points back into the directory: a forwarder text.
              "\t00402068      6      1  second_forwarded (forwarded to other.Target)\n"
              // Function 2 has address 0 and is skipped; function 3 has no name.
              "\t00401010      8         (no name)\n");
}

TEST_F(Exports, ForwarderTestUsesTheDirectorySize) {
    options().exports = true;
    dump_exports(ctx, edata, edata.raw_offset, 0x68);  // the forwarder text lies past this size
    EXPECT_NE(output().find("\t00402068      6      1  second_forwarded\n"), std::string::npos);
}

TEST_F(Exports, OncePerFileOnlyForImagesOnlyWhenAsked) {
    dump();
    EXPECT_EQ(output(), "");
    options().exports = true;
    dump();
    output();
    dump();  // reached a second time, through the data directory
    EXPECT_EQ(output(), "");
    DumpContext object = ctx;
    object.image_base = 0;
    object.is_image = false;
    object.exports_done = false;
    dump_exports(object, edata, edata.raw_offset, 0x75);
    EXPECT_EQ(output(), "");
}

TEST_F(Exports, DamagedTablesEndTheDumpInsideTheFile) {
    options().exports = true;
    struct Case { const char* what; std::uint32_t field_offset; std::uint32_t value; };
    const Case cases[] = {
        {"name count far past the tables", 24, 0x00100000},
        {"name RVA before the start of the file", 12, 0x00000010},
        {"address table past the file", 28, 0x7FFFFFF0},
        {"function count past the file", 20, 0x40000000},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> damaged = bytes;
        for (int i = 0; i < 4; ++i) damaged[edata.raw_offset + c.field_offset + i] = std::uint8_t(c.value >> (8 * i));
        ByteView f{damaged.data(), damaged.size()};
        DumpContext d = testing::image_context(f);
        EXPECT_THROW(dump_exports(d, edata, edata.raw_offset, 0x75), ReadOutside) << c.what;
        output();
    }
}

TEST_F(Exports, DirectoryWithoutFunctionsNeedsNoAddressTable) {
    options().exports = true;
    // Counts 0 and an address-table RVA of 0, which lies before the start of
    // the file with this section's bias: nothing may resolve it.
    for (std::uint32_t field : {20u, 24u, 28u})
        for (int i = 0; i < 4; ++i) bytes[edata.raw_offset + field + i] = 0;
    dump();
    std::string text = output();
    EXPECT_NE(text.find("\t       0 number of functions\n\t       0 number of names\n"
                        "\n\taddress     ord  index  name\n"),
              std::string::npos);
    const std::string columns = "\n\taddress     ord  index  name\n";
    ASSERT_GE(text.size(), columns.size());
    EXPECT_EQ(text.substr(text.size() - columns.size()), columns);  // no export lines
}

TEST_F(Exports, DamagedFixtureFromTheGenerator) {
    options().exports = true;
    auto damaged = testing::load_fixture("exports/damaged_exports.dll");
    ByteView f{damaged.data(), damaged.size()};
    DumpContext d = testing::image_context(f);
    EXPECT_THROW(dump_exports(d, d.section(1), d.section(1).raw_offset, 0x75), ReadOutside);
}

}  // namespace
}  // namespace binspy
