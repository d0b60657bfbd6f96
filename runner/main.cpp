#include <exception>
#include <string>
#include <vector>

#include "runner/xr_run.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return xr::runner::XR_RUN(arguments);
  } catch (const std::exception&) {
    return 1;  // out of memory: nothing was run that needs reporting
  }
}
