#include "dumper/archive.h"


#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

TEST(ArchiveFields, DecimalFieldsStopAtTheFirstNonDigit) {
    struct Case { const char* text; std::uint64_t value; };
    for (const Case& c : {Case{"1234      ", 1234}, Case{"0", 0}, Case{"          ", 0}, Case{"12a4", 12},
                          Case{"9999999999", 9999999999ull}, Case{"-5", 0}})
        EXPECT_EQ(field_number(c.text), c.value) << c.text;
}

TEST(ArchiveFields, LongNamesEndAtZeroLineFeedOrTheMember) {
    const char ms[] = "first.obj\0second.obj\0";
    ByteView m(reinterpret_cast<const std::uint8_t*>(ms), sizeof ms - 1);
    EXPECT_EQ(long_name(m, 0), "first.obj");
    EXPECT_EQ(long_name(m, 10), "second.obj");
    const char gnu[] = "first.obj/\nsecond.obj/\nlast";  // GNU: no zero byte in the member
    ByteView g(reinterpret_cast<const std::uint8_t*>(gnu), sizeof gnu - 1);
    EXPECT_EQ(long_name(g, 0), "first.obj/");
    EXPECT_EQ(long_name(g, 11), "second.obj/");
    EXPECT_EQ(long_name(g, 23), "last");
    EXPECT_EQ(long_name(g, g.size()), "");
    EXPECT_THROW(long_name(g, g.size() + 1), ReadOutside);
}

TEST(ArchiveFields, MemberHeader) {
    const char h[] = "/28             1000000000  1234  56    100644  59        `X";
    ByteView v(reinterpret_cast<const std::uint8_t*>(h), 60);
    MemberHeader m = read_member_header(v, 0);
    EXPECT_EQ(m.name, std::string_view("/28             "));
    EXPECT_EQ(m.date, 1000000000u);
    EXPECT_EQ(m.user, "1234");
    EXPECT_EQ(m.group, "56");
    EXPECT_EQ(m.mode, "100644");
    EXPECT_EQ(m.size, 59u);
    EXPECT_FALSE(m.end_ok);
    EXPECT_THROW(read_member_header(ByteView(v.bytes(0, 59).data(), 59), 0), ReadOutside);
}

// Walks over hand-built archives; object members are only counted here.
class ArchiveWalk : public testing::DumpTest {
protected:
    std::string bytes = "!<arch>\n";
    std::vector<std::string> seen;

    void member(const std::string& name, const std::string& data) {
        char h[61];
        std::snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "", "", "", data.size());
        bytes += std::string(h, 60) + data;
        if (data.size() & 1) bytes += '\n';
    }
    void walk() {
        ByteView f(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        dump_archive(f, [&](const ByteView& m) {
            seen.emplace_back(reinterpret_cast<const char*>(m.bytes(0, m.size()).data()), m.size());
        });
    }
};

TEST_F(ArchiveWalk, OddSizesArePaddedAndEveryObjectMemberIsWalked) {
    member("a.obj/", "ABC");
    member("b.obj/", "DEFG");
    member("c.obj/", "H");
    walk();
    EXPECT_EQ(seen, (std::vector<std::string>{"ABC", "DEFG", "H"}));
    EXPECT_EQ(output(), "\nFile type: LIB\n");
}

TEST_F(ArchiveWalk, SizePastTheEndGivesTheMemberWhatIsThere) {
    member("a.obj/", "ABCD");
    bytes.resize(bytes.size() - 2);  // the file ends inside the member
    walk();
    EXPECT_EQ(seen, (std::vector<std::string>{"AB"}));
}

TEST_F(ArchiveWalk, LinkerMembersAreNotObjects) {
    member("/", std::string("\0\0\0\0", 4));
    member("/", std::string("\0\0\0\0\0\0\0\0", 8));
    member("//", "x.obj\0");
    member("/0", "OBJ");
    walk();
    EXPECT_EQ(seen, (std::vector<std::string>{"OBJ"}));
}

TEST_F(ArchiveWalk, FirstLinkerMemberIsBigEndian) {
    options().linker_member_1 = true;
    member("/", std::string("\0\0\0\2\0\0\1\x2C\0\0\x12\x34one\0two\0", 20));
    walk();
    EXPECT_EQ(output(), "\nFile type: LIB\n\n       2 global symbols\n\n     12C one\n    1234 two\n");
}

TEST_F(ArchiveWalk, SecondLinkerMemberIsLittleEndian) {
    options().linker_member_2 = true;
    member("/", std::string("\0\0\0\0", 4));
    member("/", std::string("\2\0\0\0\x10\0\0\0\x20\0\0\0\1\0\0\0\2\0s\0", 20));
    walk();
    EXPECT_EQ(output(),
              "\nFile type: LIB\n\n       2 member pointers\n\n"
              "       1        10\n       2        20\n"
              "\n       1 global symbols\n\n       2 s\n");
}

TEST_F(ArchiveWalk, TruncatedLinkerMemberEndsTheDump) {
    options().linker_member_1 = true;
    member("/", std::string("\0\0\0\x09\0\0\0\0", 8));  // nine symbols claimed, none there
    EXPECT_THROW(walk(), ReadOutside);
}

TEST(ArchiveKind, Signature) {
    const char yes[] = "!<arch>\n", no[] = "!<arch>\r", short_[] = "!<arc";
    EXPECT_TRUE(is_archive(ByteView(reinterpret_cast<const std::uint8_t*>(yes), 8)));
    EXPECT_FALSE(is_archive(ByteView(reinterpret_cast<const std::uint8_t*>(no), 8)));
    EXPECT_FALSE(is_archive(ByteView(reinterpret_cast<const std::uint8_t*>(short_), 5)));
}

}  // namespace
}  // namespace binspy
