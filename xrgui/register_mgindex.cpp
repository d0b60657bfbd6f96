// The index builder, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/mgindex.h"

XR_EVAL_FUNCTIONS(mgindex) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_MGINDEX", [](Args& a) { XR_MGINDEX(a.text(1), a.text(2), a.text(3), a(4)); });
  define("XR_MGINDEX_CREACION",
         [](Args& a) { XR_MGINDEX_CREACION(a.text(1), a.text(2), a.text(3), a.logical(4)); });
  define("XR_MGINDEX_INDEXMETER", [](Args& a) { return Value(XR_MGINDEX_INDEXMETER(a.number(1), a.text(2))); });
}
