#include "xrgui/keys.h"

#include <array>

#include "platform/eval/eval.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

struct Base {
  const char* name;
  int vk;
};

// The 60 base keys with their virtual-key codes; letters and digits are
// their own character codes.
constexpr std::array<Base, 60> kBaseKeys{{
    {"A", 65}, {"B", 66}, {"C", 67}, {"D", 68}, {"E", 69}, {"F", 70}, {"G", 71}, {"H", 72},
    {"I", 73}, {"J", 74}, {"K", 75}, {"L", 76}, {"M", 77}, {"N", 78}, {"O", 79}, {"P", 80},
    {"Q", 81}, {"R", 82}, {"S", 83}, {"T", 84}, {"U", 85}, {"V", 86}, {"W", 87}, {"X", 88},
    {"Y", 89}, {"Z", 90}, {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52}, {"5", 53},
    {"6", 54}, {"7", 55}, {"8", 56}, {"9", 57}, {"F1", 112}, {"F2", 113}, {"F3", 114},
    {"F4", 115}, {"F5", 116}, {"F6", 117}, {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121},
    {"F11", 122}, {"F12", 123}, {"BS", 8}, {"TAB", 9}, {"ENTER", 13}, {"ESC", 27}, {"END", 35},
    {"HOME", 36}, {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"INS", 45}, {"DEL", 46},
}};

struct Prefix {
  const char* text;
  int modifiers;
};

constexpr std::array<Prefix, 4> kPrefixes{{
    {"", 0}, {"ALT_", toolkit::kModAlt}, {"SHIFT_", toolkit::kModShift}, {"CTRL_", toolkit::kModControl},
}};

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

std::string window_name(const Value& window) {
  if (window.is_text() && !window.as_text().empty()) return window.as_text();
  return toolkit::current_window();
}

// The type as the bind and release functions accept it: 0 (also absent),
// 1 or 2; -1 for anything else.
int type_of(const Value& type) {
  if (type.is_absent()) return 0;
  if (!type.is_number()) return -1;
  const double t = type.as_number();
  return (t == 0 || t == 1 || t == 2) ? static_cast<int>(t) : -1;
}

void log_type(const char* function, const Value& type) {
  XR_LOG(Value(std::string("TIPO NO CONTEMPLADA EN ") + function + "(), VALOR RECIBIDO: " +
               XR_TODOSTR(type) +
               ".  Valores aceptados: 0 para Letras y Numeros, 1 para Letras solas y 2 para "
               "Numeros solos"),
         true);
}

}  // namespace

std::optional<KeyName> XRKEYNAME(std::string_view name) {
  if (name.substr(0, 2) != "K_") return std::nullopt;
  name.remove_prefix(2);
  // No base key begins with a prefix's text, so the first prefix that
  // matches decides.
  for (std::size_t p = kPrefixes.size(); p-- > 0;) {
    const std::string_view prefix = kPrefixes[p].text;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view base = name.substr(prefix.size());
    for (const Base& b : kBaseKeys)
      if (base == b.name) return KeyName{b.vk, kPrefixes[p].modifiers};
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> XRKEYNAMES() {
  std::vector<std::string> names;
  for (const Prefix& p : kPrefixes)
    for (const Base& b : kBaseKeys) names.push_back(std::string("K_") + p.text + b.name);
  return names;
}

toolkit::KeyAction XRACTION(const std::string& text) {
  return {text, [text] {
            const eval::Result r = eval::evaluate(text);
            if (!r.ok()) toolkit::fatal("Error in action \"" + text + "\": " + r.error);
          }};
}

void XR_SETKEY(const Value& key, const Value& window, const Value& action) {
  const std::optional<KeyName> k =
      key.is_text() ? XRKEYNAME(key.as_text()) : std::optional<KeyName>();
  if (!k) {
    XR_LOG(Value("TECLA NO CONTEMPLADA EN XR_SETKEY(), VALOR RECIBIDO: " + XR_TODOSTR(key)), true);
    return;
  }
  const std::string w = window_name(window);
  if (action.is_absent()) {
    toolkit::unbind_key(w, k->vk, k->modifiers);
    return;
  }
  toolkit::bind_key(w, k->vk, k->modifiers, XRACTION(action.is_text() || action.is_action() ? action.as_text() : XR_TODOSTR(action)));
}

void XR_SETALLKEY(const Value& type, const Value& window, const std::string& action,
                  const std::string& variable) {
  const int t = type_of(type);
  if (t < 0) {
    log_type("XR_SETALLKEY", type);
    return;
  }
  const std::string w = window_name(window);
  if (t == 0 || t == 1) {
    for (char l : kLetters) {
      const std::string L(1, l);
      toolkit::bind_key(w, l, 0,
                        XRACTION("XRASETALLKEY('" + variable + "',IIF(IsCapsLockActive(),'" + L +
                                 "',LOWER('" + L + "')),'" + action + "')"));
      toolkit::bind_key(w, l, toolkit::kModShift,
                        XRACTION("XRASETALLKEY('" + variable + "','" + L + "','" + action + "')"));
    }
  }
  if (t == 0 || t == 2) {
    for (char d : kDigits)
      toolkit::bind_key(w, d, 0,
                        XRACTION("XRASETALLKEY('" + variable + "','" + std::string(1, d) + "','" +
                                 action + "')"));
  }
}

void XRASETALLKEY(const std::string& variable, const std::string& character,
                  const std::string& action) {
  eval::variables().set(variable, Value(character));
  XRACTION(action).run();
}

void XR_RELALLKEY(const Value& type, const Value& window) {
  const int t = type_of(type);
  if (t < 0) {
    log_type("XR_RELALLKEY", type);
    return;
  }
  const std::string w = window_name(window);
  if (t == 0 || t == 1)
    for (char l : kLetters) {
      toolkit::unbind_key(w, l, 0);
      toolkit::unbind_key(w, l, toolkit::kModShift);
    }
  if (t == 0 || t == 2)
    for (char d : kDigits) toolkit::unbind_key(w, d, 0);
}

bool XR_ISESCDEFINED(const Value& window) {
  return toolkit::key_binding(window_name(window), toolkit::kVkEscape, 0) != nullptr;
}

}  // namespace xr
