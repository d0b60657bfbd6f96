// Win32 backend of mail: the system's Simple MAPI, loaded from MAPI32.DLL at
// the moment of sending and released afterwards, so a system without a mail
// client runs everything else all the same. One session per message: logon
// (new session, logon interface allowed), send, logoff.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <mapi.h>

#include <string>
#include <vector>

#include "platform/desktop/mail.h"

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

// The default mail client, as the system registers it for Simple MAPI.
bool has_default_client() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    char name[256] = "";
    DWORD size = sizeof name;
    if (::RegGetValueA(root, "Software\\Clients\\Mail", nullptr, RRF_RT_REG_SZ, nullptr, name, &size) ==
            ERROR_SUCCESS &&
        name[0])
      return true;
  }
  return false;
}

template <typename F>
F entry(HMODULE dll, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
}

int send_with(HMODULE mapi, const Message& message, bool compose) {
  auto logon = entry<LPMAPILOGON>(mapi, "MAPILogon");
  if (!logon) return kNoLogonEntry;
  auto send_mail = entry<LPMAPISENDMAIL>(mapi, "MAPISendMail");
  if (!send_mail) return kNoSendEntry;
  auto logoff = entry<LPMAPILOGOFF>(mapi, "MAPILogoff");
  if (!logoff) return kNoLogoffEntry;
  // Without a default client there is nobody to log on to. The library a
  // system ships without one may still accept the logon and hand the message
  // to whatever opens mail addresses, reporting a success for a message that
  // nobody sent (and without its attachment).
  if (!has_default_client()) return kLogonFailed;
  LHANDLE session = 0;
  if (logon(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS)
    return kLogonFailed;
  std::vector<MapiRecipDesc> recipients;
  for (const Recipient& r : message.to) recipients.push_back(recipient(r, MAPI_TO));
  for (const Recipient& r : message.cc) recipients.push_back(recipient(r, MAPI_CC));
  MapiRecipDesc originator = recipient(message.originator, MAPI_ORIG);
  MapiFileDesc file{};
  file.nPosition = static_cast<ULONG>(-1);
  // The client resolves a relative path against its own folder: it gets the
  // full path of the file named in ours.
  std::string full;
  if (message.attachment) {
    const DWORD need = ::GetFullPathNameA(message.attachment->c_str(), 0, nullptr, nullptr);
    if (need > 0) {
      full.assign(need, '\0');
      const DWORD got = ::GetFullPathNameA(message.attachment->c_str(), need, full.data(), nullptr);
      full.resize(got > 0 && got < need ? got : 0);
    }
    if (full.empty()) full = *message.attachment;
  }
  file.lpszPathName = message.attachment ? full.data() : nullptr;
  MapiMessage m{};
  m.lpszSubject = text(message.subject);
  m.lpszNoteText = text(message.note);
  m.flFlags = (message.unread ? MAPI_UNREAD : 0) | (message.receipt_requested ? MAPI_RECEIPT_REQUESTED : 0);
  m.lpOriginator = message.originator.name || message.originator.address ? &originator : nullptr;
  m.nRecipCount = static_cast<ULONG>(recipients.size());
  m.lpRecips = recipients.empty() ? nullptr : recipients.data();
  m.nFileCount = message.attachment ? 1 : 0;
  m.lpFiles = message.attachment ? &file : nullptr;
  const ULONG rc = send_mail(session, 0, &m, compose ? MAPI_DIALOG : 0, 0);
  logoff(session, 0, 0, 0);
  return static_cast<int>(rc);
}

}  // namespace

Outcome send(const Message& message, bool compose) {
  Outcome o;
  const UINT before = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE mapi = ::LoadLibraryA("MAPI32.DLL");
  ::SetErrorMode(before);
  if (!mapi) {
    o.code = kNoLibrary;
    return o;
  }
  o.code = send_with(mapi, message, compose);
  ::FreeLibrary(mapi);
  return o;
}

}  // namespace xr::mail
