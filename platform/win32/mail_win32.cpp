// Win32 backend of mail: the system's Simple MAPI, loaded from MAPI32.DLL at
// the moment of sending and released afterwards, so a system without a mail
// client runs everything else all the same.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <mapi.h>

#include <vector>

#include "platform/mail.h"

namespace xr::mail {
namespace {

char* text(const std::optional<std::string>& s) { return s ? const_cast<char*>(s->c_str()) : nullptr; }

MapiRecipDesc recipient(const Recipient& r, ULONG kind) {
  MapiRecipDesc d{};
  d.ulRecipClass = kind;
  d.lpszName = text(r.name);
  d.lpszAddress = text(r.address);
  return d;
}

}  // namespace

Outcome send(const Message& message, bool compose) {
  Outcome o;
  const UINT before = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE mapi = ::LoadLibraryA("MAPI32.DLL");
  ::SetErrorMode(before);
  if (!mapi) return o;  // no mail client: a failure, nothing sent
  auto send_mail = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(::GetProcAddress(mapi, "MAPISendMail")));
  if (!send_mail) {
    ::FreeLibrary(mapi);
    return o;
  }
  std::vector<MapiRecipDesc> recipients;
  for (const Recipient& r : message.to) recipients.push_back(recipient(r, MAPI_TO));
  for (const Recipient& r : message.cc) recipients.push_back(recipient(r, MAPI_CC));
  MapiRecipDesc originator = recipient(message.originator, MAPI_ORIG);
  MapiFileDesc file{};
  file.nPosition = static_cast<ULONG>(-1);
  file.lpszPathName = text(message.attachment);
  MapiMessage m{};
  m.lpszSubject = text(message.subject);
  m.lpszNoteText = text(message.note);
  m.flFlags = (message.unread ? MAPI_UNREAD : 0) | (message.receipt_requested ? MAPI_RECEIPT_REQUESTED : 0);
  m.lpOriginator = message.originator.name || message.originator.address ? &originator : nullptr;
  m.nRecipCount = static_cast<ULONG>(recipients.size());
  m.lpRecips = recipients.empty() ? nullptr : recipients.data();
  m.nFileCount = message.attachment ? 1 : 0;
  m.lpFiles = message.attachment ? &file : nullptr;
  o.code = static_cast<int>(send_mail(0, 0, &m, MAPI_LOGON_UI | (compose ? MAPI_DIALOG : 0), 0));
  ::FreeLibrary(mapi);
  return o;
}

}  // namespace xr::mail
