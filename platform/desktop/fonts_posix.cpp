#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/desktop/fonts.h"
#include "platform/os/os.h"
#include "platform/desktop/desktop_posix.h"

namespace xr::fonts {
namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Font files by their first bytes: TrueType and OpenType (single and
// collections), Type 1 (binary and text form) and Windows bitmap fonts.
bool looks_like_font(const std::string& bytes) {
  if (bytes.size() < 12) return false;
  const std::string head = bytes.substr(0, 4);
  if (head == std::string("\x00\x01\x00\x00", 4) || head == "OTTO" || head == "true" || head == "ttcf" ||
      head == "wOFF" || head == "wOF2")
    return true;
  if (static_cast<unsigned char>(bytes[0]) == 0x80 && bytes[1] == 1) return true;  // PFB
  if (bytes.rfind("%!PS-AdobeFont", 0) == 0 || bytes.rfind("%!FontType1", 0) == 0) return true;
  if (bytes.rfind("MZ", 0) == 0) return true;  // a .FON resource file
  return false;
}

void refresh_cache(const std::string& folder) {
  if (posix::on_path("fc-cache")) posix::run_program({"fc-cache", folder});
}

int add(std::string_view file) {
  const std::string path = os::native_path(file);
  std::optional<std::string> bytes = os::read_file(path);
  if (!bytes || !looks_like_font(*bytes)) return 0;
  const std::string folder = install_folder();
  std::string made;
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    made = folder.substr(0, at);
    ::mkdir(made.c_str(), 0755);
  }
  const std::string target = folder + "/" + base_name(path);
  const std::string tmp = target + ".part" + std::to_string(::getpid());
  if (!os::write_file(tmp, *bytes) || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  refresh_cache(folder);
  return 1;
}

int remove(std::string_view file) {
  const std::string folder = install_folder();
  const std::string target = folder + "/" + base_name(os::native_path(file));
  if (::unlink(target.c_str()) != 0) return 0;
  refresh_cache(folder);
  return 1;
}

}  // namespace

std::string install_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string base = data && *data == '/' ? std::string(data) : posix::home_folder() + "/.local/share";
  return base + "/fonts/xr";
}

int add_font_resource(std::string_view file) { return add(file); }
int remove_font_resource(std::string_view file) { return remove(file); }
int add_font_resource_ex(std::string_view file, unsigned, unsigned) { return add(file); }
int remove_font_resource_ex(std::string_view file, unsigned, unsigned) { return remove(file); }

}  // namespace xr::fonts
