// Work of the table benchmark, one step per run:
//   table_bench append N FILE   creates FILE with 8 fields and appends N records
//   table_bench scan FILE       reads every field of every record
//   table_bench index FILE      indexes FILE on NAME with a progress callback
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/table/table.h"

using namespace xr;
using namespace xr::table;

static int fail(Session& s) {
  std::fprintf(stderr, "table_bench: %s\n", s.last_failure().text.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string step = argv[1];
  Session s;
  if (step == "append" && argc == 4) {
    const long n = std::atol(argv[2]);
    const std::string file = argv[3];
    if (s.create(file, {{"NAME", 'C', 20, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}, {"QTY", 'N', 6, 0},
                        {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}, {"NOTE", 'C', 30, 0}, {"RATE", 'N', 12, 4}}))
      return fail(s);
    if (s.use(file)) return fail(s);
    for (long i = 0; i < n; ++i) {
      const long k = (i * 7919) % n;
      if (s.append_blank() || s.put(1, Value("name " + std::to_string(k))) || s.put(2, Value("city")) ||
          s.put(3, Value::number(i * 0.25, 2)) || s.put(4, Value::number(static_cast<double>(i % 1000))) ||
          s.put(5, Value::date({2000 + static_cast<int>(i % 25), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)})) ||
          s.put(6, Value(i % 2 == 0)) || s.put(7, Value("a note of some length")) ||
          s.put(8, Value::number(i / 7.0, 4)))
        return fail(s);
    }
    return s.close() ? fail(s) : 0;
  }
  if (step == "scan") {
    if (s.use(argv[2], {true, "", false, true})) return fail(s);
    double sum = 0;
    std::size_t text = 0;
    for (s.go_top(); !s.eof(); s.skip()) {
      for (int f = 1; f <= 8; ++f) {
        Value v = s.get(f);
        if (v.is_number()) sum += v.as_number();
        else text += v.as_text().size();
      }
    }
    std::printf("%u records, sum %.2f, %zu text bytes\n", s.record_count(), sum, text);
    return 0;
  }
  if (step == "index") {
    if (s.use(argv[2])) return fail(s);
    const std::uint32_t n = s.record_count();
    std::uint32_t calls = 0;
    auto t0 = std::chrono::steady_clock::now();
    if (s.create_index(std::string(argv[2]) + "_NAME.NTX", "NAME", [&](std::uint32_t) { return ++calls, true; },
                       n > 100 ? n / 100 : 1))
      return fail(s);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("%u keys, %u progress calls, %.3f s\n", n, calls, std::chrono::duration<double>(t1 - t0).count());
    return 0;
  }
  return 2;
}
