#include "support/text_functions.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(SplitText, PiecesIncludingEmptyOnes) {
  struct Case {
    std::u16string text;
    std::u16string separator;
    TextList pieces;
  };
  const Case cases[] = {
      {u"", u";", {}},
      {u"abc", u";", {u"abc"}},
      {u"a;b", u";", {u"a", u"b"}},
      {u"a;", u";", {u"a", u""}},
      {u";a", u";", {u"", u"a"}},
      {u"a;;b", u";", {u"a", u"", u"b"}},
      {u";", u";", {u"", u""}},
      {u"a||b||", u"||", {u"a", u"b", u""}},
      {u"A;a", u"a", {u"A;", u""}},  // compared case-sensitively
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitText(c.text, c.separator), c.pieces);
  }
}

TEST(SplitText, PiecesPassThroughTheCodePage) {
  EXPECT_EQ(SplitText(u"\u00E9t\u00E9;\u4E2D", u";"), (TextList{u"\u00E9t\u00E9", u"?"}));
}

TEST(TextFunctions, JoinReplaceAndPad) {
  EXPECT_EQ(JoinText({}, u";"), u"");
  EXPECT_EQ(JoinText({u"a", u"", u"b"}, u", "), u"a, , b");
  EXPECT_EQ(ReplaceText(u"[$ROOT]\\data", u"[$ROOT]", u"D:"), u"D:\\data");
  EXPECT_EQ(ReplaceText(u"no pattern here", u"[$ROOT]", u"D:"), u"no pattern here");
  EXPECT_EQ(ReplaceText(u"a.b.c.", u".", u"::"), u"a::b::c::");
  EXPECT_EQ(PadLeft(u"7", u"0", 4), u"0007");
  EXPECT_EQ(PadLeft(u"12345", u"0", 4), u"12345");
  EXPECT_EQ(PadLeft(u"7", u"ab", 4), u"abab7");
}

TEST(TextFunctions, ListItems) {
  TextList list;
  AppendItem(list, u"a");
  AppendItem(list, u"b");
  AppendItem(list, u"c");
  DeleteItem(list, 1);
  EXPECT_EQ(list, (TextList{u"a", u"c"}));
  DeleteItem(list, 5);
  DeleteItem(list, -1);
  EXPECT_EQ(list.size(), 2u);
}

TEST(EscapeText, BothRules) {
  struct Case {
    std::u16string text;
    std::u16string escaped;
    std::u16string keep_latin;
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u"abcXYZ09", u"abcXYZ09", u"abcXYZ09"},
      {u"a-b", u"a%2Db", u"a%2Db"},
      {u"a b", u"a%20b", u"a%20b"},
      {u"C:\\x", u"C%3A%5Cx", u"C%3A%5Cx"},
      {u"\u00E9", u"%E9", u"\u00E9"},
      {u"{|}~", u"%7B%7C%7D%7E", u"{|}~"},
      {u"\u20AC", u"%20AC", u"%20AC"},
      {u"\u0100\u0009", u"%100%09", u"%100%09"},
      {u"\u00FF\u007F", u"%FF%7F", u"\u00FF\u007F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeText(c.text), c.escaped);
    EXPECT_EQ(EscapeTextKeepLatin(c.text), c.keep_latin);
  }
}

}  // namespace
}  // namespace kiv
