// Sending a file by mail through the user's mail client, with a one-line
// status text for every outcome.
#pragma once

#include <string>

#include "platform/desktop/mail.h"
#include "platform/value.h"

namespace xr {

// The message of one call: originator, the "to" recipient (the "cc" one is
// prepared by callers but not passed, as the message declares one
// recipient), subject, note and the attached file (none when absent or
// empty). Absent texts stay absent.
mail::Message XRMAILMESSAGE(const Value& subject, const Value& text, const Value& from_name,
                            const Value& from_address, const Value& to_name, const Value& to_address,
                            const Value& attachment);

// Send flag 0 sends without a window, 8 shows the client's compose window;
// any other flag gives 108 without sending. `outcome` (optional) receives the
// backend's details (the message file written, the client it went to).
int XR_MAPISENDMAIL(const Value& window, const Value& subject, const Value& text, const Value& from_name,
                    const Value& from_address, const Value& to_name, const Value& to_address,
                    const Value& cc_name, const Value& cc_address, const Value& attachment, int send_flag,
                    mail::Outcome* outcome = nullptr);

// Method 1 compose window, 2 without window, 0 SMTP (not provided: -1),
// other: -2. Language 0 Spanish, 1 English for methods 0 and invalid ones;
// any other language leaves the status as it was.
int XR_SENDMAIL(int method, int language, std::string& status, const Value& subject, const Value& text,
                const Value& from_name, const Value& from_address, const Value& to_name, const Value& to_address,
                const Value& cc_name, const Value& cc_address, const Value& attachment);

// The status text of a result of methods 1 and 2.
std::string XRMAILSTATUS(int result, int send_flag, const mail::Outcome& outcome = {});

}  // namespace xr
