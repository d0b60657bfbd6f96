// The screen grid: 80 columns by 25 rows stretched over the program's canvas
// (named variables XR_WANCHO, XR_WALTO, XR_WCOL, XR_WFIL, XR_WLIENZO), and
// the conversions from grid units to pixels. While a grid dialog is being
// defined (XR_SUBWIN true), column and row positions are relative to the
// dialog's own origin (XR_COLDES, XR_FILDES).
#pragma once

#include <string>
#include <string_view>

namespace xr {

// A canvas setting the program has not set reads as the work area of the
// screen at the origin (XR_WLIENZO: XR_WANCHO).
double XRGRIDSETTING(std::string_view name);

int XR_TOTCOL();
int XR_TOTFIL();
double XR_PANCHO(double p);
double XR_PCOL(double p);
double XR_PALTO(double p);
double XR_PFIL(double p);
double XR_COLS(double n);
double XR_FILS(double n);
double XR_LCOL(double c);
double XR_RCOL(double c);
double XR_TFIL(double r);
double XR_BFIL(double r);
double XR_WFONT(double s);
double XR_PORWINDOWANCHO(std::string_view window, double p);
double XR_PORWINDOWALTO(std::string_view window, double p);

// Sets XR_SUBWIN, XR_COLDES and XR_FILDES for the definition of one dialog
// and gives the earlier values back when it ends.
class XRSubWindow {
 public:
  XRSubWindow(double col_offset, double row_offset);
  ~XRSubWindow();
  XRSubWindow(const XRSubWindow&) = delete;
  XRSubWindow& operator=(const XRSubWindow&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace xr
