// Field cipher and binary masks, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrlib/cipher.h"

XR_EVAL_FUNCTIONS(cipher) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_CPT", [](Args& a) { return XR_CPT(a(1)); });
  define("XR_UCPT", [](Args& a) { return XR_UCPT(a(1)); });
  define("XR_MASKBINDATA", [](Args& a) { return Value(XR_MASKBINDATA(a.text(1))); });
  define("XR_UNMASKBINDATA", [](Args& a) { return Value(XR_UNMASKBINDATA(a.text(1))); });
  define("XR_CPTKEY", [](Args&) { return Value(XR_CPTKEY()); });
  define("XR_SETCPTKEY", [](Args& a) { return Value(XR_SETCPTKEY(a.text(1))); });
}
