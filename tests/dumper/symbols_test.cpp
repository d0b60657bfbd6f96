#include "dumper/symbols.h"

#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

using testing::DumpTest;

TEST(SymbolTexts, SectionNumbers) {
    struct Case { std::int16_t section; const char* text; };
    for (const Case& c : {Case{0, "UNDEF"}, Case{-1, "ABS"}, Case{-2, "DEBUG"}, Case{1, "SECT1"},
                          Case{0x7ABC, "SECT7ABC"}, Case{-3, "SECTFFFD"}})
        EXPECT_EQ(section_number_text(c.section), c.text) << c.section;
}

TEST(SymbolTexts, TypesAndStorageClasses) {
    EXPECT_STREQ(base_type_text(0x00), "notype");
    EXPECT_STREQ(base_type_text(0x24), "int");
    EXPECT_STREQ(base_type_text(0x0F), "dword");
    EXPECT_STREQ(derived_type_text(0x20), "()");
    EXPECT_STREQ(derived_type_text(0x15), "->");
    EXPECT_STREQ(derived_type_text(0x34), "[]");
    EXPECT_STREQ(derived_type_text(0x04), "");
    struct Case { std::uint8_t cls; const char* text; };
    for (const Case& c : {Case{0, "null"}, Case{2, "external"}, Case{18, "bit field"}, Case{19, "???"},
                          Case{99, "???"}, Case{100, "block"}, Case{105, "weak external"},
                          Case{106, "???"}, Case{255, "end function"}})
        EXPECT_STREQ(storage_class_text(c.cls), c.text) << int(c.cls);
}

// The hand-made object holds one symbol of every auxiliary kind; each case is
// the symbol's index and its exact lines.
class SymbolEntry : public DumpTest {
protected:
    std::vector<std::uint8_t> bytes = testing::load_fixture("symbols/handmade_i386.obj");
    ByteView file{bytes.data(), bytes.size()};
    DumpContext ctx = testing::object_context(file);

    std::string entry(std::uint32_t index) {
        dump_symbol_entry(ctx, ctx.symbol(index), index);
        return output();
    }
};

TEST_F(SymbolEntry, EveryAuxiliaryKind) {
    options().symbols = options().symbol_aux = true;
    struct Case { std::uint32_t index; const char* lines; };
    const Case cases[] = {
        // A file name that fills two auxiliary records prints once, on one line.
        {0, "0000 00000000 DEBUG  notype      filename     | .file\n"
            "     handmade_source_file_name.c\n"},
        // Section definition with selection 0: no checksum part.
        {3, "0003 00000000 SECT1  notype      static       | .text\n"
            "     length of section   20, #relocations    A, #linenumbers    5\n"},
        // A COMDAT section (selection 2) adds checksum and selection.
        {5, "0005 00000000 SECT2  notype      static       | .data\n"
            "     length of section    4, #relocations    0, #linenumbers    0, checksum 1234ABCD, selection 2\n"},
        // A name from the string table and a function-definition record.
        {7, "0007 00000000 SECT1  notype ()   external     | handmade_main_function\n"
            "     tag index 00000009, size 00000018, lines 000001E2, next function 00000010\n"},
        {9, "0009 00000000 SECT1  notype      function     | .bf\n"
            "     line# 0011, end 00000010\n"},
        {11, "000B 00000018 SECT1  notype      function     | .ef\n"
             "     line# 002A, end 00000000\n"},
        {13, "000D 00000000 SECT2  int    []   static       | matrix\n"
             "     array [3,4,-1,0]\n"},
        {15, "000F 00000000 DEBUG  struct      struct tag   | point\n     TAG?\n"},
        {17, "0011 00000000 DEBUG  union       union tag    | either\n     TAG?\n"},
        {19, "0013 00000000 DEBUG  enum        enum tag     | colour\n     TAG?\n"},
        {21, "0015 00000000 UNDEF  notype      weak external | weak_1\n"
             "     alternate index 001D, search no library\n"},
        {23, "0017 00000000 UNDEF  notype      weak external | weak_2\n"
             "     alternate index 001D, search library\n"},
        {25, "0019 00000000 UNDEF  notype      weak external | weak_3\n"
             "     alternate index 001D, search alias\n"},
        {27, "001B 00000000 UNDEF  notype      weak external | weak_7\n"
             "     alternate index 001D, \n"},
        // A full 8-byte name field has no zero byte and keeps all 8 characters.
        {29, "001D 12345678 SECT2  int         external     | EIGHTCHR\n"},
        {31, "001F 00000001 ABS    notype      static       | @feat.00\n"},
        {32, "0020 00000000 SECT2  long   ->   external     | pointer_to_long\n"},
        {33, "0021 00000000 SECT7ABC dword       label        | far_away\n"},
        {34, "0022 00000000 SECT1  notype      ???          | odd_class\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(c.index), c.lines) << "symbol " << c.index;
}

TEST_F(SymbolEntry, NoAuxPrintsOnlyThePrimaryLines) {
    options().symbols = true;
    EXPECT_EQ(entry(0), "0000 00000000 DEBUG  notype      filename     | .file\n");
    EXPECT_EQ(entry(5), "0005 00000000 SECT2  notype      static       | .data\n");
}

TEST_F(SymbolEntry, AuxiliaryRecordsPastTheFileEndTheDump) {
    options().symbols = options().symbol_aux = true;
    // A file cut right after its first symbol, which claims 200 auxiliary
    // records: the name must not be read past the end of the file.
    std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + ctx.symbols_offset + 18);
    damaged[ctx.symbols_offset + 17] = 200;  // .file claims 200 auxiliary records
    ByteView f{damaged.data(), damaged.size()};
    DumpContext d = testing::object_context(f);
    d.has_strings = false;
    EXPECT_THROW(dump_symbol_entry(d, d.symbol(0), 0), ReadOutside);
}

}  // namespace
}  // namespace binspy
