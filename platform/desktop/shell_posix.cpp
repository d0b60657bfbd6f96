#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/desktop/desktop_posix.h"
#include "platform/desktop/shell.h"

namespace xr::shell {
namespace {

constexpr long kOpened = 42;  // any value above 32 tells success
constexpr long kFileNotFound = 2;
constexpr long kPathNotFound = 3;
constexpr long kAccessDenied = 5;
constexpr long kNoAssociation = 31;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_address(std::string_view file) {
  return file.find("://") != std::string_view::npos || lower(file.substr(0, 7)) == "mailto:";
}

// The help file named in the viewer's parameters: "-mapid N file",
// "\"file::/topic.htm\"" or "\"file\"".
std::string help_file_of(std::string_view params) {
  std::vector<std::string> args = os::split_command_line(std::string("hh ") + std::string(params));
  if (args.size() >= 4 && args[1] == "-mapid") return args[3];
  if (args.size() < 2) return {};
  std::string f = args[1];
  const std::size_t topic = f.find("::");
  if (topic != std::string::npos) f.resize(topic);
  return f;
}

long open_with_desktop(const std::string& target) {
  if (target.empty()) return kFileNotFound;
  if (!is_address(target)) {
    const std::string path = os::native_path(target);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      const std::size_t slash = path.find_last_of('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
      return ::access(folder.c_str(), F_OK) == 0 ? kFileNotFound : kPathNotFound;
    }
    if (::access(path.c_str(), R_OK) != 0) return kAccessDenied;
  }
  if (!posix::on_path("xdg-open")) return kNoAssociation;
  const std::string arg = is_address(target) ? target : os::native_path(target);
  posix::Run r = posix::run_program({"xdg-open", arg});
  if (!r.started) return kNoAssociation;
  switch (r.status) {
    case 0: return kOpened;
    case 2: return kFileNotFound;
    default: return kNoAssociation;  // no application could take it
  }
}

}  // namespace

long execute(std::string_view, std::string_view file, std::string_view parameters, std::string_view,
             int) {
  const std::string name = lower(file);
  if (name == "notepad" || name == "notepad.exe") {
    std::vector<std::string> args = os::split_command_line(std::string("notepad ") + std::string(parameters));
    return open_with_desktop(args.size() > 1 ? args[1] : std::string());
  }
  if (name == "hh" || name == "hh.exe") return open_with_desktop(help_file_of(parameters));
  return open_with_desktop(std::string(file));
}

}  // namespace xr::shell
