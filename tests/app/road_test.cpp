#include "app/road.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

const std::map<std::string, std::string> kVariables = {{"WORK", "/tmp/w x"}, {"COURSE", "/c/"}};

TEST(Road, ParsesEveryKindOfStep) {
  const TRoad road = ParseRoad(
      "# comment\n"
      "\n"
      "home SetTrackPath ${WORK}\\kiv\r\n"
      "sco LMSSetValue suspend_data;a b ;c\n"
      "home GoToSCO\n"
      "home PrintDocument <<END\n"
      "<export>\n"
      "</export>\n"
      "END\n"
      "tick\n"
      "tick 3\n"
      "wait 250\n"
      "dialog save ${WORK}/out.pdf\n"
      "dialog printer cancel\n"
      "set home API._sCommand\n"
      "hold sco loading\n"
      "fail home on\n"
      "button home\n"
      "expect sco param sLookPath is ${COURSE}SCO_0001/_look/\n"
      "expect file ${WORK}/t.xml same expected/t.xml\n"
      "expect home missing\n"
      "expect closed\n",
      "r.road", kVariables, "/roads/");
  ASSERT_EQ(road.Steps.size(), 17u);
  const auto& s = road.Steps;
  EXPECT_EQ(s[0].Line, 3);
  EXPECT_EQ(s[0].Argument, u"/tmp/w x\\kiv");
  EXPECT_EQ(s[1].Target, TRoadTarget::Sco);
  EXPECT_EQ(s[1].Argument, u"suspend_data;a b ;c");
  EXPECT_EQ(s[2].Name, "GoToSCO");
  EXPECT_EQ(s[2].Argument, u"");
  EXPECT_EQ(s[3].Argument, u"<export>\n</export>");
  EXPECT_EQ(s[4].Kind, TRoadStepKind::Tick);
  EXPECT_EQ(s[4].Line, 10);
  EXPECT_EQ(s[5].Amount, 3);
  EXPECT_EQ(s[6].Amount, 250);
  EXPECT_EQ(s[7].Answer, "/tmp/w x/out.pdf");
  EXPECT_EQ(s[8].Answer, std::nullopt);
  EXPECT_EQ(s[9].Argument, u"");
  EXPECT_TRUE(s[10].Flag);
  EXPECT_TRUE(s[11].Flag);
  EXPECT_EQ(s[12].Kind, TRoadStepKind::ButtonHome);
  EXPECT_EQ(s[13].Subject, TRoadSubject::Param);
  EXPECT_EQ(s[13].Name, "sLookPath");
  EXPECT_EQ(s[13].Text, "/c/SCO_0001/_look/");
  EXPECT_EQ(s[14].Name, "/tmp/w x/t.xml");
  EXPECT_EQ(s[14].Text, "/roads/expected/t.xml");
  EXPECT_EQ(s[15].Subject, TRoadSubject::Player);
  EXPECT_EQ(s[15].Match, TRoadMatch::Missing);
  EXPECT_EQ(s[16].Subject, TRoadSubject::Closed);
}

TEST(Road, BadLinesAreNamedByFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"tick\njump 3\n", "r.road:2: unknown step \"jump\""},
      {"home\n", "r.road:1: a command needs a name"},
      {"home X ${NOPE}\n", "r.road:1: unknown variable ${NOPE}"},
      {"tick x\n", "r.road:1: expected a number"},
      {"expect home colour is x\n", "r.road:1: unknown player subject \"colour\""},
      {"expect message equals x\n", "r.road:1: expected is, has"},
      {"\nhome X <<END\nabc\n", "r.road:2: no line \"END\" ends the argument"},
      {"hold home maybe\n", "r.road:1: hold needs loading or ready"},
      {"dialog save\n", "r.road:1: a dialog needs an answer"},
      {"tick 1 2\n", "r.road:1: unexpected text"},
      {"tick\nhome SetLang caf\xE9\n", "r.road:2: the line is not UTF-8"},
      {"expect message is caf\xE9\n", "r.road:1: the line is not UTF-8"},
      {"expect log has \xED\xA0\xBD\n", "r.road:1: the line is not UTF-8"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseRoad(text, "r.road", kVariables, "/");
      ADD_FAILURE() << "parsed";
    } catch (const RoadError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(message)) << error.what();
    }
  }
}

TEST(Road, TextIsUtf8OfEveryLength) {
  const TRoad road = ParseRoad(
      "home SetLang Donn\u00E9es \u0141\U0001F389\n"
      "set home v \U0001F389\n"
      "expect home variable v is \U0001F389\n",
      "r.road", kVariables, "/");
  ASSERT_EQ(road.Steps.size(), 3u);
  EXPECT_EQ(road.Steps[0].Argument, u"Donn\u00E9es \u0141\U0001F389");
  EXPECT_EQ(road.Steps[1].Argument, u"\U0001F389");
  EXPECT_EQ(road.Steps[2].Text, "\U0001F389");
}

// The shell puts native paths into movie addresses through the code page, one character a byte:
// in what a road expects of an address, a variable is read the same way; elsewhere it is text.
TEST(Road, VariablesInAnAddressAreSeenAsTheMovieSeesThem) {
  const std::map<std::string, std::string> variables = {{"COURSE", "/tmp/Cours \u00E9t\u00E9/"}};
  const TRoad road = ParseRoad(
      "expect home param sCdromPath is ${COURSE}\n"
      "expect sco path starts ${COURSE}SCO\n"
      "expect home movie has \u00E9${COURSE}\n"
      "expect home variable v is ${COURSE}\n"
      "expect log has ${COURSE}\n"
      "home SetTrackPath ${COURSE}\n"
      "set sco v ${COURSE}\n"
      "dialog save ${COURSE}x.pdf\n"
      "expect file ${COURSE}x.pdf has ${COURSE}\n",
      "r.road", variables, "/");
  ASSERT_EQ(road.Steps.size(), 9u);
  const std::string seen = "/tmp/Cours \u00C3\u00A9t\u00C3\u00A9/";
  EXPECT_EQ(road.Steps[0].Text, seen);
  EXPECT_EQ(road.Steps[1].Text, seen + "SCO");
  EXPECT_EQ(road.Steps[2].Text, "\u00E9" + seen);  // what the road itself says stays as written
  const std::string native = "/tmp/Cours \u00E9t\u00E9/";
  EXPECT_EQ(road.Steps[3].Text, native);
  EXPECT_EQ(road.Steps[4].Text, native);
  EXPECT_EQ(road.Steps[5].Argument, u"/tmp/Cours \u00E9t\u00E9/");
  EXPECT_EQ(road.Steps[6].Argument, u"/tmp/Cours \u00E9t\u00E9/");
  EXPECT_EQ(road.Steps[7].Answer, native + "x.pdf");
  EXPECT_EQ(road.Steps[8].Name, native + "x.pdf");
  EXPECT_EQ(road.Steps[8].Text, native);
}

TEST(Road, MovieParametersAreDecodedAsCodePageBytes) {
  const std::u16string movie =
      u"/c/kiv.swf?bAPIBased=1&sLessonStatus=not%20attempted&sPath=%2Fc%2F%C3%A9&sEmpty=&sE=%E9";
  EXPECT_EQ(MovieParameter(movie, u"bAPIBased"), u"1");
  EXPECT_EQ(MovieParameter(movie, u"sLessonStatus"), u"not attempted");
  // Each %XX is one byte: a UTF-8 path comes back as its bytes in the code page.
  EXPECT_EQ(MovieParameter(movie, u"sPath"), u"/c/\u00C3\u00A9");
  EXPECT_EQ(MovieParameter(movie, u"sEmpty"), u"");
  EXPECT_EQ(MovieParameter(movie, u"sE"), u"\u00E9");
  EXPECT_EQ(MovieParameter(movie, u"sMissing"), std::nullopt);
  EXPECT_EQ(MovieParameter(u"/c/kiv.swf", u"bAPIBased"), std::nullopt);
}

}  // namespace
}  // namespace kiv
