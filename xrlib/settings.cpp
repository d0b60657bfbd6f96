#include "xrlib/settings.h"

#include <utility>

#include "platform/eval/eval.h"
#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/words.h"

namespace xr {
namespace {

struct Name {
  const char* name;
  int code;
};

constexpr Name kKeys[] = {
    {"K_UP", 5}, {"K_DOWN", 24}, {"K_LEFT", 19}, {"K_RIGHT", 4},
    {"K_HOME", 1}, {"K_END", 6}, {"K_PGUP", 18}, {"K_PGDN", 3},
    {"K_CTRL_UP", 397}, {"K_CTRL_DOWN", 401}, {"K_CTRL_LEFT", 26}, {"K_CTRL_RIGHT", 2},
    {"K_CTRL_HOME", 29}, {"K_CTRL_END", 23}, {"K_CTRL_PGUP", 31}, {"K_CTRL_PGDN", 30},
    {"K_ALT_UP", 408}, {"K_ALT_DOWN", 416}, {"K_ALT_LEFT", 411}, {"K_ALT_RIGHT", 413},
    {"K_ALT_HOME", 407}, {"K_ALT_END", 415}, {"K_ALT_PGUP", 409}, {"K_ALT_PGDN", 417},
    {"K_ENTER", 13}, {"K_RETURN", 13}, {"K_SPACE", 32}, {"K_ESC", 27},
    {"K_CTRL_ENTER", 10}, {"K_CTRL_RETURN", 10}, {"K_CTRL_RET", 10},
    {"K_CTRL_PRTSCR", 379}, {"K_CTRL_QUESTION", 309},
    {"K_ALT_ENTER", 284}, {"K_ALT_RETURN", 284}, {"K_ALT_EQUALS", 387}, {"K_ALT_ESC", 257},
    {"KP_ALT_ENTER", 422}, {"KP_CTRL_5", 399}, {"KP_CTRL_SLASH", 405},
    {"KP_CTRL_ASTERISK", 406}, {"KP_CTRL_MINUS", 398}, {"KP_CTRL_PLUS", 400},
    {"KP_ALT_5", 5}, {"KP_ALT_SLASH", 420}, {"KP_ALT_ASTERISK", 311},
    {"KP_ALT_MINUS", 330}, {"KP_ALT_PLUS", 334},
    {"K_INS", 22}, {"K_DEL", 7}, {"K_BS", 8}, {"K_TAB", 9}, {"K_SH_TAB", 271},
    {"K_CTRL_INS", 402}, {"K_CTRL_DEL", 403}, {"K_CTRL_BS", 127}, {"K_CTRL_TAB", 404},
    {"K_ALT_INS", 418}, {"K_ALT_DEL", 419}, {"K_ALT_BS", 270}, {"K_ALT_TAB", 421},
    {"K_F1", 28}, {"K_F11", -40}, {"K_F12", -41},
    {"K_CTRL_F11", -44}, {"K_CTRL_F12", -45},
    {"K_ALT_F11", -46}, {"K_ALT_F12", -47},
    {"K_SH_F11", -42}, {"K_SH_F12", -43},
};

// K_ALT_A to K_ALT_Z in alphabetical order.
constexpr int kAltLetters[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

void define(std::string_view name, Value v) { eval::variables().set(name, std::move(v)); }

void define_key_names() {
  for (const Name& k : kKeys) define(k.name, Value(k.code));
  for (int i = 0; i < 26; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    define("K_CTRL_" + letter, Value(i + 1));
    define("K_ALT_" + letter, Value(kAltLetters[i]));
  }
  for (int d = 1; d <= 9; ++d) define("K_ALT_" + std::to_string(d), Value(375 + d));
  define("K_ALT_0", Value(385));
  for (int f = 2; f <= 10; ++f) define("K_F" + std::to_string(f), Value(1 - f));
  for (int f = 1; f <= 10; ++f) {
    define("K_CTRL_F" + std::to_string(f), Value(-19 - f));
    define("K_ALT_F" + std::to_string(f), Value(-29 - f));
    define("K_SH_F" + std::to_string(f), Value(-9 - f));
  }
  define("GBL_COMILLAS", Value("\""));
  for (const char* l : {"A", "R", "S", "T", "V", "N"}) define(std::string("LETRA_") + l, Value(l));
}

bool is_control_name(std::string_view name) { return name.find('.') != std::string_view::npos; }

// A variable of the store, found by its name alone.
const Value* variable(std::string_view name) {
  const std::string n = XR_TRIM(name);
  if (!eval::is_name(n)) return nullptr;
  return eval::variables().find(n);
}

}  // namespace

RunSettings& run_settings() {
  static RunSettings s;
  return s;
}

bool XR_SETUP() {
  RunSettings& s = run_settings();
  eval::settings().exact = true;
  s.escape_interrupts = false;
  s.scoreboard = false;
  s.menus_wrap = true;
  s.date_format = s.century ? "dd/mm/yyyy" : "dd/mm/yy";
  table::session().set_hide_deleted(true);
  s.typeahead = 80;
  define_key_names();
  return true;
}

long XR_PARSER(std::optional<Value> prefix, std::optional<Value> options) {
  Frame frame("XR_PARSER");
  if (!prefix || !options) {
    frame.at(), XR_LOG(Value("XR_PARSER 001E: FALTA UNO O MAS PARAMETROS"));
    return -1;
  }
  if (options->is_absent()) {
    frame.at(), XR_LOG(Value("XR_PARSER 002E: PARAMETRO 'PARAM' (SEGUNDO) ES NULO"));
    return -1;
  }
  const std::string text = options->is_text() ? options->as_text() : std::string();
  const std::string pre = prefix->is_text() ? prefix->as_text() : std::string();
  if (XR_TRIM(text).empty()) return 0;
  long count = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("//", at);
    if (end == std::string::npos) end = text.size();
    const std::string item = XR_TRIM(std::string_view(text).substr(at, end - at));
    at = end + 2;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      frame.at(),
          XR_LOG(Value("XR_PARSER 003E: PARAMETRO INVALIDO, NO TIENE SIGNO 'IGUAL' ('='): " + item));
      return -1;
    }
    const std::string name = XR_TRIM(std::string_view(item).substr(0, eq));
    const std::string value = XR_TRIM(std::string_view(item).substr(eq + 1));
    const std::string var = pre + "_" + name;
    // The name comes from outside the program: it is only ever looked up as
    // a variable, never evaluated, so an option cannot run a call.
    if (!variable(var)) {
      frame.at(), XR_LOG(Value("XR_PARCER 004E: PARAMETRO '" + name +
                               "' ES INCORRECTO O NO ESTA DEFINIDA LA VARIABLE :" + var));
      return -1;
    }
    eval::variables().set(XR_TRIM(var), Value(value));
    ++count;
  }
  return count;
}

bool XR_ISVAR(std::string_view name) {
  if (is_control_name(name)) {
    std::string words(name);
    for (char& c : words)
      if (c == '.') c = ' ';
    return toolkit::is_control_defined(XR_WORD(words, 2), XR_WORD(words, 1));
  }
  return variable(name) != nullptr;
}

bool XR_ISVARDEFINED(std::string_view name) {
  return !is_control_name(name) && variable(name) != nullptr;
}

std::string XR_VARTYPE(std::string_view name) {
  const Value* v = is_control_name(name) ? nullptr : variable(name);
  return v ? std::string(1, eval::type_letter(*v)) : std::string();
}

}  // namespace xr
