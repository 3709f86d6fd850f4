#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"
#include "xml_testing.h"

namespace kiv {
namespace {

using testing::LoadError;
using testing::ParseXml;

TEST(XmlReader, KeepsSpacesOfAValueAndPutsCDataInAChild) {
  auto spaced = ParseXml("<t>  Hello  </t>");
  TXmlNode* t = spaced->Root();
  EXPECT_EQ(t->Name(), "t");
  EXPECT_EQ(t->Value(), "  Hello  ");
  EXPECT_EQ(t->ChildCount(), 0);
  EXPECT_EQ(NodeText(*t), u"  Hello  ");

  auto cdata = ParseXml("<t><![CDATA[x]]></t>");
  t = cdata->Root();
  EXPECT_EQ(t->Value(), "");
  ASSERT_EQ(t->ChildCount(), 1);
  EXPECT_EQ(t->Child(0)->Kind(), TXmlNodeKind::CData);
  EXPECT_EQ(t->Child(0)->Value(), "x");
  EXPECT_EQ(t->Child(0)->Parent(), t);
  EXPECT_EQ(NodeText(*t), u"x");
}

TEST(XmlReader, EmptyAndClosedElementsAreAlike) {
  for (const char* text : {"<a/>", "<a></a>", "<a>  \r\n\t</a>", "<a />"}) {
    auto document = ParseXml(text);
    TXmlNode* a = document->Root();
    EXPECT_EQ(a->Name(), "a") << text;
    EXPECT_EQ(a->Value(), "") << text;
    EXPECT_EQ(a->ChildCount(), 0) << text;
    EXPECT_EQ(a->Parent(), nullptr);
  }
}

// Each snippet is read as the only child of <r>.
TEST(XmlReader, ReadsEveryKindOfNode) {
  struct Case {
    std::string snippet;
    TXmlNodeKind kind;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"<b>t</b>", TXmlNodeKind::Element, "b", "t"},
      {"<b/>", TXmlNodeKind::EmptyElement, "b", ""},
      {"<!--c-->", TXmlNodeKind::Comment, "Comment", "c"},
      {"<![CDATA[<x>&amp;]]>", TXmlNodeKind::CData, "CData", "<x>&amp;"},
      {"<?pi data?>", TXmlNodeKind::Instruction, "Special", "pi data"},
      {"<!foo bar>", TXmlNodeKind::OtherMarkup, "Special", "foo bar"},
      // "-" still seemed to open a comment; it is consumed, not given back.
      {"<!-x>", TXmlNodeKind::OtherMarkup, "Special", "x"},
      {"<!ELEMENT e (#PCDATA)>", TXmlNodeKind::DtdElement, "e", "(#PCDATA)\r\n"},
      {"<!ATTLIST e a CDATA #IMPLIED>", TXmlNodeKind::DtdAttlist, "e",
       "a\r\nCDATA\r\n#IMPLIED\r\n"},
      {"<!ENTITY e \"a>b c\">", TXmlNodeKind::DtdEntity, "e", "\"a>b c\"\r\n"},
      {"<!NOTATION n SYSTEM 'x'>", TXmlNodeKind::DtdNotation, "n", "SYSTEM\r\n'x'\r\n"},
  };
  for (const Case& c : cases) {
    auto document = ParseXml("<r>" + c.snippet + "</r>");
    TXmlNode* r = document->Root();
    ASSERT_EQ(r->ChildCount(), 1) << c.snippet;
    const TXmlNode* child = r->Child(0);
    EXPECT_EQ(child->Kind(), c.kind) << c.snippet;
    EXPECT_EQ(child->Name(), c.name) << c.snippet;
    EXPECT_EQ(child->Value(), c.value) << c.snippet;
  }
}

// A section ends at the first occurrence of its delimiter, also where the character before it
// would continue the delimiter ("]" before "]]>", "-" before "-->"). Each snippet is followed by
// <w/>, which must stay an element of its own.
TEST(XmlReader, SectionsEndAtTheFirstDelimiter) {
  struct Case {
    std::string snippet;
    TXmlNodeKind kind;
    std::string value;
  };
  const Case cases[] = {
      {"<![CDATA[x]]>", TXmlNodeKind::CData, "x"},
      {"<![CDATA[x]]]>", TXmlNodeKind::CData, "x]"},
      {"<![CDATA[x]]]]>", TXmlNodeKind::CData, "x]]"},
      {"<![CDATA[]]]>", TXmlNodeKind::CData, "]"},
      {"<![CDATA[[1,2,3]]]>", TXmlNodeKind::CData, "[1,2,3]"},
      {"<![CDATA[[[1],[2]]]]>", TXmlNodeKind::CData, "[[1],[2]]"},
      {"<![CDATA[a]]b]>c]]>", TXmlNodeKind::CData, "a]]b]>c"},
      {"<!--a-->", TXmlNodeKind::Comment, "a"},
      {"<!--a--->", TXmlNodeKind::Comment, "a-"},
      {"<!--a---->", TXmlNodeKind::Comment, "a--"},
      {"<!---->", TXmlNodeKind::Comment, ""},
      {"<!--a- -b->c-->", TXmlNodeKind::Comment, "a- -b->c"},
      {"<?p ?" "?>", TXmlNodeKind::Instruction, "p ?"},
  };
  for (const Case& c : cases) {
    auto document = ParseXml("<r>" + c.snippet + "<w/></r>");
    const TXmlNode* r = document->Root();
    if (!r) continue;  // ParseXml has told why
    EXPECT_EQ(r->ChildCount(), 2) << c.snippet;
    if (r->ChildCount() != 2) continue;
    EXPECT_EQ(r->Child(0)->Kind(), c.kind) << c.snippet;
    EXPECT_EQ(r->Child(0)->Value(), c.value) << c.snippet;
    EXPECT_EQ(r->Child(1)->Name(), "w") << c.snippet;
  }
}

TEST(XmlReader, ReferencesInCDataAreStillDecoded) {
  // Documents written by earlier versions kept a last "]" of a value as "&#93;".
  auto document = ParseXml("<r><![CDATA[[1,2,3&#93;]]><w/></r>", true);
  const TXmlNode* r = document->Root();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Child(0)->Value(), "[1,2,3&#93;");
  EXPECT_EQ(NodeText(*r), u"[1,2,3]");
}

TEST(XmlReader, TextAfterChildNodesStaysInTextChildren) {
  auto document = ParseXml("<a>x<b/>y<c/>\tz \r\n</a>");
  TXmlNode* a = document->Root();
  EXPECT_EQ(a->Value(), "x");
  ASSERT_EQ(a->ChildCount(), 4);
  EXPECT_EQ(a->Child(1)->Kind(), TXmlNodeKind::Text);
  EXPECT_EQ(a->Child(1)->Value(), "y");
  // A CR after the last child strips trailing CR, LF and space (not TAB) from every text run.
  EXPECT_EQ(a->Child(3)->Value(), "\tz");

  auto no_cr = ParseXml("<a>x<b/>z \n</a>");
  EXPECT_EQ(no_cr->Root()->Child(1)->Value(), "z \n");
  auto cr_before_child = ParseXml("<a>x \r\n<b/>z \n</a>");
  EXPECT_EQ(cr_before_child->Root()->Value(), "x \r\n");
  auto first_text_stripped = ParseXml("<a>x \r\n<b/>\r\n</a>");
  EXPECT_EQ(first_text_stripped->Root()->Value(), "x");
}

TEST(XmlReader, SplitsAttributeEntries) {
  struct Case {
    std::string tag;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"a = 'x y'", {"a='x y'"}},
      {"a=\"1\"  b='2'\t\r\nc=3", {"a=\"1\"", "b='2'", "c=3"}},
      {"a =\"x\" b= \"y\"", {"a=\"x\"", "b=\"y\""}},
      {"a=\"x\" \"y z\"", {"a=\"x\"\"y z\""}},
      {"flag 'q'", {"flag", "'q'"}},
      {"a=\"x y", {"a=\"x y"}},
  };
  for (const Case& c : cases) {
    auto document = ParseXml("<e " + c.tag + "/>");
    TXmlNode* e = document->Root();
    EXPECT_EQ(e->Name(), "e");
    std::vector<std::string> entries;
    for (int i = 0; i < e->AttributeCount(); ++i) entries.emplace_back(e->AttributeEntry(i));
    EXPECT_EQ(entries, c.entries) << c.tag;
  }
}

TEST(XmlReader, ATagEndsAtTheFirstGreaterThanSign) {
  auto document = ParseXml("<a x=\"1>2\">t</a>");
  TXmlNode* a = document->Root();
  EXPECT_EQ(a->AttributeEntry(0), "x=\"1");
  EXPECT_EQ(a->Value(), "2\">t");
}

TEST(XmlReader, ComparesCloseTagsWithoutLetterCase) {
  auto document = ParseXml("<Tracking><SCO></sco>< /tracking >");
  EXPECT_EQ(document->Root()->Name(), "Tracking");
  EXPECT_EQ(document->Root()->Child(0)->Name(), "SCO");
}

TEST(XmlReader, ReportsMalformedText) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"<a><b></a>", "Incorrect close tag in element b"},
      {"<a/><b/>", "More than one root element found in xml"},
      {"<a></a>\r\n<a></a>", "More than one root element found in xml"},
      {"<?xml version=\"1.0\"?>", "No root element found in xml"},
      {"", "No root element found in xml"},
      {"just text", "No root element found in xml"},
      {"<a><b>text", "Missing close tag in element b"},
      {"<a x='1'", "Missing close tag in element a"},
      {"<a>text<", "Missing data after \"<\" in element a"},
      {"<a>text< \r\n", "Missing data after \"<\" in element a"},
      {"<a></a", "Missing \">\" in close tag of element a"},
      {"<a><></a>", "Missing element name"},
      {"< />", "Missing element name"},
      {"<?xml-stylesheet href='a'?><?xml-stylesheet href='b'?><a/>",
       "Multiple stylesheets in root not supported"},
      {"<a/><![CDATA[x]]>", "No CDATA allowed in root"},
      {"<!DOCTYPE a [ <!ENTITY x 'y'> <a/>",
       "Missing \"]\" after the internal subset of DOCTYPE a"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.text), c.message) << c.text;
}

TEST(XmlReader, AFailedLoadLeavesAnEmptyRoot) {
  TXmlDocument document;
  document.ReadFromText("<old x='1'><c/></old>");
  EXPECT_EQ(LoadError("<a><b></a>", &document), "Incorrect close tag in element b");
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_EQ(document.Root()->Name(), "");
  EXPECT_EQ(document.Root()->AttributeCount(), 0);
  EXPECT_EQ(document.Root()->ChildCount(), 0);

  // A failure among the nodes after the root leaves the root in place.
  EXPECT_EQ(LoadError("<a><b/></a><![CDATA[x]]>", &document), "No CDATA allowed in root");
  EXPECT_EQ(document.Root()->Name(), "a");
  EXPECT_EQ(document.Root()->ChildCount(), 1);
}

TEST(XmlReader, ALoadReplacesTheEarlierOne) {
  TXmlDocument document;
  document.ReadFromText("<?app one?><a><b><![CDATA[<c>x</c>]]></b></a>");
  ASSERT_EQ(document.ExtraNodes.size(), 1u);
  // The text may even be a value of the load it replaces.
  document.ReadFromText(document.Root()->Child(0)->Child(0)->Value());
  EXPECT_EQ(document.Root()->Name(), "c");
  EXPECT_EQ(document.Root()->Value(), "x");
  EXPECT_TRUE(document.ExtraNodes.empty());
}

TEST(XmlReader, RefusesNestingBeyondTheLimit) {
  std::string deep;
  for (int i = 0; i < 10001; ++i) deep += "<a>";
  EXPECT_EQ(LoadError(deep), "Elements nested more than 10000 levels deep in element a");

  std::string fits;
  for (int i = 0; i < 10000; ++i) fits += "<a>";
  for (int i = 0; i < 10000; ++i) fits += "</a>";
  auto document = ParseXml(fits);
  EXPECT_NE(document->Root()->FindNode("a"), nullptr);
  // Every element but the innermost is written <a>...</a>, the innermost <a/>.
  EXPECT_EQ(document->Root()->WriteToText().size(), 9999u * 7 + 4);
}

TEST(XmlReader, ByteOrderMarkAndStrayTextArePassedOver) {
  auto plain = ParseXml("<?xml version=\"1.0\"?><a>x</a>");
  auto marked = ParseXml("\xEF\xBB\xBF<?xml version=\"1.0\"?><a>x</a>");
  EXPECT_EQ(marked->Root()->Name(), "a");
  EXPECT_EQ(marked->Root()->Value(), "x");
  auto stray = ParseXml("junk <a>x</a> more");
  EXPECT_EQ(stray->Root()->Value(), "x");
}

TEST(XmlReader, RecordsTheTopLevelNodes) {
  auto document = ParseXml(
      "<?xml version=\"1.1\" encoding='UTF-8'?>\r\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\" ?>\r\n"
      "<!-- one -->\r\n"
      "<!DOCTYPE r PUBLIC \"-//X//EN\" \"r.dtd\">\r\n"
      "<?app run?>\r\n"
      "<r/>\r\n"
      "<!--two-->\r\n");
  EXPECT_EQ(document->VersionText, "1.1");
  EXPECT_EQ(document->EncodingName, "UTF-8");
  EXPECT_EQ(document->StylesheetText, "type=\"text/xsl\" href=\"s.xsl\"");
  EXPECT_EQ(document->Comments, (std::vector<std::string>{" one ", "two"}));
  ASSERT_EQ(document->ExtraNodes.size(), 2u);
  const TXmlNode& doctype = *document->ExtraNodes[0];
  EXPECT_EQ(doctype.Kind(), TXmlNodeKind::Doctype);
  EXPECT_EQ(doctype.Name(), "r");
  EXPECT_EQ(doctype.Value(), "PUBLIC \"-//X//EN\" \"r.dtd\" ");
  EXPECT_EQ(doctype.Parent(), nullptr);
  EXPECT_EQ(document->ExtraNodes[1]->Kind(), TXmlNodeKind::Instruction);
  EXPECT_EQ(document->ExtraNodes[1]->Value(), "app run");
  EXPECT_EQ(document->Root()->Name(), "r");

  auto stray_end = ParseXml("</x><a/>");
  ASSERT_EQ(stray_end->ExtraNodes.size(), 1u);
  EXPECT_EQ(stray_end->ExtraNodes[0]->Kind(), TXmlNodeKind::StrayEndTag);
  EXPECT_EQ(stray_end->ExtraNodes[0]->Name(), "Unknown");
  EXPECT_EQ(stray_end->ExtraNodes[0]->Value(), "x");
}

TEST(XmlReader, ReadsTheInternalSubsetOfADoctype) {
  auto document = ParseXml(
      "<!DOCTYPE r [\r\n  <!ELEMENT r ANY>\r\n  <!ENTITY e \"]>\">\r\n]>\r\n<r>x</r>");
  ASSERT_EQ(document->ExtraNodes.size(), 1u);
  const TXmlNode& doctype = *document->ExtraNodes[0];
  EXPECT_EQ(doctype.Name(), "r");
  ASSERT_EQ(doctype.ChildCount(), 2);
  EXPECT_EQ(doctype.Child(0)->Kind(), TXmlNodeKind::DtdElement);
  EXPECT_EQ(doctype.Child(1)->Kind(), TXmlNodeKind::DtdEntity);
  EXPECT_EQ(doctype.Child(1)->Value(), "\"]>\"\r\n");
  EXPECT_EQ(document->Root()->Value(), "x");

  // An empty subset ends at once instead of taking in the rest of the text.
  auto empty_subset = ParseXml("<!DOCTYPE r []><r/>");
  EXPECT_EQ(empty_subset->Root()->Name(), "r");
  EXPECT_EQ(empty_subset->ExtraNodes[0]->ChildCount(), 0);
}

}  // namespace
}  // namespace kiv
