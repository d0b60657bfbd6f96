#include "xrgui/mail.h"

namespace xr {
namespace {

std::optional<std::string> opt(const Value& v) {
  if (v.is_text()) return v.as_text();
  return std::nullopt;
}

constexpr const char* kCodeNames[] = {
    "SUCCESS",          "USER_ABORT",       "FAILURE",           "LOGON_FAILURE",        "DISK_FULL",
    "INSUFFICIENT_MEMORY", "ACCESS_DENIED", nullptr,             "TOO_MANY_SESSIONS",    "TOO_MANY_FILES",
    "TOO_MANY_RECIPIENTS", "ATTACHMENT_NOT_FOUND", "ATTACHMENT_OPEN_FAILURE", "ATTACHMENT_WRITE_FAILURE",
    "UNKNOWN_RECIPIENT", "BAD_RECIPTYPE",   "NO_MESSAGES",       "INVALID_MESSAGE",      "TEXT_TOO_LARGE",
    "INVALID_SESSION",  "TYPE_NOT_SUPPORTED", "AMBIGUOUS_RECIPIENT", "MESSAGE_IN_USE",   "NETWORK_FAILURE",
    "INVALID_EDITFIELDS", "INVALID_RECIPS", "NOT_SUPPORTED"};

}  // namespace

mail::Message XRMAILMESSAGE(const Value& subject, const Value& text, const Value& from_name,
                            const Value& from_address, const Value& to_name, const Value& to_address,
                            const Value& attachment) {
  mail::Message m;
  m.subject = opt(subject);
  m.note = opt(text);
  m.originator = {opt(from_name), opt(from_address)};
  m.to.push_back({opt(to_name), opt(to_address)});
  if (attachment.is_text() && !attachment.as_text().empty()) m.attachment = attachment.as_text();
  m.unread = true;             // flags 3: unread and receipt requested
  m.receipt_requested = true;
  return m;
}

int XR_MAPISENDMAIL(const Value&, const Value& subject, const Value& text, const Value& from_name,
                    const Value& from_address, const Value& to_name, const Value& to_address, const Value&,
                    const Value&, const Value& attachment, int send_flag, mail::Outcome* outcome) {
  if (send_flag != 0 && send_flag != 8) return 108;
  const mail::Message m = XRMAILMESSAGE(subject, text, from_name, from_address, to_name, to_address, attachment);
  mail::Outcome o = mail::send(m, send_flag == 8);
  if (outcome) *outcome = o;
  return o.code;
}

std::string XRMAILSTATUS(int result, int send_flag, const mail::Outcome& outcome) {
  const std::string head = "XR_SendMail ";
  const std::string mode = "Modo: MAPI, ";
  switch (result) {
    case 0: return head + "NOTIFY: " + mode + "RC: 0 (SUCCESS)";
    case 1: return head + "WARNING: " + mode + "RC: 1 (USER_ABORT)";
    case 101: return head + "ERROR: " + mode + "Unable to load library MAPI32.DLL";
    case 102: return head + "ERROR: " + mode + "Function MAPILogon not found in library MAPI32.DLL";
    case 103: return head + "ERROR: " + mode + "Function MAPISendMail not found in library MAPI32.DLL";
    case 104: return head + "ERROR: " + mode + "Function MAPILogoff not found in library MAPI32.DLL";
    case 105: return head + "ERROR: " + mode + "Unable to Logon into Default eMail Client";
    case 108: return head + "ERROR: " + mode + "invalid parameter for preview: " + std::to_string(send_flag);
    // Outcomes of mail clients that cannot send on the program's behalf:
    // the message is not sent, and the text says where it went instead.
    case mail::kSavedAsFile:
      return head + "WARNING: " + mode + "RC: 109 (NOT SENT, SAVED AS " + outcome.file + ")";
    case mail::kHandedToClient:
      return head + "NOTIFY: " + mode + "RC: 110 (IN THE COMPOSE WINDOW OF " + outcome.client + ", NOT YET SENT)";
    default: break;
  }
  if (result >= 2 && result <= 26 && kCodeNames[result])
    return head + "ERROR: " + mode + "RC: " + std::to_string(result) + " (" + kCodeNames[result] + ")";
  return head + "ERROR: " + mode + "RC: " + std::to_string(result) + " (UNKNOWN ERROR)";
}

int XR_SENDMAIL(int method, int language, std::string& status, const Value& subject, const Value& text,
                const Value& from_name, const Value& from_address, const Value& to_name, const Value& to_address,
                const Value& cc_name, const Value& cc_address, const Value& attachment) {
  if (method == 1 || method == 2) {
    const int flag = method == 1 ? 8 : 0;
    mail::Outcome o;
    const int rc = XR_MAPISENDMAIL(Value(), subject, text, from_name, from_address, to_name, to_address, cc_name,
                                   cc_address, attachment, flag, &o);
    status = XRMAILSTATUS(rc, flag, o);
    return rc;
  }
  if (method == 0) {
    if (language == 0) status = "XR_SendMail con protocolo SMTP no esta implementado";
    else if (language == 1) status = "XR_SendMail with SMTP protocol,  not implemented";
    return -1;
  }
  if (language == 0) status = "XR_SendMail: modo de envio invalido: " + std::to_string(method);
  else if (language == 1) status = "XR_SendMail: invalid send method: " + std::to_string(method);
  return -2;
}

}  // namespace xr
