#include "xrlib/filecopy.h"

#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/filenames.h"
#include "xrlib/log.h"

namespace xr {
namespace {

constexpr int kAll = os::kListHidden | os::kListSystem | os::kListFolders;

bool dots(const std::string& name) { return name == "." || name == ".."; }

std::string joined(std::string_view folder, const std::string& name) {
  std::string out(folder);
  out += '\\';
  out += name;
  return out;
}

// The size of a file as a fresh copy lists it. A copy made on Windows never
// carries the hidden attribute, so hidden entries count here: on POSIX a name
// that begins with a dot stays hidden in its copy.
long long copied_size(std::string_view path) {
  const std::vector<os::DirEntry> list = XRFLIST(path, os::kListHidden | os::kListSystem);
  return list.size() == 1 ? list.front().size : -1;
}

// A link copied as a link: the same text, whatever it points to. A link left
// at the target by an earlier copy is replaced.
bool copy_link(const std::string& source, const std::string& target) {
  const std::optional<std::string> text = os::read_link(os::native_path(source));
  if (!text) return false;
  const std::string to = os::native_path(target);
  if (const auto there = os::entry_of(to); there && there->link) os::delete_file(to);
  return os::make_link(*text, to);
}

bool stopped(const Value* stop) { return stop && stop->is_logical() && stop->as_logical(); }

long seek_level(Value* results, const std::string& root, const std::string& base,
                const std::string& pattern, const std::optional<SeekFolderFn>& on_folder,
                const std::optional<SeekFileFn>& on_file, Value* stop) {
  std::string folder_part = base;
  if (folder_part.empty() || folder_part == "\\") {
    folder_part.clear();
  } else if (!XRFISSEP(folder_part.back())) {
    folder_part += '\\';
  }
  const std::string search = root + folder_part;
  if (on_folder && *on_folder) (*on_folder)(search);
  if (stopped(stop)) return -1;
  const std::vector<os::DirEntry> files = XRFLIST(search + pattern, os::kListHidden | os::kListSystem);
  const std::vector<os::DirEntry> all = XRFLIST(search + "*.*", kAll);
  long count = 0;
  for (const os::DirEntry& e : files) {
    const std::string path = search + e.name;
    if (on_file && *on_file) (*on_file)(path);
    if (stopped(stop)) return -1;
    if (results) {
      if (!results->is_array()) *results = Value::array();
      results->items().push_back(Value::array(
          {Value(path), Value(e.size), Value::date(Date{e.year, e.month, e.day}), Value(e.time),
           Value(e.attributes)}));
    }
    ++count;
  }
  for (const os::DirEntry& e : all) {
    // A link to a folder leads out of the tree, or round in a cycle.
    if (!e.is_folder() || e.link || e.name.empty() || e.name[0] == '.') continue;
    const long found = seek_level(results, root, search.substr(root.size()) + e.name, pattern,
                                  on_folder, on_file, stop);
    if (found == -1) return -1;
    count += found;
  }
  return count;
}

}  // namespace

long long XR_FILECOPY(std::string_view source, std::string_view target) {
  const std::string to(target);
  const std::string native_to = os::native_path(to);
  // Windows refuses to delete a read-only file, so such a target cannot be
  // replaced.
  if (XRFILEEXISTS(to)) {
    const auto there = os::entry_of(native_to);
    if (there && there->attributes.find('R') != std::string::npos) {
      XR_LOG("Error en delete de file destino: " + to, false);
      return 0;
    }
  }
  const std::string folder = XR_FILENAMEONLYPATH(to);
  const std::string temp = XR_FILETMP(folder.empty() ? "_Copy" : folder + "\\_Copy");
  if (!os::copy_new_file(os::native_path(source), os::native_path(temp))) {
    XR_LOG("Error en Len de file destino: " + to, false);
    return 0;
  }
  if (!os::replace_file(os::native_path(temp), native_to)) {
    os::remove_file(os::native_path(temp));
    XR_LOG("Error en delete de file destino: " + to, false);
    return 0;
  }
  const long long size = copied_size(to);
  if (size == -1) {
    XR_LOG("Error en Len de file destino: " + to, false);
    return 0;
  }
  return size;
}

bool XR_COPYFILEMULTI(std::string_view pattern, std::string_view target_folder) {
  const std::vector<os::DirEntry> list = XRFLIST(pattern, kAll);
  std::string source_folder = XR_FILENAMEONLYPATH(pattern);
  if (!source_folder.empty()) source_folder += '\\';
  if (!XR_ISDIRECTORY(target_folder)) os::make_folder(os::native_path(target_folder));
  bool result = true;
  for (const os::DirEntry& e : list) {
    toolkit::do_events();
    if (e.is_folder()) continue;  // a folder is no file to copy
    if (XR_FILECOPY(source_folder + e.name, joined(target_folder, e.name)) != e.size) result = false;
  }
  return result;
}

bool XR_COPYFILETREE(std::string_view source_folder, std::string_view target_folder) {
  const std::vector<os::DirEntry> list = XRFLIST(joined(source_folder, "*.*"), kAll);
  if (!XR_ISDIRECTORY(target_folder)) os::make_folder(os::native_path(target_folder));
  bool result = true;
  for (const os::DirEntry& e : list) {
    toolkit::do_events();
    if (dots(e.name)) continue;
    const std::string from = joined(source_folder, e.name);
    const std::string to = joined(target_folder, e.name);
    if (e.link) {
      if (!copy_link(from, to)) result = false;
    } else if (e.is_folder()) {
      if (!XR_COPYFILETREE(from, to)) result = false;
    } else if (XR_FILECOPY(from, to) != e.size) {
      result = false;
    }
  }
  return result;
}

void XR_DELETEFILEMULTI(std::string_view pattern) {
  const std::string folder = XR_FILENAMEONLYPATH(pattern);
  for (const os::DirEntry& e : XRFLIST(pattern, 0))
    os::delete_file(os::native_path(folder.empty() ? e.name : joined(folder, e.name)));
}

bool XR_DIRREMOVE(std::string_view folder) {
  const std::string native = os::native_path(folder);
  if (!XR_ISDIRECTORY(folder)) return true;
  // A link named as the folder goes as a link; what it points to stays.
  if (const auto self = os::entry_of(native); self && self->link) return os::remove_folder(native);
  for (const os::DirEntry& e : XRFLIST(joined(folder, "*.*"), kAll)) {
    toolkit::do_events();
    if (dots(e.name)) continue;
    const std::string path = joined(folder, e.name);
    // A link, also one to a folder, is removed as the link itself.
    if (e.is_folder() && !e.link) {
      XR_DIRREMOVE(path);
    } else {
      os::delete_file(os::native_path(path));
    }
  }
  return os::remove_folder(native);
}

bool XR_DIRREMOVELOOP(std::string_view folder, double seconds) {
  const double start = XRFSECONDS();
  while (!XR_DIRREMOVE(folder)) {
    double elapsed = XRFSECONDS() - start;
    if (elapsed < 0) elapsed += 86400;  // the clock passed midnight
    if (elapsed >= seconds) break;
  }
  return true;
}

long XR_SEEKFILE(Value* results, std::optional<Value> drive, std::optional<Value> base,
                 std::optional<Value> pattern, std::optional<SeekFolderFn> on_folder,
                 std::optional<SeekFileFn> on_file, Value* stop) {
  if (!on_folder) {
    XR_LOG("Error en par\xE1metros de XR_SeekFile, Par\xE1metros esperados: VectorDeResultados (por "
           "referencia), Disco, BaseFolder, Archivo, bBloqueNextFolder, bBloqueFileFound, "
           "VariableBooleanaParaStop (por referencia) (Opcional)");
    return -2;
  }
  std::string letter = drive && drive->is_text() ? drive->as_text() : XR_CURDISK().substr(0, 1);
  if (letter.size() > 1) letter.resize(1);
  const std::string root = letter + ":\\";
  if (stop && !stop->is_logical()) *stop = Value(false);
  const std::string base_text = base && base->is_text() ? base->as_text() : std::string();
  const std::string mask = pattern && pattern->is_text() ? pattern->as_text() : std::string();
  return seek_level(results, root, base_text, mask, on_folder, on_file, stop);
}

}  // namespace xr
