// xreval [--type] EXPR...: evaluates each argument as an action text, in
// order, in one process, and prints the text form of each result on a line
// of its own. The first text that fails ends the run with exit code 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/eval/eval.h"
#include "xrlib/values.h"

namespace {

void write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  bool with_type = false;
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--type") == 0) {
    with_type = true;
    ++first;
  }
  if (first >= argc) {
    std::fputs("usage: xreval [--type] EXPR...\n", stderr);
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    const xr::eval::Result r = xr::eval::evaluate(argv[i]);
    if (!r.ok()) {
      std::fflush(stdout);
      std::fprintf(stderr, "xreval: %s\n", r.error.c_str());
      return 1;
    }
    std::string line;
    if (with_type) {
      line += xr::eval::type_letter(r.value);
      line += ' ';
    }
    if (r.has_value) line += xr::XR_TODOSTR(r.value);
    line += '\n';
    write(line);
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
