// The ASN.1 walk of signatures: tag lines, object identifiers, the bounds of
// damaged encodings, and its elements against openssl asn1parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dumper/certificate.h"
#include "dumper/driver.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "tests/dumper/byte_builder.h"

namespace binspy {
namespace {

std::vector<std::uint8_t> der(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

std::string walked(const std::vector<std::uint8_t>& bytes) {
    return testing::captured_output([&] { dump_asn1(ByteView(bytes.data(), bytes.size()), 0, bytes.size()); });
}

class Asn1Test : public ::testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

TEST(Asn1, ObjectIdentifiers) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
        const char* name;
    } cases[] = {
        {der({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}), "1 2 840 113549 1 1 5", "sha1withRSAEncryption"},
        {der({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}), "1 2 840 113549 1 7 2", "signedData"},
        {der({0x55, 0x1D, 0x13}), "2 5 29 19", "basicConstraints2"},
        {der({0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0F}), "1 3 6 1 4 1 311 2 1 15", "spcPelmageData"},
        {der({0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x0D}), "2 16 840 1 113730 1 13", "NetscapeComment"},
        {der({0x55, 0x1D, 0x63}), "2 5 29 99", "?"},
        {der({0x00}), "0 0", "?"},
        {der({0x27}), "0 39", "?"},
        {der({0x4F, 0x05}), "1 39 5", "?"},
        {der({0x50}), "2 0", "?"},
        // A first subidentifier of more than one byte: 2.999 is 1079.
        {der({0x88, 0x37, 0x03}), "2 999 3", "?"},
        {der({0x81, 0x00}), "2 48", "?"},
    };
    for (const Case& c : cases) {
        const std::string text = oid_text(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text, c.text);
        EXPECT_STREQ(oid_name(text), c.name) << c.text;
    }
}

TEST(Asn1, TagNamesIgnoreTheClass) {
    EXPECT_STREQ(tag_name(0), "EOC");
    EXPECT_STREQ(tag_name(19), "PRINTABLESTRING");
    EXPECT_STREQ(tag_name(30), "BMPSTRING");
    for (unsigned t : {13u, 14u, 15u, 29u}) EXPECT_STREQ(tag_name(t), "?") << t;
}

TEST_F(Asn1Test, PrimitiveLinesInAFlatListing) {
    // SEQUENCE { BOOLEAN TRUE, BOOLEAN FALSE, INTEGER 16 bytes, INTEGER FFFFFFFE,
    //   INTEGER FFFE, ENUMERATED 0x0102, [0] primitive, SET { OID, PRINTABLESTRING },
    //   UTCTime 1999, UTCTime 2021, GeneralizedTime, OCTET STRING, BIT STRING, NULL }
    std::vector<std::uint8_t> b = der({0x30, 0x81, 0x00});
    auto add = [&](std::initializer_list<int> e) { for (int x : e) b.push_back(static_cast<std::uint8_t>(x)); };
    add({0x01, 0x01, 0xFF, 0x01, 0x01, 0x00});
    add({0x02, 0x10});
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(i));
    add({0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x02, 0x02, 0xFF, 0xFE, 0x0A, 0x02, 0x01, 0x02});
    add({0x80, 0x02, 0xAA, 0xBB});
    add({0x31, 0x0B, 0x06, 0x03, 0x55, 0x04, 0x06, 0x13, 0x04, 'A', 'B', 'C', 'D'});
    for (const char* t : {"990101120000Z", "210203040506Z"}) {
        add({0x17, 13});
        for (const char* c = t; *c; ++c) b.push_back(static_cast<std::uint8_t>(*c));
    }
    add({0x18, 0x02, '2', '0', 0x04, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05, 0x00});
    b[2] = static_cast<std::uint8_t>(b.size() - 3);
    EXPECT_EQ(walked(b),
              "\ttag BOOLEAN         \t\tTRUE\n"
              "\ttag BOOLEAN         \t\tFALSE\n"
              "\ttag INTEGER         \t\t(length 16)\n"
              "\ttag INTEGER         \t\t-2\n"
              "\ttag INTEGER         \t\t65534\n"
              "\ttag ENUMERATED      \t\t258\n"
              "\ttag EOC             \n"
              "\ttag OID             \t\t\"2 5 4 6\" = countryName\n"
              "\ttag PRINTABLESTRING \t\t\"ABCD\"\n"
              "\ttag UTCTIME         \t\t1999-01-01 12:00:00 UTC\n"
              "\ttag UTCTIME         \t\t2021-02-03 04:05:06 UTC\n"
              "\ttag GENERALIZEDTIME \n"
              "\ttag OCTETSTRING     \t\t<...>\n"
              "\ttag BITSTRING       \t\t<...>\n"
              "\ttag NULLTAG         \n");
    EXPECT_EQ(error_count(), 0u);
}

TEST_F(Asn1Test, HighTagNumberEndsOnlyItsLevel) {
    // SEQUENCE { [high tag] ..., INTEGER 1 (not reached) }, INTEGER 2
    EXPECT_EQ(walked(der({0x30, 0x05, 0x1F, 0x81, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02})),
              "EXTENDED TAG!\n"
              "\ttag INTEGER         \t\t2\n");
    EXPECT_EQ(error_count(), 0u);
}

TEST_F(Asn1Test, ZeroPaddingAfterTheSignature) {
    const std::vector<std::uint8_t> sig = der({0x02, 0x01, 0x07});
    // Pairs of zero bytes are end-of-contents elements; a last odd zero byte
    // cannot hold an element and ends the walk without a message.
    for (int pad = 0; pad <= 3; ++pad) {
        std::vector<std::uint8_t> b(sig);
        b.insert(b.end(), static_cast<std::size_t>(pad), 0);
        std::string want = "\ttag INTEGER         \t\t7\n";
        for (int i = 0; i < pad / 2; ++i) want += "\ttag EOC             \n";
        EXPECT_EQ(walked(b), want) << pad << " bytes of padding";
    }
    EXPECT_EQ(error_count(), 0u);
}

TEST_F(Asn1Test, DamagedLengthsEndTheWalkWithOneError) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* printed;
        const char* error;
    } cases[] = {
        // INTEGER of 5 bytes inside a SEQUENCE of 4: the walk ends there and
        // the INTEGER after the SEQUENCE is not shown.
        {der({0x30, 0x04, 0x02, 0x05, 0x01, 0x02, 0x02, 0x01, 0x09}), "",
         "ASN.1 element at 0x2: its contents run past the end of its container (0x6)."},
        {der({0x02, 0x01, 0x01, 0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}), "\ttag INTEGER         \t\t1\n",
         "ASN.1 element at 0x3: its contents run past the end of its container (0xA)."},
        {der({0x02, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "",
         "ASN.1 element at 0x0: a length of more than 8 bytes runs past the end of its container (0xB)."},
        {der({0x02, 0x83, 0x00}), "", "ASN.1 element at 0x0: its length lies past the end of its container (0x3)."},
        {der({0x02, 0x01, 0x01, 0x05}), "\ttag INTEGER         \t\t1\n",
         "ASN.1 element at 0x3: its length lies past the end of its container (0x4)."},
    };
    for (const Case& c : cases) {
        reset_run_state();
        EXPECT_EQ(walked(c.bytes), std::string(c.printed) + "BINSPY: error: " + c.error + "\n");
        EXPECT_EQ(error_count(), 1u);
    }
}

TEST_F(Asn1Test, NestingHasALimit) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 200; ++i) b.insert(b.end(), {0x30, 0x80});  // empty sequences, each inside the last
    b.insert(b.end(), {0x05, 0x00});
    // Long-form length with no length bytes is a length of 0: the nest is flat.
    EXPECT_EQ(walked(b), "\ttag NULLTAG         \n");
    // 100 sequences, each holding the next, with two-byte long-form lengths.
    b = der({0x05, 0x00});
    for (int i = 0; i < 100; ++i) {
        const std::size_t n = b.size();
        b.insert(b.begin(), {0x30, 0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    const std::string got = walked(b);
    EXPECT_EQ(got, "BINSPY: error: ASN.1 element at 0x100: nested deeper than 64 levels.\n");
    EXPECT_EQ(error_count(), 1u);
}

TEST_F(Asn1Test, SignatureSizeIsCutToTheFile) {
    const auto b = der({0x05, 0x00, 0x05, 0x00});
    const std::string got =
        testing::captured_output([&] { dump_asn1(ByteView(b.data(), b.size()), 2, 0x100); });
    EXPECT_EQ(got,
              "BINSPY: error: Signature at 0x2: its size 0x100 runs past the end of the file (0x4).\n"
              "\ttag NULLTAG         \n");
    EXPECT_EQ(error_count(), 1u);
}

TEST_F(Asn1Test, CertificateEntryHeaderAndTheDirectorySize) {
    options().security = true;
    const char* kTypes[] = {"?", "X509", "PKCS_SIGNED_DATA", "RESERVED_1", "TS_STACK_SIGNED", "?"};
    for (std::uint16_t type = 0; type <= 5; ++type) {
        testing::Bytes f;
        f.u32(0x10).u16(0x200).u16(type);
        f.u8(0x05).u8(0x00).u8(0x02).u8(0x01).u8(0x03).u8(0).u8(0).u8(0);
        // The walk covers the directory's size less the header, not the
        // entry's own length (which would take in the INTEGER).
        EXPECT_EQ(testing::captured_output([&] { dump_certificates(f.view(), 0, 10); }),
                  "\nSECURITY (CERTIFICATES)\n\n"
                  "      10 total size\n"
                  "     200 revision\n"
                  "       " + std::to_string(type) + " type (" + kTypes[type] + ")\n"
                  "\ttag NULLTAG         \n");
    }
    options().security = false;
    testing::Bytes f;
    f.u32(0x10).u16(0x200).u16(2).u8(0x05).u8(0x00);
    EXPECT_EQ(testing::captured_output([&] { dump_certificates(f.view(), 0, 10); }), "") << "without /SECURITY";
}

// The signature of a signed image against openssl asn1parse as a black box:
// every element's offset, depth, header length, length, form and tag.
TEST_F(Asn1Test, ElementsAgreeWithOpensslAsn1parse) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    for (const char* fixture : {"security/signed32.exe", "security/signed64.exe"}) {
        std::ifstream in(fixture, std::ios::binary);
        ASSERT_TRUE(in) << fixture;
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        const ByteView v(file.data(), file.size());
        const std::uint32_t pe = v.u32(0x3C);
        const std::uint64_t opt = pe + 24;
        const std::uint64_t dirs = opt + (v.u16(opt) == 0x10B ? 96 : 112);
        const std::uint32_t at = v.u32(dirs + 32) + 8, size = v.u32(dirs + 36) - 8;

        std::vector<std::string> ours;
        walk_asn1(v, at, size, [&](const Asn1Element& e) {
            if (e.depth == 0 && e.identifier == 0) return;  // the zero padding after the signature
            const unsigned tag = e.identifier & 0x1F;
            std::string name;
            if ((e.identifier & 0xC0) == 0x80) {
                name = "cont [ " + std::to_string(tag) + " ]";
            } else {
                static const std::pair<unsigned, const char*> kTheirs[] = {
                    {3, "BIT STRING"}, {4, "OCTET STRING"}, {5, "NULL"}, {6, "OBJECT"}};
                name = tag_name(tag);
                for (auto [t, n] : kTheirs)
                    if (t == tag) name = n;
            }
            ours.push_back(std::to_string(e.offset - at) + " d=" + std::to_string(e.depth) +
                           " hl=" + std::to_string(e.header_length) + " l=" + std::to_string(e.length) +
                           (e.constructed() ? " cons: " : " prim: ") + name);
        });
        EXPECT_EQ(error_count(), 0u);

        // Only the DER element itself: asn1parse would read the padding too.
        const std::string tmp = ::testing::TempDir() + "/signature.der";
        {
            const std::uint64_t total = ours.empty() ? 0 : [&] {
                std::uint64_t len = 0;
                walk_asn1(v, at, size, [&](const Asn1Element& e) {
                    if (e.depth == 0 && len == 0) len = e.header_length + e.length;
                });
                return len;
            }();
            std::ofstream o(tmp, std::ios::binary);
            o.write(reinterpret_cast<const char*>(file.data() + at), static_cast<std::streamsize>(total));
        }
        std::vector<std::string> theirs;
        FILE* p = ::popen(("openssl asn1parse -inform DER -in " + tmp).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            unsigned off = 0, d = 0, hl = 0;
            unsigned long l = 0;
            char form[8] = {};
            int used = 0;
            if (std::sscanf(line, " %u:d=%u hl=%u l=%lu %7[a-z]: %n", &off, &d, &hl, &l, form, &used) < 5) continue;
            std::string name = line + used;
            name = name.substr(0, std::min(name.find_first_of(":\n"), name.find("  ")));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            theirs.push_back(std::to_string(off) + " d=" + std::to_string(d) + " hl=" + std::to_string(hl) +
                             " l=" + std::to_string(l) + " " + form + ": " + name);
        }
        ::pclose(p);
        ASSERT_GT(theirs.size(), 50u) << fixture;
        EXPECT_EQ(ours, theirs) << fixture;
    }
}

}  // namespace
}  // namespace binspy
