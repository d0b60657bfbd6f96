#include "platform/desktop/mail.h"

namespace xr::mail {
namespace {

constexpr const char* kCrLf = "\r\n";

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c == '\r' || c == '\n' || (c < 0x20 && c != '\t')) return false;
  return true;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Quoted-printable body (RFC 2045) with CR LF line ends: every line of the
// text is kept, long lines get soft breaks.
std::string quoted_printable(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out, line;
  auto flush_soft = [&] {
    out += line + "=" + kCrLf;
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      // Trailing blanks of a line would be lost in transport: encode the last.
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        const char b = line.back();
        line.pop_back();
        line += std::string("=") + hex[static_cast<unsigned char>(b) >> 4] + hex[b & 15];
      }
      out += line + kCrLf;
      line.clear();
      continue;
    }
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') piece = std::string(1, static_cast<char>(c));
    else piece = std::string("=") + hex[c >> 4] + hex[c & 15];
    if (line.size() + piece.size() > 75) flush_soft();
    line += piece;
  }
  if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    const char b = line.back();
    line.pop_back();
    line += std::string("=") + hex[static_cast<unsigned char>(b) >> 4] + hex[b & 15];
  }
  return out + line;
}

}  // namespace

std::string base64(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t col = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const unsigned v = b0 << 16 | b1 << 8 | b2;
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    out += i + 1 < bytes.size() ? a[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? a[v & 63] : '=';
    if ((col += 4) == 76) {
      out += kCrLf;
      col = 0;
    }
  }
  if (col) out += kCrLf;
  return out;
}

std::string encode_header_text(std::string_view text) {
  if (plain_ascii(text)) return std::string(text);
  // Encoded words of at most 75 characters, Q encoding of code page 1252.
  static const char* hex = "0123456789ABCDEF";
  const std::string head = "=?windows-1252?Q?", tail = "?=";
  std::string out, word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += std::string(kCrLf) + " ";
    out += head + word + tail;
    word.clear();
  };
  for (unsigned char c : text) {
    std::string piece;
    if (c == ' ') piece = "_";
    else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) piece = std::string(1, static_cast<char>(c));
    else piece = std::string("=") + hex[c >> 4] + hex[c & 15];
    if (head.size() + word.size() + piece.size() + tail.size() > 75) flush();
    word += piece;
  }
  flush();
  return out;
}

std::string mailbox(const Recipient& r) {
  const std::string address = r.address.value_or("");
  if (!r.name || r.name->empty()) return "<" + address + ">";
  std::string name;
  if (plain_ascii(*r.name)) {
    name = "\"";
    for (char c : *r.name) {
      if (c == '"' || c == '\\') name += '\\';
      name += c;
    }
    name += "\"";
  } else {
    name = encode_header_text(*r.name);
  }
  return name + " <" + address + ">";
}

std::string compose(const Message& m, std::string_view attachment_bytes, std::string_view boundary) {
  std::string out;
  auto header = [&](const std::string& name, const std::string& value) { out += name + ": " + value + kCrLf; };
  if (m.originator.address || m.originator.name) header("From", mailbox(m.originator));
  std::string list;
  for (const Recipient& r : m.to) list += (list.empty() ? "" : ", ") + mailbox(r);
  if (!list.empty()) header("To", list);
  list.clear();
  for (const Recipient& r : m.cc) list += (list.empty() ? "" : ", ") + mailbox(r);
  if (!list.empty()) header("Cc", list);
  if (m.subject) header("Subject", encode_header_text(*m.subject));
  if (m.receipt_requested && m.originator.address) header("Disposition-Notification-To", mailbox(m.originator));
  // A message that has not been sent yet: mail programs open it for sending.
  if (m.unread) header("X-Unsent", "1");
  header("MIME-Version", "1.0");
  const std::string text_headers = std::string("Content-Type: text/plain; charset=windows-1252") + kCrLf +
                                   "Content-Transfer-Encoding: quoted-printable" + kCrLf;
  const std::string body = quoted_printable(m.note.value_or("")) + kCrLf;
  if (!m.attachment) {
    out += text_headers + kCrLf + body;
    return out;
  }
  // A file name outside plain ASCII goes as an RFC 2231 parameter.
  const std::string file = file_name_of(*m.attachment);
  std::string param;
  if (plain_ascii(file) && file.find('"') == std::string::npos && file.find('\\') == std::string::npos) {
    param = "=\"" + file + "\"";
  } else {
    static const char* hex = "0123456789ABCDEF";
    param = "*=windows-1252''";
    for (unsigned char c : file) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '_')
        param += static_cast<char>(c);
      else
        param += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
  }
  header("Content-Type", "multipart/mixed; boundary=\"" + std::string(boundary) + "\"");
  out += kCrLf;
  out += "--" + std::string(boundary) + kCrLf + text_headers + kCrLf + body;
  out += "--" + std::string(boundary) + kCrLf;
  out += "Content-Type: application/octet-stream; name" + param + kCrLf;
  out += "Content-Transfer-Encoding: base64" + std::string(kCrLf);
  out += "Content-Disposition: attachment; filename" + param + kCrLf + kCrLf;
  out += base64(attachment_bytes);
  out += "--" + std::string(boundary) + "--" + kCrLf;
  return out;
}

}  // namespace xr::mail
