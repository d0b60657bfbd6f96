// Mail, callable by name from action texts; the status text of XR_SENDMAIL
// goes to a variable passed as @name.
#include "platform/eval/eval.h"
#include "xrgui/mail.h"

XR_EVAL_FUNCTIONS(mail) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_SENDMAIL", [](Args& a) {
    std::string status;
    Value* ref = a.ref(3);
    if (ref && ref->is_text()) status = ref->as_text();
    const int rc = XR_SENDMAIL(static_cast<int>(a.integer(1)), static_cast<int>(a.integer(2)), status, a(4), a(5),
                               a(6), a(7), a(8), a(9), a(10), a(11), a(12));
    if (ref) *ref = Value(status);
    return Value(rc);
  });
  define("XR_MAPISENDMAIL", [](Args& a) {
    return Value(XR_MAPISENDMAIL(a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10),
                                 static_cast<int>(a.integer(11))));
  });
}
