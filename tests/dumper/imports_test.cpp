/*
 * Tests the import dumps against a hand-made 32-bit image and small byte buffers built in the
 * tests: name extraction by name type, the regular, wide, delay-load and bound import listings,
 * and short import objects from import libraries. Each test turns on options().imports, calls one
 * dump function and compares the captured text, which output() also empties for the next
 * comparison. The dumps print nothing without the option or for a context that is not an image,
 * print once per file, and throw ReadOutside on damaged tables.
 */
#include "dumper/imports.h"

#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

// The cases expect these results: name type 0 gives an empty name, 1 keeps the symbol, 2 drops one
// leading '_', '?' or '@', and 3 also cuts at the next '@'; types 4 and 7 give empty names. For
// example, "_foo@8" with type 3 loses '_' to become "foo@8", then is cut at '@' to give "foo",
// while "__double" with type 2 loses only one underscore.
TEST(ImportName, ByNameType) {
    struct Case { const char* symbol; unsigned type; const char* name; };
    const Case cases[] = {
        {"_foo@8", 0, ""},          {"_foo@8", 1, "_foo@8"},   {"_foo@8", 2, "foo@8"},
        {"_foo@8", 3, "foo"},       {"?bar@@YAXXZ", 2, "bar@@YAXXZ"}, {"?bar@@YAXXZ", 3, "bar"},
        {"@fast@4", 3, "fast"},     {"__double", 2, "_double"}, {"plain", 3, "plain"},
        {"plain", 2, "plain"},      {"_x", 4, ""},             {"_x", 7, ""},
        {"", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(import_name(c.symbol, c.type), c.name) << c.symbol << " " << c.type;
}

// The import descriptors start at the raw offset of section index 2 of the hand-made DLL, and the
// delay-load descriptors start 0x94 bytes after them.
class Imports : public testing::DumpTest {
protected:
    std::vector<std::uint8_t> bytes = testing::load_fixture("imports/handmade32.dll");
    ByteView file{bytes.data(), bytes.size()};
    DumpContext ctx = testing::image_context(file);
    SectionHeader idata = ctx.section(2);
};

TEST_F(Imports, ByNameByOrdinalAndFromTheAddressTable) {
    options().imports = true;
    dump_imports_32(ctx, idata, idata.raw_offset);
    EXPECT_EQ(output(),
              "\n\tImported symbols\n"
              "\n\tlookup.dll\n"
              "\tFFFFFFFF timestamp (Sun Feb  7 06:28:15 2106)\n"
              "\n\tindex  name\n"
              "\t 8001  high_hint\n"  // a hint of 0x8000 or more: four digits, no sign
              "\t   10  (ordinal)\n"
              // No lookup table: the names come from the address table.
              "\n\tnoilt.dll\n"
              "\t       0 timestamp (Thu Jan  1 00:00:00 1970)\n"
              "\n\tindex  name\n"
              "\t    2  from_address_table\n");
    dump_imports_32(ctx, idata, idata.raw_offset);
    EXPECT_EQ(output(), "");  // once per file
}

TEST_F(Imports, WideLookupEntries) {
    options().imports = true;
    // A PE32+ lookup table: bit 63 marks an ordinal; bit 31 alone does not.
    std::vector<std::uint8_t> data(0x100, 0);
    // Stores v little-endian at a byte offset in the buffer.
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) data[at + i] = std::uint8_t(v >> (8 * i)); };
    put32(0x00, 0x40);   // lookup table
    put32(0x0C, 0x80);   // DLL name
    // The address-table field points at the same lookup table. The zero bytes from 0x14 to 0x27
    // form an all-zero descriptor, which ends the descriptor list after wide.dll.
    put32(0x10, 0x40);
    put32(0x40, 0x90); put32(0x44, 0);            // by name
    put32(0x48, 0x1234); put32(0x4C, 0x80000000); // by ordinal 0x1234
    put32(0x50, 0x80000000); put32(0x54, 0);      // bit 31 only: a name at RVA 0x80000000 would be outside
    // The hint/name entry starts with the two-byte hint 5 and then the name, and sizeof counts
    // each literal's closing zero.
    const char dll[] = "wide.dll", name[] = "\x05\x00wide_name";
    std::copy(dll, dll + sizeof dll, data.begin() + 0x80);
    std::copy(name, name + sizeof name, data.begin() + 0x90);
    DumpContext c;
    c.file = ByteView(data.data(), data.size());
    c.image_base = 0x10000;
    c.is_image = true;
    SectionHeader s;  // raw offset 0, virtual address 0: RVA = file offset
    s.virtual_size = 0x100;
    // The first two entries are printed before the third one's name RVA falls outside the
    // 0x100-byte buffer, so the captured output still holds their lines after the throw.
    EXPECT_THROW(dump_imports_64(c, s, 0), ReadOutside);
    EXPECT_EQ(output(),
              "\n\tImported symbols\n\n\twide.dll\n"
              "\t       0 timestamp (Thu Jan  1 00:00:00 1970)\n"
              "\n\tindex  name\n"
              "\t    5  wide_name\n"
              "\t 1234  (ordinal)\n");
}

TEST_F(Imports, DelayLoadWithVirtualAddresses) {
    options().imports = true;
    // These descriptors hold virtual addresses rather than RVAs, and the HMODULE slot is shown in
    // that form.
    dump_delay_imports(ctx, idata, idata.raw_offset + 0x94);
    EXPECT_EQ(output(),
              "\n\tImported symbols with delayed loading\n"
              "\n\tolddelay.dll\n"
              "\t5A000005 timestamp (Mon Nov  6 06:24:05 2017)\n"
              "\t       0 characteristics\n"
              "\t  4030D4 virtual address of HMODULE\n"
              "\n\tindex  name\n"
              "\t    7  late_bound\n"
              "\t   21  (ordinal)\n");
}

// Each bound module is printed with two leading spaces and its time, and its forwarder references
// follow on tab-indented lines.
TEST_F(Imports, BoundModulesWithForwarderReferences) {
    options().imports = true;
    dump_bound_imports(ctx, 0x300);
    EXPECT_EQ(output(),
              "\nBOUND MODULES:\n"
              "  lookup.dll (Sat Jan 10 13:37:04 2004)\n"
              "\tfwd_a.dll (Sat Jan 10 13:37:20 2004)\n"
              "\tfwd_b.dll (Sat Jan 10 13:37:36 2004)\n"
              "  noilt.dll (Sat Jan 10 13:37:05 2004)\n");
}

// The first three calls run with imports off and must stay silent. The object copy then clears
// image_base and is_image, so the 32-bit and delay dumps print nothing even though the option is
// set.
TEST_F(Imports, NothingWithoutTheOptionOrForObjects) {
    dump_imports_32(ctx, idata, idata.raw_offset);
    dump_delay_imports(ctx, idata, idata.raw_offset + 0x94);
    dump_bound_imports(ctx, 0x300);
    options().imports = true;
    DumpContext object = ctx;
    object.image_base = 0;
    object.is_image = false;
    dump_imports_32(object, idata, idata.raw_offset);
    dump_delay_imports(object, idata, idata.raw_offset + 0x94);
    EXPECT_EQ(output(), "");
}

TEST_F(Imports, DamagedDescriptorEndsTheDump) {
    options().imports = true;
    auto damaged = testing::load_fixture("imports/damaged_imports.dll");
    ByteView f{damaged.data(), damaged.size()};
    DumpContext d = testing::image_context(f);
    EXPECT_THROW(dump_imports_32(d, d.section(2), d.section(2).raw_offset), ReadOutside);
}

// Short import objects as import libraries hold them.
class ImportHeader : public testing::DumpTest {
protected:
    // Builds a 20-byte header followed by the symbol and DLL strings. Bytes 8 to 11 hold timestamp
    // 5A000006, 12 holds the size of data, 16 and 17 hold the hint, and 18 and 19 hold the flags.
    static std::vector<std::uint8_t> object(std::uint16_t hint, std::uint16_t flags, const char* symbol,
                                            const char* dll) {
        std::vector<std::uint8_t> o = {0, 0, 0xFF, 0xFF, 0, 0, 0x4C, 0x01, 0x06, 0, 0, 0x5A,
                                       0, 0, 0, 0, std::uint8_t(hint), std::uint8_t(hint >> 8),
                                       std::uint8_t(flags), std::uint8_t(flags >> 8)};
        std::string s = std::string(symbol) + '\0' + dll + '\0';
        // Only the low byte is set, and it counts both strings with their zeros. For example,
        // "_foo@8" plus a zero is 7 bytes and "bar.dll" plus a zero is 8, giving 15, printed as F.
        o[12] = std::uint8_t(s.size());
        o.insert(o.end(), s.begin(), s.end());
        return o;
    }
    std::string dump(const std::vector<std::uint8_t>& o) {
        dump_import_header(ByteView(o.data(), o.size()));
        return output();
    }
};

// The flags keep the type in their low two bits and the name type from bit 2 up, so 1 | (3 << 2)
// is 13.
TEST_F(ImportHeader, HeaderAndLineForEachNameType) {
    options().imports = options().headers = true;
    // A data symbol (type 1) with name type 3: _foo@8 imports foo.
    EXPECT_EQ(dump(object(0x8002, 1 | (3 << 2), "_foo@8", "bar.dll")),
              "\nIMPORT HEADER\n"
              "       0 version\n"
              "     14C machine (i386)\n"
              "5A000006 timestamp (Mon Nov  6 06:24:06 2017)\n"
              "       F size of data\n"
              "       1 type (data symbol)\n"
              "       3 name type (undecorated name)\n"
              "    8002 (hint)\n\n"
              "bar.dll: foo (_foo@8)\n");
    // Name type 0: by ordinal, no hint line.
    EXPECT_EQ(dump(object(0x0007, 2, "_ord", "bar.dll")),
              "\nIMPORT HEADER\n"
              "       0 version\n"
              "     14C machine (i386)\n"
              "5A000006 timestamp (Mon Nov  6 06:24:06 2017)\n"
              "       D size of data\n"
              "       2 type (constant)\n"
              "       0 name type (ordinal)\n"
              "\n"
              "bar.dll: 7 (ordinal) (_ord)\n");
}

// Without headers only the "dll: name (symbol)" line appears. The type bits do not change that
// line, and name type 5 gives an empty name.
TEST_F(ImportHeader, LinesWithoutHeaders) {
    options().imports = true;
    struct Case { std::uint16_t flags; const char* line; };
    const Case cases[] = {
        {0 | (1 << 2), "x.dll: ?f@@YAXXZ (?f@@YAXXZ)\n"},
        {0 | (2 << 2), "x.dll: f@@YAXXZ (?f@@YAXXZ)\n"},
        {3 | (3 << 2), "x.dll: f (?f@@YAXXZ)\n"},
        {0 | (5 << 2), "x.dll:  (?f@@YAXXZ)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(object(1, c.flags, "?f@@YAXXZ", "x.dll")), c.line) << c.flags;
}

TEST_F(ImportHeader, TypeAndNameTypeTextsAndOptions) {
    options().imports = options().headers = true;
    std::string text = dump(object(1, 3 | (6 << 2), "s", "d"));
    EXPECT_NE(text.find("       3 type (\?\?\?)\n"), std::string::npos);
    EXPECT_NE(text.find("       6 name type (\?\?\?)\n"), std::string::npos);
    options().imports = false;
    EXPECT_EQ(dump(object(1, 1 << 2, "s", "d")), "");  // headers alone print nothing
    options().imports = true;
    std::vector<std::uint8_t> cut = object(1, 1 << 2, "sym", "dll");
    cut.pop_back();  // the DLL name loses its zero byte
    EXPECT_THROW(dump(cut), ReadOutside);
}

}  // namespace
}  // namespace binspy
