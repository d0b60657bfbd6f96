// Time and date: clock texts from seconds and milliseconds and back, compact
// date-time stamps and their display forms, elapsed time between stamps, and
// a wait that keeps the window system responsive.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/os.h"

namespace xr {

std::string XR_SECTIME(double seconds);         // hh:mm:ss
std::string XR_SECTIMECEN(double seconds);      // hh:mm:ss.cc
std::string XR_MILSECTIME(double milliseconds); // hh:mm:ss.mmm
double XR_TIMESEC(std::string_view clock);      // hh:mm:ss -> seconds
double XR_TIMEMILSEC(std::string_view clock);   // hh:mm:ss.mmm -> milliseconds
// Seconds (with hundredths) from one YYYYMMDDhhmmsscc stamp to another; -1
// after the error has been logged.
double XR_ELAPSEDMIL(std::string_view start, std::string_view end);
std::string XR_TIMEDIS(std::string_view clock);

std::string XR_DATETIME();     // YYYYMMDDhhmmss of now
std::string XR_DATESECONDS();  // YYYYMMDD and the seconds since midnight in five digits
// The same for a given clock reading.
std::string XRIDATETIME(const os::LocalTime& t);
std::string XRIDATESECONDS(const os::LocalTime& t);

std::string XR_DIS_DATESECONDS(std::string_view stamp, bool time_first = false);
std::string XR_DIS_DATESECONDS2(std::string_view stamp, bool time_first = false);
std::string XR_DIS_DATETIME(std::string_view stamp, bool time_first = false);
std::string XR_DIS_DATETIMECEN(std::string_view stamp, bool time_first = false);

bool XR_WAIT(double seconds);
void XR_DOEVENTS();
bool XR_PROCESSMESS();

// Local time of day in seconds with hundredths (0 to 86399.99).
double XRSECONDS();
double XRISECONDS(const os::LocalTime& t);
// The number a text begins with, as the library reads numbers from texts:
// leading blanks, an optional sign, digits and decimals; 0 when none.
double XRIVAL(std::string_view text);

}  // namespace xr
