// Permutations, call-stack lists and small helpers, and the clock-driven
// random number the library's temporary names use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"
#include "xrlib/source_place.h"

namespace xr {

// Writes every ordering of the words of `text` into the rows of `table`
// (an array of rows, each an array of columns) from row `row` and column
// `col` on (both 1-based). False, with the table untouched, when the table
// lacks the w! rows or w columns that the orderings need.
bool XR_COMBINATORIA(std::string_view text, Value& table, long row = 1, long col = 1);

// n! for a whole n >= 0 (0! = 1); -1 for a negative or fractional n.
double XR_FACTORIAL(double n);

// Active routines from the routine that called the caller outward.
std::string XR_STACKLIST(SourcePlace caller = SourcePlace::current());
std::vector<std::string> XR_STACKLISTARRAY(SourcePlace caller = SourcePlace::current());
// Number of active routines from the caller outward, the caller included.
int XR_STACK(SourcePlace caller = SourcePlace::current());

bool XR_ISINTERNET();
bool XR_ISDLLACCESS(std::string_view file);
std::string XR_ABEND();
void XR_DEBUG(bool on);

// A random whole number from the time of day; see XRIRAND.
double XR_RAND(double n);
// The same from two readings of the seconds since midnight: `s1` for the
// last digits, `s2` for the logarithm.
double XRIRAND(double n, double s1, double s2);

}  // namespace xr
