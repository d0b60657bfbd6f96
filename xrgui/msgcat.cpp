#include "xrgui/msgcat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/eval/eval.h"
#include "platform/os/os.h"
#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrgui/option.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

namespace tb = xr::table;

constexpr const char* kCrLf = "\r\n";

std::string rtrim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
  return std::string(s.substr(0, n));
}
std::string alltrim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return rtrim(s.substr(b));
}
// Columns `from` to `to` (1-based, inclusive; to = 0: to the end) of a line,
// as far as the line reaches.
std::string columns(std::string_view line, std::size_t from, std::size_t to = 0) {
  if (line.size() < from) return {};
  std::string_view rest = line.substr(from - 1);
  if (to >= from) rest = rest.substr(0, to - from + 1);
  return std::string(rest);
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The compilation in progress: which line is read, and whether an error was
// found. Program-wide, because MSG_ERRORSEC and MSG_ERRORVAL report on it.
struct Compilation {
  long line = 0;
  bool failed = false;
};
Compilation& compilation() {
  static Compilation c;
  return c;
}

// Line kinds and the states they leave; kSeparator also stands for the start
// of the text (state 11, as if a block had just ended).
enum State { kSeparator = 0, kNum, kNew, kUpg, kTip, kRes, kAla, kTex, kExp, kSys, kUsr, kMod };

struct Directive {
  const char* head;  // the first five characters
  State state;
  State after1, after2;  // the states it may follow
  const char* field;     // the field its value goes to
};
constexpr Directive kDirectives[] = {
    {".NUM ", kNum, kSeparator, kSeparator, "MSG_NUM"},
    {".NEW ", kNew, kNum, kNum, "MSG_NEW"},
    {".UPG ", kUpg, kNew, kUpg, "MSG_UPG"},
    {".TIP ", kTip, kUpg, kUpg, "MSG_TIPO"},
    {".RES ", kRes, kTip, kTip, "MSG_RESP"},
    {".ALA ", kAla, kRes, kRes, "MSG_ALARMA"},
    {".TEX ", kTex, kAla, kAla, "MSG_TEXTO"},
    {".EXP ", kExp, kTex, kExp, "MSG_EXPLIC"},
    {".SYS ", kSys, kExp, kSys, "MSG_SISACC"},
    {".USR ", kUsr, kSys, kUsr, "MSG_USRACC"},
    {".MOD ", kMod, kUsr, kMod, "MSG_MODULO"},
};
// The directive expected after each state.
constexpr const char* kExpected[] = {".NUM", ".NEW", ".UPG", ".TIP", ".RES", ".ALA",
                                     ".TEX", ".EXP", ".SYS", ".USR", ".MOD", "----"};

bool is_comment(std::string_view line) {
  if (line.substr(0, 1) == "*" || line.substr(0, 2) == "/*") return true;
  std::string_view head = line.substr(0, 55);
  return std::all_of(head.begin(), head.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The source files of the catalogue in ascending order of their upper-cased
// names. Windows matches file names without regard to case; so does this
// list, so catalogues written there keep their names here.
std::vector<std::string> source_files(const std::string& id) {
  const std::string pattern = upper(id + "_MSG??.HLP");
  std::vector<std::string> out;
  for (const os::DirEntry& e : os::list_folder("*", os::kListHidden))
    if (!e.is_folder() && os::wildcard_match(pattern, upper(e.name))) out.push_back(e.name);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  return out;
}

bool file_present(const std::string& name) {
  if (os::exists(name)) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string lower_ext = name;
  for (std::size_t i = dot; i < lower_ext.size(); ++i)
    if (lower_ext[i] >= 'A' && lower_ext[i] <= 'Z') lower_ext[i] = static_cast<char>(lower_ext[i] - 'A' + 'a');
  return os::exists(lower_ext);
}

// The source lines of the files in order, each cut at 254 characters.
std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::optional<std::string> text = os::read_file(file);
  if (!text) return lines;
  std::string_view rest(*text);
  if (!rest.empty() && rest.back() == '\x1A') rest.remove_suffix(1);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, 254));
  }
  return lines;
}

// The numeric value of a text as the language reads it: leading blanks, an
// optional sign, digits; anything else ends the number.
double numeric_value(std::string_view s) {
  std::string t = alltrim(s);
  return std::strtod(t.c_str(), nullptr);
}

void stop_box(const std::string& text) { toolkit::msg_stop(text); }

// Closes the work tables and removes their files.
void drop_work_files(int lines_area, int table_area) {
  tb::Session& s = tb::session();
  for (int area : {lines_area, table_area})
    if (area > 0) {
      s.select(area);
      s.close();
    }
  for (const char* f : {"ESTRTEMP.DBF", "MSG_TEMP.DBF", "MSG_TEMP.DBT"})
    if (os::exists(f)) os::remove_file(f);
}

// Steps 6 to 8: the line table, the emptied message table with its index,
// and the walk over the lines. Engine failures end the compilation.
bool compile(const std::string& id, const std::vector<std::string>& files, int& lines_area,
             int& table_area, std::string& engine_error) {
  tb::Session& s = tb::session();
  auto engine = [&](int code) {
    if (code != tb::kOk && engine_error.empty()) engine_error = s.last_failure().text;
    return code == tb::kOk;
  };
  if (!engine(s.create_description("ESTRTEMP"))) return false;
  s.select(0);
  if (!engine(s.use("ESTRTEMP", {.new_area = true, .alias = "ESTRTEMP"}))) return false;
  const struct {
    const char* name;
    const char* type;
    int len;
  } desc[] = {{"MSG_LINEA", "C", 254}, {"MSG_RECORD", "N", 5}};
  for (const auto& d : desc)
    if (!engine(s.append_blank()) || !engine(s.put("FIELD_NAME", Value(d.name))) ||
        !engine(s.put("FIELD_TYPE", Value(d.type))) || !engine(s.put("FIELD_LEN", Value(d.len))) ||
        !engine(s.put("FIELD_DEC", Value(0))))
      return false;
  if (!engine(s.close())) return false;
  if (!engine(s.create_from("MSG_TEMP", "ESTRTEMP"))) return false;
  s.select(0);
  if (!engine(s.use("MSG_TEMP", {.new_area = true, .alias = "MSG_TEMP"}))) return false;
  lines_area = s.current_area();
  if (!engine(s.zap())) return false;
  for (const std::string& f : files)
    for (const std::string& line : read_lines(f))
      if (!engine(s.append_blank()) || !engine(s.put("MSG_LINEA", Value(line)))) return false;

  s.select(0);
  if (!engine(s.use(id + "_MSG", {.new_area = true, .alias = "MSG_UP"}))) return false;
  table_area = s.current_area();
  if (!engine(s.zap()) || !engine(s.create_index(id + "_MSG01", "MSG_NUM"))) return false;

  Compilation& c = compilation();
  State state = kMod;
  bool has_record = false;
  s.select(lines_area);
  const std::uint32_t count = s.record_count();
  for (std::uint32_t rec = 1; rec <= count; ++rec) {
    s.select(lines_area);
    if (!engine(s.go_to(rec))) return false;
    c.line = static_cast<long>(rec);
    if (!engine(s.put("MSG_RECORD", Value(static_cast<int>(rec))))) return false;
    const std::string line = s.get("MSG_LINEA").as_text();  // padded to its width, as stored
    if (is_comment(line)) continue;
    const std::string head = line.substr(0, 5);
    if (head == "-----" || head == "=====") {
      if (state != kMod) MSG_ERRORSEC(state);
      state = kSeparator;
      continue;
    }
    const Directive* d = nullptr;
    for (const Directive& k : kDirectives)
      if (head == k.head) d = &k;
    if (!d) {
      stop_box("MUP002E: MSG_INI INVALIDO EN LINEA " + std::to_string(rec) + ": " + head);
      c.failed = true;
      continue;
    }
    const State before = state;
    state = d->state;
    if (before != d->after1 && before != d->after2) {
      MSG_ERRORSEC(before);
      continue;
    }
    s.select(table_area);
    if (d->state == kNum) {
      if (alltrim(columns(line, 6, 10)).empty()) {
        toolkit::msg_exclamation("MUP001E: FALTA NUMERO DE MENSAJE EN LINEA " + std::to_string(rec));
        c.failed = true;
        continue;
      }
      if (!engine(s.append_blank()) || !engine(s.put("MSG_NUM", Value::number(numeric_value(columns(line, 6, 10))))))
        return false;
      has_record = true;
      continue;
    }
    std::string value;
    bool append = false;
    switch (d->state) {
      case kNew: value = alltrim(columns(line, 6, 9)); break;
      case kUpg:
        value = alltrim(columns(line, 6, 9));
        append = true;
        break;
      case kTip:
      case kRes:
      case kAla: {
        value = columns(line, 6, 6);
        const std::string allowed = d->state == kTip ? "NWCS" : "SN";
        if (value.empty() || value[0] == ' ' || allowed.find(value[0]) == std::string::npos) {
          MSG_ERRORVAL(alltrim(value));
          continue;
        }
        break;
      }
      default:
        value = alltrim(columns(line, 6));
        if (value.empty()) {
          MSG_ERRORVAL("EN BLANCO");
          continue;
        }
        append = d->state != kTex;
        break;
    }
    if (!has_record) continue;  // no message to hold it: its sequence error is already out
    if (append) value = rtrim(s.get(d->field).as_text()) + " " + value;
    if (!engine(s.put(d->field, Value(value)))) return false;
  }
  return true;
}

}  // namespace

void MSG_ERRORSEC(int state) {
  Compilation& c = compilation();
  const char* expected = state >= 0 && state <= 11 ? kExpected[state] : "";
  XR_LOG(Value("MUP003E: EN SECUENCIA EN LINEA " + std::to_string(c.line) + ", SE ESPERABA " + expected), true);
  c.failed = true;
}

void MSG_ERRORVAL(std::string_view value) {
  Compilation& c = compilation();
  XR_LOG(Value("MUP004E: EN VALIDACION, CARACTER: '" + std::string(value) + "' EN LINEA " +
               std::to_string(c.line) + " ES INVALIDO."),
         true);
  c.failed = true;
}

bool XR_MSGUP(const std::string& id, const std::string& version, const std::string& release,
              const Value& display) {
  const std::string header = "MUP999I: " + id + " VERSION " + version + " RELEASE " + release;
  bool on = true;
  if (!display.is_absent()) {
    const std::string d = display.is_text() ? display.as_text() : "";
    if (!display.is_text() || (d != "ON" && d != "OFF")) {
      stop_box(header + kCrLf + "MUP444E: PARAMETRO DISPLAY ERRONEO, VALORES ACEPTADOS: 'ON' U 'OFF'" + kCrLf +
               "         RECIBIDO:" + kCrLf + XR_TODOSTR(display));
      return false;
    }
    on = d == "ON";
  }
  const std::vector<std::string> files = source_files(id);
  if (files.empty()) {
    stop_box(header + kCrLf + "MUP345E: NO SE ENCONTRARON ARCHIVOS '" + id + "_MSG??.HLP'");
    return false;
  }
  if (!file_present(id + "_MSG.DBF")) {
    stop_box(header + kCrLf + "MUP998E: NO SE ENCUENTRA LA BASE DE MENSAJES '" + id + "_MSG.DBF'");
    return false;
  }
  if (on)
    stop_box("MUP000I: " + XR_LOWER("Presione OK para refrescar la base de mensajes '" + id + "_MSG" +
                                    ".DBF' DESDE '" + id + "_MSG??.HLP" + "'."));

  tb::Session& s = tb::session();
  const int previous = s.current_area();
  compilation() = {};
  int lines_area = 0, table_area = 0;
  std::string engine_error;
  const bool walked = compile(id, files, lines_area, table_area, engine_error);
  drop_work_files(lines_area, table_area);
  s.select(previous);
  if (!walked) {
    // The engine could not do its part (a table held by another program, a
    // full disk): the catalogue is not rebuilt, and the reason is told.
    stop_box(header + kCrLf + engine_error);
    compilation().failed = true;
  }
  if (compilation().failed) {
    stop_box("seccion de programa no desarrollada para MINIGUI, buscar 985678");
    stop_box("MUP006E: REFRESH DE BASE DE MENSAJES TERMINADO CON ERROR...");
    return false;
  }
  if (on) XR_LOG(Value("MUP007I: " + XR_LOWER("REFRESH DE BASE DE MENSAJES TERMINADO OK.")), true);
  return true;
}

bool XRMSGFILL(std::string& text, const std::string& nnnnn) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find("@.", from);
    if (at == std::string::npos) return true;
    const std::size_t end = text.find(".@", at + 2);
    if (end == std::string::npos) return true;  // an unclosed placeholder stays as written
    const std::string name = text.substr(at + 2, end - at - 2);
    if (upper(name).rfind("M99", 0) == 0) {
      XR_LOG(Value("MSG008: ERROR EN MENSAJE " + nnnnn + " : NOMBRE DE VARIABLE '" + name + "'" + kCrLf +
                   "ES INCORRECTO, LAS VARIABLES QUE COMIENZAN CON 'M99' SON RESERVADAS DE" + kCrLf +
                   "LA FUNCION 'XR_MSG'."),
             true);
      return false;
    }
    const Value* v = eval::is_name(name) ? eval::variables().find(name) : nullptr;
    std::string shown;
    if (v && v->is_text()) {
      shown = alltrim(v->as_text());
    } else if (v && v->is_date()) {
      const Date d = v->as_date();
      char buf[16];
      if (d.empty()) std::snprintf(buf, sizeof buf, "  /  /    ");
      else std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
      shown = buf;
    } else if (v && v->is_number()) {
      shown = alltrim(XRSTRNUM(v->as_number(), v->decimals()));
    } else {
      XR_LOG(Value("MSG009: ERROR EN MENSAJE " + nnnnn + " : ERROR EN TIPO DE VARIABLE DE VARIABLE: " + name +
                   kCrLf + "TIPO DETECTADO: " + std::string(1, v ? eval::type_letter(*v) : 'U')),
             true);
      return false;
    }
    const std::string placeholder = text.substr(at, end + 2 - at);
    std::size_t p = at;
    while ((p = text.find(placeholder, p)) != std::string::npos) {
      text.replace(p, placeholder.size(), shown);
      p += shown.size();
    }
    from = at + shown.size();
  }
}

bool XRMSGPREPARE(const Value& id_arg, const Value& number, const Value& position, MsgWindow& out) {
  bool bad = false;
  if (id_arg.is_absent()) {
    XR_LOG(Value(std::string("MSG000: ERROR EN PARAMETROS : PARAMETRO NUMERO 1, CORRESPONDIENTE AL IDENTIFICADOR") +
                 kCrLf + "DE ARCHIVO DE MENSAJES, ES NULO."),
           true);
    bad = true;
  }
  if (!number.is_number()) {
    XR_LOG(Value(std::string("MSG002: ERROR EN PARAMETROS : PARAMETRO NUMERO 2, CORRESPONDIENTE AL NUMERO") + kCrLf +
                 "DEL MENSAJE, NO ES DE TIPO NUMERICO."),
           true);
    bad = true;
  }
  if (!position.is_number()) {
    XR_LOG(Value(std::string("MSG001: ERROR EN PARAMETROS : PARAMETRO NUMERO 3, CORRESPONDIENTE A LA POSICION") +
                 kCrLf + "DEL MENSAJE, NO ES DE TIPO NUMERICO."),
           true);
    bad = true;
  }
  if (bad) return false;
  std::string id = alltrim(XR_TODOSTR(id_arg));
  const std::string nnnnn = XR_STRCERO(Value::number(number.as_number()), 5);
  if (id == "KW") id = "ZD";

  bool missing = false;
  if (!file_present(id + "_MSG.DBF")) {
    XR_LOG(Value("MSG003: ERROR EN MENSAJE " + nnnnn + " : BASE DE MENSAJES '" + id + "_MSG" +
                 ".DBF' NO EXISTE O NO FUE ENCONTRADA"),
           true);
    missing = true;
  }
  if (!file_present(id + "_MSG01.NTX")) {
    XR_LOG(Value("MSG004: ERROR EN MENSAJE " + nnnnn + " : ARCHIVO '" + id + "_MSG" +
                 "01.NTX', CORRESPONDIENTE AL" + kCrLf + "INDICE DE LA BASE DE MENSAJES NO EXISTE O NO FUE ENCONTRADA"),
           true);
    missing = true;
  }
  if (missing) return false;

  tb::Session& s = tb::session();
  const int previous = s.current_area();
  s.select(0);
  // Read shared, so several programs may show messages of one catalogue.
  int code = s.use(id + "_MSG", {.new_area = true, .alias = "MSG", .shared = true, .read_only = true});
  if (code == tb::kOk) code = s.open_index(id + "_MSG01");
  const int area = code == tb::kOk ? s.current_area() : 0;
  auto finish = [&](bool ok) {
    if (area) {
      s.select(area);
      s.close();
    }
    s.select(previous);
    return ok;
  };
  auto fail = [&](const std::string& what) {
    XR_LOG(Value(what), true);
    return finish(false);
  };
  if (code != tb::kOk) {
    // The table or its index exists but cannot be read: told as the engine
    // tells it, so the message is not silently missing.
    XR_LOG(Value("MSG003: ERROR EN MENSAJE " + nnnnn + " : " + s.last_failure().text), true);
    return finish(false);
  }
  s.seek(Value::number(number.as_number()));
  if (!s.found()) return fail("MSG005: ERROR EN MENSAJE " + nnnnn + " : MENSAJE NUMERO : " + nnnnn + " NO EXISTE..........");
  const std::string resp = rtrim(s.get("MSG_RESP").as_text());
  if (resp != "S" && resp != "N") return fail("MSG006: ERROR EN MENSAJE " + nnnnn + " : ERROR EN ESPERA RESPUESTA");
  const std::string alarm = rtrim(s.get("MSG_ALARMA").as_text());
  // A tone of 500 Hz for 3 ticks of 1/18.2 second. POSIX gives a program no
  // speaker of its own: the model's trace records it.
  if (alarm == "S") toolkit::trace_event("tone 500 Hz 3 ticks");
  else if (alarm != "N") return fail("MSG007: ERROR EN MENSAJE " + nnnnn + " : ERROR EN ALARMA");
  std::string text = alltrim(s.get("MSG_TEXTO").as_text());
  if (!XRMSGFILL(text, nnnnn)) return finish(false);
  const std::string type = rtrim(s.get("MSG_TIPO").as_text());
  static const struct {
    const char* type;
    const char* title;
    const char* style;
    int close_key;
  } kTypes[] = {{"S", "ERROR INTERNO DEL PROGRAMA !!!", "C", 2},
                {"N", "INFORMACION", "N", 0},
                {"W", "CUIDADO...", "W", 2},
                {"C", "ERROR !!!", "C", 2}};
  const auto* t = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& k) { return type == k.type; });
  if (t == std::end(kTypes)) return fail("MSG010: ERROR EN MENSAJE " + nnnnn + " : ERROR EN TIPO DE MENSAJE");

  char row[32];
  std::snprintf(row, sizeof row, "%10.0f", position.as_number());
  out.text = text;
  out.title = id + nnnnn + " " + t->title;
  out.help_action = "XR_MSGHELP(" + nnnnn + "," + row + ")";
  out.style = t->style;
  out.close_key = t->close_key;
  out.wait = resp != "N";
  out.row = position.as_number();
  out.beep = alarm == "S";
  return finish(true);
}

void XR_MSGHELP(const Value&, const Value&) {}

Value XR_MSG(const Value& id, const Value& number, const Value& position, const Value&) {
  MsgWindow w;
  if (!XRMSGPREPARE(id, number, position, w)) return Value(-1);
  OpcionArgs a;
  a.text = w.text;
  a.row = w.row;
  a.title = w.title;
  a.help = w.help_action;
  a.style = w.style;
  a.close_key = w.close_key;
  a.wait = w.wait;
  XR_OPCION(a);
  return Value(true);
}

}  // namespace xr
