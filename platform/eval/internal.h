// Pieces of the evaluator shared between its files.
#pragma once

#include <string>
#include <string_view>

#include "platform/eval/eval.h"

namespace xr::eval {

// The registered function of an upper-case name, or nullptr.
const Function* find_function(std::string_view upper);

// Dates: "YYYYMMDD" to a date (the empty date for a text that is not a valid
// calendar date) and back (eight blanks for the empty date).
Date date_from_stamp(std::string_view stamp);
std::string stamp_from_date(const Date& d);
// Days since 1970-01-01 of a valid date, and the date of such a day count.
long long day_number(const Date& d);
Date date_of_day(long long days);

}  // namespace xr::eval
