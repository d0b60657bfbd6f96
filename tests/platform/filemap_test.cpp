#include "platform/os/filemap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace xr::filemap {
namespace {

namespace fs = std::filesystem;

TEST(Filemap, WildcardMatch) {
  struct Case { const char* pattern; const char* name; bool match; } cases[] = {
      {"*", "", true},           {"*", "a.obj", true},       {"?", "", false},
      {"?", "a", true},          {"a?c", "abc", true},       {"a?c", "ac", false},
      {"*.obj", "x.obj", true},  {"*.obj", "x.obj2", false}, {"*.obj", ".obj", true},
      {"a*b*c", "aXbYc", true},  {"a*b*c", "abcb", false},   {"*ab", "aab", true},  // back-tracking
      {"a**", "a", true},        {"abc", "ABC", false},      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  EXPECT_TRUE(has_wildcards("a*"));
  EXPECT_TRUE(has_wildcards("?"));
  EXPECT_FALSE(has_wildcards("a.obj"));
}

class FilemapFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xr_filemap_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void make(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string folder() const { return dir_.string() + "/"; }
  fs::path dir_;
};

TEST_F(FilemapFolder, ListsMatchesByNameWithSizes) {
  make("b.obj", "12345");
  make("a.obj", "1");
  make("B.obj", "");
  make("c.lib", "xx");
  std::vector<DirEntry> found;
  EXPECT_EQ(list_matches(folder(), "*.obj", found), 0u);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "B.obj");  // byte order: upper case first
  EXPECT_EQ(found[1].name, "a.obj");
  EXPECT_EQ(found[2].name, "b.obj");
  EXPECT_EQ(found[2].size, 5u);
  EXPECT_GT(found[2].write_time, 0);

  EXPECT_EQ(list_matches(folder(), "*", found), 0u);  // never "." or ".."
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(list_matches(folder(), "c.lib", found), 0u);  // a plain name is looked up directly
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 2u);
  EXPECT_EQ(list_matches(folder(), "none.obj", found), 0u);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(list_matches(folder() + "missing/", "*", found), 0u);  // no folder, no matches
  EXPECT_TRUE(found.empty());
}

TEST_F(FilemapFolder, MapFileErrorsAndContents) {
  make("empty.bin", "");
  make("data.bin", "MZ\x90");
  struct Case { std::string path; std::uint32_t error; } cases[] = {
      {folder() + "none.bin", kErrFileNotFound},
      {folder() + "missing/none.bin", kErrPathNotFound},
      {folder() + "empty.bin", kErrFileInvalid},
      {dir_.string(), kErrAccessDenied},  // a folder
  };
  for (const auto& c : cases) {
    Mapping m;
    EXPECT_EQ(map_file(c.path, m), c.error) << c.path;
    EXPECT_EQ(m.data, nullptr) << c.path;
    EXPECT_EQ(unmap_file(m), 0u) << c.path;
    EXPECT_EQ(m.fd, -1) << c.path;
  }
  Mapping m;
  ASSERT_EQ(map_file(folder() + "data.bin", m), 0u);
  ASSERT_EQ(m.size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), 3), "MZ\x90");
  release_mapped_pages(m.data, m.size);  // less than a page: nothing to give back
  EXPECT_EQ(m.data[0], 'M');
  EXPECT_EQ(unmap_file(m), 0u);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(m.fd, -1);
  EXPECT_TRUE(path_exists(folder() + "data.bin"));
  EXPECT_TRUE(path_exists(dir_.string()));
  EXPECT_FALSE(path_exists(folder() + "none.bin"));
}

TEST(Filemap, ErrorTextsAndFailedWrites) {
  std::string text;
  for (std::uint32_t n : {kErrFileNotFound, kErrPathNotFound, kErrAccessDenied, kErrOutOfMemory, kErrFileInvalid}) {
    text.clear();
    EXPECT_TRUE(error_text(n, text)) << n;
    EXPECT_FALSE(text.empty()) << n;
  }
  EXPECT_FALSE(error_text(99999, text));
  EXPECT_EQ(write_some(-1, "x", 1), kWriteFailed);
}

TEST_F(FilemapFolder, BytesLostToTruncationReadAsZerosAndMarkTheMapping) {
  const std::size_t page = 4096;
  make("shrinks.bin", std::string(3 * page, 'A'));
  Mapping m;
  ASSERT_EQ(map_file(folder() + "shrinks.bin", m), 0u);
  EXPECT_FALSE(mapping_shrank(m));
  fs::resize_file(folder() + "shrinks.bin", page);
  EXPECT_EQ(m.data[0], 'A');
  EXPECT_FALSE(mapping_shrank(m)) << "nothing lost was read yet";
  EXPECT_EQ(m.data[2 * page + 5], 0) << "a lost page reads as zeros, not SIGBUS";
  EXPECT_EQ(m.data[page + 1], 0);
  EXPECT_TRUE(mapping_shrank(m));
  EXPECT_EQ(unmap_file(m), 0u);
  EXPECT_FALSE(mapping_shrank(m));

  Mapping other;
  ASSERT_EQ(map_file(folder() + "shrinks.bin", other), 0u);
  EXPECT_FALSE(mapping_shrank(other)) << "a new mapping starts unmarked";
  EXPECT_EQ(unmap_file(other), 0u);
}

}  // namespace
}  // namespace xr::filemap
