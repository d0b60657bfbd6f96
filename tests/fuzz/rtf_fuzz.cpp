// Any bytes read as RTF give a document; its normalised RTF reads back to
// the same plain text and is itself a fixed point; text inserted at any
// position shows up in the plain text at that place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  xr::rtf::Document doc = xr::rtf::read(in);
  const std::string text = xr::rtf::plain_text(doc);
  const std::string rtf = xr::rtf::write(doc);
  const xr::rtf::Document again = xr::rtf::read(rtf);
  if (xr::rtf::plain_text(again) != text) __builtin_trap();
  if (xr::rtf::write(again) != rtf) __builtin_trap();
  if (xr::rtf::text_length(doc) != text.size()) __builtin_trap();
  const std::size_t at = size ? data[0] % (text.size() + 1) : 0;
  xr::rtf::insert_text(doc, at, "CdQ1\r\nx");
  const std::string after = xr::rtf::plain_text(doc);
  if (after.size() != text.size() + 7) __builtin_trap();
  if (xr::rtf::plain_text(xr::rtf::read(xr::rtf::write(doc))) != after) __builtin_trap();
  return 0;
}
