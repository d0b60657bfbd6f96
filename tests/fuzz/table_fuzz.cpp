// The table engine over damaged files: the input is a data file, a memo
// file and an index (in that order, behind a byte of operation flags and
// two 16-bit lengths). The engine opens them, reads every record, seeks,
// appends a record with a memo, builds an index and packs, and must neither
// crash, nor allocate by a count the files made up, nor change a record it
// read before: after the append every earlier record reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
namespace tb = xr::table;

std::string folder() {
  static const std::string dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("table_fuzz_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d.string();
  }();
  return dir;
}

void put_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
}

// The values of the first records, memo fields left out (a memo without its
// end mark runs to the end of the file, so text appended after it may join
// it: the record still points where it did).
std::vector<std::string> snapshot(tb::Session& s, std::uint32_t records) {
  std::vector<std::string> out;
  const tb::Structure st = s.structure();
  for (std::uint32_t r = 1; r <= records; ++r) {
    if (s.go_to(r) != tb::kOk || s.eof()) break;
    std::string line = s.deleted() ? "*" : " ";
    for (std::size_t f = 0; f < st.size(); ++f) {
      if (st[f].type == 'M') continue;
      const xr::Value v = s.get(static_cast<int>(f + 1));
      line += v.is_number() ? std::to_string(v.as_number()) : v.is_logical() ? (v.as_logical() ? "T" : "F") : v.as_text();
      line += '|';
    }
    out.push_back(line);
  }
  return out;
}

// Seeds for an empty corpus: tables the engine writes itself.
void write_seeds(const std::string& dir) {
  const std::string t = folder() + "/seed";
  int n = 0;
  for (int variant = 0; variant < 3; ++variant) {
    tb::Session s;
    tb::Structure st = {{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    if (variant != 1) st.push_back({"NOTE", 'M', 10, 0});
    if (s.create(t, st) != tb::kOk || s.use(t) != tb::kOk) return;
    for (int i = 0; i < 3 + variant * 4; ++i) {
      s.append_blank();
      s.put("NAME", xr::Value("n" + std::to_string(i * 7 % 5)));
      s.put("QTY", xr::Value::number(i * 1.25, 2));
      s.put("OK", xr::Value(i % 2 == 0));
      if (variant != 1) s.put("NOTE", xr::Value::long_text(std::string(static_cast<std::size_t>(i * 100), 'm')));
      if (i % 3 == 2) s.mark_deleted();
    }
    s.create_index(t, variant == 2 ? "STR(QTY)" : "UPPER(NAME)");
    s.close_all();
    auto read = [](const std::string& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string dbf = read(t + ".DBF"), dbt = variant != 1 ? read(t + ".DBT") : "", ntx = read(t + ".NTX");
    std::string seed(1, static_cast<char>(0xFF));
    seed += static_cast<char>(dbf.size() & 0xFF), seed += static_cast<char>(dbf.size() >> 8);
    seed += static_cast<char>(dbt.size() & 0xFF), seed += static_cast<char>(dbt.size() >> 8);
    seed += dbf + dbt + ntx;
    std::ofstream(dir + "/seed" + std::to_string(n++), std::ios::binary) << seed;
    for (const char* ext : {".DBF", ".DBT", ".NTX"}) fs::remove(t + ext);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("XR_FUZZ_SEED_DIR"); dir && fs::is_directory(dir) && fs::is_empty(dir))
    write_seeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const unsigned flags = data[0];
  std::size_t dbf_len = data[1] | static_cast<std::size_t>(data[2]) << 8;
  std::size_t dbt_len = data[3] | static_cast<std::size_t>(data[4]) << 8;
  data += 5, size -= 5;
  dbf_len = std::min(dbf_len, size);
  dbt_len = std::min(dbt_len, size - dbf_len);
  const std::string base = folder() + "/t";
  put_file(base + ".DBF", data, dbf_len);
  put_file(base + ".DBT", data + dbf_len, dbt_len);
  put_file(base + ".NTX", data + dbf_len + dbt_len, size - dbf_len - dbt_len);

  tb::Session s;
  s.set_damage_handler([](const std::string& text) {
    if (text.empty()) __builtin_trap();
  });
  s.set_hide_deleted(flags & 1);
  if (s.use(base) != tb::kOk) return 0;
  const std::uint32_t count = s.record_count();
  const std::vector<std::string> before = snapshot(s, 64);
  // Every record once, forwards and backwards.
  std::uint32_t steps = 0;
  for (s.go_top(); !s.eof() && steps <= count; s.skip(1), ++steps)
    for (int f = 1; f <= static_cast<int>(s.structure().size()); ++f) (void)s.get(f);
  if (steps > count + 1) __builtin_trap();
  steps = 0;
  for (s.go_bottom(); !s.bof() && !s.eof() && steps <= count; s.skip(-1)) ++steps;
  if (steps > count + 1) __builtin_trap();
  if (flags & 2 && s.open_index(base) == tb::kOk) {
    s.seek(xr::Value("n"), true);
    s.seek(xr::Value::number(2.5, 2), false);
    for (s.go_top(), steps = 0; !s.eof() && steps <= count; s.skip(1)) ++steps;
    if (steps > count + 1) __builtin_trap();
    s.close_index();
  }
  // A new record with every field set, then the old records again.
  const tb::Structure st = s.structure();
  if (s.append_blank() == tb::kOk) {
    for (std::size_t f = 0; f < st.size(); ++f) {
      const int pos = static_cast<int>(f + 1);
      switch (st[f].type) {
        case 'C': s.put(pos, xr::Value("new")); break;
        case 'N': s.put(pos, xr::Value::number(1, 0)); break;
        case 'L': s.put(pos, xr::Value(true)); break;
        case 'D': s.put(pos, xr::Value::date({2024, 2, 29})); break;
        case 'M': s.put(pos, xr::Value::long_text(std::string(600, 'q'))); break;
      }
    }
  }
  if (s.close() != tb::kOk) return 0;
  if (s.use(base) != tb::kOk) __builtin_trap();  // what opened before opens after a write
  if (snapshot(s, static_cast<std::uint32_t>(before.size())) != before) __builtin_trap();
  if (flags & 4 && !st.empty() && st[0].type != 'M') s.create_index(base + "2", st[0].name);
  if (flags & 8) s.pack();
  s.close_all();
  return 0;
}
