// The clipboard of the toolkit model: one content in one or more formats.
// Data is kept as the bytes put there (a text with its terminating zero
// byte is the caller's choice). Another program may hold the clipboard
// open; then it cannot be opened and nothing changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xr::toolkit {

inline constexpr std::string_view kClipboardText = "CF_TEXT";
inline constexpr std::string_view kClipboardRtf = "Rich Text Format";

// Replaces the whole content by data in one format; false when the
// clipboard cannot be opened.
bool clipboard_set(std::string_view format, std::string_view data);
// Adds a further format to the present content.
bool clipboard_add(std::string_view format, std::string_view data);
// The data in a format; nullopt when the content has no such format or the
// clipboard cannot be opened.
std::optional<std::string> clipboard_get(std::string_view format);
std::vector<std::string> clipboard_formats();
bool clipboard_clear();
// Another program holds the clipboard open (tests).
void set_clipboard_busy(bool busy);
bool clipboard_busy();

}  // namespace xr::toolkit
