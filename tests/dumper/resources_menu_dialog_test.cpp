/*
 * Builds menu and dialog resource bytes by hand with the Bytes writer and checks the exact script
 * text that render_resource prints for them, captured through printed. Type 4 renders as MENU or
 * MENUEX and type 5 as DIALOG or DIALOGEX, always under the ordinal name 7 held in kName. The
 * helpers popup, item and exitem lay out single menu entries, so each test reads as a list of
 * entries. The tests cover nesting, the last-item flag that closes a level, separators,
 * truncation, a 64-level depth limit, creation data, ordinal titles and classes, and a control
 * count larger than the data.
 */
#include <gtest/gtest.h>

#include "dumper/resources/resources.h"
#include "resources_test_util.h"

namespace binspy {
namespace {

using test::Bytes;
using test::printed;

const ResourceName kName = ResourceName::from_ordinal(7);

// Standard menu items.
Bytes& popup(Bytes& b, std::uint16_t flags, std::u16string_view text) { return b.u16(0x10 | flags).wz(text); }
// A plain item is flags, id, then text. popup writes no id and ors 0x10 into its flags, so that
// bit is what sets the two entry kinds apart.
Bytes& item(Bytes& b, std::uint16_t flags, std::uint16_t id, std::u16string_view text) {
    return b.u16(flags).u16(id).wz(text);
}

// Renders the bytes as resource type 4 and returns everything printed, including the leading blank
// line and heading.
std::string menu(const Bytes& b) {
    return printed([&] { render_resource(4, kName, b.view()); });
}

// The two header words are zero. 0x80 on Exit closes the File popup, and 0x80 on Help, the last
// top-level entry, closes the whole menu.
TEST(ResourceMenu, PopupsWithTheirItems) {
    Bytes b;
    b.u16(0).u16(0);
    popup(b, 0, u"File");
    item(b, 0, 1, u"Open");
    item(b, 0x80, 2, u"Exit");
    popup(b, 0x80, u"Help");
    item(b, 0x80, 3, u"About");
    EXPECT_EQ(menu(b),
              "\n7 MENU\nBEGIN\n"
              "    POPUP \"File\"\n    BEGIN\n"
              "        MENUITEM \"Open\", 1\n        MENUITEM \"Exit\", 2\n"
              "    END\n"
              "    POPUP \"Help\"\n    BEGIN\n"
              "        MENUITEM \"About\", 3\n"
              "    END\n"
              "END\n");
}

// The 0x80 flag on Two ends the top-level list, so the entry appended after it must not appear in
// the output.
TEST(ResourceMenu, TopListOfItemsOnly) {
    Bytes b;
    b.u16(0).u16(0);
    item(b, 0, 1, u"One");
    item(b, 0x80, 2, u"Two");
    b.u16(0).u16(9).wz(u"never read");
    EXPECT_EQ(menu(b), "\n7 MENU\nBEGIN\n    MENUITEM \"One\", 1\n    MENUITEM \"Two\", 2\nEND\n");
}

// Deep's 0x80 ends Inner. Because Inner itself carried 0x80, the same item also ends Outer, which
// gives two END lines before the menu's own.
TEST(ResourceMenu, LastPopupInsideLastPopupClosesBoth) {
    Bytes b;
    b.u16(0).u16(0);
    popup(b, 0x80, u"Outer");
    popup(b, 0x80, u"Inner");
    item(b, 0x80, 5, u"Deep");
    EXPECT_EQ(menu(b),
              "\n7 MENU\nBEGIN\n"
              "    POPUP \"Outer\"\n    BEGIN\n"
              "        POPUP \"Inner\"\n        BEGIN\n"
              "            MENUITEM \"Deep\", 5\n"
              "        END\n"
              "    END\n"
              "END\n");
}

// Only an entry whose flags, id and text are all zero prints as SEPARATOR. A zero entry with text
// still prints as an ordinary MENUITEM.
TEST(ResourceMenu, SeparatorOnlyWhenFlagsIdAndTextAreZero) {
    Bytes b;
    b.u16(0).u16(0);
    item(b, 0, 0, u"");
    item(b, 0, 0, u"Zero");
    item(b, 0x80, 0, u"");  // the last-item flag makes it a plain item
    EXPECT_EQ(menu(b),
              "\n7 MENU\nBEGIN\n    MENUITEM SEPARATOR\n    MENUITEM \"Zero\", 0\n"
              "    MENUITEM \"\", 0\nEND\n");
}

// No entry carries 0x80, so the data runs out while File is still open. The items read so far
// still print, followed by the error line.
TEST(ResourceMenu, TruncatedMenuEndsWithAWarning) {
    Bytes b;
    b.u16(0).u16(0);
    popup(b, 0, u"File");
    item(b, 0, 1, u"Open");  // no item carries the last-item flag
    std::string got = menu(b);
    EXPECT_NE(got.find("        MENUITEM \"Open\", 1\n"), std::string::npos);
    EXPECT_NE(got.find("BINSPY: error: resource data ends inside its own structure"), std::string::npos);
}

// Depth 64 is the deepest nesting that still prints, while 65 and 5000 must stop with the depth
// error. Each depth is built in both the standard and the extended layout.
TEST(ResourceMenu, NestingDeeperThanAnyScriptIsDamage) {
    struct Case {
        int depth;
        bool shown;
    } cases[] = {{64, true}, {65, false}, {5000, false}};
    for (const auto& c : cases) {
        Bytes standard, extended;
        standard.u16(0).u16(0);
        extended.u16(1).u16(4).u32(0);
        for (int i = 0; i < c.depth; ++i) {
            popup(standard, 0x80, u"P");
            // Extended popup entry: type, state, id 0, flags 0x81 for popup and last, text,
            // padding, then a u32 help id.
            extended.u32(0).u32(0).u32(0).u16(0x81).wz(u"P").pad4().u32(0);
        }
        item(standard, 0x80, 1, u"Deep");
        extended.u32(0).u32(0).u32(1).u16(0x80).wz(u"Deep").pad4();
        for (const Bytes* b : {&standard, &extended}) {
            std::string got = menu(*b);
            // Each level indents four spaces and the item sits one level further in, so at depth
            // 64 its line starts after 4 * 64 + 4 = 260 spaces.
            std::string deepest(4 * c.depth + 4, ' ');
            EXPECT_EQ(got.find(deepest + "MENUITEM \"Deep\", 1") != std::string::npos, c.shown) << c.depth;
            EXPECT_EQ(got.find("BINSPY: error: menu popups nest more than 64 levels deep; "
                               "the rest of this resource is not shown\n") != std::string::npos,
                      !c.shown)
                << c.depth;
            // The bound is 20000 plus 80 characters per input byte. A chain of popups must not
            // make the output grow faster than the data.
            EXPECT_LT(got.size(), 20000u + b->size() * 80) << c.depth;
        }
    }
}

// Extended entries put type, state and id as u32 values before the u16 flags and the text, and
// each entry is padded to a four-byte boundary.
Bytes& exitem(Bytes& b, std::uint32_t type, std::uint32_t state, std::uint32_t id, std::uint16_t flags,
              std::u16string_view text) {
    return b.u32(type).u32(state).u32(id).u16(flags).wz(text).pad4();
}

TEST(ResourceMenu, ExtendedMenu) {
    Bytes b;
    b.u16(1).u16(4).u32(0);
    // Flags 0x01 make Edit a popup, so a u32 help id follows its padding. 0x10200 masked to 0x0200
    // gives the 512 seen in the expected line.
    exitem(b, 0, 0, 0x10200, 0x01, u"Edit").u32(-1);  // the id prints its low 16 bits, the help id signed
    exitem(b, 0, 3, 201, 0, u"Cut");
    exitem(b, 0x800, 0, 0, 0, u"");
    // More is both a popup and the last entry of Edit (0x81). Deep's 0x80 closes More and, since
    // More was last, Edit too, so Quit is back at the top level and its 0x80 ends the menu.
    exitem(b, 0, 0, 202, 0x81, u"More").u32(44);
    exitem(b, 0, 0, 203, 0x80, u"Deep");
    exitem(b, 0x4000, 0, 204, 0x80, u"Quit");
    EXPECT_EQ(menu(b),
              "\n7 MENUEX\nBEGIN\n"
              "    POPUP \"Edit\", 512, 0x0, 0x0, -1\n    BEGIN\n"
              "        MENUITEM \"Cut\", 201, 0x0, 0x3\n"
              "        MENUITEM \"\", 0, 0x800, 0x0\n"
              "        POPUP \"More\", 202, 0x0, 0x0, 44\n        BEGIN\n"
              "            MENUITEM \"Deep\", 203, 0x0, 0x0\n"
              "        END\n"
              "    END\n"
              "    MENUITEM \"Quit\", 204, 0x4000, 0x0\n"
              "END\n");
}

// Renders the bytes as resource type 5 under the same name.
std::string dialog(const Bytes& b) {
    return printed([&] { render_resource(5, kName, b.view()); });
}

TEST(ResourceDialog, StandardDialogWithEscapedCaptionAndNoFont) {
    Bytes b;
    // Header: style, extended style, control count 2, then x, y, width and height. The x written
    // as -1 comes back as -1 in the heading.
    b.u32(0x80C80000).u32(0).u16(2).u16(-1).u16(2).u16(100).u16(50);
    b.u16(0xFFFF).u16(0x65);          // menu ordinal
    b.wz(u"MyClass");                  // window class string
    // Shows the caption escaping: the tab becomes \t, quotes get a backslash, and the é is written
    // as \xE9.
    b.wz(u"Tab\there \"q\" caf\u00E9");  // caption
    // This style lacks the 0x40 bit that the next test sets, and no font fields follow the
    // caption. The first control starts at the next four-byte boundary.
    b.pad4();
    // Control: style, extended style, x, y, width, height, then id 0xFFFF, which prints as -1.
    // Class ordinal 0x80 prints as Button, and the trailing zero word is an empty creation-data
    // size.
    b.u32(0x50010000).u32(0x4).u16(1).u16(2).u16(3).u16(4).u16(-1);
    b.u16(0xFFFF).u16(0x80).wz(u"OK").u16(0).pad4();
    b.u32(0x50000000).u32(0).u16(5).u16(6).u16(7).u16(8).u16(9);
    b.u16(0xFFFF).u16(0x86).wz(u"").u16(0);
    EXPECT_EQ(dialog(b),
              "\n7 DIALOG -1, 2, 100, 50\n"
              "STYLE 0x80C80000\n"
              "MENU 0x65\n"
              "CLASS \"MyClass\"\n"
              "CAPTION \"Tab\\there \\\"q\\\" caf\\xE9\"\n"
              "BEGIN\n"
              "    CONTROL\t\"OK\", -1, \"Button\", 0x50010000, 1, 2, 3, 4, 0x00000004\n"
              "    CONTROL\t\"\", 9, \"???\", 0x50000000, 5, 6, 7, 8, 0x00000000\n"
              "END\n");
}

TEST(ResourceDialog, StandardDialogFontExstyleAndMenuName) {
    Bytes b;
    // Style 0x80C80040 brings point size 8 and a face name after the class. The non-zero extended
    // style adds an EXSTYLE line, the text menu prints quoted, and the class ordinal prints in
    // hex.
    b.u32(0x80C80040).u32(0x100).u16(0).u16(0).u16(0).u16(10).u16(10);
    b.wz(u"MAIN").u16(0xFFFF).u16(0x20).wz(u"").u16(8).wz(u"MS Shell Dlg");
    EXPECT_EQ(dialog(b),
              "\n7 DIALOG 0, 0, 10, 10\nSTYLE 0x80C80040\nEXSTYLE 0x00000100\nMENU \"MAIN\"\nCLASS 0x20\n"
              "FONT 8, \"MS Shell Dlg\"\nBEGIN\nEND\n");
}

TEST(ResourceDialog, StandardControlsStayInStepOverCreationDataAndOrdinalTitles) {
    Bytes b;
    b.u32(0x80C80000).u32(0).u16(3).u16(0).u16(0).u16(10).u16(10).u16(0).u16(0).wz(u"").pad4();
    // creation data: the size counts its own two bytes
    b.u32(1).u32(0).u16(0).u16(0).u16(0).u16(0).u16(1).u16(0xFFFF).u16(0x82).wz(u"A").u16(6).raw("wxyz").pad4();
    // a title given as a resource ordinal (an icon control)
    b.u32(2).u32(0).u16(0).u16(0).u16(0).u16(0).u16(2).u16(0xFFFF).u16(0x82).u16(0xFFFF).u16(5).u16(0).pad4();
    // A class given as text prints as that text, here Custom.
    b.u32(3).u32(0).u16(0).u16(0).u16(0).u16(0).u16(3).wz(u"Custom").wz(u"B").u16(0);
    // The first control's creation-data size of 6 includes its own two bytes, so 4 extra bytes are
    // reported and the next control is read right after them. The title 0xFFFF, 5 prints as a bare
    // 5.
    EXPECT_EQ(dialog(b),
              "\n7 DIALOG 0, 0, 10, 10\nSTYLE 0x80C80000\nBEGIN\n"
              "    CONTROL\t\"A\", 1, \"Static\", 0x00000001, 0, 0, 0, 0, 0x00000000\n"
              "    { 4 bytes extra data }\n"
              "    CONTROL\t5, 2, \"Static\", 0x00000002, 0, 0, 0, 0, 0x00000000\n"
              "    CONTROL\t\"B\", 3, \"Custom\", 0x00000003, 0, 0, 0, 0, 0x00000000\n"
              "END\n");
}

TEST(ResourceDialog, ExtendedDialogWithFontAndExtraData) {
    Bytes b;
    // Extended header: version 1, 0xFFFF, help id 4711 (the fifth number of the heading), extended
    // style, style, count 2, x, y, width and height.
    b.u16(1).u16(0xFFFF).u32(4711).u32(0).u32(0x80C80040).u16(2).u16(1).u16(2).u16(150).u16(60);
    // Zero menu and class words, then the caption, then the font: point size 9, weight 700, the
    // bytes 1 and 238, and the face name, printed in that order.
    b.u16(0).u16(0).wz(u"Cap").u16(9).u16(700).u8(1).u8(238).wz(u"Segoe UI").pad4();
    // Extended control: help id 5 (printed last on its line), extended style 0x200, style,
    // position and size, and a u32 id whose low 16 bits 0xFFFF print as -1.
    b.u32(5).u32(0x200).u32(0x50000000).u16(1).u16(2).u16(3).u16(4).u32(0x1FFFF);
    // Here a creation-data size of 6 counts only the data, so all six bytes are reported, unlike
    // the standard layout in the previous test.
    b.u16(0xFFFF).u16(0x81).wz(u"Data").u16(6).raw("ABCDEF").pad4();
    b.u32(0).u32(0).u32(0x50000003).u16(5).u16(6).u16(7).u16(8).u32(17);
    b.wz(u"Custom").wz(u"T").u16(0);
    EXPECT_EQ(dialog(b),
              "\n7 DIALOGEX 1, 2, 150, 60, 4711\n"
              "STYLE 0x80C80040\n"
              "CAPTION \"Cap\"\n"
              "FONT 9, \"Segoe UI\", 700, 1, 238\n"
              "BEGIN\n"
              "    CONTROL\t\"Data\", -1, \"Edit\", 0x50000000, 1, 2, 3, 4, 0x00000200, 5\n"
              "    { 6 bytes extra data }\n"
              "    CONTROL\t\"T\", 17, \"Custom\", 0x50000003, 5, 6, 7, 8, 0x00000000, 0\n"
              "END\n");
}

TEST(ResourceDialog, ControlCountBeyondTheDataEndsWithAWarning) {
    Bytes b;
    // The header claims 40 controls but no control data follows. The renderer must print the
    // heading and BEGIN, then an error, instead of reading past the end.
    b.u32(0x80C80000).u32(0).u16(40).u16(0).u16(0).u16(10).u16(10).u16(0).u16(0).wz(u"").pad4();
    std::string got = dialog(b);
    EXPECT_EQ(got.rfind("\n7 DIALOG 0, 0, 10, 10\nSTYLE 0x80C80000\nBEGIN\nBINSPY: error: ", 0), 0u);
}

}  // namespace
}  // namespace binspy
