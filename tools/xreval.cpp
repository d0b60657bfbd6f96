// xreval [--type] [--window] [--trace] [--input SCRIPT]... EXPR...: evaluates
// each argument as an action text, in order, in one process, and prints the
// text form of each result on a line of its own. The first text that fails
// ends the run with exit code 1.
//
// --input queues a toolkit input script (keys, clicks, ticks; see
// platform/toolkit/input.h) that the dialogs opened by the texts consume;
// --window evaluates the texts inside the start event of a visible main
// window, so dialogs have an active window to open over; --trace writes
// every window shown and what happens to it on standard error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/eval/eval.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/values.h"

namespace {

void write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// Evaluates the texts; 0 when all went well, else 1 after the message.
int evaluate_all(const std::vector<const char*>& texts, bool with_type) {
  for (const char* text : texts) {
    const xr::eval::Result r = xr::eval::evaluate(text);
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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_type = false, in_window = false;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--type") == 0) {
      with_type = true;
    } else if (std::strcmp(argv[first], "--window") == 0) {
      in_window = true;
    } else if (std::strcmp(argv[first], "--trace") == 0) {
      xr::toolkit::stderr_presenter().windows = true;
    } else if (std::strcmp(argv[first], "--input") == 0 && first + 1 < argc) {
      const std::string error = xr::toolkit::queue_input(argv[++first]);
      if (!error.empty()) {
        std::fprintf(stderr, "xreval: %s\n", error.c_str());
        return 1;
      }
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fputs("usage: xreval [--type] [--window] [--trace] [--input SCRIPT]... EXPR...\n", stderr);
    return 1;
  }
  const std::vector<const char*> texts(argv + first, argv + argc);
  int code = 0;
  try {
    if (in_window) {
      xr::toolkit::MainWindow window({
          .name = "XREVAL",
          .title = "xreval",
          .width = xr::toolkit::work_area_width(),
          .height = xr::toolkit::work_area_height(),
          .on_start = [&] {
            code = evaluate_all(texts, with_type);
            xr::toolkit::release_window("XREVAL");
          },
      });
      window.activate();
    } else {
      code = evaluate_all(texts, with_type);
    }
  } catch (const xr::toolkit::Fatal& e) {
    // A programming error the toolkit ends the program for, outside any text.
    std::fflush(stdout);
    std::fprintf(stderr, "xreval: %s\n", e.what());
    return 1;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return code;
}
