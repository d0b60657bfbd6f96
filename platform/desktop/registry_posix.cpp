// The registry kept in files: one per root key, a text layout of keys and
// values that a person can read:
//
//   XR-REGISTRY 2
//   "RootValue"=1:4100
//   [1]Software
//   [2]Firm
//   [3]App
//   "Name"=1:48656c6c6f00
//
// A key line gives the key's depth and its own name (its parent is the last
// key line one level up), so the file grows with the names it holds, not
// with the depth of every key times its path; values are "type:hex bytes"
// and belong to the key line above them. Names are written escaped ("\\",
// "\"" and "\xHH" for control bytes), so no name can start a line or end
// one: the layout is the same whatever the names hold. Stores of the first
// layout ("XR-REGISTRY 1", a key line per key with its whole path) are read
// as they are and written in the new layout at their next change.
//
// A store that does not read as one of these layouts is damage: every call
// on that root fails with the platform's "registry database is corrupt" code
// and a text naming the file and the line, and the file is never written
// over. Every change reads the file, changes the tree in memory and writes
// it to a temporary file that is renamed over the old one, all under an
// exclusive lock of a lock file beside it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "platform/desktop/registry.h"

namespace xr::registry {
namespace {

constexpr int kNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidParameter = 87;
constexpr int kKeyHasSubkeys = 5;  // the platform refuses to delete a key that has subkeys
constexpr int kBadStore = 1009;    // the platform's "configuration registry database is corrupt"
constexpr int kBadKey = 1010;      // the platform's "configuration registry key is invalid"

// The platform's own limits: keys nest at most 512 deep, a key's name has at
// most 255 characters, a value's name at most 16,383.
constexpr std::size_t kMaxDepth = 512;
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;

std::string g_problem;  // the account of the last failure, for the caller's report

std::string upper(std::string_view s) {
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
  std::string name;  // as written first; "" for the root
  std::map<std::string, Value> values;                 // by upper-case name
  std::map<std::string, std::unique_ptr<Key>> children;  // by upper-case name
  Key* child(std::string_view n) {
    auto it = children.find(upper(n));
    return it == children.end() ? nullptr : it->second.get();
  }
  Key& make_child(std::string_view n) {
    std::unique_ptr<Key>& k = children[upper(n)];
    if (!k) {
      k = std::make_unique<Key>();
      k->name = std::string(n);
    }
    return *k;
  }
};

// The parts of "a\\b\\\\c\\" (also "/"-separated), empty parts dropped.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(std::move(part));
  return out;
}

// A key path the platform could hold; otherwise the reason.
std::string path_problem(const std::vector<std::string>& parts) {
  if (parts.size() > kMaxDepth)
    return "a key path of " + std::to_string(parts.size()) + " levels (at most " + std::to_string(kMaxDepth) + ")";
  for (const std::string& p : parts)
    if (p.size() > kMaxKeyName)
      return "a key name of " + std::to_string(p.size()) + " characters (at most " + std::to_string(kMaxKeyName) + ")";
  return {};
}

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) out += d[c >> 4], out += d[c & 15];
  return out;
}
int hex_digit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }
bool unhex(std::string_view text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Names as the file holds them: nothing in them can end a line or a quote.
std::string escape(std::string_view name) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') out += '\\', out += ch;
    else if (c < 0x20 || c == 0x7F) out += "\\x", out += d[c >> 4], out += d[c & 15];
    else out += ch;
  }
  return out;
}
// Reads an escaped name from `at` up to `stop` (or the end when stop is 0);
// false on a broken escape or (unless the first layout, which wrote them
// as they were) a control byte. `at` ends on the stop.
bool unescape(std::string_view line, std::size_t& at, char stop, std::string& out, bool raw_controls = false) {
  out.clear();
  for (; at < line.size() && (stop == 0 || line[at] != stop); ++at) {
    const unsigned char c = static_cast<unsigned char>(line[at]);
    if ((c < 0x20 || c == 0x7F) && !raw_controls) return false;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++at >= line.size()) return false;
    if (line[at] == 'x') {
      const int hi = at + 1 < line.size() ? hex_digit(line[at + 1]) : -1;
      const int lo = at + 2 < line.size() ? hex_digit(line[at + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      at += 2;
    } else if (line[at] == 'n') {  // the first layout's line feed
      out += '\n';
    } else {
      out += line[at];
    }
  }
  return stop == 0 || at < line.size();
}

void render_key(const Key& k, std::size_t depth, std::string& out) {
  if (depth > 0) out += "[" + std::to_string(depth) + "]" + escape(k.name) + "\n";
  for (const auto& [n, v] : k.values)
    out += "\"" + escape(v.name) + "\"=" + std::to_string(v.data.type) + ":" + hex(v.data.bytes) + "\n";
  for (const auto& [n, c] : k.children) render_key(*c, depth + 1, out);
}

std::string render(const Key& root) {
  std::string out = "XR-REGISTRY 2\n";
  render_key(root, 0, out);
  return out;
}

// A value line: "name"=type:hex.
bool parse_value(std::string_view line, Key& into, bool raw_controls) {
  std::size_t at = 1;
  std::string name;
  if (!unescape(line, at, '"', name, raw_controls) || name.size() > kMaxValueName) return false;
  if (at + 1 >= line.size() || line[at + 1] != '=') return false;
  const std::string_view rest = line.substr(at + 2);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 10) return false;
  unsigned long long type = 0;
  for (char c : rest.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    type = type * 10 + static_cast<unsigned>(c - '0');
  }
  if (type > 0xFFFFFFFFull) return false;
  Data d;
  d.type = static_cast<std::uint32_t>(type);
  if (!unhex(rest.substr(colon + 1), d.bytes)) return false;
  into.values[upper(name)] = Value{name, std::move(d)};
  return true;
}

// Reads either layout into `root`; on damage the answer names the line.
std::string parse(std::string_view text, Key& root) {
  if (text.empty()) return {};  // an empty file holds nothing yet
  std::size_t pos = 0, number = 0;
  auto next_line = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++number;
    return true;
  };
  std::string_view line;
  next_line(line);
  int layout = line == "XR-REGISTRY 1" ? 1 : line == "XR-REGISTRY 2" ? 2 : 0;
  if (layout == 0) return "line 1 is not the store's heading";
  std::vector<Key*> open{&root};  // the key line at each depth
  Key* cur = &root;
  while (next_line(line)) {
    auto bad = [&](const char* what) { return "line " + std::to_string(number) + ": " + what; };
    if (line.empty()) continue;
    if (line[0] == '"') {
      if (!parse_value(line, *cur, layout == 1)) return bad("a damaged value");
      continue;
    }
    if (line[0] != '[') return bad("neither a key nor a value");
    if (layout == 1) {
      if (line.size() < 2 || line.back() != ']') return bad("a damaged key");
      // The whole path; "[]" is the root itself (when it holds values).
      const std::vector<std::string> parts = split_path(line.substr(1, line.size() - 2));
      if (!path_problem(parts).empty()) return bad("a damaged key");
      cur = &root;
      for (const std::string& p : parts) cur = &cur->make_child(p);
      continue;
    }
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos || close < 2 || close > 5) return bad("a damaged key");
    std::size_t depth = 0;
    for (char c : line.substr(1, close - 1)) {
      if (c < '0' || c > '9') return bad("a damaged key depth");
      depth = depth * 10 + static_cast<std::size_t>(c - '0');
    }
    if (depth < 1 || depth > open.size() || depth > kMaxDepth) return bad("a key deeper than the key above it allows");
    std::size_t at = close + 1;
    std::string name;
    if (!unescape(line, at, 0, name) || name.empty() || name.size() > kMaxKeyName ||
        name.find_first_of("\\/") != std::string::npos)
      return bad("a damaged key name");
    open.resize(depth);
    cur = &open.back()->make_child(name);
    open.push_back(cur);
  }
  return {};
}

// The store of one root key: the file, read and (for changes) rewritten
// under the lock.
class Store {
 public:
  explicit Store(std::uint32_t root) {
    g_problem.clear();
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
  int fail(int code, std::string problem) {
    g_problem = std::move(problem);
    code_ = code;
    return code;
  }

  // Takes the lock (shared to read, exclusive to change) and reads the tree.
  bool load(bool exclusive) {
    if (code_) return false;
    if (exclusive) make_folders();
    const std::string lock_file = file_ + ".lock";
    lock_ = ::open(lock_file.c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (lock_ < 0) {
      if (!exclusive && errno == ENOENT) return true;  // nothing stored yet
      return fail(kAccessDenied, "cannot open " + lock_file + ": " + std::strerror(errno)), false;
    }
    while (::flock(lock_, exclusive ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return fail(kAccessDenied, "cannot lock " + lock_file), false;
    std::string text;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return fail(kAccessDenied, "cannot read " + file_ + ": " + std::strerror(errno)), false;
    } else {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          ::close(fd);
          return fail(kAccessDenied, "cannot read " + file_ + ": " + std::strerror(errno)), false;
        }
        text.append(buf, static_cast<std::size_t>(n));
      }
      ::close(fd);
    }
    const std::string damage = parse(text, tree_);
    if (!damage.empty())
      return fail(kBadStore, "the registry store " + file_ + " is damaged (" + damage + "); it is kept as it is"), false;
    return true;
  }
  bool save() {
    const std::string tmp = file_ + ".tmp" + std::to_string(::getpid());
    const std::string text = render(tree_);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(kAccessDenied, "cannot create " + tmp), false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return fail(kAccessDenied, "cannot write " + file_), false;
    }
    return true;
  }
  Key& root() { return tree_; }
  Key* find(const std::vector<std::string>& parts) {
    Key* k = &tree_;
    for (const std::string& p : parts)
      if (!(k = k->child(p))) return nullptr;
    return k;
  }
  Key& make(const std::vector<std::string>& parts) {
    Key* k = &tree_;
    for (const std::string& p : parts) k = &k->make_child(p);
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
  Key tree_;
};

// The parts of a key path, or the code of a path the platform cannot hold.
int checked_path(Store& s, const std::string& path, std::vector<std::string>& parts) {
  parts = split_path(path);
  const std::string problem = path_problem(parts);
  return problem.empty() ? 0 : s.fail(kBadKey, problem);
}

}  // namespace

std::string store_file(std::uint32_t root) {
  const char* hive = hive_name(root);
  return hive ? config_folder() + "/xr-registry/" + hive : std::string();
}

std::string last_problem() { return g_problem; }

int open_key(std::uint32_t root, const std::string& path, bool create) {
  Store s(root);
  std::vector<std::string> parts;
  if (s.code() || checked_path(s, path, parts)) return s.code();
  if (!s.load(create)) return s.code();
  if (s.find(parts)) return 0;
  if (!create) return kNotFound;
  s.make(parts);
  return s.save() ? 0 : s.code();
}

std::optional<Data> query_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Store s(root);
  std::vector<std::string> parts;
  if (s.code() || checked_path(s, path, parts) || !s.load(false)) return std::nullopt;
  Key* k = s.find(parts);
  if (!k) return std::nullopt;
  auto it = k->values.find(upper(name));
  if (it == k->values.end()) return std::nullopt;
  return it->second.data;
}

int set_value(std::uint32_t root, const std::string& path, const std::string& name, const Data& data) {
  Store s(root);
  std::vector<std::string> parts;
  if (s.code() || checked_path(s, path, parts)) return s.code();
  if (name.size() > kMaxValueName)
    return s.fail(kInvalidParameter, "a value name of " + std::to_string(name.size()) + " characters (at most " +
                                         std::to_string(kMaxValueName) + ")");
  if (!s.load(true)) return s.code();
  Key* k = s.find(parts);
  if (!k) return kNotFound;
  Value& v = k->values[upper(name)];
  if (v.name.empty()) v.name = name;
  v.data = data;
  return s.save() ? 0 : s.code();
}

int delete_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Store s(root);
  std::vector<std::string> parts;
  if (s.code() || checked_path(s, path, parts)) return s.code();
  if (!s.load(true)) return s.code();
  Key* k = s.find(parts);
  if (!k || !k->values.erase(upper(name))) return kNotFound;
  return s.save() ? 0 : s.code();
}

int delete_key(std::uint32_t root, const std::string& path, const std::string& subkey) {
  Store s(root);
  std::vector<std::string> parts, sub = split_path(subkey);
  if (s.code() || checked_path(s, path, parts)) return s.code();
  if (sub.empty()) return kNotFound;
  parts.insert(parts.end(), sub.begin(), sub.end());
  if (!path_problem(parts).empty()) return kNotFound;
  if (!s.load(true)) return s.code();
  const std::string last = parts.back();
  parts.pop_back();
  Key* parent = s.find(parts);
  Key* k = parent ? parent->child(last) : nullptr;
  if (!k) return kNotFound;
  if (!k->children.empty()) return kKeyHasSubkeys;
  parent->children.erase(upper(last));
  return s.save() ? 0 : s.code();
}

std::vector<std::string> subkeys(std::uint32_t root, const std::string& path) {
  Store s(root);
  std::vector<std::string> out, parts;
  if (s.code() || checked_path(s, path, parts) || !s.load(false)) return out;
  if (Key* k = s.find(parts))
    for (const auto& [n, c] : k->children) out.push_back(c->name);
  return out;
}

std::vector<std::string> value_names(std::uint32_t root, const std::string& path) {
  Store s(root);
  std::vector<std::string> out, parts;
  if (s.code() || checked_path(s, path, parts) || !s.load(false)) return out;
  if (Key* k = s.find(parts))
    for (const auto& [n, v] : k->values) out.push_back(v.name);
  return out;
}

bool enable_shutdown_privilege() { return ::geteuid() == 0; }

}  // namespace xr::registry
