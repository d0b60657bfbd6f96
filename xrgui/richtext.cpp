#include "xrgui/richtext.h"

#include "platform/os.h"
#include "platform/rtf.h"

namespace xr {

std::string XR_RTF2TXT(const std::string& rtf) { return rtf::plain_text(rtf::read(rtf)); }
std::string XR_RTF2RTF(const std::string& rtf) { return rtf::write(rtf::read(rtf)); }
std::string XR_TXT2RTF(const std::string& text) { return rtf::write(rtf::from_text(text)); }

std::string XRRTFMARKER() {
  const os::LocalTime t = os::local_time();
  return "CdQ" + std::to_string(t.hour * 3600 + t.minute * 60 + t.second);
}

long XRRTFMEMOPOS(const std::string& rtf, long p, const std::function<std::string()>& marker) {
  rtf::Document doc = rtf::read(rtf);
  const long length = static_cast<long>(rtf::text_length(doc));
  const std::string before = rtf::write(doc);
  std::string m = marker();
  // A marker the text already holds is built again (the next one differs);
  // after many tries the search gives up and answers 0.
  for (int tries = 0; before.find(m) != std::string::npos; ++tries) {
    if (tries == 10000) return 0;
    m = marker();
  }
  const long caret = p < length ? p + 1 : p;
  rtf::insert_text(doc, caret < 0 ? 0 : static_cast<std::size_t>(caret), m);
  const std::string after = rtf::write(doc);
  const std::size_t at = after.find(m);
  if (at == std::string::npos) return 0;
  return static_cast<long>(at) + 1 - (p < length ? 2 : 1);
}

}  // namespace xr
