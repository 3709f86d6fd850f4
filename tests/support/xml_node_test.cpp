#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"
#include "xml_testing.h"

namespace kiv {
namespace {

using testing::ParseXml;

TEST(XmlNode, DecodesEntityReferencesInBothModes) {
  struct Case {
    std::string raw;
    std::string eight_bit;
    std::string utf8;
  };
  const Case cases[] = {
      {"&#233;", "\xE9", "\xC3\xA9"},
      {"&#xE9;|&#XE9;", "\xE9|\xE9", "\xC3\xA9|\xC3\xA9"},
      {"&#254;", "\xFE", "\xC3\xBE"},
      {"&#255;", "&#255;", "\xC3\xBF"},
      {"&#300;", "&#300;", "\xC4\xAC"},
      {"&#8364;", "&#8364;", "\xE2\x82\xAC"},
      {"&#65534;|&#65535;", "&#65534;|&#65535;", "\xEF\xBF\xBE|&#65535;"},
      {"&#99999999999999999999;", "&#99999999999999999999;", "&#99999999999999999999;"},
      {"&lt;&gt;&apos;&quot;&amp;", "<>'\"&", "<>'\"&"},
      {"&amp;lt;", "&lt;", "&lt;"},
      {"&AMP;|&foo;|&#;|&#x;|&#1a;", "&AMP;|&foo;|&#;|&#x;|&#1a;", "&AMP;|&foo;|&#;|&#x;|&#1a;"},
      {"a & b; &amp;", "a & b; &", "a & b; &"},
      {"tom & jerry", "tom & jerry", "tom & jerry"},
      {"x&amp", "x&amp", "x&amp"},
  };
  for (const Case& c : cases) {
    const std::string text = "<v><![CDATA[" + c.raw + "]]></v>";
    auto eight_bit = ParseXml(text);
    EXPECT_EQ(eight_bit->Root()->Child(0)->ValueText(), c.eight_bit) << c.raw;
    auto utf8 = ParseXml(text, true);
    EXPECT_EQ(utf8->Root()->Child(0)->ValueText(), c.utf8) << c.raw;
  }
}

TEST(XmlNode, ValueWideDecodesInTheDocumentsMode) {
  auto utf8 = ParseXml("<v>&#233;t\xC3\xA9</v>", true);
  EXPECT_EQ(utf8->Root()->ValueWide(), u"\u00E9t\u00E9");
  auto eight_bit = ParseXml("<v>&#233;t\xE9\x80</v>");
  EXPECT_EQ(eight_bit->Root()->ValueWide(), u"\u00E9t\u00E9\u20AC");
  for (const char* malformed : {"<v>\xC3(</v>", "<v>ab\xE2\x82</v>", "<v>\xE9t\xE9</v>"}) {
    auto document = ParseXml(malformed, true);
    EXPECT_EQ(document->Root()->ValueWide(), u"") << malformed;
  }
}

TEST(XmlNode, ReadsAttributesByNameWithoutLetterCase) {
  auto document = ParseXml(
      "<e a = 'x' B=\"y\" c='it''s' d=\"&amp;&#233;\" e= z f=\"\" a='second' g/>");
  TXmlNode* e = document->Root();
  EXPECT_TRUE(e->HasAttribute("A"));
  EXPECT_TRUE(e->HasAttribute("f"));
  EXPECT_FALSE(e->HasAttribute("missing"));
  EXPECT_EQ(e->AttributeByName("a"), "x");
  EXPECT_EQ(e->AttributeByName("b"), "y");
  EXPECT_EQ(e->AttributeByName("c"), "it's");
  EXPECT_EQ(e->AttributeByName("d"), "&\xE9");
  EXPECT_EQ(e->AttributeByName("E"), "");  // only a quoted value joins "e="
  EXPECT_EQ(e->AttributeByName("missing"), "");
  EXPECT_EQ(e->AttributeText("f", "fallback"), "fallback");
  EXPECT_EQ(e->AttributeText("a", "fallback"), "x");
  EXPECT_EQ(e->AttributeText("missing", "fallback"), "fallback");
}

TEST(XmlNode, ReadsAttributesAsIntegers) {
  struct Case {
    std::string value;
    int expected;
  };
  const Case cases[] = {
      {"12", 12},           {"$1F", 31},          {"x1f", 31},          {"0X1F", 31},
      {"  -5", -5},         {"+7", 7},            {"-$10", -16},        {"$FFFFFFFF", -1},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"abc", -99},         {"", -99},            {"12a", -99},         {"12 ", -99},
      {"2147483648", -99},  {"$", -99},           {"0x", -99},          {"$100000000", -99},
      {"1.5", -99},         {"- 5", -99},
  };
  for (const Case& c : cases) {
    auto document = ParseXml("<e n=\"" + c.value + "\"/>");
    EXPECT_EQ(document->Root()->AttributeInt("n", -99), c.expected) << c.value;
  }
  auto document = ParseXml("<e/>");
  EXPECT_EQ(document->Root()->AttributeInt("n", 4), 4);
}

TEST(XmlNode, FindsChildrenByIndexAndName) {
  auto document = ParseXml("<r><a>1</a><B>2</B><a>3</a></r>");
  TXmlNode* r = document->Root();
  EXPECT_EQ(r->Child(-1), nullptr);
  EXPECT_EQ(r->Child(r->ChildCount()), nullptr);
  EXPECT_EQ(r->Child(2)->Value(), "3");
  EXPECT_EQ(r->ChildByName("b")->Value(), "2");
  EXPECT_EQ(r->ChildByName("c"), nullptr);
  TXmlNodeList list{r};
  r->ChildrenByName("A", &list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Value(), "1");
  EXPECT_EQ(list[1]->Value(), "3");
  r->ChildrenByName("none", &list);
  EXPECT_TRUE(list.empty());
  r->ChildrenByName("a", nullptr);  // nothing to fill
}

TEST(XmlNode, FindNodeSearchesDepthFirstByNameOrPath) {
  auto document = ParseXml("<root><c><x>inner</x></c><x>outer</x></root>");
  TXmlNode* root = document->Root();
  EXPECT_EQ(root->FindNode("x")->Value(), "inner");
  EXPECT_EQ(root->FindNode("X")->Value(), "inner");
  EXPECT_EQ(root->FindNode("/root/x")->Value(), "outer");
  EXPECT_EQ(root->FindNode("/ROOT/c/x")->Value(), "inner");
  EXPECT_EQ(root->FindNode("/root/c")->Name(), "c");
  EXPECT_EQ(root->FindNode("/root"), nullptr);  // the node itself is not searched
  EXPECT_EQ(root->FindNode("/c/x"), nullptr);
  EXPECT_EQ(root->FindNode("root/x"), nullptr);
  EXPECT_EQ(root->FindNode("y"), nullptr);
  EXPECT_EQ(root->Child(0)->FindNode("/root/c/x")->Value(), "inner");
}

TEST(XmlNode, FoldsTheCodePagesAccentedLettersIn8BitModeOnly) {
  auto eight_bit = ParseXml("<r><\xC9t\xC9/></r>");
  EXPECT_NE(eight_bit->Root()->ChildByName("\xE9T\xE9"), nullptr);
  // In UTF-8 the same bytes are pieces of characters, compared as they are.
  auto utf8 = ParseXml("<r><\xC3\x89t\xC3\x89/></r>", true);
  EXPECT_NE(utf8->Root()->ChildByName("\xC3\x89T\xC3\x89"), nullptr);
  EXPECT_EQ(utf8->Root()->ChildByName("\xC3\xA9t\xC3\xA9"), nullptr);
}

}  // namespace
}  // namespace kiv
