#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"

namespace kiv {
namespace {

TEST(XmlUtf8, EncodesEveryCodeUnitOnItsOwn) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Az\u007F", "Az\x7F"},
      {u"\u0080\u00E9\u07FF", "\xC2\x80\xC3\xA9\xDF\xBF"},
      {u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
      // A surrogate pair is two units of three bytes each; a lone surrogate survives too.
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
      {std::u16string(1, char16_t{0xDC00}), "\xED\xB0\x80"},
      {std::u16string(1, char16_t{0}), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.text), c.bytes);
    EXPECT_EQ(Utf8ToWide(c.bytes), c.text);
  }
}

TEST(XmlUtf8, MalformedBytesGiveEmptyText) {
  for (const char* bytes : {"\xC3", "ab\xC3(", "\xE2\x82", "\xE2\x82(", "\xE2(\xAC", "\xE9t\xE9",
                            "\xF0\x9F\x98\x80", "ok\x80"}) {
    EXPECT_EQ(Utf8ToWide(bytes), u"") << bytes;
  }
}

TEST(XmlUtf8, ReadsLeadBytesByTheirBitPattern) {
  // 0x80 to 0x9F lead two bytes like 0xC0 to 0xDF; 0xA0 to 0xBF and 0xF0 to 0xFF lead three,
  // keeping the low 16 bits.
  EXPECT_EQ(Utf8ToWide("\x83\xA9"), u"\u00E9");
  EXPECT_EQ(Utf8ToWide("\xA2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(Utf8ToWide("\xF2\x82\xAC"), u"\u20AC");
}

}  // namespace
}  // namespace kiv
