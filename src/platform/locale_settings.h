#pragma once
// The user's date and number settings, and today's date.
// KIV_TODAY (YYYY-MM-DD) and KIV_DATE_FORMAT (a strftime pattern) pin them for tests and
// reproducible runs.
#include <string>

namespace kiv {

struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Today's local date, or the date KIV_TODAY gives.
CalendarDate Today();

// The short date format as a strftime pattern: KIV_DATE_FORMAT, else the LC_TIME locale's D_FMT;
// "%d/%m/%Y" in the C or POSIX locale.
std::string ShortDateFormat();

// The first character of the short date format that is not part of a conversion, else '/'.
char DateSeparator();

// The date written with the short date format.
std::string FormatShortDate(const CalendarDate& date);

// The LC_NUMERIC locale's decimal point.
char DecimalSeparator();

}  // namespace kiv
