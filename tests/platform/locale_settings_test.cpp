#include "platform/locale_settings.h"

#include <gtest/gtest.h>

#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScopedEnv;

TEST(LocaleSettings, PinnedDateAndFormat) {
  ScopedEnv today("KIV_TODAY", "2024-03-07");
  struct Case {
    const char* format;
    const char* text;
    char separator;
  };
  for (const Case& c : {Case{"%d/%m/%Y", "07/03/2024", '/'}, Case{"%d.%m.%Y", "07.03.2024", '.'},
                        Case{"%Y-%m-%d", "2024-03-07", '-'}, Case{"%-d.%-m.%y", "7.3.24", '.'},
                        Case{"%m%d%Y", "03072024", '/'}}) {
    ScopedEnv format("KIV_DATE_FORMAT", c.format);
    EXPECT_EQ(FormatShortDate(Today()), c.text) << c.format;
    EXPECT_EQ(DateSeparator(), c.separator) << c.format;
  }
}

TEST(LocaleSettings, PlainCLocaleWritesDayMonthYear) {
  ScopedEnv format("KIV_DATE_FORMAT", std::nullopt);
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    ScopedEnv all("LC_ALL", name);
    EXPECT_EQ(ShortDateFormat(), "%d/%m/%Y") << name;
    EXPECT_EQ(FormatShortDate({2001, 12, 31}), "31/12/2001") << name;
  }
}

TEST(LocaleSettings, TodayIsARealDateWhenNotPinned) {
  ScopedEnv today("KIV_TODAY", std::nullopt);
  CalendarDate date = Today();
  EXPECT_GE(date.year, 2024);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
}

}  // namespace
}  // namespace kiv
