#include <gtest/gtest.h>

#include <string>

#include "support/xml_document.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

TEST(LoadXmlDocument, MissingFileGivesNothing) {
  ScratchFolder scratch;
  EXPECT_EQ(LoadXmlDocument(scratch / "missing.xml", ""), nullptr);
  EXPECT_FALSE(LoadXmlRoot(scratch / "missing.xml"));
  EXPECT_FALSE(LoadXmlRootUtf8(scratch / "missing.xml"));
  EXPECT_EQ(LoadXmlRoot(scratch / "missing.xml").get(), nullptr);
}

TEST(LoadXmlDocument, ReadsTheFileLineByLine) {
  ScratchFolder scratch;
  WriteFile(scratch / "m.xml", "<m>\n<t>a\nb</t>\n<u><![CDATA[Intro]]></u>\n</m>");
  TXmlRoot root = LoadXmlRoot(scratch / "m.xml");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Name(), "m");
  EXPECT_EQ(root->Document()->Utf8Mode, false);
  // Every line end reaches the reader as CR LF.
  EXPECT_EQ(root->ChildByName("t")->Value(), "a\r\nb");
  EXPECT_EQ(NodeText(*root->ChildByName("u")), u"Intro");
  EXPECT_EQ(NodeText(*root->ChildByName("t")), u"a\r\nb");
}

TEST(LoadXmlDocument, TheModeDecidesHowBytesDecode) {
  ScratchFolder scratch;
  WriteFile(scratch / "look.xml", "<look><t>\xC3\xA9&#233;</t></look>\r\n");
  TXmlRoot utf8 = LoadXmlRootUtf8(scratch / "look.xml");
  EXPECT_TRUE(utf8->Document()->Utf8Mode);
  EXPECT_EQ(utf8->Child(0)->ValueWide(), u"\u00E9\u00E9");
  TXmlRoot eight_bit = LoadXmlRoot(scratch / "look.xml");
  EXPECT_EQ(eight_bit->Child(0)->ValueWide(), u"\u00C3\u00A9\u00E9");
  EXPECT_TRUE(LoadXmlDocument(scratch / "look.xml", "UTF8")->Utf8Mode);
  EXPECT_FALSE(LoadXmlDocument(scratch / "look.xml", "utf8")->Utf8Mode);
}

TEST(LoadXmlDocument, SwallowsLoadFailures) {
  ScratchFolder scratch;
  for (const char* bytes : {"<a><b></a>", "", "no markup"}) {
    WriteFile(scratch / "bad.xml", bytes);
    TXmlRoot root = LoadXmlRoot(scratch / "bad.xml");
    ASSERT_TRUE(root) << bytes;
    EXPECT_EQ(root->Name(), "") << bytes;
    EXPECT_EQ(root->ChildCount(), 0) << bytes;
    EXPECT_EQ(root->ChildByName("b"), nullptr);
  }
}

}  // namespace
}  // namespace kiv
