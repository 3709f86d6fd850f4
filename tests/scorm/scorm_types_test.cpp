#include "scorm/scorm_types.h"

#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"

namespace kiv {
namespace {

TEST(ScormTypes, TimespanParsesHoursOfTwoToFourDigits) {
  const struct {
    const char* text;
    std::int64_t centiseconds;  // -1: refused
  } cases[] = {
      {"00:00:00", 0},
      {"00:01:30", 9000},
      {"0000:00:01.5", 150},
      {"12:34:56.78", 4529678},
      {"9999:59:59.99", 3599999999},
      {"100:00:00", 36000000},
      {"0:01:30", -1},
      {"00000:00:00", -1},
      {"00:60:00", -1},
      {"00:00:60", -1},
      {"00:00:00.", -1},
      {"00:00:00.123", -1},
      {"00:1:30", -1},
      {"", -1},
      {"-01:00:00", -1},
      {"00:00", -1},
      {"aa:00:00", -1},
      {"00:00:00 ", -1},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCMITimespan(Utf8ToWide(c.text));
    if (c.centiseconds < 0) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      EXPECT_EQ(parsed, c.centiseconds) << c.text;
    }
  }
}

TEST(ScormTypes, TimespansAddWithCarries) {
  const struct {
    const char *a, *b, *sum;
  } cases[] = {
      {"0000:00:00.00", "00:00:00", "0000:00:00.00"},
      {"00:00:59.99", "00:00:00.01", "0000:01:00.00"},
      {"00:59:59.5", "00:00:00.5", "0001:00:00.00"},
      {"0023:59:59", "00:00:01", "0024:00:00.00"},
      {"0001:30:45.25", "02:45:30.80", "0004:16:16.05"},
      {"9999:59:59.99", "00:00:01", "9999:59:59.99"},  // the format's largest
      {"0001:00:00.00", "", "0001:00:00.00"},          // no session time
      {"0001:00:00.00", "0:01:30", "0001:00:00.00"},   // malformed counts as nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(WideToUtf8(AddCMITimespans(Utf8ToWide(c.a), Utf8ToWide(c.b))), c.sum)
        << c.a << " + " << c.b;
}

TEST(ScormTypes, TimeIsATimeOfDay) {
  for (const char* good : {"00:00:00", "23:59:59", "09:30:15.5", "12:00:00.25"}) {
    EXPECT_TRUE(IsCMITime(Utf8ToWide(good))) << good;
  }
  for (const char* bad : {"24:00:00", "9:30:15", "12:60:00", "12:00:60", "12:00", "12:00:00.",
                          "12:00:00.123", "0012:00:00", ""}) {
    EXPECT_FALSE(IsCMITime(Utf8ToWide(bad))) << bad;
  }
}

TEST(ScormTypes, DecimalsAndIntegers) {
  for (const char* good : {"0", "100", "-5", "3.25", ".5", "-0.5", "007"}) {
    EXPECT_TRUE(IsCMIDecimal(Utf8ToWide(good))) << good;
  }
  for (const char* bad : {"", "-", ".", "5.", "1e3", "+1", "1,5", " 1", "0x10", "1.2.3"}) {
    EXPECT_FALSE(IsCMIDecimal(Utf8ToWide(bad))) << bad;
  }
  EXPECT_EQ(CMIDecimalValue(u"-0.5"), -0.5);
  EXPECT_EQ(CMIDecimalValue(u".5"), 0.5);
  EXPECT_TRUE(IsCMISInteger(u"-1", -1, 100));
  EXPECT_FALSE(IsCMISInteger(u"-2", -1, 100));
  EXPECT_FALSE(IsCMISInteger(u"1.0", -1, 100));
  EXPECT_FALSE(IsCMISInteger(u"99999999999999999999", -1, 100));
}

TEST(ScormTypes, StringLengthsCountCharactersAndNumbersAreAscii) {
  std::u16string clefs;
  for (int i = 0; i < 255; ++i) clefs += u"\U0001D11E";  // a surrogate pair each
  EXPECT_TRUE(IsCMIString(clefs, 255));
  EXPECT_FALSE(IsCMIString(clefs + u"e", 255));
  EXPECT_TRUE(IsCMIString(std::u16string(255, u'\u00e9'), 255));
  EXPECT_TRUE(IsCMIIdentifier(u"Question_1-a:b.c"));
  EXPECT_TRUE(IsCMIIdentifier(u"réponse"));
  for (const char16_t* bad : {u"", u"two words", u"tab\there", u"line\n", u"no\u00a0break"}) {
    EXPECT_FALSE(IsCMIIdentifier(bad)) << WideToUtf8(bad);
  }
  EXPECT_FALSE(IsCMIIdentifier(std::u16string(256, u'x')));
  EXPECT_FALSE(IsCMIDecimal(u"\uff11"));  // a full-width digit is no digit
  EXPECT_FALSE(IsCMITimespan(u"00:00:0\u0661"));
}

}  // namespace
}  // namespace kiv
