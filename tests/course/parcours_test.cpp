#include "course/parcours.h"

#include <gtest/gtest.h>

#include "course/integer_text.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// A manifest with one organisation of `items` and one resource per title.
std::string Manifest(const std::string& items, const std::string& resources) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<manifest identifier=\"m\" xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\">\r\n"
         "<organizations default=\"o1\"><organization identifier=\"o1\">\r\n" +
         items + "</organization></organizations>\r\n<resources>\r\n" + resources +
         "</resources>\r\n</manifest>\r\n";
}

std::string Resource(const std::string& title_content) {
  return "<resource identifier=\"r\" adlcp:scormtype=\"sco\" href=\"x.htm\"><metadata><lom>"
         "<general><title><langstring>" +
         title_content + "</langstring></title></general></lom></metadata></resource>\r\n";
}

TEST(ParcoursTest, PairsItemsAndResourcesByPositionAndReadsCDataTitles) {
  ScratchFolder folder;
  const std::string items =
      "<item identifier=\"i1\" identifierref=\"r3\"><title>a</title></item>"
      "<item identifier=\"i2\"><adlcp:masteryscore>80</adlcp:masteryscore>"
      "<item identifier=\"nested\"><adlcp:masteryscore>5</adlcp:masteryscore></item></item>"
      "<item identifier=\"i3\"><ADLCP:MasteryScore>$1F</ADLCP:MasteryScore></item>";
  // Titles are read in 8-bit mode: the byte E9 is the code page's e acute.
  const std::string resources =
      Resource("<![CDATA[Intro]]>") + Resource("Plain text") + Resource("<![CDATA[Caf\xE9 2]]>");
  WriteFile(folder / "imsmanifest.xml", Manifest(items, resources));

  TParcours course;
  course.LoadManifest(folder / "imsmanifest.xml");
  ASSERT_EQ(course.Count(), 3);
  EXPECT_EQ(course.SCO(0)->Title, u"Intro");
  EXPECT_EQ(course.SCO(1)->Title, u"") << "plain text inside langstring is not a child node";
  EXPECT_EQ(course.SCO(2)->Title, u"Caf\u00E9 2");
  EXPECT_EQ(course.SCO(0)->MasteryScore, 0);
  EXPECT_EQ(course.SCO(1)->MasteryScore, 80);
  EXPECT_EQ(course.SCO(2)->MasteryScore, 31);
  EXPECT_EQ(course.SCO(-1), nullptr);
  EXPECT_EQ(course.SCO(3), nullptr);

  // A second load appends behind the first.
  course.LoadManifest(folder / "imsmanifest.xml");
  EXPECT_EQ(course.Count(), 6);
}

TEST(ParcoursTest, ManifestsThatGiveFewOrNoSCOs) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int32_t> scores;  // one per SCO expected
  };
  const std::string three = Resource("") + Resource("") + Resource("");
  const Case cases[] = {
      {"more resources than items",
       Manifest("<item><adlcp:masteryscore>70</adlcp:masteryscore></item>", three),
       {70, 0, 0}},
      {"organizations without organization",
       "<manifest><organizations/><resources>" + three + "</resources></manifest>",
       {0, 0, 0}},
      {"no organizations", "<manifest><resources>" + three + "</resources></manifest>", {0, 0, 0}},
      {"no resources", "<manifest><organizations/></manifest>", {}},
      {"does not parse", "<manifest><resources>" + three + "</manifest>", {}},
      {"nested resources are not counted",
       "<manifest><resources><resource><resource/></resource></resources></manifest>",
       {0}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    WriteFile(folder / "imsmanifest.xml", c.text);
    TParcours course;
    course.LoadManifest(folder / "imsmanifest.xml");
    ASSERT_EQ(course.Count(), static_cast<int>(c.scores.size())) << c.name;
    for (size_t i = 0; i < c.scores.size(); ++i) {
      EXPECT_EQ(course.SCOs[i]->MasteryScore, c.scores[i]) << c.name << " SCO " << i + 1;
    }
  }

  TParcours course;
  course.LoadManifest("/nonexistent/imsmanifest.xml");
  EXPECT_EQ(course.Count(), 0);
}

TEST(ParcoursTest, BadMasteryScoreStopsBeforeAnySCOIsAdded) {
  ScratchFolder folder;
  WriteFile(folder / "imsmanifest.xml",
            Manifest("<item/><item><adlcp:masteryscore>8O</adlcp:masteryscore></item>",
                     Resource("") + Resource("")));
  TParcours course;
  try {
    course.LoadManifest(folder / "imsmanifest.xml");
    FAIL() << "no error";
  } catch (const IntegerTextError& error) {
    EXPECT_STREQ(error.what(), "'8O' n'est pas une valeur entière correcte");
  }
  EXPECT_EQ(course.Count(), 0);
}

TEST(ParcoursTest, TextToIntFollowsTheAttributeRules) {
  EXPECT_EQ(TextToInt(u"12"), 12);
  EXPECT_EQ(TextToInt(u"  -7"), -7);
  EXPECT_EQ(TextToInt(u"0x10"), 16);
  for (std::u16string_view bad : {u"", u"12 ", u"abc", u"1.5"}) {
    EXPECT_THROW(TextToInt(bad), IntegerTextError);
  }
}

TEST(ParcoursTest, FolderNamePadsToFourDigits) {
  EXPECT_EQ(FolderName(1), u"SCO_0001");
  EXPECT_EQ(FolderName(7), u"SCO_0007");
  EXPECT_EQ(FolderName(123), u"SCO_0123");
  EXPECT_EQ(FolderName(10000), u"SCO_10000");
  EXPECT_EQ(FolderName(12345), u"SCO_12345");
}

}  // namespace
}  // namespace kiv
