// Mail through the user's mail client. A message (originator, recipients,
// subject, note text, one attached file) is handed to the client; where no
// client can take it, it is written as a standard MIME message file (".eml")
// into the user's folder, for the user to send from any mail program.
//
// The Win32 backend is the system's Simple MAPI. The POSIX backend hands the
// message to the desktop's mail client (xdg-email, which always opens the
// client's compose window) when one is configured and a window was asked
// for; otherwise it writes the file. Nothing is ever reported as sent that
// was not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xr::mail {

struct Recipient {
  std::optional<std::string> name;
  std::optional<std::string> address;
};

struct Message {
  std::optional<std::string> subject;
  std::optional<std::string> note;
  Recipient originator;
  std::vector<Recipient> to;
  std::vector<Recipient> cc;
  std::optional<std::string> attachment;  // path of the attached file
  bool unread = true;
  bool receipt_requested = true;
};

// Outcome codes beyond the Simple MAPI return codes (0 success, 1 user
// abort, 2 failure, 4 disk full, 11 attachment not found, 12 attachment open
// failure, ...).
enum Code : int {
  kSuccess = 0,
  kFailure = 2,
  kDiskFull = 4,
  kAttachmentNotFound = 11,
  kAttachmentOpenFailure = 12,
  kNoLibrary = 101,        // the Simple MAPI library could not be loaded
  kNoLogonEntry = 102,     // it has no logon, send or logoff entry
  kNoSendEntry = 103,
  kNoLogoffEntry = 104,
  kLogonFailed = 105,      // no session with the default mail client
  kSavedAsFile = 109,      // written as a message file, not sent
  kHandedToClient = 110,   // in the client's compose window; sending is the user's
};

struct Outcome {
  int code = kFailure;
  std::string file;    // the message file written (kSavedAsFile)
  std::string client;  // the client it was handed to (kHandedToClient)
};

// Sends, or shows the client's compose window when `compose` is true.
Outcome send(const Message& message, bool compose);

// The message in the Internet message format (MIME): headers, the note as
// text, the attachment base64-encoded. Texts are single-byte code page 1252.
// `attachment_bytes` is the attached file's content, `boundary` separates the
// parts (it must not occur in the note).
std::string compose(const Message& message, std::string_view attachment_bytes, std::string_view boundary);

// Pieces of the format, for the backends and tests.
std::string base64(std::string_view bytes);
std::string encode_header_text(std::string_view text);  // RFC 2047 when needed
std::string mailbox(const Recipient& r);                // "Name" <address>

}  // namespace xr::mail
