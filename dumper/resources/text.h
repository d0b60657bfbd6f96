// Text helpers shared by the resource renderers: resource names, UTF-16
// strings read from resource data, the two escaping functions that turn a
// string into the text printed between quotes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "dumper/view.h"

namespace binspy {

// A resource type or name: an ordinal, or a UTF-16 string.
struct ResourceName {
    bool is_ordinal = true;
    std::uint16_t ordinal = 0;
    std::u16string text;

    static ResourceName from_ordinal(std::uint16_t id) { return {true, id, {}}; }
    static ResourceName from_text(std::u16string s) { return {false, 0, std::move(s)}; }
};

// Type and name strings longer than this are cut before they reach the renderers.
inline constexpr std::size_t kMaxResourceNameChars = 254;

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8(std::u16string_view s);

// Zero-terminated UTF-16 string at off; throws ReadOutside when the data ends
// before the terminator. The string is returned without its terminator.
std::u16string read_utf16z(const ByteView& data, std::uint64_t off);
// Offset just past the terminator of the zero-terminated UTF-16 string at off.
std::uint64_t skip_utf16z(const ByteView& data, std::uint64_t off);
// count UTF-16 characters at off.
std::u16string read_utf16(const ByteView& data, std::uint64_t off, std::uint64_t count);

inline std::uint64_t align4(std::uint64_t off) { return (off + 3) & ~std::uint64_t(3); }

// The text that stands for a resource name in the first line of a rendered
// resource: the ordinal in decimal, or the string itself (not quoted).
std::string name_text(const ResourceName& name);

// The escaped forms printed between double quotes. Each keeps at most
// kEscapeLimit characters of output: a string whose escaped form is longer is cut
// before the first character that no longer fits whole.
inline constexpr std::size_t kEscapeLimit = 4096;
std::string escape_utf16(std::u16string_view s);
std::string escape_8bit(std::string_view s);

}  // namespace binspy
