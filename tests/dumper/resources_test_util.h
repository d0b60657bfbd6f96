// Helpers for the resource tests: the shared byte builder and a runner that
// captures what a renderer prints with the resource options it needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/view.h"
#include "tests/dumper/byte_builder.h"

namespace binspy::test {

using testing::Bytes;

// Runs f with the resource options given and returns what it printed.
template <class F>
std::string printed(F f, bool headers = false, bool data = true) {
    DumpOptions saved = options();
    options().resource_headers = headers;
    options().resource_data = data;
    std::string text = testing::captured_output(f);
    options() = saved;
    return text;
}

}  // namespace binspy::test
