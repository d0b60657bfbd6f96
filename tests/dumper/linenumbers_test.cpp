/*
 * Tests the line-number and linker-directive dumps on a hand-made i386 object file and on a small
 * directive buffer built in the test. Line numbers are found through the record offset and count
 * that select_section copies into the context, so a section must be selected before
 * dump_line_numbers runs. Directives are read straight from a section header's raw offset and raw
 * size.
 */
#include "dumper/directives.h"
#include "dumper/linenumbers.h"

#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

// object_context reads the file header at offset 0, and an object file has no optional header, so
// image_base stays 0 and is_image is false.
class LinkLevel : public testing::DumpTest {
protected:
    std::vector<std::uint8_t> bytes = testing::load_fixture("symbols/handmade_i386.obj");
    ByteView file{bytes.data(), bytes.size()};
    DumpContext ctx = testing::object_context(file);
};

TEST_F(LinkLevel, LineNumbersWithFunctionEntries) {
    options().line_numbers = true;
    // Index 0 is selected, while the 1 passed next is the section number printed in the heading.
    testing::select_section(ctx, 0);
    dump_line_numbers(ctx, 1);
    // Line 0 opens a function: the first field is its symbol index, printed
    // with blanks instead of leading zeros, and the symbol's name follows.
    EXPECT_EQ(output(),
              "\n\tLinenumbers for section #1\n"
              "\n\toffset    line   function\n"
              "\t       7      0  handmade_main_function\n"
              "\t00000003      1\n"
              "\t00000008      2\n"
              "\t0000000C     10\n"
              "\t      23      0  second\n"
              "\t00000012   8001\n"
              "\n");
}

// The first dump runs without the option. The second selects section index 1, which has no
// line-number records, so neither dump prints anything.
TEST_F(LinkLevel, LineNumbersNeedTheOptionAndRecords) {
    testing::select_section(ctx, 0);
    dump_line_numbers(ctx, 1);
    options().line_numbers = true;
    testing::select_section(ctx, 1);
    dump_line_numbers(ctx, 2);
    EXPECT_EQ(output(), "");
}

TEST_F(LinkLevel, DirectivesOneLinePerWord) {
    options().directives = true;
    dump_directives(ctx, ctx.section(2));
    EXPECT_EQ(output(),
              "\n\tLinker directives:\n"
              "\t/DEFAULTLIB:one.lib\n"
              "\t/EXPORT:handmade_main_function\n"
              "\t/MERGE:.a=.b\n");
}

TEST_F(LinkLevel, DirectivesSplitOnlyAtBlanksAndEndAtZero) {
    options().directives = true;
    // The tab does not split a word, the two spaces count as a single split, and the zero ends the
    // text, so "/D" is never shown.
    const char raw[] = "/A\t/B  /C\0/D";
    // Dropping the literal's closing zero leaves the embedded zero as the only one in the buffer.
    std::vector<std::uint8_t> d(raw, raw + sizeof raw - 1);
    DumpContext c;
    c.file = ByteView(d.data(), d.size());
    SectionHeader s;
    s.raw_offset = 0;
    s.raw_size = std::uint32_t(d.size());
    dump_directives(c, s);
    EXPECT_EQ(output(), "\n\tLinker directives:\n\t/A\t/B\n\t/C\n");
    s.raw_size = std::uint32_t(d.size()) + 1;  // raw data past the file
    EXPECT_THROW(dump_directives(c, s), ReadOutside);
}

}  // namespace
}  // namespace binspy
