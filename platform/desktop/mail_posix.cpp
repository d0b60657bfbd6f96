// Mail on POSIX desktops: the compose window of the desktop's mail client
// through xdg-email when a client is set for "mailto:" links; otherwise (and
// always for sending without a window, which that interface cannot do) the
// message is written as a message file into the user's home folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/desktop/mail.h"
#include "platform/desktop/desktop_posix.h"

namespace xr::mail {
namespace {

// The desktop file of the mail client set for "mailto:", or "" when none.
std::string mail_client() {
  if (!posix::on_path("xdg-email")) return "";
  posix::Run r = posix::run_program({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, true);
  if (!r.started || r.status != 0) return "";
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string boundary_for(std::string_view note) {
  for (unsigned n = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid());; ++n) {
    const std::string b = "=_xr_part_" + std::to_string(n);
    if (note.find(b) == std::string_view::npos) return b;
  }
}

// Writes the file under a name no other file has, created exclusively.
Outcome save(const std::string& text) {
  Outcome o;
  const std::string folder = posix::home_folder();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int n = 0; n < 1000; ++n) {
    const std::string file =
        folder + "/XR_SendMail-" + stamp + (n ? "-" + std::to_string(n) : std::string()) + ".eml";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      o.code = errno == ENOSPC ? kDiskFull : kFailure;
      return o;
    }
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
      const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0 && !err) err = errno ? errno : EIO;
    if (err) {
      ::unlink(file.c_str());  // a cut message file is worse than none
      o.code = err == ENOSPC || err == EFBIG ? kDiskFull : kFailure;
      return o;
    }
    o.code = kSavedAsFile;
    o.file = file;
    return o;
  }
  return o;
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here(4096, '\0');
  while (!::getcwd(here.data(), here.size())) {
    if (errno != ERANGE) return path;
    here.resize(here.size() * 2);
  }
  here.resize(std::strlen(here.c_str()));
  if (here.empty() || here.back() != '/') here += '/';
  return here + path;
}

}  // namespace

Outcome send(const Message& message, bool compose_window) {
  Outcome o;
  std::string attachment;
  if (message.attachment) {
    struct stat st {};
    if (::stat(message.attachment->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      o.code = kAttachmentNotFound;
      return o;
    }
    std::ifstream in(*message.attachment, std::ios::binary);
    if (!in) {
      o.code = kAttachmentOpenFailure;
      return o;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
      o.code = kAttachmentOpenFailure;
      return o;
    }
    attachment = ss.str();
  }
  if (compose_window) {
    const std::string client = mail_client();
    if (!client.empty()) {
      std::vector<std::string> argv = {"xdg-email", "--utf8"};
      auto utf8 = [](const std::string& s) {  // code page 1252 bytes to UTF-8 for the desktop
        static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                          0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
        std::string out;
        for (unsigned char c : s) {
          const unsigned u = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
          if (u < 0x80) out += static_cast<char>(u);
          else if (u < 0x800) out += static_cast<char>(0xC0 | u >> 6), out += static_cast<char>(0x80 | (u & 63));
          else
            out += static_cast<char>(0xE0 | u >> 12), out += static_cast<char>(0x80 | (u >> 6 & 63)),
                out += static_cast<char>(0x80 | (u & 63));
        }
        return out;
      };
      for (const Recipient& r : message.cc)
        if (r.address && !r.address->empty()) argv.insert(argv.end(), {"--cc", utf8(*r.address)});
      if (message.subject) argv.insert(argv.end(), {"--subject", utf8(*message.subject)});
      if (message.note) argv.insert(argv.end(), {"--body", utf8(*message.note)});
      // A client that is already running takes a relative path against its
      // own folder, not ours.
      if (message.attachment) argv.insert(argv.end(), {"--attach", absolute_path(*message.attachment)});
      for (const Recipient& r : message.to)
        if (r.address && !r.address->empty()) argv.push_back(utf8(*r.address));
      posix::Run r = posix::run_program(argv);
      if (r.started && r.status == 0) {
        o.code = kHandedToClient;
        o.client = client;
        return o;
      }
      // The client would not take it: the message is kept as a file instead.
    }
  }
  std::string note = message.note.value_or("");
  return save(compose(message, attachment, boundary_for(note)));
}

}  // namespace xr::mail
