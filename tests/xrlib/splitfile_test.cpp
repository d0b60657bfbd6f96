#include "xrlib/splitfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/xrlib/file_fixture.h"

namespace xr {
namespace {

using testing::FileTest;

std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.items()) out.push_back(v.as_text());
  return out;
}

TEST_F(FileTest, SplitPiecesRejoinAndBatchFile) {
  struct Case {
    size_t file;
    long long piece;
    bool equal;
    std::vector<size_t> sizes;
  } cases[] = {
      {2 * 1457664, 0, false, {1457664, 1457664}},
      {1000, 300, false, {300, 300, 300, 100}},
      {1000, 300, true, {250, 250, 250, 250}},
      {1000, 1000, false, {1000}},
      {100000, 40000, false, {40000, 40000, 20000}},  // pieces end inside a block
      {100000, 40000, true, {33334, 33334, 33332}},
  };
  for (const auto& c : cases) {
    const std::string data = pattern_bytes(c.file);
    put("data.zip", data);
    Value pieces = Value::array({Value("kept")});
    std::string message = "stale";
    const long n = XR_SPLITFILE(std::string("data.zip"), c.piece, &pieces, nullptr, 0, &message, {},
                                {}, c.equal);
    ASSERT_EQ(n, static_cast<long>(c.sizes.size())) << c.file << "/" << c.piece;
    EXPECT_EQ(message, "ok");
    const std::string N = std::to_string(n);
    std::vector<std::string> expect = {"kept"};
    std::string joined;
    for (long i = 1; i <= n; ++i) {
      const std::string name = "data.zip." + std::to_string(i) + "-" + N + ".XRS";
      expect.push_back(name);
      const std::string piece = get(name);
      EXPECT_EQ(piece.size(), c.sizes[i - 1]) << name;
      joined += piece;
      std::filesystem::remove(at(name));
    }
    expect.push_back("data.zip.0.XRS.BAT");
    EXPECT_EQ(texts(pieces), expect);
    EXPECT_TRUE(joined == data) << c.file << "/" << c.piece;
    std::filesystem::remove(at("data.zip.0.XRS.BAT"));
  }
}

TEST(SplitBatch, ExactLinesForTwoPieces) {
  const std::string expected =
      "@ECHO OFF\r\n"
      "if exist \"data.zip.1-2.XRS\" GOTO Normal\r\n"
      "if exist \"data[1].zip.1-2.XRS\" GOTO Explorer\r\n"
      "if exist \"data[1].zip.1-2.XRS.ZIP\" GOTO ZipExplorer\r\n"
      "GOTO ERROR\r\n"
      ":Normal\r\n"
      "COPY /B \"data.zip.1-2.XRS\"+\"data.zip.2-2.XRS\" \"data.zip\"\r\n"
      "GOTO END\r\n"
      ":Explorer\r\n"
      "COPY /B \"data[1].zip.1-2.XRS\"+\"data[1].zip.2-2.XRS\" \"data.zip\"\r\n"
      "GOTO END\r\n"
      ":ZipExplorer\r\n"
      "COPY /B \"data[1].zip.1-2.XRS.ZIP\"+\"data[1].zip.2-2.XRS\" \"data.zip\"\r\n"
      "GOTO END\r\n"
      ":ERROR\r\n"
      "ECHO ERROR, files for rebuild not found in directory\r\n"
      "Pause\r\n"
      ":END";
  EXPECT_EQ(XRSPLITBATCH({"data.zip.1-2.XRS", "data.zip.2-2.XRS"}, "data.zip"), expected);
  EXPECT_EQ(XRSPLITBROWSERNAME("a.b.c"), "a[1].b.c");
}

TEST_F(FileTest, SplitWritesTheBatchBesideTheInputWithTheTargetName) {
  put("in/data.zip", pattern_bytes(500));
  Value pieces = Value::array();
  EXPECT_EQ(XR_SPLITFILE(at("in/data.zip"), 300, &pieces, nullptr, 1, nullptr, {}, {}, false,
                         std::string("joined.bin")),
            2);
  EXPECT_EQ(texts(pieces), (std::vector<std::string>{at("in/data.zip.1-2.XRS"), at("in/data.zip.2-2.XRS"),
                                                      at("in/data.zip.0.XRS.BAT")}));
  const std::string batch = get("in/data.zip.0.XRS.BAT");
  EXPECT_NE(batch.find("COPY /B \"data.zip.1-2.XRS\"+\"data.zip.2-2.XRS\" \"joined.bin\"\r\n"),
            std::string::npos)
      << batch;
}

TEST_F(FileTest, SplitCallbacksAndTheStopFlag) {
  put("big.bin", pattern_bytes(100000));
  std::vector<std::pair<long long, double>> progress;
  std::vector<std::tuple<long, std::string, long long, double>> pieces_seen;
  Value stop(false);
  Value pieces = Value::array();
  std::string message;
  const long n = XR_SPLITFILE(
      std::string("big.bin"), 40000, &pieces, &stop, 0, &message,
      [&](long long total, double pct) {
        progress.emplace_back(total, pct);
        if (progress.size() == 2) stop = Value(true);  // the caller's flag, set from the callback
      },
      [&](long piece, const std::string& path, long long bytes, double pct) {
        pieces_seen.emplace_back(piece, path, bytes, pct);
      });
  EXPECT_EQ(n, -1);
  EXPECT_EQ(message, "STOP de usuario");
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].first, 32767);
  EXPECT_DOUBLE_EQ(progress[0].second, 32767 * 100.0 / 100000);
  EXPECT_EQ(progress[1].first, 40000);  // the first piece is complete
  ASSERT_EQ(pieces_seen.size(), 2u);
  EXPECT_EQ(pieces_seen[1], std::make_tuple(1L, std::string("big.bin.1-3.XRS"), 40000LL, 100.0));
  EXPECT_EQ(texts(pieces), std::vector<std::string>{"big.bin.1-3.XRS"});
  EXPECT_EQ(get("big.bin.1-3.XRS").size(), 40000u);
  EXPECT_FALSE(exists("big.bin.0.XRS.BAT"));

  // Stopped in the middle of a piece, the piece written so far stays.
  stop = Value(false);
  pieces = Value::array();
  int calls = 0;
  EXPECT_EQ(XR_SPLITFILE(std::string("big.bin"), 40000, &pieces, &stop, 1, &message,
                         [&](long long, double) {
                           if (++calls == 3) stop = Value(true);
                         }),
            -1);
  EXPECT_EQ(message, "User STOP");
  EXPECT_EQ(texts(pieces), (std::vector<std::string>{"big.bin.1-3.XRS", "big.bin.2-3.XRS"}));
  EXPECT_EQ(get("big.bin.2-3.XRS").size(), 32767u);
}

TEST_F(FileTest, SplitErrorsAndTheirMessages) {
  put("f.bin", pattern_bytes(1000));
  put("empty.bin", "");
  ::mkdir("folder", 0755);
  struct Case {
    std::optional<std::string> input;
    long long piece;
    int language;
    long code;
    std::string message;
  } cases[] = {
      {"f.bin", 1001, 0, -2,
       "ERROR !!!: Archivo de entrada (1000 bytes) \r\nes menor que la longitud de salida (1001 bytes)"},
      {"f.bin", 1001, 1, -2, "ERROR !!!: Input file (1000 bytes) \r\nless what lenght of out (1001 bytes)"},
      {"empty.bin", 0, 0, -2,
       "ERROR !!!: Archivo de entrada (0 bytes) \r\nes menor que la longitud de salida (1457664 bytes)"},
      {std::nullopt, 0, 0, -4, "ERROR !!!: Funcion llamada sin parametros"},
      {std::nullopt, 0, 1, -4, "ERROR !!!: Function without Parameters"},
      {"missing.bin", 0, 0, -16, "ERROR !!!: archivo de entrada 'missing.bin' no existe o no puede ser accedido"},
      {"folder", 0, 1, -16, "ERROR !!!: Input file 'folder' not found or not be acceded"},
      {"f.bin", 0, 2, -30, "Idioma Invalido - Bad Language"},
      {std::nullopt, 0, -1, -30, "Idioma Invalido - Bad Language"},
      {"f.bin", -300, 0, -100, "Error en calculo de longitud de salida, Ver Log"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(XR_SPLITFILE(c.input, c.piece, nullptr, nullptr, c.language, &message), c.code)
        << c.message;
    EXPECT_EQ(message, c.message);
  }
  EXPECT_NE(log().find("Homogeneo         : .F.\r\nLongitud de entrad: 0000001000\r\n"
                       "Longitud de salida: 000000-300\r\n"),
            std::string::npos)
      << log();
  EXPECT_TRUE(boxes_.boxes.empty());

  // A piece that cannot be created.
  ::mkdir("f.bin.1-4.XRS", 0755);
  std::string message;
  EXPECT_EQ(XR_SPLITFILE(std::string("f.bin"), 300, nullptr, nullptr, 1, &message), -20);
  EXPECT_EQ(message, "ERROR in create output file: f.bin.1-4.XRS");
  // The batch file that cannot be created.
  ::mkdir("f.bin.0.XRS.BAT", 0755);
  EXPECT_EQ(XR_SPLITFILE(std::string("f.bin"), 500, nullptr, nullptr, 0, &message), -6);
  EXPECT_EQ(message, "ERROR en creacion de Archivo para rearmar el file: f.bin.0.XRS.BAT");
}

}  // namespace
}  // namespace xr
