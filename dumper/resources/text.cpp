/*
 * Turns UTF-16 resource strings into UTF-8, turns strings into the escaped text printed between
 * quotes, and reads UTF-16 strings out of a ByteView. The readers go through ByteView reads, so a
 * string that runs past the data ends in ReadOutside. The two escaping functions share
 * append_escaped, which stops output at kEscapeLimit bytes. utf8 and name_text have no limit.
 */
#include "dumper/resources/text.h"

#include <cstdio>

#include "dumper/output.h"

namespace binspy {

namespace {

// Example: U+00E9 is below 0x800, so it becomes 0xC0|3 and 0x80|0x29, which are the bytes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The short escape of one character, or nullptr when it has none.
const char* simple_escape(std::uint32_t c) {
    switch (c) {
        case 8: return "\\b";
        case 9: return "\\t";
        case 10: return "\\n";
        case 11: return "\\v";
        case 12: return "\\f";
        case 13: return "\\r";
        case '"': return "\\\"";
        case '\'': return "\\'";
        default: return nullptr;
    }
}

// Appends the escaped form of c unless it would take the text past the limit;
// returns false when it did not fit.
bool append_escaped(std::string& out, std::uint32_t c, const char* hex_format) {
    char buf[16];
    const char* piece = simple_escape(c);
    if (!piece) {
        // Printable ASCII is copied as is. Anything else is hex in the caller's format, whose
        // width is a minimum: U+20AC gives "\x20AC" under "\\x%02X".
        if (c >= 0x20 && c <= 0x7E) {
            buf[0] = static_cast<char>(c);
            buf[1] = 0;
        } else {
            std::snprintf(buf, sizeof buf, hex_format, c);
        }
        piece = buf;
    }
    std::string_view p(piece);
    // The check comes before appending, so an escape is never split. At 4095 bytes, a
    // two-character escape such as "\n" ends the text.
    if (out.size() + p.size() > kEscapeLimit) return false;
    out += p;
    return true;
}

}  // namespace

std::string utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // A high surrogate followed by a low one is combined into one code point, e.g. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD.
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string read_utf16z(const ByteView& data, std::uint64_t off) {
    std::u16string s;
    // There is no length bound. The loop ends only at a zero character or when u16 throws at the
    // end of the data.
    for (;; off += 2) {
        char16_t c = static_cast<char16_t>(data.u16(off));
        if (c == 0) return s;
        s += c;
    }
}

// Example: "AB" at offset 8 occupies 8–13 with its terminator, so 14 is returned.
std::uint64_t skip_utf16z(const ByteView& data, std::uint64_t off) {
    while (data.u16(off) != 0) off += 2;
    return off + 2;
}

std::u16string read_utf16(const ByteView& data, std::uint64_t off, std::uint64_t count) {
    // The whole range is checked first, so a count that runs past the data throws before any
    // character is read.
    data.need(off, count * 2);
    std::u16string s;
    s.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) s += static_cast<char16_t>(data.u16(off + 2 * i));
    return s;
}

std::string name_text(const ResourceName& name) {
    if (name.is_ordinal) return std::to_string(name.ordinal);
    return utf8(name.text);
}

std::string escape_utf16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s)
        if (!append_escaped(out, c, "\\x%02X")) break;
    return out;
}

std::string escape_8bit(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!append_escaped(out, static_cast<unsigned char>(c), "\\x%04X")) break;
    return out;
}

}  // namespace binspy
