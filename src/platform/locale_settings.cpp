#include "platform/locale_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace kiv {
namespace {

// The locale name the environment chooses for a category, as setlocale(cat, "") would.
std::string_view LocaleName(const char* category_variable) {
  for (const char* name : {"LC_ALL", category_variable, "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}

bool IsPlainCLocale(std::string_view name) {
  return name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

// The environment's locale for one category, or the C locale when it is not installed.
locale_t UserLocale(int mask) {
  locale_t loc = ::newlocale(mask, "", static_cast<locale_t>(0));
  return loc ? loc : ::newlocale(mask, "C", static_cast<locale_t>(0));
}

}  // namespace

CalendarDate Today() {
  if (const char* pinned = std::getenv("KIV_TODAY")) {
    CalendarDate date;
    if (std::sscanf(pinned, "%d-%d-%d", &date.year, &date.month, &date.day) == 3) return date;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ShortDateFormat() {
  if (const char* pinned = std::getenv("KIV_DATE_FORMAT"); pinned && *pinned) return pinned;
  if (IsPlainCLocale(LocaleName("LC_TIME"))) return "%d/%m/%Y";
  static const std::string format = [] {
    locale_t loc = UserLocale(LC_TIME_MASK);
    std::string value = ::nl_langinfo_l(D_FMT, loc);
    ::freelocale(loc);
    return value.empty() ? std::string("%d/%m/%Y") : value;
  }();
  return format;
}

char DateSeparator() {
  const std::string format = ShortDateFormat();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      // Skip the conversion with its flags, width and modifiers.
      ++i;
      while (i < format.size() && std::string_view("_-0^#EO123456789").find(format[i]) !=
                                      std::string_view::npos) {
        ++i;
      }
      continue;
    }
    return format[i];
  }
  return '/';
}

std::string FormatShortDate(const CalendarDate& date) {
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = date.month - 1;
  tm.tm_mday = date.day;
  std::time_t t = ::timegm(&tm);  // fills in the week day
  ::gmtime_r(&t, &tm);
  static locale_t loc = UserLocale(LC_TIME_MASK);
  char buffer[128];
  size_t n = ::strftime_l(buffer, sizeof buffer, ShortDateFormat().c_str(), &tm, loc);
  return std::string(buffer, n);
}

char DecimalSeparator() {
  static const char separator = [] {
    if (IsPlainCLocale(LocaleName("LC_NUMERIC"))) return '.';
    locale_t loc = UserLocale(LC_NUMERIC_MASK);
    const char* point = ::nl_langinfo_l(RADIXCHAR, loc);
    char value = point && *point ? point[0] : '.';
    ::freelocale(loc);
    return value;
  }();
  return separator;
}

}  // namespace kiv
