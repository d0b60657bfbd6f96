#include "xrgui/registry.h"

#include <cstdlib>

#include "platform/desktop/registry.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

std::uint32_t root_of(const Value& root) {
  return root.is_number() ? static_cast<std::uint32_t>(static_cast<long long>(root.as_number())) : 0;
}

// Opens (or creates) the key; on failure the registry object's stop box and
// the library's log line with the call stack, and false.
bool open(const Value& root, const std::string& key, bool create) {
  const int code = registry::open_key(root_of(root), key, create);
  if (code == 0) return true;
  const std::string problem = registry::last_problem();
  toolkit::msg_stop("Error creating TReg32 object (" + std::to_string(code) + ")");
  XR_LOG(Value("The requested internal function is only execute with Administrator User Atributes, but you user "
               "is not Administrator"),
         true, true);
  // What the store found wrong (a damaged store file: where it is, kept as
  // it is), so the person reading the log can mend it.
  if (!problem.empty()) XR_LOG(Value(problem), false, false);
  return false;
}

std::string ltrim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

std::string XRREGTEXT(const Value& value) {
  if (value.is_logical()) return value.as_logical() ? ".T." : ".F.";
  if (value.is_number()) return ltrim(XRSTRNUM(value.as_number(), value.decimals()));
  if (value.is_date()) {
    const Date d = value.as_date();
    if (d.empty()) return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
  }
  if (value.is_text()) return value.as_text();
  return XR_TODOSTR(value);
}

std::string XR_GETREG(const Value& root, const std::string& key, const std::string& name) {
  Frame frame("XR_GETREG");
  if (!open(root, key, true)) return "*ERROR*";
  std::optional<registry::Data> d = registry::query_value(root_of(root), key, name);
  if (!d) return "";
  std::string text = d->bytes;
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void XR_SETREG(const Value& root, const std::string& key, const std::string& name, const Value& value) {
  Frame frame("XR_SETREG");
  if (!open(root, key, true)) return;
  // A string value carries its terminating zero; the empty text is that zero alone.
  registry::set_value(root_of(root), key, name, {registry::kString, XRREGTEXT(value) + std::string(1, '\0')});
}

void XR_DELREGKEY(const Value& root, const std::string& key, const std::string& subkey) {
  Frame frame("XR_DELREGKEY");
  if (XR_ISNT()) XR_NT_ADMINISTRATOR();
  if (!open(root, key, false)) return;
  registry::delete_key(root_of(root), key, subkey);
}

void XR_DELREGVAL(const Value& root, const std::string& key, const std::string& name) {
  Frame frame("XR_DELREGVAL");
  if (XR_ISNT()) XR_NT_ADMINISTRATOR();
  if (!open(root, key, false)) return;
  registry::delete_value(root_of(root), key, name);
}

bool XR_ISNT() {
  const char* os = std::getenv("OS");
  return os && std::string(os) == "Windows_NT";
}

bool XR_NT_ADMINISTRATOR() { return registry::enable_shutdown_privilege(); }

}  // namespace xr
