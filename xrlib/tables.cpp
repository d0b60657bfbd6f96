#include "xrlib/tables.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "platform/table/table.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

namespace fs = std::filesystem;
namespace tb = xr::table;

// The line the library logs after an error, asking the user to press Enter.
std::string press_enter() { return std::string(kPressEnterLine); }

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Restores the current work area on leaving, by alias when there was one.
class KeepArea {
 public:
  KeepArea() : area_(tb::session().current_area()), alias_(tb::session().alias()) {}
  ~KeepArea() {
    tb::Session& s = tb::session();
    if (alias_.empty() || s.select(alias_) != tb::kOk) s.select(area_);
  }

 private:
  int area_;
  std::string alias_;
};

// A table named without extension: its folder (the current folder when it
// names none), its name, and its files as they are on disk.
struct TableFiles {
  std::string folder;  // "" or ending in "/"
  std::string name;
  std::string data, memo;

  explicit TableFiles(std::string table) {
    for (char& c : table)
      if (c == '\\') c = '/';
    std::size_t slash = table.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : table.substr(0, slash + 1);
    name = slash == std::string::npos ? table : table.substr(slash + 1);
    bool lower = !exists(folder + name + ".DBF") && exists(folder + name + ".dbf");
    data = folder + name + (lower ? ".dbf" : ".DBF");
    memo = folder + name + (lower ? ".dbt" : ".DBT");
  }
};

// A name beside the table, free as ".DBF" and ".DBT": the table's name,
// the tag and the whole seconds since midnight, waiting for the clock when
// the name of this second is taken.
std::string free_name(const TableFiles& t, const char* tag) {
  while (true) {
    os::LocalTime now = os::local_time();
    std::string base = t.folder + t.name + tag + std::to_string(now.hour * 3600 + now.minute * 60 + now.second);
    if (!exists(base + ".DBF") && !exists(base + ".DBT")) return base;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool rename_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Opens the table in the current area and takes its count and structure.
int read_structure(const TableFiles& t, tb::Structure& structure, std::uint32_t& count) {
  tb::Session& s = tb::session();
  int code = s.use(t.data, {false, "", false, false});
  if (code != tb::kOk) return code;
  structure = s.structure();
  count = s.record_count();
  return s.close();
}

// Builds the table anew with `structure`: the new files are written beside
// it and replace it only when complete, so a failure (or a killed process)
// leaves the old table or the new one, never a part of either.
int rebuild(const TableFiles& t, const tb::Structure& structure) {
  return tb::session().restructure(t.data, structure);
}

int cmp_add(const TableFiles& t, const std::string& table, const std::string& field, const std::string& type,
            int length, int decimals, const SourcePlace& here) {
  if (!exists(t.data)) return 20;
  tb::Structure structure;
  std::uint32_t count = 0;
  int code = read_structure(t, structure, count);
  if (code != tb::kOk) return code;
  // The engine stores names in upper case: "name" would be NAME a second time.
  for (const tb::Field& f : structure) {
    if (f.name == XRPLAINUPPER(trim(field))) {
      XR_LOG(Value::array({"ERROR, CAMPO :" + field + ", YA EXISTE EN LA TABLA: " + table, "FUNCION XR_DB_CMP",
                           press_enter()}),
             true, false, here);
      return 8;
    }
  }
  structure.push_back({field, type.empty() ? ' ' : type[0], length, decimals});
  return rebuild(t, structure);
}

int cmp_del(const TableFiles& t, const std::string& table, const std::string& field, const SourcePlace& here) {
  if (!exists(t.data)) return 20;
  tb::Structure structure;
  std::uint32_t count = 0;
  int code = read_structure(t, structure, count);
  if (code != tb::kOk) return code;
  // The stored name must be matched exactly, so it is given in upper case.
  auto it = std::find_if(structure.begin(), structure.end(), [&](const tb::Field& f) { return f.name == field; });
  if (it == structure.end()) {
    XR_LOG(Value::array({"ERROR, CAMPO :" + field + ", NO EXISTE EN LA TABLA: " + table, "FUNCION XR_DB_CMP",
                         press_enter()}),
           true, false, here);
    return 8;
  }
  structure.erase(it);
  return rebuild(t, structure);
}

// Copies the table to a free name beside it; false when a copy failed.
bool copy_aside(const TableFiles& t, const char* tag, std::string& base, bool& memo) {
  base = free_name(t, tag);
  memo = exists(t.memo);
  std::error_code ec;
  fs::copy_file(t.data, base + ".DBF", fs::copy_options::overwrite_existing, ec);
  if (!ec && memo) fs::copy_file(t.memo, base + ".DBT", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_file(base + ".DBF");
    remove_file(base + ".DBT");
    return false;
  }
  return true;
}

// Damage the engine stepped round (the operation went on) is written to the
// library's log, without a box, so that it is not lost.
const bool g_damage_logged = [] {
  tb::session().set_damage_handler([](const std::string& text) { XR_LOG(Value(text), false, false); });
  return true;
}();

}  // namespace

bool XR_DBUSEAREA(const Value& new_area, const Value& driver, const Value& file, const Value& alias,
                  const Value& shared, const Value& read_only) {
  (void)driver;  // one table engine serves every driver name
  tb::Session& s = tb::session();
  tb::OpenOptions o;
  o.new_area = new_area.is_logical() && new_area.as_logical();
  o.alias = alias.is_text() ? trim(alias.as_text()) : std::string();
  o.shared = shared.is_logical() && shared.as_logical();
  o.read_only = read_only.is_logical() && read_only.as_logical();
  if (s.use(file.as_text(), o) != tb::kOk) return false;
  return o.alias.empty() || s.alias() == XRPLAINUPPER(o.alias);
}

bool XR_DBSKIP(const Value& count) {
  tb::Session& s = tb::session();
  long n = count.is_number() ? static_cast<long>(count.as_number()) : 0;
  if (n == 0) {
    if (s.deleted()) s.skip(1);
    if (s.eof()) s.skip(-1);
  } else {
    s.skip(n);
  }
  return true;
}

void XR_DBCLOSE(const Value& alias) {
  tb::Session& s = tb::session();
  const std::string remembered = s.alias();
  const std::string given = trim(alias.as_text());
  // A name that no area holds closes nothing (not the current area).
  if (s.select(given) == tb::kOk) s.close();
  if (!remembered.empty() && remembered != XRPLAINUPPER(given)) s.select(remembered);
}

void XR_DBCLOSEAREA(const Value& alias) { XR_DBCLOSE(alias); }

int XR_GETAREAFREE() {
  Frame frame("XR_GETAREAFREE");
  tb::Session& s = tb::session();
  const std::string remembered = s.alias();
  for (int area = 1; area <= tb::Session::kAreas; ++area) {
    s.select(area);
    if (!s.used()) {
      if (!remembered.empty()) s.select(remembered);
      return area;
    }
  }
  XR_LOG(Value::array({"ERROR EN BUSQUEDA DE AREAS LIBRES..... FUNCION XR_AREAFREE", press_enter(), press_enter()}));
  if (!remembered.empty()) s.select(remembered);
  return 0;
}

int XR_ISDBF(const std::string& file) {
  KeepArea keep;
  tb::Session& s = tb::session();
  int code = s.use(file, {true, "", true, true});
  if (code == tb::kOk) code = s.close();
  return code;
}

int XR_OKDBF(const std::string& file) {
  KeepArea keep;
  tb::Session& s = tb::session();
  int code = s.use(file, {true, "", false, false});
  if (code == tb::kOk) code = s.close();
  return code;
}

int XR_DB_CMP(const Value& table_arg, const Value& mode_arg, const Value& field_arg, const Value& type_arg,
              const Value& length_arg, const Value& decimals_arg) {
  Frame frame("XR_DB_CMP");
  const SourcePlace here = SourcePlace::current();
  std::string mode = XRPLAINUPPER(trim(mode_arg.as_text()));
  const std::string field = trim(field_arg.as_text());
  const std::string type = XRPLAINUPPER(trim(type_arg.as_text()));
  if (mode == "ADD" && (type == "C" || type == "N") &&
      (!length_arg.is_number() || length_arg.as_number() < 1)) {
    XR_LOG(Value::array({"ERROR EN PARAMETRO LONGITUD DE FUNCION XR_DB_CMP PARA CAMPO: " + field,
                         "SE HA RECIBIDO: " + XR_TODOSTR(length_arg), press_enter()}),
           true, false, here);
    return 8;
  }
  const int length = length_arg.is_number() ? static_cast<int>(length_arg.as_number()) : 0;
  const int decimals = decimals_arg.is_number() ? static_cast<int>(decimals_arg.as_number()) : 0;
  if (mode == "DELETE") mode = "DEL";
  const std::string table = table_arg.as_text();
  if (table.find('.') != std::string::npos) {
    XR_LOG(Value::array({"ERROR EN NOMBRE DE TABLA, DEBE IR SIN EXTENCION.", press_enter()}), true, false, here);
    return 12;
  }
  const TableFiles files(table);
  if (mode == "ADD") return cmp_add(files, table, field, type, length, decimals, here);
  if (mode == "DEL") return cmp_del(files, table, field, here);
  if (mode != "MOD") {
    XR_LOG(Value::array({"ERROR EN FUNCION XR_DB_CMP, PARAMETRO 'MODO' ES INVALIDO: " + XR_TODOSTR(mode_arg),
                         press_enter()}),
           true, false, here);
    return 8;
  }
  // MOD: the field leaves its place and comes back last with the new
  // definition, every record keeping its value as it is (the net effect of
  // adding a work field, copying, deleting and adding the field again), in
  // one rebuild, so a value the new definition refuses leaves the table as
  // it was.
  if (!exists(files.data)) return 20;
  tb::Structure structure;
  std::uint32_t count = 0;
  int code = read_structure(files, structure, count);
  if (code != tb::kOk) return code;
  auto it = std::find_if(structure.begin(), structure.end(), [&](const tb::Field& f) { return f.name == field; });
  if (it == structure.end()) {
    XR_LOG(Value::array({"ERROR, CAMPO :" + field + ", NO EXISTE EN LA TABLA: " + table, "FUNCION XR_DB_CMP",
                         press_enter()}),
           true, false, here);
    return 8;
  }
  structure.erase(it);
  structure.push_back({field, type.empty() ? ' ' : type[0], length, decimals});
  return rebuild(files, structure);
}

bool XR_DB_CODEPAGE(const Value& file_arg, const Value& target_arg) {
  Frame frame("XR_DB_CODEPAGE");
  const std::string target = XRPLAINUPPER(trim(target_arg.as_text()));
  if (target != "ANSI" && target != "OEM") {
    XR_LOG(Value::array({"CodePage Invalido: " + XR_TODOSTR(target_arg), "Valores esperados: 'ANSI'  u  'OEM'",
                         press_enter()}));
    return false;
  }
  std::string name = file_arg.as_text();
  for (char& c : name)
    if (c == '\\') c = '/';
  const bool has_ext = name.find_last_of('.') != std::string::npos &&
                       (name.find_last_of('/') == std::string::npos || name.find_last_of('.') > name.find_last_of('/'));
  std::string data = name;
  if (!has_ext) data = exists(name + ".DBF") || !exists(name + ".dbf") ? name + ".DBF" : name + ".dbf";
  if (!exists(data)) {
    XR_LOG(Value::array({"Base inexistente: " + file_arg.as_text(), press_enter()}));
    return false;
  }
  // The table is held while a copy of it is converted; only a complete copy
  // replaces it, so a failure midway leaves the table as it was.
  tb::Session hold;
  if (hold.use(data, {true, "", false, false}) != tb::kOk) return false;
  const std::size_t dot = data.find_last_of('.');
  TableFiles files(data.substr(0, dot));
  files.data = data;
  const bool lower = data[dot + 1] >= 'a';
  files.memo = data.substr(0, dot) + (lower ? ".dbt" : ".DBT");
  std::string base;
  bool memo = false;
  if (!copy_aside(files, "_C", base, memo)) return false;
  auto convert = [&](const std::string& text) {
    return target == "ANSI" ? tb::oem_to_ansi(text) : tb::ansi_to_oem(text);
  };
  tb::Session& s = tb::session();
  KeepArea keep;
  int code = s.use(base + ".DBF", {true, "", false, false});
  if (code == tb::kOk) {
    bool hide = s.hide_deleted();
    s.set_hide_deleted(false);
    for (const tb::Field& f : s.structure()) {
      if (f.type != 'C' && f.type != 'M') continue;
      code = s.for_each([&] {
        Value v = s.get(f.name);
        return s.put(f.name, f.type == 'M' ? Value::long_text(convert(v.as_text())) : Value(convert(v.as_text())));
      });
      if (code != tb::kOk) break;
    }
    s.set_hide_deleted(hide);
    int closed = s.close();
    if (code == tb::kOk) code = closed;
  }
  // The old memo file steps aside until the new data file is in place, so
  // a failed rename leaves the old pair together.
  bool ok = code == tb::kOk;
  std::string old_memo;
  if (ok && memo) {
    old_memo = free_name(files, "_O") + ".DBT";
    ok = rename_file(files.memo, old_memo);
    if (ok && !rename_file(base + ".DBT", files.memo)) {
      rename_file(old_memo, files.memo);
      ok = false;
    }
  }
  if (ok && !rename_file(base + ".DBF", files.data)) {
    if (memo) {
      remove_file(files.memo);
      rename_file(old_memo, files.memo);
    }
    ok = false;
  }
  if (ok && memo) remove_file(old_memo);
  if (!ok) {
    remove_file(base + ".DBF");
    remove_file(base + ".DBT");
  }
  return ok;
}

std::string XR_DB_SUBSTR(std::string_view text, long start, long length) {
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  std::string_view rest = from < text.size() ? text.substr(from) : std::string_view();
  std::size_t used = rest.size();
  while (used > 0 && rest[used - 1] == ' ') --used;
  if (length < 1) return {};
  const std::size_t n = static_cast<std::size_t>(length);
  // Below 3 characters there is no room for the dots: the text is cut.
  if (used > n && n >= 3) return std::string(rest.substr(0, n - 3)) + "...";
  return std::string(rest.substr(0, n));
}

}  // namespace xr
