#include "xrlib/cipher.h"

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// Restores the default key after a test that sets its own.
struct KeyGuard {
  ~KeyGuard() { XR_SETCPTKEY(std::string_view(kXrCptDefaultKey, kXrCptKeyLength)); }
};

TEST(Cipher, RoundTripEveryLengthAndByte) {
  // For each length up to 200, texts that start at every byte value; across
  // positions each text runs through the byte values in steps of 37.
  for (size_t n = 0; n <= 200; ++n) {
    for (int first = 0; first < 256; ++first) {
      std::string plain(n, '\0');
      for (size_t i = 0; i < n; ++i) plain[i] = static_cast<char>((first + 37 * i) & 0xFF);
      const std::string scrambled = XR_CPT(std::string_view(plain));
      ASSERT_EQ(scrambled.size(), n);
      ASSERT_EQ(XR_UCPT(std::string_view(scrambled)), plain) << "length " << n << " first " << first;
      ASSERT_EQ(XR_UNMASKBINDATA(XR_MASKBINDATA(plain)), plain) << "length " << n;
      ASSERT_EQ(XR_UNMASKBINDATA(XR_MASKBINDATA(scrambled)), scrambled) << "length " << n;
      const std::string masked = XR_MASKBINDATA(scrambled);
      ASSERT_EQ(masked.find('\0'), std::string::npos);
      ASSERT_EQ(masked.find('\x1A'), std::string::npos);
    }
  }
  EXPECT_EQ(XR_CPT(std::string_view()), "");
}

TEST(Cipher, KnownOutputsByHand) {
  KeyGuard guard;
  // Default key: byte 1 is 9C (156), byte 2 is 00.
  //   'A' 65 + 156 + 0 = 221 -> DD;  'B' 66 + 0 + 221 = 287 -> 287 - 256 = 31 -> 1F.
  EXPECT_EQ(XR_CPT(std::string_view("AB")), bytes({0xDD, 0x1F}));
  EXPECT_EQ(XR_UCPT(std::string_view(bytes({0xDD, 0x1F}))), "AB");

  ASSERT_TRUE(XR_SETCPTKEY(std::string(40, '\xFF')));
  // FF + FF + 0 = 510 -> 254 (FE);  FF + FF + 254 = 764 > 512 -> 252 (FC);
  // 00 + FF + 252 = 507 -> 251 (FB).
  EXPECT_EQ(XR_CPT(std::string_view(bytes({0xFF, 0xFF, 0x00}))), bytes({0xFE, 0xFC, 0xFB}));
  // 01 + FF + 0 = 256 stays 256: byte 00, and 256 is carried;
  // 00 + FF + 256 = 511 -> 255 (FF).
  EXPECT_EQ(XR_CPT(std::string_view(bytes({0x01, 0x00}))), bytes({0x00, 0xFF}));
  EXPECT_EQ(XR_UCPT(std::string_view(bytes({0x00, 0xFF}))), bytes({0x01, 0x00}));
  EXPECT_EQ(XR_UCPT(std::string_view(bytes({0xFE, 0xFC, 0xFB}))), bytes({0xFF, 0xFF, 0x00}));
}

TEST(Cipher, KeyStretchesOverLongTexts) {
  KeyGuard guard;
  std::string key;
  for (int i = 1; i <= 40; ++i) key += static_cast<char>(i);
  ASSERT_TRUE(XR_SETCPTKEY(key));
  // With zero bytes as plain text each scrambled byte is the key byte plus
  // the byte before it, so the differences give the stretched key back.
  const std::string zeros(125, '\0');
  const std::string c = XR_CPT(std::string_view(zeros));
  auto key_at = [&](size_t h) {  // 1-based
    const int prev = h == 1 ? 0 : static_cast<unsigned char>(c[h - 2]);
    return (static_cast<unsigned char>(c[h - 1]) - prev + 256) % 256;
  };
  struct Pos { size_t h; int key_byte; } positions[] = {
      {1, 1}, {39, 39}, {40, 40}, {41, 1}, {42, 2}, {79, 39}, {80, 1}, {81, 1}, {82, 2},
      {119, 39}, {120, 1}, {121, 1}, {125, 5},
  };
  for (const auto& p : positions) EXPECT_EQ(key_at(p.h), p.key_byte) << "position " << p.h;
}

TEST(Cipher, FirstByteChangesEveryByte) {
  std::string a(90, 'x'), b(90, 'x');
  b[0] = 'y';
  const std::string ca = XR_CPT(std::string_view(a)), cb = XR_CPT(std::string_view(b));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NE(ca[i], cb[i]) << i;
}

TEST(Cipher, KeySettingAndNonTexts) {
  EXPECT_EQ(XR_CPTKEY(), std::string(kXrCptDefaultKey, kXrCptKeyLength));
  EXPECT_EQ(XR_CPTKEY()[1], '\0');  // a counted string: the zero byte is part of it
  EXPECT_FALSE(XR_SETCPTKEY(std::string(39, 'k')));
  EXPECT_FALSE(XR_SETCPTKEY(std::string(41, 'k')));
  EXPECT_EQ(XR_CPTKEY(), std::string(kXrCptDefaultKey, kXrCptKeyLength));

  const std::string log = ::testing::TempDir() + "cipher_nontext.log";
  std::remove(log.c_str());
  XRLOGSETFILE(log);
  toolkit::RecordingPresenter boxes;
  toolkit::Presenter* old = toolkit::set_presenter(&boxes);
  EXPECT_EQ(XR_CPT(Value(12)), Value(std::string()));
  EXPECT_EQ(XR_UCPT(Value()), Value(std::string()));
  toolkit::set_presenter(old);
  XRLOGSETFILE("");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_NE(boxes.boxes[0].text.find("XR_CPT("), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find("): TYPO NO CONTEMPLADO"), std::string::npos);
  EXPECT_NE(boxes.boxes[1].text.find("XR_UCPT("), std::string::npos);
  std::remove(log.c_str());
  EXPECT_EQ(XR_CPT(Value("AB")), Value(XR_CPT(std::string_view("AB"))));
}

TEST(Masks, SequencesAndOrder) {
  const std::string seq1A = "\\\\#26//", seq00 = "\\\\#00//";
  EXPECT_EQ(seq1A.size(), 7u);
  EXPECT_EQ(XR_MASKBINDATA(std::string("a\x1A" "b\0c", 5)), "a" + seq1A + "b" + seq00 + "c");
  EXPECT_EQ(XR_UNMASKBINDATA("a" + seq1A + seq00), std::string("a\x1A\0", 3));
  // A text that already held a sequence comes back as the byte.
  EXPECT_EQ(XR_UNMASKBINDATA(XR_MASKBINDATA(seq00)), std::string(1, '\0'));
  EXPECT_EQ(XR_MASKBINDATA(""), "");
}

}  // namespace
}  // namespace xr
