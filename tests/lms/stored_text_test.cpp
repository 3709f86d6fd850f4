#include "lms/stored_text.h"

#include <gtest/gtest.h>

#include "support/xml_document.h"

namespace kiv {
namespace {

// What the XML reader gives back for a value written into a CDATA section and an attribute.
struct ReadBack {
  std::u16string cdata;
  std::u16string attribute;
};

ReadBack WriteAndRead(std::u16string_view value) {
  const std::u16string text = u"<r a=\"" + AttributeText(value) + u"\"><v><![CDATA[" +
                              CDataText(value) + u"]]></v><w/></r>";
  auto document = ParseStoredDocument(WideToUtf8(text));
  const TXmlNode* v = document->Root()->ChildByName("v");
  EXPECT_NE(v, nullptr);
  EXPECT_NE(document->Root()->ChildByName("w"), nullptr) << "the value swallowed what follows";
  return {v ? NodeText(*v) : u"", Utf8ToWide(document->Root()->AttributeByName("a"))};
}

TEST(StoredTextTest, EveryValueReadsBackUnchanged) {
  const std::u16string_view values[] = {
      u"plain",
      u"a=1&b=2",
      u"&amp;",
      u"&#233;",
      u"]]>",
      u"x]",
      u"]]",
      u"]]]>]",
      u"[1,2,3]",
      u"]",
      u"x]]",
      u"a]]]>b",
      u"]]]]>",
      u"&#93;]",
      u"a\rb",
      u"a\nb",
      u"a\r\nb",
      u"\"q\" <t> & ;",
      u"it's",
      u"&quot;\"",
      u"a&b\"",
      u"caf\u00E9",
      u"\u65E5\u672C",
      u"\xD83D\xDE00",
      u" lead/trail ",
      u"&",
      u"-->",
      u"a=b c=d",
      u"/",
      u"",
  };
  for (std::u16string_view value : values) {
    const ReadBack back = WriteAndRead(value);
    EXPECT_EQ(back.cdata, value) << "CDATA of " << WideToUtf8(value);
    EXPECT_EQ(back.attribute, value) << "attribute of " << WideToUtf8(value);
  }
}

TEST(StoredTextTest, WritesRawWhereTheReaderKeepsTheValue) {
  EXPECT_EQ(CDataText(u"a=1&b=2"), u"a=1&b=2");
  EXPECT_EQ(CDataText(u"x > y ] z"), u"x > y ] z");
  EXPECT_EQ(CDataText(u"&amp;"), u"&amp;amp;");
  EXPECT_EQ(CDataText(u"a]]>b"), u"a]]&gt;b");
  // A value ending in "]" is written as it is: the section still ends at the "]]>" after it.
  EXPECT_EQ(CDataText(u"x]"), u"x]");
  EXPECT_FALSE(CDataNeedsEscape(u"[1,2,3]"));
  EXPECT_FALSE(CDataNeedsEscape(u"[[1],[2]]"));
  EXPECT_EQ(CDataText(u"a]]]>b"), u"a]]]&gt;b");
  EXPECT_TRUE(CDataNeedsEscape(u"a]]]>b"));
  EXPECT_EQ(CDataText(u"x]]]]>&#93;"), u"x]]]]&gt;&amp;#93;");
  EXPECT_EQ(AttributeText(u"a=1&b=2"), u"a=1&b=2");
  EXPECT_EQ(AttributeText(u"\"<>"), u"&quot;&lt;&gt;");
  EXPECT_EQ(AttributeText(u"a&b\""), u"a&amp;b&quot;");
  EXPECT_EQ(CommentText(u"a--b", false), u"a- -b");
  EXPECT_EQ(CommentText(u"---", false), u"- - -");
  EXPECT_EQ(CommentText(u"id-", true), u"id- ");
}

TEST(StoredTextTest, StoredBytesAreUtf8OrElseTheCodePage) {
  EXPECT_EQ(StoredBytesToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(StoredBytesToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(StoredBytesToWide("\x80 caf\xE9"), u"\u20AC caf\u00E9");
  EXPECT_EQ(StoredBytesToWide("\xE6\x97\xA5"), u"\u65E5");
}

TEST(StoredTextTest, FastUtf8DecodingMatchesTheModule) {
  const std::string_view inputs[] = {"",
                                     "ascii",
                                     "caf\xC3\xA9",
                                     "\xE6\x97\xA5\xE6\x9C\xAC",
                                     "\xED\xA0\xBD\xED\xB8\x80",
                                     "bad\xE9",
                                     "cut\xE6\x97",
                                     "\xC3",
                                     "\xA0\x80\x80",
                                     "x\xC3\x28"};
  for (std::string_view input : inputs) {
    EXPECT_EQ(StoredUtf8ToWide(input), Utf8ToWide(input)) << input;
    std::u16string reused = u"previous value";
    AssignUtf8ToWide(reused, input);
    EXPECT_EQ(reused, Utf8ToWide(input)) << input;
  }
}

}  // namespace
}  // namespace kiv
