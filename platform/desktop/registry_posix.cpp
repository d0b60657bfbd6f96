// The registry kept in files: one per root key, a text layout of keys and
// values that a person can read:
//
//   XR-REGISTRY 1
//   [Software\Firm\App]
//   "Name"=1:48656c6c6f00
//
// Values are "type:hex bytes"; key and value names are written with "\" and
// '"' escaped inside value names. Every change reads the file, changes the
// tree in memory and writes it to a temporary file that is renamed over the
// old one, all under an exclusive lock of a lock file beside it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "platform/desktop/registry.h"

namespace xr::registry {
namespace {

constexpr int kNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kKeyHasSubkeys = 5;  // the platform refuses to delete a key that has subkeys

std::string upper(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

const char* hive_name(std::uint32_t root) {
  switch (root) {
    case kClassesRoot: return "HKEY_CLASSES_ROOT";
    case kCurrentUser: return "HKEY_CURRENT_USER";
    case kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kUsers: return "HKEY_USERS";
    case kCurrentConfig: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
  }
}

std::string config_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config";
}

struct Value {
  std::string name;  // as written first
  Data data;
};
struct Key {
  std::string path;                    // as written first
  std::map<std::string, Value> values;  // by upper-case name
};
// Keys by upper-case path; the root itself is "".
using Tree = std::map<std::string, Key>;

// Splits "a\\b\\\\c\\" into its non-empty parts, joined again with one "\".
std::string clean_path(const std::string& path) {
  std::string out, part;
  auto flush = [&] {
    if (!part.empty()) out += (out.empty() ? "" : "\\") + part;
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') flush();
    else part += c;
  }
  flush();
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += d[c >> 4], out += d[c & 15];
  return out;
}
bool unhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    const int hi = v(text[i]), lo = v(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}
std::string quote(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

std::string render(const Tree& tree) {
  std::string out = "XR-REGISTRY 1\n";
  for (const auto& [k, key] : tree) {
    if (k.empty() && key.values.empty()) continue;
    out += "[" + key.path + "]\n";
    for (const auto& [n, v] : key.values)
      out += quote(v.name) + "=" + std::to_string(v.data.type) + ":" + hex(v.data.bytes) + "\n";
  }
  return out;
}

// Reads the layout written by render(); a line it cannot read is skipped, so
// a file edited by hand loses only that line.
Tree parse(const std::string& text) {
  Tree tree;
  tree[""] = Key{};
  Key* cur = &tree[""];
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string path = clean_path(line.substr(1, line.size() - 2));
      // Parents exist whenever a child does.
      std::string parent;
      for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = path.find('\\', at);
        parent = path.substr(0, next);
        Key& k = tree[upper(parent)];
        if (k.path.empty()) k.path = parent;
        at = next == std::string::npos ? next : next + 1;
      }
      cur = &tree[upper(path)];
      continue;
    }
    if (line.empty() || line[0] != '"') continue;
    std::string name;
    std::size_t i = 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        name += line[i] == 'n' ? '\n' : line[i];
      } else {
        name += line[i];
      }
    }
    if (i + 1 >= line.size() || line[i + 1] != '=') continue;
    const std::string rest = line.substr(i + 2);
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) continue;
    Data d;
    d.type = static_cast<std::uint32_t>(std::strtoul(rest.substr(0, colon).c_str(), nullptr, 10));
    if (!unhex(rest.substr(colon + 1), d.bytes)) continue;
    cur->values[upper(name)] = Value{name, d};
  }
  return tree;
}

// The store of one root key: the file, read and (for changes) rewritten
// under the lock.
class Store {
 public:
  explicit Store(std::uint32_t root) {
    const char* hive = hive_name(root);
    if (!hive) {
      code_ = kInvalidHandle;
      return;
    }
    folder_ = config_folder() + "/xr-registry";
    file_ = folder_ + "/" + hive;
  }
  ~Store() {
    if (lock_ >= 0) ::close(lock_);
  }
  int code() const { return code_; }

  // Takes the lock (shared to read, exclusive to change) and reads the tree.
  bool load(bool exclusive) {
    if (code_) return false;
    if (exclusive) make_folders();
    const std::string lock_file = file_ + ".lock";
    lock_ = ::open(lock_file.c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (lock_ < 0) {
      if (!exclusive && errno == ENOENT) {  // nothing stored yet
        tree_[""] = Key{};
        return true;
      }
      code_ = kAccessDenied;
      return false;
    }
    while (::flock(lock_, exclusive ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return code_ = kAccessDenied, false;
    std::string text;
    if (FILE* f = std::fopen(file_.c_str(), "rb")) {
      char buf[65536];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    tree_ = parse(text);
    return true;
  }
  bool save() {
    const std::string tmp = file_ + ".tmp" + std::to_string(::getpid());
    const std::string text = render(tree_);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return code_ = kAccessDenied, false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return code_ = kAccessDenied, false;
    }
    return true;
  }
  Tree& tree() { return tree_; }
  Key* find(const std::string& path) {
    auto it = tree_.find(upper(clean_path(path)));
    return it == tree_.end() ? nullptr : &it->second;
  }
  Key& make(const std::string& raw) {
    const std::string path = clean_path(raw);
    Key* k = nullptr;
    for (std::size_t at = 0;;) {
      const std::size_t next = path.find('\\', at);
      const std::string part = path.substr(0, next);
      k = &tree_[upper(part)];
      if (k->path.empty()) k->path = part;
      if (next == std::string::npos) break;
      at = next + 1;
    }
    return *k;
  }

 private:
  void make_folders() {
    std::string path;
    std::stringstream parts(folder_);
    std::string part;
    while (std::getline(parts, part, '/')) {
      if (part.empty()) continue;
      path += "/" + part;
      ::mkdir(path.c_str(), 0700);
    }
  }
  int code_ = 0;
  std::string folder_, file_;
  int lock_ = -1;
  Tree tree_;
};

}  // namespace

std::string store_file(std::uint32_t root) {
  const char* hive = hive_name(root);
  return hive ? config_folder() + "/xr-registry/" + hive : std::string();
}

int open_key(std::uint32_t root, const std::string& path, bool create) {
  Store s(root);
  if (!s.load(create)) return s.code();
  if (s.find(path)) return 0;
  if (!create) return kNotFound;
  s.make(path);
  return s.save() ? 0 : s.code();
}

std::optional<Data> query_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Store s(root);
  if (!s.load(false)) return std::nullopt;
  Key* k = s.find(path);
  if (!k) return std::nullopt;
  auto it = k->values.find(upper(name));
  if (it == k->values.end()) return std::nullopt;
  return it->second.data;
}

int set_value(std::uint32_t root, const std::string& path, const std::string& name, const Data& data) {
  Store s(root);
  if (!s.load(true)) return s.code();
  Key* k = s.find(path);
  if (!k) return kNotFound;
  Value& v = k->values[upper(name)];
  if (v.name.empty()) v.name = name;
  v.data = data;
  return s.save() ? 0 : s.code();
}

int delete_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Store s(root);
  if (!s.load(true)) return s.code();
  Key* k = s.find(path);
  if (!k || !k->values.erase(upper(name))) return kNotFound;
  return s.save() ? 0 : s.code();
}

int delete_key(std::uint32_t root, const std::string& path, const std::string& subkey) {
  Store s(root);
  if (!s.load(true)) return s.code();
  const std::string full = clean_path(clean_path(path) + "\\" + subkey);
  if (clean_path(subkey).empty()) return kNotFound;
  const std::string key = upper(full);
  auto it = s.tree().find(key);
  if (it == s.tree().end()) return kNotFound;
  auto next = std::next(it);
  if (next != s.tree().end() && next->first.rfind(key + "\\", 0) == 0) return kKeyHasSubkeys;
  s.tree().erase(it);
  return s.save() ? 0 : s.code();
}

std::vector<std::string> subkeys(std::uint32_t root, const std::string& path) {
  Store s(root);
  std::vector<std::string> out;
  if (!s.load(false)) return out;
  const std::string base = upper(clean_path(path));
  const std::string prefix = base.empty() ? "" : base + "\\";
  for (const auto& [k, key] : s.tree())
    if (!k.empty() && k.size() > prefix.size() && k.rfind(prefix, 0) == 0 &&
        k.find('\\', prefix.size()) == std::string::npos)
      out.push_back(key.path.substr(prefix.size()));
  return out;
}

std::vector<std::string> value_names(std::uint32_t root, const std::string& path) {
  Store s(root);
  std::vector<std::string> out;
  if (!s.load(false)) return out;
  if (Key* k = s.find(path))
    for (const auto& [n, v] : k->values) out.push_back(v.name);
  return out;
}

bool enable_shutdown_privilege() { return ::geteuid() == 0; }

}  // namespace xr::registry
