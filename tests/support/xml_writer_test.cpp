#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"
#include "xml_testing.h"

namespace kiv {
namespace {

using testing::ParseXml;

std::string Written(std::string_view text, TXmlOutputLayout layout) {
  auto document = ParseXml(text);
  document->OutputLayout = layout;
  return document->Root()->WriteToText();
}

TEST(XmlWriter, WritesCompactAndIndentedLayouts) {
  const std::string text = "<a x=\"1\"><b>t</b><c/></a>";
  EXPECT_EQ(Written(text, TXmlOutputLayout::Compact), text);
  EXPECT_EQ(Written(text, TXmlOutputLayout::Indented),
            "<a x=\"1\">\r\n  <b>t</b>\r\n  <c/>\r\n</a>");
}

TEST(XmlWriter, WritesEmptyElementsShort) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"<a/>", "<a/>"},
      {"<a></a>", "<a/>"},
      {"<a>\r\n</a>", "<a/>"},
      {"<c x=\"1\"  y='2'></c>", "<c x=\"1\" y='2'/>"},
      {"<a> v </a>", "<a> v </a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written(c.text, TXmlOutputLayout::Compact), c.written) << c.text;
    EXPECT_EQ(Written(c.text, TXmlOutputLayout::Indented), c.written) << c.text;
  }
}

TEST(XmlWriter, WritesEveryNodeKindUnescaped) {
  const std::string text = "<r a=\"&amp;\">t<!--c--><![CDATA[&lt;]]><?p q?><!x>u<e>&#233;</e></r>";
  EXPECT_EQ(Written(text, TXmlOutputLayout::Compact), text);
  EXPECT_EQ(Written(text, TXmlOutputLayout::Indented),
            "<r a=\"&amp;\">t\r\n"
            "  <!--c-->\r\n"
            "  <![CDATA[&lt;]]>\r\n"
            "  <?p q?>\r\n"
            "  <!x>\r\n"
            "u\r\n"
            "  <e>&#233;</e>\r\n"
            "</r>");
}

TEST(XmlWriter, IndentsANodeByItsAncestors) {
  auto document = ParseXml("<a><b><c>t</c><d/></b></a>");
  document->OutputLayout = TXmlOutputLayout::Indented;
  document->IndentUnit = "\t";
  EXPECT_EQ(document->Root()->Child(0)->WriteToText(), "\t<b>\r\n\t\t<c>t</c>\r\n\t\t<d/>\r\n\t</b>");
  EXPECT_EQ(document->Root()->WriteToText(),
            "<a>\r\n\t<b>\r\n\t\t<c>t</c>\r\n\t\t<d/>\r\n\t</b>\r\n</a>");
}

}  // namespace
}  // namespace kiv
