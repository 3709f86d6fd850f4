#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  std::u16string text = AnsiToWide(all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(WideToAnsi(text), all);
}

TEST(CodePage, MapsLikeWindows1252) {
  struct Case {
    unsigned char byte;
    char16_t ch;
  };
  for (Case c : {Case{0x41, u'A'}, Case{0x80, u'\u20AC'}, Case{0x81, u'\u0081'},
                 Case{0x8D, u'\u008D'}, Case{0x8F, u'\u008F'}, Case{0x90, u'\u0090'},
                 Case{0x92, u'\u2019'}, Case{0x9D, u'\u009D'}, Case{0x9F, u'\u0178'},
                 Case{0xE9, u'\u00E9'}, Case{0xFF, u'\u00FF'}}) {
    EXPECT_EQ(AnsiToWideChar(c.byte), c.ch) << int(c.byte);
    EXPECT_EQ(static_cast<unsigned char>(WideToAnsiChar(c.ch)), c.byte) << int(c.byte);
  }
}

TEST(CodePage, CharactersItLacksBecomeQuestionMarks) {
  EXPECT_EQ(WideToAnsi(u"a\u0100\u4E2D\U0001F600b"), "a???" "?b");  // the emoji is two units
  EXPECT_EQ(ThroughCodePage(u"\u00E9\u20AC\u0416"), u"\u00E9\u20AC?");
  // U+0080 is a C1 control, not the euro sign's byte: the code page has no place for it.
  EXPECT_EQ(WideToAnsi(u"\u0080"), "?");
}

}  // namespace
}  // namespace kiv
