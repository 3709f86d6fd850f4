#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(Utf8, CharactersOfEveryLengthSurviveTheRoundTrip) {
  // E acute, the euro sign, one outside the BMP (party popper), the last private-use character.
  const std::u16string text = u"Donn\u00E9es \u20AC \U0001F389 \U0010FFFD";
  const std::string bytes = EncodeUtf8(text);
  EXPECT_EQ(bytes,
            std::string("Donn\xC3\xA9") + "es \xE2\x82\xAC \xF0\x9F\x8E\x89 \xF4\x8F\xBF\xBD");
  EXPECT_EQ(DecodeUtf8(bytes), text);
  EXPECT_EQ(ValidUtf8(bytes), bytes);
}

TEST(Utf8, ALoneSurrogateIsWrittenAsTheReplacementCharacter) {
  EXPECT_EQ(EncodeUtf8(std::u16string(u"a") + char16_t(0xD83C) + u"b"), "a\xEF\xBF\xBD\x62");
  EXPECT_EQ(EncodeUtf8(std::u16string(1, char16_t(0xDF89))), "\xEF\xBF\xBD");
}

TEST(Utf8, IllFormedBytesAreRefusedOrReplaced) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;  // by ValidUtf8
  };
  const Case cases[] = {
      {"code page byte", "entit\xE9 x", "entit\xEF\xBF\xBD x"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short at the end", "ok\xF0\x9F\x8E", "ok\xEF\xBF\xBD"},
      {"cut short before ASCII", "\xE2\x82 x", "\xEF\xBF\xBD x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes), std::nullopt);
    EXPECT_EQ(ValidUtf8(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace kiv
