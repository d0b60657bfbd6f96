// Fonts, the media player control and the information box, callable by
// name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/fontsmedia.h"

XR_EVAL_FUNCTIONS(fontsmedia) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_ADDFONT", [](Args& a) { return Value(XR_ADDFONT(a.text(1), a(2))); });
  define("XR_REMOVEFONT", [](Args& a) { return Value(XR_REMOVEFONT(a.text(1), a(2))); });
  define("ADDFONTRESOURCE", [](Args& a) { return Value(ADDFONTRESOURCE(a.text(1))); });
  define("REMOVEFONTRESOURCE", [](Args& a) { return Value(REMOVEFONTRESOURCE(a.text(1))); });
  define("ADDFONTRESOURCEEX", [](Args& a) {
    return Value(ADDFONTRESOURCEEX(a.text(1), static_cast<unsigned>(a.integer(2)), static_cast<unsigned>(a.integer(3))));
  });
  define("REMOVEFONTRESOURCEEX", [](Args& a) {
    return Value(REMOVEFONTRESOURCEEX(a.text(1), static_cast<unsigned>(a.integer(2)), static_cast<unsigned>(a.integer(3))));
  });
  define("XR_MCIFUNC", [](Args& a) {
    return Value(static_cast<long long>(XR_MCIFUNC(a.integer(1), static_cast<int>(a.integer(2)), a(3))));
  });
  define("XR_SETPLAYERPOSITION", [](Args& a) { XR_SETPLAYERPOSITION(a.text(1), a.text(2), a(3)); });
  define("XR_MSGINFO", [](Args& a) { XR_MSGINFO(a(1), a(2)); });
}
