// Any text handed to the evaluator gives a value or an error message; it
// never crashes, hangs or reads outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/eval/eval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const xr::eval::Result r = xr::eval::evaluate(text);
  if (!r.ok() && !r.value.is_absent()) __builtin_trap();
  // Variables carry over between inputs as they do between xreval arguments;
  // keep the store from growing without end.
  if (size % 64 == 0) xr::eval::variables().clear();
  return 0;
}
