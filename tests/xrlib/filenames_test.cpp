#include "xrlib/filenames.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "tests/xrlib/file_fixture.h"

namespace xr {
namespace {

using testing::FileTest;

TEST(FileNameParts, TableOfPathPatterns) {
  struct Case {
    const char* spec;
    const char* path;
    const char* name;
    const char* ext;
    const char* path_and_name;
    const char* name_and_ext;
  } cases[] = {
      {"C:\\data\\report.final.txt", "C:\\data", "report.final", "txt", "C:\\data\\report.final",
       "report.final.txt"},
      {"report", "", "report", "", "\\report", "report."},
      {"C:\\dir.v2\\file", "C:\\dir.v2", "file", "", "C:\\dir.v2\\file", "file."},
      {"a\\b\\.hidden", "a\\b", "", "hidden", "a\\b\\", ".hidden"},
      {"x.", "", "x", "", "\\x", "x."},
      {"C:\\data\\", "C:\\data", "", "", "C:\\data\\", "."},
      // POSIX separates with '/' too; the last separator of either kind counts.
      {"/srv/a.b/c.d", "/srv/a.b", "c", "d", "/srv/a.b\\c", "c.d"},
      {"C:\\x/y\\z.q", "C:\\x/y", "z", "q", "C:\\x/y\\z", "z.q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_FILENAMEONLYPATH(c.spec), c.path) << c.spec;
    EXPECT_EQ(XR_FILENAMEONLYNAME(c.spec), c.name) << c.spec;
    EXPECT_EQ(XR_FILENAMEONLYEXT(c.spec), c.ext) << c.spec;
    EXPECT_EQ(XR_FILENAMEONLYPATHANDNAME(c.spec), c.path_and_name) << c.spec;
    EXPECT_EQ(XR_FILENAMEONLYNAMEANDEXT(c.spec), c.name_and_ext) << c.spec;
  }
  EXPECT_EQ(XR_FILENAMEONLYPATH(), "");
  EXPECT_EQ(XR_FILENAMEONLYNAME(), "");
  EXPECT_EQ(XR_USLASH("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(XR_WSLASH("a\\b/c/"), "a\\b\\c\\");
}

TEST_F(FileTest, NamePartsOfExistingFolders) {
  put("sub.dir/f.txt", "x");
  // A folder is its own path and has no name; its last part alone, taken
  // from the current folder, has no extension when it is a folder.
  EXPECT_EQ(XR_FILENAMEONLYPATH("sub.dir"), "sub.dir");
  EXPECT_EQ(XR_FILENAMEONLYNAME("sub.dir"), "");
  EXPECT_EQ(XR_FILENAMEONLYEXT("sub.dir"), "");
  EXPECT_EQ(XR_FILENAMEONLYEXT("elsewhere\\sub.dir"), "");
  EXPECT_EQ(XR_FILENAMEONLYEXT("sub.dir\\f.txt"), "txt");
  EXPECT_TRUE(XR_ISDIRECTORY("sub.dir"));
  EXPECT_TRUE(XR_ISDIRECTORY(at("sub.dir")));
  EXPECT_FALSE(XR_ISDIRECTORY("sub.dir\\f.txt"));
  EXPECT_FALSE(XR_ISDIRECTORY("missing"));
}

TEST_F(FileTest, SizeDateTimeNeedExactlyOneMatch) {
  put("one.dat", std::string(1234, 'x'));
  put("two_a.txt", "a");
  put("two_b.txt", "bb");
  ::mkdir("dir.txt", 0755);  // a folder is no match without the folder flag
  struct tm tm {};
  tm.tm_year = 2024 - 1900, tm.tm_mon = 0, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59,
  tm.tm_sec = 58;
  const time_t when = timegm(&tm);  // the tests run with TZ=UTC
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, "one.dat", times, 0);

  EXPECT_EQ(XR_FILESIZE("one.dat"), 1234);
  EXPECT_EQ(XR_FILESIZE("o?e.*"), 1234);
  EXPECT_EQ(XR_FILESIZE(at("one.dat")), 1234);
  EXPECT_EQ(XR_FILESIZE("two_*.txt"), -1);
  EXPECT_EQ(XR_FILESIZE("*.txt"), -1);
  EXPECT_EQ(XR_FILESIZE("missing"), -1);
  EXPECT_EQ(XR_FILEDATE("one.dat"), Value::date(Date{2024, 1, 31}));
  EXPECT_EQ(XR_FILETIME("one.dat"), Value("23:59:58"));
  EXPECT_EQ(XR_FILEDATETIME("one.dat"), "20240131235958");
  EXPECT_EQ(XR_FILEDATE("two_*"), Value(-1));
  EXPECT_EQ(XR_FILETIME("missing"), Value(-1));
  EXPECT_EQ(XR_FILEDATETIME("missing"), "99999999999999");
}

TEST_F(FileTest, FileTypeAndCase) {
  put("Mixed.TXT", "x");
  put("b1.txt", "x");
  put("b2.txt", "x");
  ::mkdir("folder", 0755);
  ::mkfifo("pipe", 0644);
  struct Case { const char* path; const char* type; } cases[] = {
      {"C:\\", "D"}, {"C:", "D"}, {"c:", "D"}, {"Q:", ""}, {"Q:\\", ""}, {"/", "D"},
      {"folder", "D"}, {"folder\\", "D"}, {"Mixed.TXT", "A"}, {"b?.txt", ""}, {"missing", ""},
      {"pipe", ""},  // neither a folder nor a regular file
  };
  for (const auto& c : cases) EXPECT_EQ(XR_FILETYPE(c.path), c.type) << c.path;
  EXPECT_EQ(XR_FILENAMECASE("Mixed.*"), "Mixed.TXT");
  EXPECT_EQ(XR_FILENAMECASE(at("Mixed.TXT")), "Mixed.TXT");
  EXPECT_EQ(XR_FILENAMECASE("folder"), "folder");  // not a file: unchanged
  EXPECT_EQ(XR_FILENAMECASE("none.*"), "none.*");
}

TEST_F(FileTest, ShortNamesAreTheFullPathsOnThisSystem) {
  put("long name.txt", "x");
  put("paren(1).txt", "x");
  ::mkdir("folder", 0755);
  std::string out = "stale";
  EXPECT_EQ(XRAUX_GETSHORTPATHNAME(at("long name.txt"), out), static_cast<long>(at("long name.txt").size()));
  EXPECT_EQ(out, at("long name.txt"));
  EXPECT_EQ(XRAUX_GETSHORTPATHNAME(at("missing"), out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(XR_GETSHORTFILENAME("long name.txt"), at("long name.txt"));
  EXPECT_EQ(XR_GETSHORTFULLFILENAME("long name.txt"), at("long name.txt"));
  EXPECT_EQ(XR_GETSHORTFILENAME("folder"), "");  // a folder is no file
  EXPECT_EQ(XR_GETSHORTFILENAME("missing"), "");
  EXPECT_EQ(XR_GETSHORTPATHNAME("folder"), at("folder"));
  EXPECT_EQ(XR_SHORTNAME("folder"), at("folder"));
  EXPECT_EQ(XR_SHORTNAME("long name.txt"), at("long name.txt"));
  EXPECT_EQ(XR_PATHSHORTNAME(), root_.string());
  EXPECT_TRUE(boxes_.boxes.empty());
  // The temporary files of the short-name functions are gone again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 3);

  EXPECT_EQ(XR_SHORTNAME("paren(1).txt"), "");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Stop);
  EXPECT_EQ(boxes_.boxes[0].text,
            "This name: paren(1).txt\r\nnot work correctly. Please, use a name without characters "
            "parenthesis");
  EXPECT_EQ(XR_SHORTNAME("missing"), "");
  // A path longer than 259 characters has no short form that fits.
  std::string deep = "d";
  while (at(deep).size() < 300) deep += "/dddddddddddddddddddddddddddddd";
  put(deep + "/f", "x");
  EXPECT_EQ(XR_GETSHORTFILENAME(deep + "/f"), "");
}

TEST_F(FileTest, InUseEndOfFileMarkAndLines) {
  put("free.dbf", "data");
  put("held.dbf", "data");
  const os::FileHandle holder = os::open_file(at("held.dbf"), os::Access::Read, true);
  ASSERT_GE(holder, 0);
  EXPECT_TRUE(XR_FILEINUSE("held.dbf"));
  EXPECT_FALSE(XR_FILEINUSE("free.dbf"));
  EXPECT_FALSE(XR_FILEINUSE("missing.dbf"));
  os::close_file(holder);
  EXPECT_FALSE(XR_FILEINUSE("held.dbf"));

  put("memo1.dbt", std::string("abc\x1A", 4));
  put("memo2.dbt", "abc");
  put("empty.dbt", "");
  EXPECT_EQ(XR_MEMOZAP("memo1.dbt"), 1);
  EXPECT_EQ(get("memo1.dbt"), "abc ");
  EXPECT_EQ(XR_MEMOZAP("memo1.dbt"), 0);
  EXPECT_EQ(XR_MEMOZAP("memo2.dbt"), 0);
  EXPECT_EQ(get("memo2.dbt"), "abc");
  EXPECT_EQ(XR_MEMOZAP("empty.dbt"), -1);
  EXPECT_EQ(XR_MEMOZAP("missing.dbt"), -1);

  put("lines.txt", "ab\r\ncd");
  const os::FileHandle f = os::open_file(at("lines.txt"), os::Access::Read);
  bool eof = false;
  EXPECT_EQ(XR_FREADLINE2(f, &eof), "ab");
  EXPECT_FALSE(eof);
  EXPECT_EQ(XR_FREADLINE2(f, &eof), "cd");
  EXPECT_TRUE(eof);
  os::close_file(f);

  // A line longer than 1024 bytes reads as empty; a later line still reads.
  put("long.txt", std::string(1100, 'x') + "\r\n" + "next\r\n");
  const os::FileHandle g = os::open_file(at("long.txt"), os::Access::Read);
  eof = false;
  EXPECT_EQ(XR_FREADLINE2(g, &eof), "");
  EXPECT_FALSE(eof);
  os::close_file(g);
}

TEST_F(FileTest, DrivesAndFolders) {
  EXPECT_EQ(XR_CURDISK(), "C:");
  EXPECT_GT(XR_DISKSPACE("C"), 0);
  EXPECT_EQ(XR_DISKSPACE("Q"), -1);
  EXPECT_EQ(os::current_folder(), root_.string());  // folder kept
  EXPECT_TRUE(XR_DISKOK("C", "R"));
  EXPECT_FALSE(XR_DISKOK("Q", "R"));
  EXPECT_FALSE(XR_DISKOK("Q", "W"));
  EXPECT_TRUE(XR_DIRWRITE(root_.string()));
  EXPECT_TRUE(XR_DIRWRITE(root_.string() + "/"));
  EXPECT_FALSE(XR_DIRWRITE("missing"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 0);  // no check file left
  EXPECT_TRUE(boxes_.boxes.empty());

  EXPECT_FALSE(XR_DISKOK("C", "X"));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_NE(log().find("ERROR EN FUNCION XR_DISKOK, PARAMETRO DOS CORRESPONDIENTE A 'MODO' ES "
                       "INVALIDO\r\nUSE: XR_DISKOK(DISCO, MODO) \r\n     DISCO: LETRA DEL DISCO "
                       "SIN ':'\r\n      MODO: 'R' READ   -   'W' WRITE\r\n"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find(", Presione Enter\r\n"), std::string::npos);

  DISKFREE("C");
  EXPECT_NE(log().find("XR_DISKSPACE"), std::string::npos);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
}

TEST(VolumeSerial, SignedDigitsCutIntoTwoGroups) {
  EXPECT_EQ(XRFSERIALTEXT(1234567890), "1234-5678");
  EXPECT_EQ(XRFSERIALTEXT(-1234567890), "-123-4567");
  EXPECT_EQ(XRFSERIALTEXT(static_cast<std::int32_t>(0xB669FD2Eu)), "-123-4567");
  EXPECT_EQ(XRFSERIALTEXT(12345), "1234-5");
  const std::string s = XR_HDSERIAL("C:\\");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[4], '-') << s;
  EXPECT_EQ(XR_HDSERIAL("Q:\\"), "");
}

TEST_F(FileTest, TemporaryNamesAreNewAndDigitsOnly) {
  const std::string random = XR_NAMERANDOM();
  ASSERT_FALSE(random.empty());
  // Digits; a random part below zero (in the first 100 seconds of the day)
  // shows its sign as "M".
  EXPECT_EQ(random.find_first_not_of("0123456789M"), std::string::npos) << random;
  const std::string tmp = XR_FILETMP();
  EXPECT_EQ(tmp.substr(0, 5), "_Temp");
  EXPECT_EQ(tmp.substr(tmp.size() - 4), ".tmp");
  EXPECT_FALSE(exists(tmp));
  const std::string sub = XR_FILETMP("sub\\x");
  EXPECT_EQ(sub.substr(0, 5), "sub\\x");
}

TEST(LocalFile, RemoteNamesAreNotLocal) {
  struct Case { const char* text; bool local; } cases[] = {
      {"C:\\data\\a.txt", true},     {"http://host/a", false}, {" 'HTTPS:\\\\x' ", false},
      {"ftp://x", false},            {"mailto:a@b", false},     {"a#b", false},
      {"what?.txt", false},          {"httpdocs\\a.txt", true},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_ISLOCALFILE(c.text), c.local) << c.text;
  EXPECT_EQ(XR_ISURL(Value("http://x"), Value(), Value()), 0);
  EXPECT_EQ(XR_ISISBN(), 0);
}

}  // namespace
}  // namespace xr
