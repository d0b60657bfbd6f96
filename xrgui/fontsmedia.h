// Fonts installed for the program and removed again (each logged), the
// media player control driven by operation numbers, and an information box
// for a value of any type.
#pragma once

#include <string>

#include "platform/value.h"

namespace xr {

// 0 when the font was installed (removed), -1 otherwise. Shared absent or
// false: for this program only; true: for every program.
int XR_ADDFONT(const std::string& file, const Value& shared = {});
int XR_REMOVEFONT(const std::string& file, const Value& shared = {});

int ADDFONTRESOURCE(const std::string& file);
int REMOVEFONTRESOURCE(const std::string& file);
int ADDFONTRESOURCEEX(const std::string& file, unsigned flags, unsigned reserved);
int REMOVEFONTRESOURCEEX(const std::string& file, unsigned flags, unsigned reserved);

// Drives the media player control whose window handle is given by
// operation number (0-20, others do nothing); the argument is the file of
// operation 9, the logical of 13 and the number of 14, 15, 16 and 20.
long XR_MCIFUNC(long handle, int operation, const Value& argument = {});

// Moves the media player control to a position (operation 20).
void XR_SETPLAYERPOSITION(const std::string& window, const std::string& control, const Value& position);

// Shows the value as XR_TODOSTR renders it in the information box.
void XR_MSGINFO(const Value& value, const Value& title = {});

}  // namespace xr
