// The message catalogue: message source files ("<id>_MSG??.HLP") compiled
// into the message table "<id>_MSG.DBF" with its index "<id>_MSG01.NTX", and
// messages looked up by number, their placeholders filled from named
// variables, shown in the option window.
#pragma once

#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

// Rebuilds the message table from the source files in the current folder.
// Display: absent or "ON" shows the progress boxes, "OFF" does not.
bool XR_MSGUP(const std::string& id, const std::string& version, const std::string& release,
              const Value& display = {});

// Reports a sequence error (the state before the offending line) or a value
// error of the source line being compiled, and marks the compilation failed.
void MSG_ERRORSEC(int state);
void MSG_ERRORVAL(std::string_view value);

// What XR_MSG hands to the option window for one message.
struct MsgWindow {
  std::string text;         // placeholders filled
  std::string title;        // id + NNNNN + " " + title text
  std::string help_action;  // "XR_MSGHELP(NNNNN,      position)"
  std::string style;        // "C", "W" or "N"
  int close_key = 0;        // 0 Enter, 2 Control+Enter
  bool wait = true;
  double row = 0;
  bool beep = false;
};

// Looks the message up and prepares its window; on failure the log lines
// are written (with display) and false is answered.
bool XRMSGPREPARE(const Value& id, const Value& number, const Value& position, MsgWindow& out);

// Shows message `number` of the catalogue `id` at grid row `position`:
// true after it was shown, -1 after an error was logged. Mode is not used.
Value XR_MSG(const Value& id, const Value& number, const Value& position, const Value& mode = {});
// The help action of a shown message. It names no catalogue, so there is no
// documentation it could open: F1 (or the help button) leaves the message
// on screen and changes nothing, instead of failing as an unknown call.
void XR_MSGHELP(const Value& number, const Value& position);

// The placeholder filling of a message text ("@.NAME.@" from the named
// variables); false with the log line written when a name is reserved or a
// value of an unusable type.
bool XRMSGFILL(std::string& text, const std::string& nnnnn);

}  // namespace xr
