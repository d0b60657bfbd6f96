// Registry access with one error report for a key that cannot be opened, and
// the two environment checks the deletions make first.
#pragma once

#include <string>

#include "platform/value.h"

namespace xr {

// The value as text ("" when empty or missing); "*ERROR*" when the key could
// not be opened or created.
std::string XR_GETREG(const Value& root, const std::string& key, const std::string& name);
// Writes the value as a string value: a date as its text, a logical as ".T."
// or ".F.", a number as its decimal text without leading blanks.
void XR_SETREG(const Value& root, const std::string& key, const std::string& name, const Value& value);
void XR_DELREGKEY(const Value& root, const std::string& key, const std::string& subkey);
void XR_DELREGVAL(const Value& root, const std::string& key, const std::string& name);
bool XR_ISNT();
bool XR_NT_ADMINISTRATOR();

// The text a value is stored as (the conversions of XR_SETREG).
std::string XRREGTEXT(const Value& value);

}  // namespace xr
