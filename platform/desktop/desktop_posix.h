// Running the desktop's helper programs (xdg-open, xdg-email, xdg-mime,
// fc-cache) from the POSIX backends: argument vectors, no shell.
#pragma once

#include <string>
#include <vector>

namespace xr::posix {

struct Run {
  bool started = false;  // false: the program was not found or could not start
  int status = -1;       // exit status; 128 + n after signal n
  std::string output;    // standard output, when asked for
};

// Runs the program (searched on PATH) with standard input on the null
// device and waits for it.
Run run_program(const std::vector<std::string>& argv, bool capture_output = false);

// True when the program is found on PATH.
bool on_path(const std::string& program);

// The user's home folder ($HOME).
std::string home_folder();

}  // namespace xr::posix
