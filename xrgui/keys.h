// Key capture: symbolic key names ("K_ALT_F4") bound to action texts in a
// window's key table, type-ahead capture of letters and digits into a named
// variable, and the Escape query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "platform/value.h"

namespace xr {

struct KeyName {
  int vk = 0;
  int modifiers = 0;
};

// The key code and modifier value of one of the 240 key names (matched
// exactly and case-sensitively); nullopt for any other text.
std::optional<KeyName> XRKEYNAME(std::string_view name);
// All 240 names in table order (base keys without prefix, then Alt, Shift,
// Control).
std::vector<std::string> XRKEYNAMES();

// An action made once from an action text: each run evaluates the text and
// discards its result. A text that cannot be evaluated is a programming
// error of the caller: the toolkit ends the program with the message.
toolkit::KeyAction XRACTION(const std::string& text);

// Binds (action text given) or releases (absent) the key in the window (an
// absent window name: the toolkit's current window).
void XR_SETKEY(const Value& key, const Value& window, const Value& action);
void XR_SETALLKEY(const Value& type, const Value& window, const std::string& action,
                  const std::string& variable);
void XRASETALLKEY(const std::string& variable, const std::string& character,
                  const std::string& action);
void XR_RELALLKEY(const Value& type, const Value& window);
bool XR_ISESCDEFINED(const Value& window);

}  // namespace xr
