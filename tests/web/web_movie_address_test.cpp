// Movie addresses taken apart for a player in a page, and the course movie's URL built from them.
#include "flashhost/web_movie_address.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace kiv {
namespace {

TEST(WebMovieAddress, DecodesEachEscapeAsOneCodePageByte) {
  // As the shell escapes: U+00E9 as %E9, U+20AC as %20AC (which the original player read as a
  // space and "AC"), the euro sign's code page byte %80 as U+20AC.
  const TWebMovieAddress address = ParseMovieAddress(
      AnsiToWide("/c\xE9" "d/cdrom/cdrom.swf") +
      u"?sLogin=Zo%E9&sParam=a%20b+c&sLang=%20AC&sCdromPath=%2Fc%E9d%2F&x=%80%&flag");
  EXPECT_EQ(address.Path, "/c\xE9" "d/cdrom/cdrom.swf");
  using Pair = std::pair<std::u16string, std::u16string>;
  const std::vector<Pair> expected = {
      {u"sLogin", u"Zo\u00E9"}, {u"sParam", u"a b c"},         {u"sLang", u" AC"},
      {u"sCdromPath", u"/c\u00E9d/"}, {u"x", u"\u20AC%"}, {u"flag", u""},
  };
  EXPECT_EQ(address.Parameters, expected);
}

TEST(WebMovieAddress, AnAddressWithoutQueryHasNoParameters) {
  const TWebMovieAddress address = ParseMovieAddress(u"/course/SCO_0001/kiv.swf");
  EXPECT_EQ(address.Path, "/course/SCO_0001/kiv.swf");
  EXPECT_TRUE(address.Parameters.empty());
}

TEST(WebMovieAddress, TheCourseMovieUrlCarriesTheParametersAsUtf8) {
  const TWebMovieAddress address = ParseMovieAddress(u"x?sLogin=Zo%E9&s=a%26b%3Dc&e=");
  EXPECT_EQ(CourseMovieUrl(address, "/my course/cdrom.swf"),
            "/my%20course/cdrom.swf?sLogin=Zo%C3%A9&s=a%26b%3Dc&e=");
  EXPECT_EQ(UrlPathOfFile("/a b/\xC3\xA9/x.swf"), "/a%20b/%C3%A9/x.swf");
}

}  // namespace
}  // namespace kiv
