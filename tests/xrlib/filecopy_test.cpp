#include "xrlib/filecopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/xrlib/file_fixture.h"

namespace xr {
namespace {

using testing::FileTest;

TEST_F(FileTest, FileCopyReplacesTargetOnlyWhenTheCopyWorked) {
  put("src.txt", "new contents");
  put("dst.txt", "old");
  EXPECT_EQ(XR_FILECOPY("src.txt", "dst.txt"), 12);
  EXPECT_EQ(get("dst.txt"), "new contents");
  EXPECT_EQ(XR_FILECOPY("src.txt", "sub\\..\\fresh.txt"), 0);  // no folder "sub"
  EXPECT_EQ(XR_FILECOPY(at("src.txt"), at("fresh.txt")), 12);
  EXPECT_EQ(XR_FILECOPY("src.txt", "src.txt"), 12);  // onto itself: nothing lost
  EXPECT_EQ(get("src.txt"), "new contents");

  // A source that cannot be read leaves the old target in place.
  EXPECT_EQ(XR_FILECOPY("missing.txt", "dst.txt"), 0);
  EXPECT_EQ(get("dst.txt"), "new contents");
  EXPECT_NE(log().find("Error en Len de file destino: dst.txt\r\n"), std::string::npos) << log();

  // A read-only target cannot be deleted: nothing is copied.
  put("ro.txt", "keep");
  read_only("ro.txt");
  EXPECT_EQ(XR_FILECOPY("src.txt", "ro.txt"), 0);
  EXPECT_EQ(get("ro.txt"), "keep");
  EXPECT_NE(log().find("Error en delete de file destino: ro.txt\r\n"), std::string::npos) << log();
  EXPECT_TRUE(boxes_.boxes.empty());

  // No temporary copy is left beside the targets.
  for (const auto& e : std::filesystem::directory_iterator(root_))
    EXPECT_EQ(e.path().extension(), e.path().filename() == "test.LOG" ? ".LOG" : ".txt") << e.path();
}

TEST_F(FileTest, CopyFileMultiCopiesFilesAndSkipsFolders) {
  put("in/a.txt", "aa");
  put("in/b.txt", "bbb");
  put("in/.h.txt", "hidden");
  put("in/c.dat", "c");
  put("in/dir.txt/inner", "x");  // a folder that matches the pattern
  EXPECT_TRUE(XR_COPYFILEMULTI("in\\*.txt", "out"));
  EXPECT_EQ(get("out/a.txt"), "aa");
  EXPECT_EQ(get("out/b.txt"), "bbb");
  EXPECT_EQ(get("out/.h.txt"), "hidden");
  EXPECT_FALSE(exists("out/c.dat"));
  EXPECT_FALSE(exists("out/dir.txt"));
  EXPECT_EQ(log().find("dir.txt"), std::string::npos) << log();  // not tried as a file

  // One file that cannot be copied makes the result false; the rest go on.
  put("out2/b.txt", "x");
  read_only("out2/b.txt");
  EXPECT_FALSE(XR_COPYFILEMULTI("in\\*.txt", "out2"));
  EXPECT_EQ(get("out2/a.txt"), "aa");
  EXPECT_EQ(get("out2/b.txt"), "x");
}

TEST_F(FileTest, CopyTreeCopiesEverythingAndLinksAsLinks) {
  put("outside/secret.txt", "outside");
  put("src/a.txt", "a");
  put("src/sub/b.txt", "bb");
  put("src/sub/deeper/.c", "ccc");
  ::symlink(at("outside").c_str(), at("src/to_outside").c_str());
  ::symlink("..", at("src/sub/cycle").c_str());  // a link back up the tree
  ::symlink("a.txt", at("src/link_a").c_str());
  EXPECT_TRUE(XR_COPYFILETREE("src", "dst"));
  EXPECT_EQ(get("dst/a.txt"), "a");
  EXPECT_EQ(get("dst/sub/b.txt"), "bb");
  EXPECT_EQ(get("dst/sub/deeper/.c"), "ccc");
  EXPECT_TRUE(std::filesystem::is_symlink(at("dst/to_outside")));
  EXPECT_EQ(std::filesystem::read_symlink(at("dst/to_outside")), at("outside"));
  EXPECT_EQ(std::filesystem::read_symlink(at("dst/sub/cycle")), "..");
  EXPECT_EQ(std::filesystem::read_symlink(at("dst/link_a")), "a.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(at("dst/sub/cycle")));
  // Copying again over the first copy works the same.
  EXPECT_TRUE(XR_COPYFILETREE("src", "dst"));

  // A file in a subfolder that cannot be copied: false, the others copied.
  put("dst2/sub/b.txt", "old");
  read_only("dst2/sub/b.txt");
  EXPECT_FALSE(XR_COPYFILETREE("src", "dst2"));
  EXPECT_EQ(get("dst2/a.txt"), "a");
  EXPECT_EQ(get("dst2/sub/deeper/.c"), "ccc");
  EXPECT_EQ(get("dst2/sub/b.txt"), "old");
}

TEST_F(FileTest, DeleteFileMultiDeletesVisibleMatchingFiles) {
  put("d/a.tmp", "");
  put("d/b.tmp", "");
  put("d/.h.tmp", "");
  put("d/keep.txt", "");
  put("d/ro.tmp", "");
  read_only("d/ro.tmp");
  ::mkdir(at("d/dir.tmp").c_str(), 0755);
  XR_DELETEFILEMULTI("d\\*.tmp");
  EXPECT_FALSE(exists("d/a.tmp"));
  EXPECT_FALSE(exists("d/b.tmp"));
  EXPECT_TRUE(exists("d/.h.tmp"));  // hidden files are not listed
  EXPECT_TRUE(exists("d/keep.txt"));
  EXPECT_TRUE(exists("d/ro.tmp"));
  EXPECT_TRUE(exists("d/dir.tmp"));
}

TEST_F(FileTest, DirRemoveNeverFollowsLinksOutOfTheTree) {
  put("outside/precious.txt", "keep me");
  put("tree/a.txt", "a");
  put("tree/sub/.hidden", "h");
  ::symlink(at("outside").c_str(), at("tree/sub/to_outside").c_str());
  ::symlink(at("outside/precious.txt").c_str(), at("tree/file_link").c_str());
  ::symlink(at("tree").c_str(), at("tree/sub/cycle").c_str());
  EXPECT_TRUE(XR_DIRREMOVE("tree"));
  EXPECT_FALSE(exists("tree"));
  EXPECT_EQ(get("outside/precious.txt"), "keep me");

  // A link named as the folder goes itself; its target stays.
  ::symlink(at("outside").c_str(), at("alias").c_str());
  EXPECT_TRUE(XR_DIRREMOVE("alias"));
  EXPECT_FALSE(exists("alias"));
  EXPECT_EQ(get("outside/precious.txt"), "keep me");

  EXPECT_TRUE(XR_DIRREMOVE("missing"));
  put("plain.txt", "x");
  EXPECT_TRUE(XR_DIRREMOVE("plain.txt"));  // not a folder
  EXPECT_TRUE(exists("plain.txt"));
}

TEST_F(FileTest, DirRemoveKeepsAReadOnlyFileAndItsFolder) {
  put("tree/a.txt", "a");
  put("tree/sub/ro.txt", "r");
  put("tree/sub/b.txt", "b");
  read_only("tree/sub/ro.txt");
  EXPECT_FALSE(XR_DIRREMOVE("tree"));
  EXPECT_TRUE(exists("tree/sub/ro.txt"));
  EXPECT_FALSE(exists("tree/sub/b.txt"));
  EXPECT_FALSE(exists("tree/a.txt"));
  EXPECT_TRUE(XR_DIRREMOVELOOP("tree", 0.2));  // gives up after the time, true all the same
  EXPECT_TRUE(exists("tree/sub/ro.txt"));
  ::chmod(at("tree/sub/ro.txt").c_str(), 0644);
  EXPECT_TRUE(XR_DIRREMOVELOOP("tree", 5));
  EXPECT_FALSE(exists("tree"));
}

class SeekTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    put("base/one.txt", "1");
    put("base/two.txt", "22");
    put("base/skip.dat", "x");
    put("base/s1/three.txt", "333");
    put("base/s1/s2/four.txt", "4444");
    put("base/.git/five.txt", "no");  // folders beginning with a dot are skipped
    put("outside/six.txt", "no");
    ::symlink(at("outside").c_str(), at("base/s1/to_outside").c_str());
    ::symlink(at("base").c_str(), at("base/s1/s2/cycle").c_str());
    base_ = root_.string().substr(1) + "/base";  // below the root of drive C
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Value& r : results_.items()) out.push_back(r.items()[0].as_text());
    return out;
  }
  std::string base_;
  Value results_ = Value::array();
};

TEST_F(SeekTest, FindsEveryMatchOnceWithRecordsAndCallbacks) {
  std::vector<std::string> folders, files;
  const long n = XR_SEEKFILE(
      &results_, Value("Cx"), Value(base_), Value("*.txt"),
      [&](const std::string& f) { folders.push_back(f); },
      [&](const std::string& f) { files.push_back(f); });
  EXPECT_EQ(n, 4);
  const std::string s = "C:\\" + base_ + "\\";
  EXPECT_EQ(paths(), (std::vector<std::string>{s + "one.txt", s + "two.txt", s + "s1\\three.txt",
                                                s + "s1\\s2\\four.txt"}));
  EXPECT_EQ(files, paths());
  EXPECT_EQ(folders, (std::vector<std::string>{s, s + "s1\\", s + "s1\\s2\\"}));
  const std::vector<Value>& rec = results_.items()[3].items();
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[1], Value(4));
  EXPECT_TRUE(rec[2].is_date());
  EXPECT_EQ(rec[3].as_text().size(), 8u);
  EXPECT_EQ(rec[4], Value("A"));
}

TEST_F(SeekTest, StopFlagSetByACallbackEndsTheSearch) {
  Value stop(false);
  int seen = 0;
  const long n = XR_SEEKFILE(&results_, Value("C"), Value(base_), Value("*.txt"), SeekFolderFn(),
                             [&](const std::string&) {
                               if (++seen == 3) stop = Value(true);
                             },
                             &stop);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(results_.items().size(), 2u);

  Value stop2;  // absent: false
  EXPECT_EQ(XR_SEEKFILE(&results_, Value("C"), Value(base_), Value("four.txt"), SeekFolderFn(),
                        SeekFileFn(), &stop2),
            1);
  EXPECT_EQ(stop2, Value(false));

  Value stop3(false);
  EXPECT_EQ(XR_SEEKFILE(&results_, Value("C"), Value(base_), Value("*.txt"),
                        [&](const std::string&) { stop3 = Value(true); }, SeekFileFn(), &stop3),
            -1);
}

TEST_F(SeekTest, FewerThanFiveArgumentsIsAnError) {
  EXPECT_EQ(XR_SEEKFILE(&results_, Value("C"), Value(base_), Value("*.txt")), -2);
  EXPECT_EQ(results_.items().size(), 0u);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_NE(log().find("Error en par\xE1metros de XR_SeekFile, Par\xE1metros esperados: "
                       "VectorDeResultados (por referencia), Disco, BaseFolder, Archivo, "
                       "bBloqueNextFolder, bBloqueFileFound, VariableBooleanaParaStop (por "
                       "referencia) (Opcional)"),
            std::string::npos);
}

}  // namespace
}  // namespace xr
