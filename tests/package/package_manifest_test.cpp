#include "package/package_manifest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "package/package_error.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest identifier=\"course\" xmlns=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2\"\n"
    "  xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\"";

// A manifest with one organisation holding items, and resources.
std::string Manifest(std::string_view manifest_attributes, std::string_view items,
                     std::string_view resources_attributes, std::string_view resources) {
  return std::string(kHead) + std::string(manifest_attributes) +
         ">\n<organizations default=\"org\"><organization identifier=\"org\">"
         "<title>Cours</title>" +
         std::string(items) + "</organization></organizations>\n<resources" +
         std::string(resources_attributes) + ">" + std::string(resources) +
         "</resources></manifest>\n";
}

TEST(PackageManifest, XmlBaseAtEveryLevelAndParametersMakeTheLaunchAddress) {
  struct Case {
    const char* manifest_base;
    const char* resources_base;
    const char* resource_base;
    const char* href;
    const char* parameters;
    const char* address;
    const char* path;
  } cases[] = {
      {"", "", "", "index.htm", "", "index.htm", "index.htm"},
      {" xml:base=\"course/\"", "", "", "index.htm", "", "course/index.htm", "course/index.htm"},
      {"", " xml:base=\"res/\"", "", "index.htm", "", "res/index.htm", "res/index.htm"},
      {"", "", " xml:base=\"sco1/\"", "index.htm", "", "sco1/index.htm", "sco1/index.htm"},
      {" xml:base=\"c/\"", " xml:base=\"r\"", " xml:base=\"s/\"", "p.htm?a=1", "b=2",
       "c/r/s/p.htm?a=1&b=2", "c/r/s/p.htm"},
      {" xml:base=\"c/\"", "", " xml:base=\"../m/\"", "p.htm", "?x=1#y", "c/../m/p.htm?x=1#y",
       "m/p.htm"},
      {"", "", "", "Le%C3%A7on%201/p.htm#s2", "&id=7", "Le%C3%A7on%201/p.htm?id=7#s2",
       "Le\xC3\xA7on 1/p.htm"},
      {" xml:base=\"c/\"", "", "", "http://example.org/p.htm", "x=1",
       "http://example.org/p.htm?x=1", ""},
  };
  for (const Case& c : cases) {
    const std::string item =
        std::string("<item identifier=\"i1\" identifierref=\"r1\"") +
        (*c.parameters ? std::string(" parameters=\"") + c.parameters + "\"" : std::string()) +
        "><title>One</title></item>";
    const std::string resource = std::string("<resource identifier=\"r1\" type=\"webcontent\"") +
                                 " adlcp:scormtype=\"sco\"" + c.resource_base + " href=\"" +
                                 c.href + "\"/>";
    const TPackageManifest manifest = TPackageManifest::Read(
        Manifest(c.manifest_base, item, c.resources_base, resource), "imsmanifest.xml");
    ASSERT_EQ(manifest.Items().size(), 1u);
    EXPECT_EQ(manifest.Items()[0].LaunchAddress, c.address) << c.href;
    EXPECT_EQ(manifest.Items()[0].LaunchPath, c.path) << c.href;
  }
}

// A course tree: a chapter (organisational) holding two lessons, one nested deeper, an asset.
constexpr const char* kTreeItems =
    "<item identifier=\"intro\" identifierref=\"r_intro\"><title> Introduction </title></item>"
    "<item identifier=\"ch1\"><title>Chapitre 1 : l&#8217;\xC3\xA9t\xC3\xA9</title>"
    "  <item identifier=\"l1\" identifierref=\"r_l1\" isvisible=\"false\"><title>Le\xC3\xA7on "
    "1</title>"
    "    <adlcp:masteryscore> 80 </adlcp:masteryscore>"
    "    <adlcp:datafromlms>start=2&amp;mode=a</adlcp:datafromlms>"
    "    <adlcp:maxtimeallowed>00:30:00</adlcp:maxtimeallowed>"
    "    <adlcp:timelimitaction>exit,message</adlcp:timelimitaction>"
    "    <adlcp:prerequisites type=\"aicc_script\">intro</adlcp:prerequisites>"
    "  </item>"
    "  <item identifier=\"sub\"><title>Annexes</title>"
    "    <item identifier=\"glossary\" identifierref=\"r_glossary\"><title><![CDATA[Glossaire & "
    "index]]></title></item>"
    "  </item>"
    "</item>"
    "<item identifier=\"quiz\" identifierref=\"r_quiz\"><title>Quiz</title>"
    "  <adlcp:prerequisites type=\"aicc_script\">l1 &amp; (glossary | ~intro</adlcp:prerequisites>"
    "</item>";
constexpr const char* kTreeResources =
    "<resource identifier=\"r_intro\" type=\"webcontent\" adlcp:scormType=\"SCO\" "
    "href=\"intro.htm\"/>"
    "<resource identifier=\"r_l1\" type=\"webcontent\" ADLCP:SCORMTYPE=\"sco\" "
    "href=\"l1/index.htm\"/>"
    "<resource identifier=\"r_glossary\" type=\"webcontent\" adlcp:scormtype=\"asset\" "
    "href=\"glossary.pdf\"/>"
    "<resource identifier=\"r_quiz\" type=\"webcontent\" adlcp:scormtype=\"sco\" "
    "href=\"quiz.htm\"/>";

TEST(PackageManifest, ItemTreeInOrderWithTheItemSettings) {
  const TPackageManifest manifest =
      TPackageManifest::Read(Manifest("", kTreeItems, "", kTreeResources), "imsmanifest.xml");
  EXPECT_EQ(manifest.Identifier(), "course");
  EXPECT_EQ(manifest.Title(), "Cours");
  const std::vector<TPackageItem>& items = manifest.Items();
  ASSERT_EQ(items.size(), 6u);
  struct Expected {
    const char* identifier;
    const char* title;
    int depth;
    int parent;
    bool launchable;
    TScormType type;
  } expected[] = {
      {"intro", "Introduction", 0, -1, true, TScormType::Sco},
      {"ch1", "Chapitre 1 : l\xE2\x80\x99\xC3\xA9t\xC3\xA9", 0, -1, false, TScormType::Asset},
      {"l1", "Le\xC3\xA7on 1", 1, 1, true, TScormType::Sco},
      {"sub", "Annexes", 1, 1, false, TScormType::Asset},
      {"glossary", "Glossaire & index", 2, 3, true, TScormType::Asset},
      {"quiz", "Quiz", 0, -1, true, TScormType::Sco},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(expected[i].identifier);
    EXPECT_EQ(items[i].Identifier, expected[i].identifier);
    EXPECT_EQ(items[i].Title, expected[i].title);
    EXPECT_EQ(items[i].Depth, expected[i].depth);
    EXPECT_EQ(items[i].Parent, expected[i].parent);
    EXPECT_EQ(items[i].Launchable(), expected[i].launchable);
    EXPECT_EQ(items[i].ScormType, expected[i].type);
  }
  const TPackageItem& l1 = items[2];
  EXPECT_FALSE(l1.Visible);
  EXPECT_EQ(l1.LaunchPath, "l1/index.htm");
  EXPECT_EQ(l1.MasteryScore, "80");
  EXPECT_EQ(l1.DataFromLms, "start=2&mode=a");
  EXPECT_EQ(l1.MaxTimeAllowed, "00:30:00");
  EXPECT_EQ(l1.TimeLimitAction, "exit,message");
  EXPECT_EQ(l1.Prerequisites.Text(), "intro");
  EXPECT_EQ(items[4].LaunchAddress, "glossary.pdf");

  // The quiz's prerequisites lack a ')': reported, and met.
  EXPECT_TRUE(items[5].Prerequisites.Malformed());
  ASSERT_EQ(manifest.Problems().size(), 1u);
  EXPECT_NE(manifest.Problems()[0].find("quiz"), std::string::npos);
  EXPECT_TRUE(items[5].Prerequisites.Met([](std::string_view) { return false; }));
}

TEST(PackageManifest, NavigatesLaunchableItemsInTreeOrder) {
  const TPackageManifest manifest =
      TPackageManifest::Read(Manifest("", kTreeItems, "", kTreeResources), "imsmanifest.xml");
  EXPECT_EQ(manifest.FirstLaunchable(), 0u);
  EXPECT_EQ(manifest.NextLaunchable(0), 2u);  // over the chapter
  EXPECT_EQ(manifest.NextLaunchable(2), 4u);  // over "sub", into its child
  EXPECT_EQ(manifest.NextLaunchable(4), 5u);
  EXPECT_EQ(manifest.NextLaunchable(5), std::nullopt);
  EXPECT_EQ(manifest.PreviousLaunchable(5), 4u);
  EXPECT_EQ(manifest.PreviousLaunchable(2), 0u);
  EXPECT_EQ(manifest.PreviousLaunchable(0), std::nullopt);
  EXPECT_EQ(manifest.Find("glossary"), 4u);
  EXPECT_EQ(manifest.Find("GLOSSARY"), std::nullopt);

  std::set<std::string, std::less<>> done = {"intro", "ch1"};
  auto is_done = [&](std::string_view id) { return done.count(id) > 0; };
  EXPECT_EQ(manifest.FirstUnfinished(is_done), 2u);
  EXPECT_TRUE(manifest.Items()[2].Prerequisites.Met(is_done));
  done = {"intro", "l1", "glossary", "quiz"};
  EXPECT_EQ(manifest.FirstUnfinished(is_done), std::nullopt);
}

TEST(PackageManifest, DefaultOrganisationOrTheFirst) {
  auto two = [](std::string_view default_attribute) {
    return std::string(kHead) + "><organizations" + std::string(default_attribute) + ">" +
           "<organization identifier=\"A\"><title>First</title>"
           "<item identifier=\"a\" identifierref=\"r\"><title>a</title></item></organization>"
           "<organization identifier=\"B\"><title>Second</title>"
           "<item identifier=\"b\" identifierref=\"r\"><title>b</title></item></organization>"
           "</organizations><resources><resource identifier=\"r\" href=\"r.htm\" "
           "adlcp:scormtype=\"sco\"/></resources></manifest>";
  };
  EXPECT_EQ(TPackageManifest::Read(two(" default=\"B\""), "m").Title(), "Second");
  EXPECT_EQ(TPackageManifest::Read(two(""), "m").Title(), "First");
  EXPECT_EQ(TPackageManifest::Read(two(" default=\"nope\""), "m").Title(), "First");
}

TEST(PackageManifest, EncodingIsDecidedByTheDeclaration) {
  // "é" as one Latin-1 byte under a Latin-1 declaration, and as UTF-8 after a byte-order mark.
  const std::string body =
      "<manifest><organizations><organization><item identifier=\"i\" identifierref=\"r\">"
      "<title>\xE9t\xE9</title></item></organization></organizations><resources>"
      "<resource identifier=\"r\" href=\"a.htm\"/></resources></manifest>";
  const TPackageManifest latin =
      TPackageManifest::Read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, "m");
  EXPECT_EQ(latin.Items()[0].Title, "\xC3\xA9t\xC3\xA9");
  const TPackageManifest bom = TPackageManifest::Read(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><manifest><organizations><organization>"
      "<item identifier=\"i\" identifierref=\"r\"><title>\xC3\xA9t\xC3\xA9</title></item>"
      "</organization></organizations><resources><resource identifier=\"r\" href=\"a.htm\"/>"
      "</resources></manifest>",
      "m");
  EXPECT_EQ(bom.Items()[0].Title, "\xC3\xA9t\xC3\xA9");
  // No scormtype: an asset, shown without the API.
  EXPECT_EQ(bom.Items()[0].ScormType, TScormType::Asset);
}

TEST(PackageManifest, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"<manifest><organizations>", "not well-formed"},
      {"<html></html>", "not a manifest"},
      {"<manifest><resources/></manifest>", "no organization"},
      {Manifest("", "<item identifier=\"c\"><title>Chapter</title></item>", "", ""),
       "no launchable item"},
      {Manifest("", "<item identifier=\"c\" identifierref=\"missing\"/>", "", ""),
       "names no resource"},
      {Manifest("", "<item identifier=\"c\" identifierref=\"r\"/>", "",
                "<resource identifier=\"r\" href=\"../../etc/passwd\"/>"),
       "names no file inside the package"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><manifest/>", "not supported"},
  };
  for (const Case& c : cases) {
    try {
      TPackageManifest::Read(c.text, "/courses/cours/imsmanifest.xml");
      ADD_FAILURE() << "no error for " << c.reason;
    } catch (const PackageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("/courses/cours/imsmanifest.xml"), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST(PackageManifest, LoadsFromAFolder) {
  testing::ScratchFolder folder;
  EXPECT_THROW(TPackageManifest::Load(folder.path()), PackageError);
  testing::WriteFile(folder / "imsmanifest.xml", Manifest("", kTreeItems, "", kTreeResources));
  for (const char* file : {"intro.htm", "l1/index.htm", "glossary.pdf"}) {
    testing::WriteFile(folder / file, "<html/>");
  }
  const TPackageManifest manifest = TPackageManifest::Load(folder.path());
  EXPECT_EQ(manifest.Items().size(), 6u);
  // Beside the malformed prerequisites: quiz.htm is missing.
  ASSERT_EQ(manifest.Problems().size(), 2u);
  EXPECT_NE(manifest.Problems()[1].find("\"quiz.htm\" is missing"), std::string::npos)
      << manifest.Problems()[1];
}

}  // namespace
}  // namespace kiv
