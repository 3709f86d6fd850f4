// The windowed host's server rules: who is answered, and which files are served.
#include "flashhost/web_access.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class WebAccessTest : public ::testing::Test {
 protected:
  WebAccessTest() {
    WriteFile(scratch_ / "course/cdrom/cdrom.swf", "FWS");
    WriteFile(scratch_ / "course/SCO_0001/_course/Page One.xml", "<p/>");
    WriteFile(scratch_ / "page/index.html", "<html>");
    WriteFile(scratch_ / "page/shell.js", "");
    WriteFile(scratch_ / "ruffle/ruffle.js", "");
    WriteFile(scratch_ / "secret.txt", "secret");
    WriteFile(scratch_ / "course-other/x.txt", "x");
    std::filesystem::create_symlink(scratch_ / "secret.txt", scratch_ / "course/link.txt");
    rules_.Token = kToken;
    rules_.Port = 4321;
    rules_.CourseFolder = scratch_ / "course/";
    rules_.PageFolder = scratch_ / "page";
    rules_.RuffleFolder = scratch_ / "ruffle";
  }

  // A request as the page sends it: right host, token cookie, no origin.
  TWebRequest Request(std::string target) const {
    TWebRequest request;
    request.Method = "GET";
    request.Target = std::move(target);
    request.Host = "127.0.0.1:4321";
    request.Cookie = std::string("theme=dark; kivtoken=") + kToken;
    return request;
  }

  std::string Course(std::string_view rest) const { return scratch_.path() + "/course/" + std::string(rest); }

  ScratchFolder scratch_;
  TWebAccessRules rules_;
};

TEST_F(WebAccessTest, ServesThePageItsFilesTheBundleWrappersAndCourseFiles) {
  struct Case {
    std::string target;
    TWebRoute route;
    std::string file;
  };
  const std::string real = std::filesystem::canonical(scratch_.path()).string();
  const Case cases[] = {
      {"/", TWebRoute::Page, ""},
      {"/.kiv/page/shell.js", TWebRoute::PageFile, real + "/page/shell.js"},
      {"/.kiv/ruffle/ruffle.js", TWebRoute::RuffleFile, real + "/ruffle/ruffle.js"},
      {"/.kiv/wrapper/3-1.swf", TWebRoute::Wrapper, "3-1.swf"},
      {Course("cdrom/cdrom.swf") + "?sLogin=x", TWebRoute::CourseFile, real + "/course/cdrom/cdrom.swf"},
      // Escaped, and in another letter case: course CDs were authored on case-insensitive disks.
      {Course("sco_0001/_COURSE/Page%20One.xml"), TWebRoute::CourseFile,
       real + "/course/SCO_0001/_course/Page One.xml"},
  };
  for (const Case& c : cases) {
    const TWebDecision decision = DecideWebRequest(rules_, Request(c.target));
    EXPECT_EQ(decision.Route, c.route) << c.target << ": " << decision.Reason;
    EXPECT_EQ(decision.File, c.file) << c.target;
    EXPECT_FALSE(decision.SetCookie) << c.target;
  }
}

TEST_F(WebAccessTest, TheTokenInTheAddressIsTakenAndBecomesACookie) {
  TWebRequest request = Request(std::string("/?k=") + kToken);
  request.Cookie.clear();
  const TWebDecision decision = DecideWebRequest(rules_, request);
  EXPECT_EQ(decision.Route, TWebRoute::Page);
  EXPECT_TRUE(decision.SetCookie);
}

TEST_F(WebAccessTest, RefusesRequestsWithoutTheRightTokenHostOrOrigin) {
  struct Case {
    const char* name;
    void (*change)(TWebRequest&);
    int status;
  };
  const Case cases[] = {
      {"no token", [](TWebRequest& r) { r.Cookie.clear(); }, 403},
      {"wrong token", [](TWebRequest& r) { r.Cookie = "kivtoken=0123456789abcdef0123456789abcdee"; }, 403},
      {"token prefix", [](TWebRequest& r) { r.Cookie = "kivtoken=0123456789abcdef"; }, 403},
      {"wrong token in the address",
       [](TWebRequest& r) {
         r.Cookie.clear();
         r.Target = "/?k=ffffffffffffffffffffffffffffffff";
       },
       403},
      {"token in another cookie", [](TWebRequest& r) { r.Cookie = std::string("xkivtoken=") + kToken; }, 403},
      {"localhost", [](TWebRequest& r) { r.Host = "localhost:4321"; }, 403},
      {"other port", [](TWebRequest& r) { r.Host = "127.0.0.1:4322"; }, 403},
      {"rebound name", [](TWebRequest& r) { r.Host = "evil.example:4321"; }, 403},
      {"no host", [](TWebRequest& r) { r.Host.clear(); }, 403},
      {"foreign origin", [](TWebRequest& r) { r.Origin = "http://evil.example"; }, 403},
      {"origin of another port", [](TWebRequest& r) { r.Origin = "http://127.0.0.1:4322"; }, 403},
      {"POST", [](TWebRequest& r) { r.Method = "POST"; }, 405},
  };
  for (const Case& c : cases) {
    TWebRequest request = Request(Course("cdrom/cdrom.swf"));
    c.change(request);
    const TWebDecision decision = DecideWebRequest(rules_, request);
    EXPECT_EQ(decision.Route, TWebRoute::Refused) << c.name;
    EXPECT_EQ(decision.Status, c.status) << c.name;
  }
}

TEST_F(WebAccessTest, TheSocketNeedsAnUpgradeFromThePagesOwnOrigin) {
  TWebRequest request = Request("/.kiv/socket");
  request.Upgrade = true;
  request.Origin = "http://127.0.0.1:4321";
  EXPECT_EQ(DecideWebRequest(rules_, request).Route, TWebRoute::Socket);

  for (const std::string origin : {"", "http://evil.example", "null", "http://localhost:4321"}) {
    request.Origin = origin;
    EXPECT_EQ(DecideWebRequest(rules_, request).Route, TWebRoute::Refused) << origin;
  }
  request.Origin = "http://127.0.0.1:4321";
  request.Cookie.clear();
  EXPECT_EQ(DecideWebRequest(rules_, request).Route, TWebRoute::Refused);
  request = Request("/.kiv/socket");
  request.Origin = "http://127.0.0.1:4321";
  EXPECT_EQ(DecideWebRequest(rules_, request).Route, TWebRoute::Refused) << "not an upgrade";
}

TEST_F(WebAccessTest, ServesNothingOutsideTheCourseTheBundleThePageAndTheWrappers) {
  const std::string course = scratch_.path() + "/course/";
  const std::string cases[] = {
      course + "../secret.txt",
      course + "%2e%2e/secret.txt",
      course + "%2E%2E%2Fsecret.txt",
      course + "..%5Csecret.txt",
      course + "cdrom/./cdrom.swf",
      course + "cdrom/%00.swf",
      course + "cdrom/%zz.swf",
      course + "cdrom/%2",
      course + "link.txt",  // a link out of the course
      course.substr(0, course.size() - 1) + "-other/x.txt",  // a sibling sharing the prefix
      scratch_.path() + "/secret.txt",
      "/etc/passwd",
      course + "cdrom",  // a folder
      course + "missing.swf",
      "/.kiv/page/../secret.txt",
      "/.kiv/page/.hidden",
      "/.kiv/page/sub/shell.js",
      "/.kiv/ruffle/%2e%2e%2fsecret.txt",
      "/.kiv/wrapper/..",
      "/.kiv/wrapper/a%2fb.swf",
      "/.kiv/other",
      "relative/path",
  };
  for (const std::string& target : cases) {
    const TWebDecision decision = DecideWebRequest(rules_, Request(target));
    EXPECT_EQ(decision.Route, TWebRoute::Refused) << target;
    EXPECT_TRUE(decision.Status == 400 || decision.Status == 404) << target << " " << decision.Status;
  }
}

TEST(WebToken, Has128RandomBitsInHexadecimal) {
  const std::string first = NewWebToken();
  const std::string second = NewWebToken();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kiv
