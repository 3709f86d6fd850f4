// The windowed host against a page of the test's own on a real WebSocket: whatever the page sends
// is checked before the host acts on it; a wrong message is dropped with one log line naming what
// was wrong, and the host goes on answering the next good one.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flashhost/web_host.h"
#include "platform/codepage.h"
#include "platform/utf8.h"
#include "testing/scratch.h"
#include "web/socket_client.h"

namespace kiv {
namespace {

using nlohmann::json;
using testing::ScratchFolder;
using testing::WriteFile;
using web_test::SocketClient;
using web_test::WebSocketFrame;

// A host with a stand-in for the player code (no browser is involved) and one player, id 1,
// playing its first movie (generation 1).
class HostWithPage {
 public:
  HostWithPage() {
    WriteFile(scratch_ / "ruffle/ruffle.js", "");
    WriteFile(scratch_ / "course/movie.swf", "");
    TWebHostOptions options;
    options.CourseFolder = scratch_ / "course/";
    options.PageFolder = std::string(KIV_SOURCE_DIR) + "/web/page";
    options.RuffleFolder = scratch_ / "ruffle";
    options.GetVariableTimeoutMs = 5000;
    host_.emplace(options);
    host_->OnRefused = [this](const std::string& line) { Logged.push_back(line); };
    host_->LoadPlayerCode();
    Player = host_->CreatePlayer(window_, window_);
    Player->OnFSCommand = [this](TFlashPlayerControl&, const std::u16string& command,
                                 const std::u16string& args) {
      const std::string text = EncodeUtf8(args);
      Commands.push_back(EncodeUtf8(command) + "(" +
                         (text.size() > 40 ? std::to_string(text.size()) + " bytes" : text) + ")");
      if (command == u"End") host_->Terminate();
    };
    Player->SetMovie(AnsiToWide(scratch_ / "course/movie.swf"));

    const std::string address = host_->PageAddress();  // http://127.0.0.1:PORT/?k=TOKEN
    const size_t colon = address.rfind(':');
    port_ = static_cast<unsigned short>(std::stoi(address.substr(colon + 1)));
    page_.emplace(port_);
    EXPECT_TRUE(web_test::OpenPageSocket(*page_, port_, address.substr(address.find("k=") + 2)));
  }
  ~HostWithPage() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    Player.reset();  // before its host
  }

  TWebHost& Host() { return *host_; }
  void Send(const std::string& text) { EXPECT_TRUE(page_->Write(WebSocketFrame(text))); }

  // From now on the page answers each of the host's questions with what answer gives (nothing
  // when it gives nullopt), on a thread of its own.
  void AnswerWith(std::function<std::optional<std::string>(const json& question)> answer) {
    reader_ = std::thread([this, answer] {
      while (!stop_) {
        const std::optional<std::string> text = page_->ReadMessage(50);
        if (!text) continue;
        const json question = json::parse(*text);
        if (!question.contains("req")) continue;
        if (const std::optional<std::string> reply = answer(question)) Send(*reply);
      }
    });
  }

  // Runs the shell thread until the player's End command, at most 10 s. Once the page is
  // connected (the host knows it, so its questions go out), connected runs on the shell thread,
  // then the page sends End, after whatever the test sent before.
  void RunUntilEnd(std::function<void()> connected = {}) {
    std::unique_ptr<TTimer> give_up = host_->CreateTimer(10000, [this] {
      ADD_FAILURE() << "the End command did not come";
      host_->Terminate();
    });
    give_up->SetEnabled(true);
    host_->OnPageConnected = [this, connected] {
      if (connected) connected();
      Send(R"({"op":"fscommand","id":1,"gen":1,"command":"End","args":""})");
    };
    host_->Run();
  }

  std::unique_ptr<TFlashPlayerControl> Player;
  std::vector<std::string> Commands;
  std::vector<std::string> Logged;

 private:
  ScratchFolder scratch_;
  TWinControl window_{"FormKIV", 400, 300, "", true};
  std::optional<TWebHost> host_;
  unsigned short port_ = 0;
  std::optional<SocketClient> page_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(WebHostMessages, AWrongMessageIsDroppedWithOneLogLineAndTheNextGoodOneIsHandled) {
  struct Case {
    std::string message;
    std::string logged;  // a part of its log line
  };
  const std::string deep(1024 * 1024, '[');
  const Case cases[] = {
      {"not json", "not JSON"},
      {R"({"op":"home")", "not JSON"},
      {R"({"op":"home"} {})", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"("home")", "not a JSON object"},
      {"5", "not a JSON object"},
      {R"({"op":5})", "\"op\" is not a string"},
      {R"({"op":null})", "\"op\" is not a string"},
      {R"({"id":1,"gen":1})", "\"op\" is missing"},
      {R"({"op":"home","op":["home"]})", "\"op\" is not a string"},
      {R"({"op":"launch\u0007"})", "unknown op \"launch?\""},
      {R"({"op":"fscommand","id":"1","gen":1,"command":"Bad","args":""})",
       "fscommand: \"id\" is not an integer"},
      {R"({"op":"fscommand","id":1,"gen":1.5,"command":"Bad","args":""})",
       "fscommand: \"gen\" is not an integer"},
      {R"({"op":"fscommand","id":4294967297,"gen":1,"command":"Bad","args":""})",
       "fscommand: \"id\" is out of range"},
      {R"({"op":"fscommand","id":1,"gen":1e400,"command":"Bad","args":""})", "not JSON"},
      {R"({"op":"fscommand","id":1,"gen":1,"command":7,"args":""})",
       "fscommand: \"command\" is not a string"},
      {R"({"op":"fscommand","id":1,"gen":1,"command":{"name":"Bad"},"args":""})",
       "fscommand: \"command\" is not a string"},
      {R"({"op":"fscommand","id":1,"gen":1,"command":"Bad"})", "fscommand: \"args\" is missing"},
      {R"({"op":"fscommand","id":1,"gen":1,"command":"Bad","args":null})",
       "fscommand: \"args\" is not a string"},
      {R"({"op":"fscommand","gen":1,"command":"Bad","args":""})", "fscommand: \"id\" is missing"},
      {R"({"op":"loaded","id":1})", "loaded: \"gen\" is missing"},
      {R"({"op":"answer","req":"7","value":"x"})", "answer: \"req\" is not an integer"},
      {R"({"op":"answer","req":0})", "answer: \"req\" is out of range"},
      {R"({"op":"answer","req":7,"value":7})", "answer: \"value\" is not a string"},
      {deep, "not a JSON object"},
      {R"({"op":"home","more":)" + deep, "nested deeper than 8 levels"},
  };
  HostWithPage page;
  for (const Case& c : cases) page.Send(c.message);
  // The same command well formed, with text beyond ASCII and beyond 16 bits, and unknown fields
  // that are skipped.
  page.Send(R"({"op":"fscommand","id":1,"gen":1,"command":"Good","args":"d\u00e9j\u00e0 \ud83d\ude00",)"
            R"("more":[[1,{"a":[]}]],"id2":"x"})");
  page.RunUntilEnd();

  EXPECT_EQ(page.Commands,
            (std::vector<std::string>{"Good(d\xC3\xA9j\xC3\xA0 \xF0\x9F\x98\x80)", "End()"}));
  ASSERT_EQ(page.Logged.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(page.Logged[i].find('\n'), std::string::npos) << page.Logged[i];
    EXPECT_NE(page.Logged[i].find(cases[i].logged), std::string::npos)
        << "message " << cases[i].message.substr(0, 80) << " logged " << page.Logged[i];
  }
  // Not loaded by the dropped "loaded", but by the good command.
  EXPECT_EQ(page.Player->ReadyState(), 4);
}

TEST(WebHostMessages, AWrongAnswerEndsItsQuestionAsAFailure) {
  HostWithPage page;
  page.AnswerWith([](const json& question) -> std::optional<std::string> {
    const std::string req = std::to_string(question["req"].get<long>());
    if (question["op"] == "get") return R"({"op":"answer","req":)" + req + R"(,"value":{"v":1}})";
    if (question["op"] == "capture") {
      return R"({"op":"answer","req":)" + req + R"(,"width":"wide","height":1,"rgba":"AAAA"})";
    }
    return std::nullopt;
  });
  page.RunUntilEnd([&] {
    EXPECT_THROW(page.Player->GetVariable(u"greeting"), PlayerError);
    EXPECT_THROW(page.Player->Capture(), PlayerError);
  });
  ASSERT_EQ(page.Logged.size(), 2u);
  EXPECT_NE(page.Logged[0].find("answer: \"value\" is not a string"), std::string::npos)
      << page.Logged[0];
  EXPECT_NE(page.Logged[1].find("answer: \"width\" is not an integer"), std::string::npos)
      << page.Logged[1];
}

}  // namespace
}  // namespace kiv
