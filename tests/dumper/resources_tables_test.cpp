/*
 * Checks render_resource and render_named_resource on hand-built data for the remaining resource
 * kinds: file references and unknown types, dialog includes, cursor and icon headers and groups,
 * string tables, accelerators, raw data, message tables, version information and type libraries.
 * The render overloads capture printed output, optionally with headers on, and default the name to
 * ordinal 3. The builders string_table, block, fixed_info and type_library lay out the binary
 * structures, so each test can state the exact expected text. Several tests feed damaged or
 * oversized data, which must end the output with a BINSPY error line instead of looping or reading
 * past the buffer.
 */
#include <gtest/gtest.h>

#include "dumper/resources/resources.h"
#include "resources_test_util.h"

namespace binspy {
namespace {

using test::Bytes;
using test::printed;

// headers is handed to printed; with it on, cursor and group headers also print, as the tests
// below show.
std::string render(std::uint16_t type, const ResourceName& name, const Bytes& b, bool headers = false) {
    return printed([&] { render_resource(type, name, b.view()); }, headers);
}
std::string render(std::uint16_t type, const Bytes& b, bool headers = false) {
    return render(type, ResourceName::from_ordinal(3), b, headers);
}

// The listed types print one line that names a file built from the resource name plus an
// extension, or <filename>. Type 3 prints nothing, and every other number prints in hex as an
// unknown type.
TEST(ResourceTypes, FileReferencesAndTypesWithoutRendering) {
    const ResourceName name = ResourceName::from_text(u"LOGO");
    Bytes any;
    any.raw("data");
    struct Case {
        std::uint16_t type;
        const char* want;
    } cases[] = {
        {2, "\nLOGO BITMAP LOGO.BMP\n"},
        {3, ""},
        {19, "\nLOGO PLUGPLAY <filename>\n"},
        {20, "\nLOGO VXD <filename>\n"},
        {21, "\nLOGO ANICURSOR LOGO.ANI\n"},
        {22, "\nLOGO ANIICON LOGO.ANI\n"},
        {23, "\nLOGO HTML LOGO.HTM\n"},
        {24, "\nLOGO MANIFEST LOGO.MANIFEST\n"},
        {0, "\nResource type 0x0 - unknown type\n"},
        {7, "\nResource type 0x7 - unknown type\n"},
        {8, "\nResource type 0x8 - unknown type\n"},
        {13, "\nResource type 0xD - unknown type\n"},
        {15, "\nResource type 0xF - unknown type\n"},
        {18, "\nResource type 0x12 - unknown type\n"},
        {25, "\nResource type 0x19 - unknown type\n"},
        {0x8001, "\nResource type 0x8001 - unknown type\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.type, name, any), c.want) << c.type;
}

TEST(ResourceTypes, DialogIncludeIsAnUnescapedEightBitName) {
    Bytes b;
    // The name is read as eight-bit characters up to the first zero byte. The backslash prints
    // unescaped, and the bytes after the zero are ignored.
    b.raw("dir\\res.h").u8(0).raw("ignored");
    EXPECT_EQ(render(17, b), "\n3 DLGINCLUDE \"dir\\res.h\"\n");
    Bytes unterminated;
    unterminated.raw("res.h");
    // With no zero byte, the whole data is taken as the name.
    EXPECT_EQ(render(17, unterminated), "\n3 DLGINCLUDE \"res.h\"\n");
}

TEST(ResourceTypes, CursorHeaderOnlyWithHeaders) {
    Bytes b;
    // Two u16 hotspot values come before the image. The id line shows the name's ordinal 3, and
    // all numbers print in hex, so 0x11 shows as 11.
    b.u16(0x11).u16(0x22).raw("image");
    EXPECT_EQ(render(1, b), "");
    EXPECT_EQ(render(1, b, true), "\nCURSOR HEADER\n       3 id\n      11 hotspot x\n      22 hotspot y\n");
}

TEST(ResourceTypes, IconAndCursorGroups) {
    Bytes icons;
    icons.u16(0).u16(1).u16(2);
    // Icon entry: width and height bytes, colors, planes, bits per pixel, u32 size and u16 id.
    // Since numbers print in hex, 16 and 32 show as 10 and 20.
    icons.u8(16).u8(32).u16(0x0010).u16(1).u16(4).u32(0x128).u16(1);
    icons.u8(0).u8(0).u16(0).u16(1).u16(32).u32(0x10A8).u16(2);
    // Without headers, only the file reference line is printed.
    EXPECT_EQ(render(14, icons), "\n3 ICON 3.ICO\n");
    EXPECT_EQ(render(14, icons, true),
              "\nICON GROUP HEADER\n       0 reserved\n       1 type\n       2 entries\n"
              "\nICON ENTRY #1\n      10 width\n      20 height\n      10 colors\n       1 planes\n"
              "       4 bits per pixel\n     128 size of resource\n       1 id\n"
              "\nICON ENTRY #2\n       0 width\n       0 height\n       0 colors\n       1 planes\n"
              "      20 bits per pixel\n    10A8 size of resource\n       2 id\n"
              "\n3 ICON 3.ICO\n");
    Bytes cursors;
    // A cursor entry holds width and height as u16 values and has no colors field, so 32 and 64
    // print as 20 and 40.
    cursors.u16(0).u16(2).u16(1).u16(32).u16(64).u16(1).u16(1).u32(0x134).u16(9);
    EXPECT_EQ(render(12, cursors, true),
              "\nCURSOR GROUP HEADER\n       0 reserved\n       2 type\n       1 entries\n"
              "\nCURSOR ENTRY #1\n      20 width\n      40 height\n       1 planes\n       1 bits per pixel\n"
              "     134 size of resource\n       9 id\n"
              "\n3 CURSOR 3.CUR\n");
}

TEST(ResourceTypes, GroupWithMoreEntriesThanDataIsCutWithAWarning) {
    Bytes b;
    // The group claims 50 entries but holds only one. The first prints, and the cut is reported
    // instead of reading a second entry.
    b.u16(0).u16(1).u16(50).u8(16).u8(16).u16(0).u16(1).u16(4).u32(0x128).u16(1);
    std::string got = render(14, b, true);
    EXPECT_NE(got.find("\nICON ENTRY #1\n"), std::string::npos);
    EXPECT_EQ(got.find("\nICON ENTRY #2\n"), std::string::npos);
    EXPECT_NE(got.find("BINSPY: error: "), std::string::npos);
}

// Lays out each string as its u16 length followed by the string, with no gap between entries.
Bytes string_table(const std::vector<std::u16string>& strings) {
    Bytes b;
    for (const auto& s : strings) b.u16(static_cast<std::uint16_t>(s.size())).w(s);
    return b;
}

TEST(ResourceStringTable, OnlyPresentStringsWithIdsFromTheName) {
    std::vector<std::u16string> s(16);
    s[15] = u"last";
    // A table named n holds ids (n - 1) * 16 to (n - 1) * 16 + 15, so ordinal 4 and index 15 give
    // 3 * 16 + 15 = 63. Entries of length zero print nothing.
    EXPECT_EQ(render(6, ResourceName::from_ordinal(4), string_table(s)),
              "\nSTRINGTABLE\nBEGIN\n    63 \"last\"\nEND\n");
    // Quotes in the text come out with a backslash.
    s[0] = u"first \"q\"";
    EXPECT_EQ(render(6, ResourceName::from_ordinal(1), string_table(s)),
              "\nSTRINGTABLE\nBEGIN\n    0 \"first \\\"q\\\"\"\n    15 \"last\"\nEND\n");
}

TEST(ResourceStringTable, LongStringIsCutAndTheNextOneStillFound) {
    std::vector<std::u16string> s(16);
    s[0] = std::u16string(5000, u'x');
    s[1] = u"next";
    std::string got = render(6, ResourceName::from_ordinal(1), string_table(s));
    // Only the first 4096 of the 5000 characters print, yet the reader still steps over all 5000
    // by the length, so "next" is found as id 1.
    EXPECT_EQ(got, "\nSTRINGTABLE\nBEGIN\n    0 \"" + std::string(4096, 'x') + "\"\n    1 \"next\"\nEND\n");
}

TEST(ResourceStringTable, ShortTableEndsWithAWarning) {
    Bytes b;
    // The second string claims 10 characters but only 3 follow, so "ok" prints and then the error.
    b.u16(2).w(u"ok").u16(10).w(u"cut");
    std::string got = render(6, ResourceName::from_ordinal(1), b);
    EXPECT_EQ(got.rfind("\nSTRINGTABLE\nBEGIN\n    0 \"ok\"\nBINSPY: error: ", 0), 0u);
}

TEST(ResourceAccelerators, KeysAndFlags) {
    // Each entry is four u16 values: flags, key, id and a padding word. 0x80 in flags marks the
    // last entry.
    Bytes b;
    b.u16(0).u16(3).u16(10).u16(0);        // "^C"
    b.u16(0x08).u16(3).u16(11).u16(0);     // control flag: virtual key
    b.u16(0).u16('a').u16(12).u16(0);      // 97 prints as a virtual key too
    b.u16(0x1D).u16(0x70).u16(13).u16(0);  // shift, control, alt in this order
    // This 0x80 entry is the last one read. Key 0xFFFF without VIRTKEY prints as "^?".
    b.u16(0x80).u16(0xFFFF).u16(65535).u16(0);
    b.u16(0).u16(1).u16(99).u16(0);        // after the last entry: not read
    EXPECT_EQ(render(9, b),
              "\n3 ACCELERATORS\nBEGIN\n"
              "    \"^C\", 10\n"
              "    3, 11, VIRTKEY, CONTROL\n"
              "    97, 12, VIRTKEY\n"
              "    112, 13, VIRTKEY, SHIFT, CONTROL, ALT\n"
              "    \"^?\", 65535\n"
              "END\n");
}

TEST(ResourceAccelerators, TableWithoutLastFlagEndsWithAWarning) {
    Bytes b;
    // The single entry lacks 0x80, so the data ends after one line and the table closes with the
    // error instead of END.
    b.u16(0).u16(3).u16(10).u16(0);
    std::string got = render(9, b);
    EXPECT_EQ(got.rfind("\n3 ACCELERATORS\nBEGIN\n    \"^C\", 10\nBINSPY: error: ", 0), 0u);
}

TEST(ResourceRawData, LinesOfSixteenWithCharacterColumn) {
    Bytes sixteen;
    // Tab and 0x7F show as dots in the character column, while 0x80 and 0xFF are copied through
    // unchanged.
    sixteen.raw("ABCDEFGH\t\x7F\x80\xFF" "0123");
    EXPECT_EQ(render(10, sixteen),
              "\n3 RCDATA\n[00000000] 41 42 43 44 45 46 47 48 09 7F 80 FF 30 31 32 33 ABCDEFGH..\x80\xFF" "0123\n");
    Bytes seventeen = sixteen;
    seventeen.raw("Z");
    // A short last line keeps the character column aligned: each of the 15 missing bytes is filled
    // with three spaces, the width of one hex column.
    std::string gaps(15 * 3, ' ');
    EXPECT_EQ(render(10, seventeen),
              "\n3 RCDATA\n[00000000] 41 42 43 44 45 46 47 48 09 7F 80 FF 30 31 32 33 ABCDEFGH..\x80\xFF" "0123\n"
              "[00000010] 5A " + gaps + "Z\n");
    // Empty data prints the heading and no lines.
    EXPECT_EQ(render(10, Bytes{}), "\n3 RCDATA\n");
}

TEST(ResourceMessageTable, BlocksOfUtf16AndEightBitEntries) {
    Bytes b;
    // A u32 block count of 2, then for each block the low id, the high id and the offset of its
    // first entry from the start of the data.
    b.u32(2);
    // Entries start at 28, just past the count and the two 12-byte block records: 4 + 2 * 12.
    b.u32(1).u32(2).u32(28);
    // The second block starts after the first block's two entries of 20 and 16 bytes, at 28 + 20 +
    // 16 = 64.
    b.u32(0x100).u32(0x100).u32(28 + 20 + 16);
    // Entry: u16 length, u16 flags where 1 marks UTF-16 text, then the text. The length 20 also
    // covers the extra zero word, so the next entry is found by length alone.
    b.u16(20).u16(1).wz(u"Done\r\n").u16(0);
    b.u16(16).u16(1).wz(u"Two").u32(0);  // the length moves past the padding
    // Flags 0 mark eight-bit text. The byte 0xE9 prints as \x00E9, and CR LF prints as \r\n.
    b.u16(12).u16(0).raw("caf\xE9\r\n").u8(0).u8(0);
    EXPECT_EQ(render(11, b),
              "\n3 MESSAGETABLE\nBEGIN\n"
              "    1 (0x1) \"Done\\r\\n\"\n"
              "    2 (0x2) \"Two\"\n"
              "    256 (0x100) \"caf\\x00E9\\r\\n\"\n"
              "END\n");
}

TEST(ResourceMessageTable, BlocksThatRepeatTheirEntriesStopWhenTheDataIsUsedUp) {
    // 100 blocks, each listing the same 50 entries of 8 bytes.
    Bytes b;
    b.u32(100);
    // Every block covers ids 0 to 49 and points at 4 + 100 * 12 = 1204, the first byte after the
    // block records, so all blocks share the same 50 entries.
    for (int i = 0; i < 100; ++i) b.u32(0).u32(49).u32(4 + 100 * 12);
    for (int i = 0; i < 50; ++i) b.u16(8).u16(0).raw("abc").u8(0);
    std::string got = render(11, b);
    std::size_t lines = 0;
    // Only id 0 prints as (0x0), so this counts the blocks that got to print their first entry.
    for (std::size_t at = 0; (at = got.find("(0x0) \"abc\"", at)) != std::string::npos; ++at) ++lines;
    EXPECT_GE(lines, 2u);   // a block may share entries with another one
    EXPECT_LE(lines, 26u);  // but no more than the data holds entries to print
    // The renderer must notice that the blocks ask for more entries than the data holds and stop
    // with this message.
    EXPECT_NE(got.find("BINSPY: error: message table blocks list more entries than its data holds; "
                       "the rest of this resource is not shown\n"),
              std::string::npos);
}

TEST(ResourceMessageTable, EntryThatCannotMoveOnIsDamage) {
    Bytes b;
    // One block spans ids 0 to 0xFFFFFFFF, and its first entry at offset 16 has length 0, so
    // reading can never advance. The output must end right after BEGIN with an error.
    b.u32(1).u32(0).u32(0xFFFFFFFF).u32(16).u16(0).u16(0).u32(0);
    std::string got = render(11, b);
    EXPECT_EQ(got.rfind("\n3 MESSAGETABLE\nBEGIN\nBINSPY: error: ", 0), 0u);
}

// Version blocks: length, value length, type, key, padding, value, children.
Bytes block(std::u16string_view key, std::uint16_t value_length, std::uint16_t type, const Bytes& value,
            const std::vector<Bytes>& children = {}) {
    Bytes body;
    body.u16(0).u16(value_length).u16(type).wz(key).pad4().append(value);
    for (const auto& c : children) body.pad4().append(c);  // the length leaves out trailing padding
    Bytes out;
    out.u16(static_cast<std::uint16_t>(body.size())).append(Bytes{{body.b.begin() + 2, body.b.end()}});
    return out;
}

// Thirteen u32 values, 52 bytes, match the value length 52 the tests pass to block. Each version
// u32 splits into high and low words, so 0x00010002 and 0x00030004 give 1,2,3,4.
Bytes fixed_info() {
    Bytes f;
    f.u32(0xFEEF04BD).u32(0x10000).u32(0x00010002).u32(0x00030004).u32(0x00050006).u32(0x00070008);
    // The last two zeros have no line among kFixedLines.
    f.u32(0x3F).u32(0x1).u32(0x40004).u32(0x2).u32(0x0).u32(0).u32(0);
    return f;
}

const char* kFixedLines =
    "FILEVERSION 1,2,3,4\nPRODUCTVERSION 5,6,7,8\nFILEFLAGSMASK 0x3F\nFILEFLAGS 0x1\n"
    "FILEOS 0x40004\nFILETYPE 0x2\nFILESUBTYPE 0x0\n";

TEST(ResourceVersion, FixedInformationOnly) {
    EXPECT_EQ(render(16, block(u"VS_VERSION_INFO", 52, 0, fixed_info())),
              std::string("\n3 VERSIONINFO\n") + kFixedLines);
}

TEST(ResourceVersion, StringAndVarFileInfo) {
    Bytes value;
    value.wz(u"Tab\there");
    Bytes translation;
    translation.u16(0x0409).u16(0x04B0).u16(0x8000);
    // CompanyName has type 1 and value length 9, the eight characters of its text plus one.
    // Translation has type 0 and value length 6, the bytes of its three u16 values.
    Bytes v = block(u"VS_VERSION_INFO", 52, 0, fixed_info(),
                    {block(u"StringFileInfo", 0, 1, {},
                           {block(u"040904B0", 0, 1, {},
                                  {block(u"CompanyName", 9, 1, value), block(u"Empty", 0, 1, {})})}),
                     block(u"VarFileInfo", 0, 1, {}, {block(u"Translation", 6, 0, translation)}),
                     block(u"Other", 0, 1, {}, {block(u"Hidden", 0, 1, {})})});
    // 0x8000 prints as 0xFFFF8000. The Other block prints only its own BEGIN and END, never its
    // child Hidden.
    EXPECT_EQ(render(16, v),
              std::string("\n3 VERSIONINFO\n") + kFixedLines +
                  "BEGIN\n"
                  "  BLOCK \"StringFileInfo\"\n  BEGIN\n"
                  "    BLOCK \"040904B0\"\n    BEGIN\n"
                  "      VALUE \"CompanyName\", \"Tab\\there\"\n"
                  "      VALUE \"Empty\", \"\"\n"
                  "    END\n"
                  "  END\n"
                  "  BLOCK \"VarFileInfo\"\n  BEGIN\n"
                  "    VALUE \"Translation\", 0x0409, 0x04B0, 0xFFFF8000\n"
                  "  END\n"
                  "  BLOCK \"Other\"\n  BEGIN\n"
                  "  END\n"
                  "END\n");
}

TEST(ResourceVersion, RootWithoutFixedInformation) {
    // value length 0: no fixed file information, the children follow the key
    Bytes v = block(u"VS_VERSION_INFO", 0, 0, {}, {block(u"VarFileInfo", 0, 1, {})});
    // A root with no children prints only the heading, without BEGIN and END.
    EXPECT_EQ(render(16, v), "\n3 VERSIONINFO\nBEGIN\n  BLOCK \"VarFileInfo\"\n  BEGIN\n  END\nEND\n");
    EXPECT_EQ(render(16, block(u"VS_VERSION_INFO", 0, 0, {})), "\n3 VERSIONINFO\n");
}

TEST(ResourceVersion, OtherRootKeySkipsItsValue) {
    Bytes value;
    value.u32(0xDEADBEEF);
    // A root key other than VS_VERSION_INFO prints no fixed lines. Its 4-byte value is skipped by
    // the value length, and the children still print.
    Bytes v = block(u"OTHER", 4, 0, value, {block(u"VarFileInfo", 0, 1, {})});
    EXPECT_EQ(render(16, v), "\n3 VERSIONINFO\nBEGIN\n  BLOCK \"VarFileInfo\"\n  BEGIN\n  END\nEND\n");
}

TEST(ResourceVersion, KeyRunningPastItsBlockIsDamage) {
    // Children of length 8 whose keys run on to the end of the root: read as
    // they are, every one of the 2000 would print all the keys after it again.
    Bytes v = block(u"VS_VERSION_INFO", 52, 0, fixed_info());
    // Each word 8 can open a child of length 8, but that child's key is read from words that are
    // all 8 until the final zero, so it runs past the child's end.
    for (int i = 0; i < 2000; ++i) v.u16(8);
    v.u16(0);
    // Both length bytes are patched so the root covers all 2000 words.
    v.b[0] = static_cast<std::uint8_t>(v.size());
    v.b[1] = static_cast<std::uint8_t>(v.size() >> 8);
    std::string got = render(16, v);
    EXPECT_EQ(got, std::string("\n3 VERSIONINFO\n") + kFixedLines +
                       "BEGIN\nBINSPY: error: resource data ends inside its own structure; the rest of this "
                       "resource is not shown\n");
}

TEST(ResourceVersion, BlockOfLengthZeroIsDamage) {
    Bytes v = block(u"VS_VERSION_INFO", 52, 0, fixed_info());
    Bytes zero;
    // A child whose length word is 0 cannot be stepped over.
    zero.u16(0).u16(0).u16(0).wz(u"X").pad4();
    v.append(zero);
    v.b[0] = static_cast<std::uint8_t>(v.size());  // the root counts the broken child
    // The block stays well below 256 bytes, so the low length byte alone holds the new size.
    std::string got = render(16, v);
    EXPECT_EQ(got.rfind(std::string("\n3 VERSIONINFO\n") + kFixedLines + "BEGIN\nBINSPY: error: ", 0), 0u);
}

// Lays out a small type library: a header whose seventh u32 holds 7 in its high word and 0x12 in
// its low word, one extra u32 when varflags has 0x100, and one u32 per type info. Then come 15
// descriptors of 16 bytes, where only descriptor 5 points at a 48-byte table. That table holds an
// entry of zeros and, at offset 24, a GUID followed by -2 and -1.
Bytes type_library(std::int32_t guid_pos, std::uint32_t varflags, std::uint32_t type_infos) {
    Bytes b;
    b.u32(0x5446534D).u32(0x00010002).u32(guid_pos).u32(0x409).u32(0).u32(varflags).u32((7u << 16) | 0x12);
    b.u32(0).u32(type_infos);
    while (b.size() < 0x54) b.u32(0);
    if (varflags & 0x100) b.u32(0);
    for (std::uint32_t i = 0; i < type_infos; ++i) b.u32(0);
    // The table begins right after the 15 descriptors, 15 * 16 = 240 bytes past the current size.
    std::uint32_t table = static_cast<std::uint32_t>(b.size()) + 15 * 16;
    for (int i = 0; i < 15; ++i) {
        if (i == 5) b.u32(table).u32(48).u32(-1).u32(15);
        else b.u32(-1).u32(0).u32(-1).u32(15);
    }
    b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);  // a first GUID entry nobody names
    b.u32(0xA1B2C3D4).u16(0xE5F6).u16(0x0718).raw("\x29\x3A\x4B\x5C\x6D\x7E\x8F\x90").u32(-2).u32(-1);
    return b;
}

TEST(ResourceTypeLibrary, GuidAndVersionFromTheLibraryAttributes) {
    // The GUID must be found whether or not 0x100 adds a word and however many type infos there
    // are, since both shift the descriptor table.
    for (std::uint32_t varflags : {0x1u, 0x101u}) {
        for (std::uint32_t infos : {0u, 3u}) {
            // guid_pos 24 selects the second table entry. The version prints the low word 0x12 as
            // 18 and then the high word 7, with the same pair in hex in parentheses.
            EXPECT_EQ(printed([&] {
                          render_named_resource(u"typelib", ResourceName::from_ordinal(1),
                                                type_library(24, varflags, infos).view());
                      }),
                      "\n1 \"typelib\"\n{A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90}, version 18.7 (12.7)\n")
                << varflags << " " << infos;
        }
    }
}

TEST(ResourceTypeLibrary, UnreadableLibraryPrintsOnlyTheHeading) {
    Bytes b = type_library(24, 1, 0);
    // With the first byte changed the header no longer reads as a type library, so only the
    // heading prints.
    b.b[0] = 'X';
    EXPECT_EQ(printed([&] { render_named_resource(u"TYPELIB", ResourceName::from_ordinal(1), b.view()); }),
              "\n1 \"TYPELIB\"\n");
    Bytes far = type_library(4096, 1, 0);  // GUID position outside its table
    EXPECT_EQ(printed([&] { render_named_resource(u"TYPELIB", ResourceName::from_ordinal(1), far.view()); }),
              "\n1 \"TYPELIB\"\n");
}

TEST(ResourceNamedTypes, OtherTypesAreNotShown) {
    Bytes b;
    b.raw("abc");
    // A named type with no special rendering prints the name, the type quoted and converted to
    // UTF-8 (É as the bytes C3 89), and an ellipsis in place of the data.
    EXPECT_EQ(printed([&] { render_named_resource(u"MY\u00C9TYPE", ResourceName::from_text(u"NAME"), b.view()); }),
              "\nNAME \"MY\xC3\x89TYPE\" ...\n");
}

}  // namespace
}  // namespace binspy
