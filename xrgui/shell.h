// Opening files with the application the desktop associates with them, and
// topics of compiled help files in the help viewer.
#pragma once

#include <string>

#include "platform/value.h"

namespace xr {

// 0 when the shell took the file, -1 otherwise (with the log line shown).
int XR_EXECUTE(const std::string& file, const std::string& parameters = {});
// The shell's message for a failure code (code <= 32).
std::string XREXECUTEMESSAGE(long code);

// The program's current help topic and method, as the last call of
// XR_DISPLAYHELPTOPIC set them.
struct HelpSettings {
  Value topic;
  Value method;
};
HelpSettings& XRHELPSETTINGS();

void XR_DISPLAYHELPTOPIC(const std::string& help_file, const Value& topic = {}, const Value& method = {});
// The help viewer's parameters for a help file and topic.
std::string XRHELPPARAMETERS(const std::string& help_file, const Value& topic);

}  // namespace xr
