// Export and import listings whose many entries name one long string: the
// output stays proportional to the file, with one damage line where it stops.
#include <cstring>

#include "dumper/exports.h"
#include "dumper/imports.h"
#include "dumper/messages.h"
#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

constexpr std::uint32_t kEntries = 3000;
constexpr std::uint32_t kNameLength = 3000;

struct Image {
    std::vector<std::uint8_t> b;
    void u16(std::uint64_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
    void u32(std::uint64_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
    void text(std::uint64_t at, const std::string& s) { std::memcpy(&b[at], s.c_str(), s.size() + 1); }
};

// One section at address 0 and file offset 0, so addresses are file offsets.
DumpContext image_of(const Image& image, SectionHeader* section) {
    DumpContext ctx;
    ctx.file = ByteView(image.b.data(), image.b.size());
    ctx.image_base = 0x400000;
    ctx.is_image = true;
    section->virtual_address = 0;
    section->raw_offset = 0;
    section->virtual_size = section->raw_size = static_cast<std::uint32_t>(image.b.size());
    return ctx;
}

class ListingBudgetTest : public testing::DumpTest {};

TEST_F(ListingBudgetTest, ExportsNamingOneLongString) {
    // Directory at 0, the long name at 0x100, the tables after it.
    const std::uint32_t name = 0x100, functions = name + kNameLength + 1, names = functions + 4,
                        ordinals = names + 4 * kEntries;
    Image image;
    image.b.resize(ordinals + 2 * kEntries + 16);
    image.u32(12, 0xF0);                 // DLL name
    image.text(0xF0, "x.dll");
    image.u32(16, 1);                    // ordinal base
    image.u32(20, 1);
    image.u32(24, kEntries);
    image.u32(28, functions);
    image.u32(32, names);
    image.u32(36, ordinals);
    image.text(name, std::string(kNameLength, 'n'));
    image.u32(functions, 0x1000);
    for (std::uint32_t i = 0; i < kEntries; ++i) image.u32(names + 4 * i, name);
    SectionHeader section;
    DumpContext ctx = image_of(image, &section);
    options().exports = true;
    const unsigned errors = error_count();
    dump_exports(ctx, section, 0, 40);
    const std::string got = output();
    EXPECT_LT(got.size(), 16 * image.b.size());
    EXPECT_NE(got.find("\t00401000      1      0  " + std::string(kNameLength, 'n') + "\n"), std::string::npos);
    EXPECT_NE(got.find("BINSPY: error: Export directory at file offset 0x0: its names add up to many times the "
                       "size of the file; the rest of the exports is not shown.\n"),
              std::string::npos);
    EXPECT_EQ(error_count(), errors + 1);
}

TEST_F(ListingBudgetTest, ImportsNamingOneLongString) {
    // Descriptor at 0 (and an empty one), DLL name at 0x40, lookup table at
    // 0x100, one hint and name after it.
    const std::uint32_t lookup = 0x100, hint = lookup + 4 * (kEntries + 1);
    Image image;
    image.b.resize(hint + 2 + kNameLength + 1 + 16);
    image.u32(0, lookup);
    image.u32(12, 0x40);
    image.text(0x40, "y.dll");
    for (std::uint32_t i = 0; i < kEntries; ++i) image.u32(lookup + 4 * i, hint);
    image.u16(hint, 7);
    image.text(hint + 2, std::string(kNameLength, 'm'));
    SectionHeader section;
    DumpContext ctx = image_of(image, &section);
    options().imports = true;
    const unsigned errors = error_count();
    dump_imports_32(ctx, section, 0);
    const std::string got = output();
    EXPECT_LT(got.size(), 16 * image.b.size());
    EXPECT_NE(got.find("\t    7  " + std::string(kNameLength, 'm') + "\n"), std::string::npos);
    EXPECT_NE(got.find("BINSPY: error: Import directory at file offset 0x0: its names add up to many times the "
                       "size of the file; the rest of the imports is not shown.\n"),
              std::string::npos);
    EXPECT_EQ(error_count(), errors + 1);
}

}  // namespace
}  // namespace binspy
