// Time and date, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrlib/timedate.h"

XR_EVAL_FUNCTIONS(timedate) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_SECTIME", [](Args& a) { return Value(XR_SECTIME(a.number(1))); });
  define("XR_SECTIMECEN", [](Args& a) { return Value(XR_SECTIMECEN(a.number(1))); });
  define("XR_MILSECTIME", [](Args& a) { return Value(XR_MILSECTIME(a.number(1))); });
  define("XR_TIMESEC", [](Args& a) { return Value::number(XR_TIMESEC(a.text(1))); });
  define("XR_TIMEMILSEC", [](Args& a) { return Value::number(XR_TIMEMILSEC(a.text(1))); });
  define("XR_ELAPSEDMIL", [](Args& a) {
    const double r = XR_ELAPSEDMIL(a.text(1), a.text(2));
    return Value::number(r, r == -1 ? 0 : 2);
  });
  define("XR_TIMEDIS", [](Args& a) { return Value(XR_TIMEDIS(a.text(1))); });
  define("XR_DATETIME", [](Args&) { return Value(XR_DATETIME()); });
  define("XR_DATESECONDS", [](Args&) { return Value(XR_DATESECONDS()); });
  define("XR_DIS_DATESECONDS",
         [](Args& a) { return Value(XR_DIS_DATESECONDS(a.text(1), a.logical(2))); });
  define("XR_DIS_DATESECONDS2",
         [](Args& a) { return Value(XR_DIS_DATESECONDS2(a.text(1), a.logical(2))); });
  define("XR_DIS_DATETIME", [](Args& a) { return Value(XR_DIS_DATETIME(a.text(1), a.logical(2))); });
  define("XR_DIS_DATETIMECEN",
         [](Args& a) { return Value(XR_DIS_DATETIMECEN(a.text(1), a.logical(2))); });
  define("XR_WAIT", [](Args& a) { return Value(XR_WAIT(a.number(1))); });
  define("XR_DOEVENTS", [](Args&) { XR_DOEVENTS(); });
  define("XR_PROCESSMESS", [](Args&) { return Value(XR_PROCESSMESS()); });
}
