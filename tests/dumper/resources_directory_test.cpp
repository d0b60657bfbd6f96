#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dumper/context.h"
#include "dumper/resources/resources.h"
#include "resources_test_util.h"

namespace binspy {
namespace {

using test::Bytes;
using test::printed;

constexpr std::uint32_t kSub = 0x80000000u;
constexpr std::uint32_t kVa = 0x3000;

// A resource section laid out at chosen offsets.
struct Section {
    std::vector<std::uint8_t> b;
    explicit Section(std::size_t size) : b(size) {}

    void put(std::size_t off, const Bytes& x) { std::memcpy(b.data() + off, x.b.data(), x.size()); }
    void table(std::size_t off, std::vector<std::pair<std::uint32_t, std::uint32_t>> named,
               std::vector<std::pair<std::uint32_t, std::uint32_t>> ids) {
        Bytes t;
        t.u32(0).u32(0).u16(0).u16(0).u16(static_cast<std::uint16_t>(named.size()))
            .u16(static_cast<std::uint16_t>(ids.size()));
        for (auto& e : named) t.u32(e.first).u32(e.second);
        for (auto& e : ids) t.u32(e.first).u32(e.second);
        put(off, t);
    }
    void data(std::size_t off, std::uint32_t rva, std::uint32_t size) {
        Bytes d;
        d.u32(rva).u32(size).u32(0).u32(0);
        put(off, d);
    }
    // One resource: type -> name -> language table at t, t+0x20, t+0x40, data entry at t+0x60.
    void chain(std::size_t t, std::uint32_t name, std::uint32_t rva, std::uint32_t size) {
        table(t + 0x20, {}, {{name, kSub | static_cast<std::uint32_t>(t + 0x40)}});
        table(t + 0x40, {}, {{0x409, static_cast<std::uint32_t>(t + 0x60)}});
        data(t + 0x60, rva, size);
    }
};

std::string dump(const Section& s, bool headers, bool data, DumpContext* reuse = nullptr) {
    DumpContext local;
    DumpContext& ctx = reuse ? *reuse : local;
    ctx.file = ByteView(s.b.data(), s.b.size());
    SectionHeader h;
    h.name = ".rsrc";
    h.virtual_address = kVa;
    h.raw_offset = 0;
    h.raw_size = static_cast<std::uint32_t>(s.b.size());
    return printed([&] { dump_image_resources(ctx, h, 0); }, headers, data);
}

Section one_rcdata() {
    Section s(0x200);
    s.table(0, {}, {{10, kSub | 0x20}});
    s.table(0x20, {}, {{1, kSub | 0x40}});
    s.table(0x40, {}, {{0x409, 0x60}});
    s.data(0x60, kVa + 0x100, 2);
    Bytes d;
    d.raw("hi");
    s.put(0x100, d);
    return s;
}

TEST(ResourceDirectory, NothingWithoutOptionsAndOnlyOncePerFile) {
    Section s = one_rcdata();
    EXPECT_EQ(dump(s, false, false), "");
    DumpContext ctx;
    EXPECT_EQ(dump(s, false, true, &ctx), "\nRESOURCES\n\n1 RCDATA\n[00000000] 68 69 " + std::string(14 * 3, ' ') + "hi\n");
    EXPECT_TRUE(ctx.resources_done);
    EXPECT_EQ(dump(s, false, true, &ctx), "");
}

TEST(ResourceDirectory, HeadersOnlyShowNoRenderedResources) {
    std::string got = dump(one_rcdata(), true, false);
    EXPECT_NE(got.find("    type RCDATA, name 1, language 1033\n\n"), std::string::npos);
    EXPECT_NE(got.find("        3100 offset to data\n"), std::string::npos);
    EXPECT_EQ(got.find("RCDATA\n["), std::string::npos);
}

TEST(ResourceDirectory, TypeIdsWithoutNamesShowTheirNumber) {
    Section s(0x200);
    s.table(0, {}, {{31, kSub | 0x20}, {0x8001, kSub | 0x40}});
    s.table(0x20, {}, {{1, 0x80}});
    s.table(0x40, {}, {{1, 0x90}});
    s.data(0x80, kVa + 0x100, 0);
    s.data(0x90, kVa + 0x100, 0);
    std::string got = dump(s, true, false);
    EXPECT_NE(got.find("    type ???31, name 1, language 0\n"), std::string::npos);
    EXPECT_NE(got.find("    type ???32769, name 1, language 0\n"), std::string::npos);
}

TEST(ResourceDirectory, SharedTablesAreShownOnceAndSharedDataForEachEntry) {
    Section s(0x400);
    // two types lead to the same name table; a third names the same data bytes
    s.table(0, {}, {{10, kSub | 0x100}, {23, kSub | 0x100}, {2, kSub | 0x220}, {21, kSub | 0x2A0}});
    s.table(0x100, {}, {{1, kSub | 0x120}});
    s.table(0x120, {}, {{0x409, 0x140}});
    s.data(0x140, kVa + 0x380, 4);
    s.chain(0x200, 5, kVa + 0x390, 4);
    s.chain(0x280, 6, kVa + 0x380, 4);
    std::string got = dump(s, false, true);
    EXPECT_NE(got.find("\n1 RCDATA\n"), std::string::npos);
    EXPECT_NE(got.find("table at offset 0x100 is reached a second time"), std::string::npos);
    EXPECT_EQ(got.find("\n1 HTML"), std::string::npos);
    EXPECT_NE(got.find("\n5 BITMAP 5.BMP\n"), std::string::npos);
    EXPECT_EQ(got.find("was shown already"), std::string::npos);
    EXPECT_NE(got.find("\n6 ANICURSOR"), std::string::npos);
}

TEST(ResourceDirectory, DataEntrySharedByTwoLanguagesIsShownForEach) {
    Section s = one_rcdata();
    s.table(0x40, {}, {{0x409, 0x60}, {0x40C, 0x60}});
    std::string got = dump(s, true, true);
    std::string shown = "        3100 offset to data\n           2 size of data\n           0 code page\n"
                        "           0 reserved\n\n1 RCDATA\n[00000000] 68 69 ";
    EXPECT_NE(got.find("    type RCDATA, name 1, language 1033\n\n" + shown), std::string::npos);
    EXPECT_NE(got.find("    type RCDATA, name 1, language 1036\n\n" + shown), std::string::npos);
    EXPECT_EQ(got.find("BINSPY:"), std::string::npos) << "shared data is no damage";
}

TEST(ResourceDirectory, ManyEntriesNamingOneBigBlockStopOnceTheRepeatBudgetIsSpent) {
    // 24 data entries under one RCDATA name table, all naming the same
    // 0x7000-byte block: rendering each would print far more than the file holds.
    const std::uint32_t kBlock = 0x7000;
    Section s(0x600 + kBlock);
    s.table(0, {}, {{10, kSub | 0x20}});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
    for (std::uint32_t i = 0; i < 24; ++i) names.push_back({i + 1, kSub | (0x100 + i * 0x30)});
    s.table(0x20, {}, names);
    for (std::uint32_t i = 0; i < 24; ++i) {
        s.table(0x100 + i * 0x30, {}, {{0x409, 0x100 + i * 0x30 + 0x18}});
        s.data(0x100 + i * 0x30 + 0x18, kVa + 0x600, kBlock);
    }
    std::string got = dump(s, false, true);
    EXPECT_NE(got.find("\n1 RCDATA\n"), std::string::npos);
    EXPECT_NE(got.find("\n2 RCDATA\n"), std::string::npos);  // a legal share is shown
    EXPECT_NE(got.find("(0x7000 bytes) is not shown: the resources shown so far repeat the section's data"),
              std::string::npos);
    EXPECT_EQ(got.find("\n24 RCDATA\n"), std::string::npos);
}

TEST(ResourceDirectory, ManyEntriesNamingOverlappingBlocksStopOnceTheBudgetIsSpent) {
    // 300 data entries whose blocks all differ but overlap: each starts one
    // byte later and runs to the section's end.
    const std::uint32_t kEntries = 300, kData = 0x2000, kSize = 0x8000;
    Section s(kSize);
    s.table(0, {}, {{10, kSub | 0x20}});
    s.table(0x20, {}, {{1, kSub | 0x40}});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> languages;
    for (std::uint32_t i = 0; i < kEntries; ++i) languages.push_back({i + 1, 0x1000 + i * 16});
    s.table(0x40, {}, languages);
    for (std::uint32_t i = 0; i < kEntries; ++i) s.data(0x1000 + i * 16, kVa + kData + i, kSize - kData - i);
    std::string got = dump(s, false, true);
    EXPECT_NE(got.find("\n1 RCDATA\n[00000000] "), std::string::npos);
    EXPECT_NE(got.find("is not shown: the resources shown so far repeat the section's data"), std::string::npos);
    // Rendered raw data takes about 4.3 bytes per byte; the budget lets a few
    // times the section through, not entries x section.
    EXPECT_LT(got.size(), 40u * kSize);
}

TEST(ResourceDirectory, PathLinesCutLongStringsOnceTheyHaveBeenPrintedManyTimes) {
    // 200 named languages all naming one string of 3000 characters.
    const std::uint32_t kEntries = 200, kChars = 3000;
    Section s(0x4000);
    s.table(0, {}, {{10, kSub | 0x20}});
    s.table(0x20, {}, {{1, kSub | 0x40}});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> languages;
    for (std::uint32_t i = 0; i < kEntries; ++i) languages.push_back({kSub | 0x1000, 0x800 + i * 16});
    s.table(0x40, languages, {});
    for (std::uint32_t i = 0; i < kEntries; ++i) s.data(0x800 + i * 16, kVa, 0);
    Bytes str;
    str.u16(kChars).w(std::u16string(kChars, u'L'));
    s.put(0x1000, str);
    std::string got = dump(s, true, false);
    std::string whole = "    type RCDATA, name 1, language \"" + std::string(kChars, 'L') + "\", ";
    std::string cut = "    type RCDATA, name 1, language \"" + std::string(254, 'L') + "\", ";
    EXPECT_EQ(got.find(whole), got.find("    type RCDATA"));  // the first lines print it whole
    EXPECT_NE(got.find("resource directory strings printed so far are many times longer than the section; "
                       "from here on they are cut to 254 characters"),
              std::string::npos);
    EXPECT_NE(got.rfind(cut), got.rfind(whole));
    EXPECT_LT(got.size(), 250000u);  // printed whole each time: 620000
}

TEST(ResourceDirectory, StringsAndTablesCutAtTheSectionEnd) {
    Section s(0x80);
    s.table(0, {{kSub | 0x76, kSub | 0x20}}, {});
    s.table(0x20, {}, {{1, kSub | 0x40}});
    Bytes t;  // a language table that claims 16 entries where 6 fit
    t.u32(0).u32(0).u16(0).u16(0).u16(0).u16(16).u32(0x409).u32(0x7FFFFFF0);
    s.put(0x40, t);
    Bytes str;
    str.u16(100).w(u"TYPE");  // 100 characters claimed, four in the section
    s.put(0x76, str);
    std::string got = dump(s, true, true);
    EXPECT_NE(got.find("directory string at offset 0x76 runs past the resource section; cut"), std::string::npos);
    EXPECT_NE(got.find("table at offset 0x40 has more entries than the section holds; only the first 6 are walked"),
              std::string::npos);
    EXPECT_NE(got.find("    type \"TYPE"), std::string::npos);
    EXPECT_NE(got.find("data entry at offset 0x7FFFFFF0 lies outside the resource section"), std::string::npos);
}

TEST(ResourceDirectory, SectionDataOutsideTheFile) {
    Section s = one_rcdata();
    DumpContext ctx;
    ctx.file = ByteView(s.b.data(), s.b.size());
    SectionHeader h;
    h.raw_offset = 0x10000;
    h.raw_size = 0x200;
    const unsigned errors = error_count();
    std::string got = printed([&] { dump_image_resources(ctx, h, 0); });
    EXPECT_EQ(got, "\nRESOURCES\nBINSPY: error: resource section data at file offset 0x10000 lies outside the file\n");
    EXPECT_EQ(error_count(), errors + 1) << "damage is counted as an error";
}

// RES files.
Bytes res_header(std::uint32_t data_size, const Bytes& names, std::uint16_t language = 0x409) {
    Bytes h;
    Bytes n = names;
    n.pad4();
    h.u32(data_size).u32(static_cast<std::uint32_t>(8 + n.size() + 16)).append(n);
    h.u32(0).u16(0x30).u16(language).u32(0).u32(0);
    return h;
}

Bytes res_marker() {
    Bytes n;
    n.u16(0xFFFF).u16(0).u16(0xFFFF).u16(0);
    Bytes m = res_header(0, n, 0);
    m.b[20] = 0;  // memory flags 0
    return m;
}

TEST(ResourceResFile, RecognisedOnlyByTheEmptyMarker) {
    Bytes names;
    names.u16(0xFFFF).u16(10).u16(0xFFFF).u16(1);
    Bytes good = res_marker();
    good.append(res_header(2, names)).raw("ab").pad4();
    EXPECT_EQ(printed([&] { EXPECT_TRUE(dump_res_file(good.view())); }, false, false),
              "\nFile type: RES\n\n1 RCDATA\n[00000000] 61 62 " + std::string(14 * 3, ' ') + "ab\n");

    const std::size_t fields[] = {0, 4, 8, 12, 16, 24};  // data size, header size, type, name, versions
    for (std::size_t f : fields) {
        Bytes bad = good;
        bad.b[f] ^= 1;
        EXPECT_EQ(printed([&] { EXPECT_FALSE(dump_res_file(bad.view())) << f; }), "") << f;
    }
    Bytes marker_only = res_marker();  // exactly 32 bytes: not longer than 32
    EXPECT_FALSE(dump_res_file(marker_only.view()));
}

TEST(ResourceResFile, HeaderWhoseNamesDoNotFitItsSize) {
    Bytes names;
    names.u16(0xFFFF).u16(10).wz(u"NAME");
    Bytes h = res_header(0, names);
    h.b[4] = 24;  // header size too small for the name and the fixed tail
    Bytes file = res_marker();
    file.append(h);
    std::string got = printed([&] { dump_res_file(file.view()); }, true, true);
    EXPECT_EQ(got, "\nFile type: RES\nBINSPY: error: resource header at file offset 0x20 is damaged: its type and "
                   "name do not fit in its size; the rest of the file is not shown\n");
}

constexpr int kRounds = 300;

// Damaged copies of the fixtures: every dump stays inside the file and never
// lets a read outside escape (damage is reported by error lines instead).
TEST(ResourceRobustness, MutatedFixturesStayInside) {
    for (const char* path : {"resources/all.res", "resources/all.dll", "resources/handmade.res", "resources/named.dll"}) {
        FILE* f = std::fopen(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        std::vector<std::uint8_t> original;
        for (int c; (c = std::fgetc(f)) != EOF;) original.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
        std::mt19937 rng(1234);
        ByteView whole(original.data(), original.size());
        bool image = original[0] == 'M';
        // Mutations fall inside the resources: the RES file after its marker,
        // the image's .rsrc section.
        SectionHeader rsrc;
        std::uint64_t from = 32, to = original.size();
        if (image) {
            std::uint32_t e = whole.u32(0x3C);
            std::uint32_t sections = e + 24 + whole.u16(e + 20);
            for (std::uint32_t i = 0; i < whole.u16(e + 6); ++i) {
                SectionHeader h = read_section_header(whole, sections + 40 * i);
                if (h.name == ".rsrc") rsrc = h;
            }
            ASSERT_EQ(rsrc.name, ".rsrc") << path;
            from = rsrc.raw_offset;
            to = rsrc.raw_offset + rsrc.raw_size;
        }
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::uint8_t> b = original;
            int changes = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < changes; ++i) b[from + rng() % (to - from)] = static_cast<std::uint8_t>(rng());
            ByteView v(b.data(), b.size());
            std::string ignored = printed(
                [&] {
                    if (image) {
                        DumpContext ctx;
                        ctx.file = v;
                        EXPECT_NO_THROW(dump_image_resources(ctx, rsrc, 0)) << path << " " << round;
                    } else {
                        EXPECT_NO_THROW(dump_res_file(v)) << path << " " << round;
                    }
                },
                true, true);
        }
    }
}

}  // namespace
}  // namespace binspy
