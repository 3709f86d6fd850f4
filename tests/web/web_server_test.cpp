// The server on a real socket: refused requests get their status and raise nothing; the page's
// socket, once let in, delivers its messages in order and drops those over the size cap; and
// neither many held connections nor a process out of descriptors make it spin or keep the page
// out.
#include "flashhost/web_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "flashhost/web_page_message.h"
#include "testing/scratch.h"
#include "web/socket_client.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

using web_test::OpenPageSocket;
using web_test::SocketClient;
using web_test::WebSocketFrame;
using web_test::WebSocketUpgrade;

TWebAccessRules Rules(ScratchFolder& scratch) {
  WriteFile(scratch / "page/index.html", "<html>");
  TWebAccessRules rules;
  rules.Token = NewWebToken();
  rules.CourseFolder = scratch / "course";
  rules.PageFolder = scratch / "page";
  rules.RuffleFolder = scratch / "ruffle";
  return rules;
}

std::string PageRequest(unsigned short port, const std::string& token) {
  return "GET /?k=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(WebServer, RefusedRequestsRaiseNothingAndThePagesMessagesArriveInOrder) {
  ScratchFolder scratch;
  WriteFile(scratch / "course/a.txt", "a");
  WriteFile(scratch / "page/index.html", "<html>");
  TWebAccessRules rules;
  rules.Token = NewWebToken();
  rules.CourseFolder = scratch / "course";
  rules.PageFolder = scratch / "page";
  rules.RuffleFolder = scratch / "ruffle";
  std::mutex mutex;
  std::vector<std::string> messages;
  std::atomic<int> connections{0};
  TWebServerHandlers handlers;
  handlers.OnMessage = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    messages.push_back(text);
  };
  handlers.OnConnect = [&] { ++connections; };
  TWebServer server(rules, handlers);
  const unsigned short port = server.Start();
  EXPECT_EQ(server.PageAddress(),
            "http://127.0.0.1:" + std::to_string(port) + "/?k=" + rules.Token);
  const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string cookie = "Cookie: kivtoken=" + rules.Token + "\r\n";

  const std::string refused[] = {
      WebSocketUpgrade(port, origin),                                      // no token
      WebSocketUpgrade(port, "Origin: http://evil.example\r\n" + cookie),  // foreign origin
      WebSocketUpgrade(port, cookie),                                      // no origin
      "GET /.kiv/socket HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\n"
      "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + origin + cookie + "\r\n",
  };
  for (const std::string& request : refused) {
    SocketClient client(port);
    client.Write(request + WebSocketFrame("injected"));
    const std::string answer = client.Read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
  }
  {
    SocketClient client(port);
    client.Write("GET " + (scratch / "course/a.txt") + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                 std::to_string(port) + "\r\n" + cookie + "\r\n");
    const std::string answer = client.Read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\na")) << answer;
  }
  EXPECT_EQ(connections, 0);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(messages.empty());
  }

  SocketClient page(port);
  page.Write(WebSocketUpgrade(port, origin + cookie));
  EXPECT_TRUE(page.Read().starts_with("HTTP/1.1 101")) << "the page's socket is let in";
  page.Write(WebSocketFrame("first") + WebSocketFrame("second"));
  for (int i = 0; i < 100 && [&] { std::lock_guard lock(mutex); return messages.size() < 2; }(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(connections, 1);
}

TEST(WebServer, AMessageOverTheCapIsDroppedAndLoggedAndTheConnectionStays) {
  ScratchFolder scratch;
  const TWebAccessRules rules = Rules(scratch);
  std::mutex mutex;
  std::vector<std::string> messages;
  std::vector<std::string> logged;
  TWebServerHandlers handlers;
  handlers.OnMessage = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    messages.push_back(text.size() > 20 ? "long, " + std::to_string(text.size()) : text);
  };
  handlers.OnRefused = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    logged.push_back(line);
  };
  TWebServer server(rules, handlers);
  const unsigned short port = server.Start();
  SocketClient page(port);
  ASSERT_TRUE(OpenPageSocket(page, port, rules.Token));

  const std::string half(kWebPageMessageMaxBytes / 2, 'a');
  const std::string middle(1024 * 1024, 'b');
  ASSERT_TRUE(page.Write(WebSocketFrame(std::string(kWebPageMessageMaxBytes + 1, 'a'))));
  ASSERT_TRUE(page.Write(WebSocketFrame(middle)));
  // Over the cap only in its last fragment.
  ASSERT_TRUE(page.Write(WebSocketFrame(half, 1, false) + WebSocketFrame(half + "a", 0, true)));
  ASSERT_TRUE(page.Write(WebSocketFrame("after")));
  const auto arrived = [&] {
    std::lock_guard lock(mutex);
    return !messages.empty() && messages.back() == "after";
  };
  for (int i = 0; i < 500 && !arrived(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(messages, (std::vector<std::string>{"long, 1048576", "after"}));
  ASSERT_EQ(logged.size(), 2u);
  for (const std::string& line : logged) {
    EXPECT_NE(line.find("larger than 64 MiB"), std::string::npos) << line;
  }
  EXPECT_TRUE(server.Connected());
}

// A server in a child process limited to 64 descriptors, driven through pipes. It echoes the
// page's messages. The child is killed when the object goes.
class LimitedServer {
 public:
  explicit LimitedServer(const TWebAccessRules& rules) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(::pipe(to_child), 0);
    EXPECT_EQ(::pipe(from_child), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      Child(rules, to_child[0], from_child[1]);
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    commands_ = to_child[1];
    answers_ = from_child[0];
    port_ = static_cast<unsigned short>(Answer());
  }
  ~LimitedServer() {
    ::close(commands_);
    ::close(answers_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LimitedServer(const LimitedServer&) = delete;
  LimitedServer& operator=(const LimitedServer&) = delete;

  unsigned short Port() const { return port_; }
  // The CPU time the child spent over one second, in milliseconds: a bound on work done, not
  // on how long anything took.
  std::int64_t CpuMillisecondsOverASecond() { return Command('c'); }
  // Opens descriptors until none is left.
  void UseUpDescriptors() { Command('x'); }
  // Closes count of those.
  void FreeDescriptors(char count) { Command('f', count); }

 private:
  static void Child(const TWebAccessRules& rules, int commands, int answers) {
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    TWebServer* echo = nullptr;
    TWebServerHandlers handlers;
    handlers.OnMessage = [&echo](const std::string& text) { echo->Send(text); };
    TWebServer server(rules, handlers);
    echo = &server;
    const auto reply = [answers](std::int64_t value) {
      (void)!::write(answers, &value, sizeof value);
    };
    reply(server.Start());
    std::vector<int> spare;
    char command[2] = {};  // the command and its argument
    while (::read(commands, command, 2) == 2) {
      if (command[0] == 'c') {
        timespec start{};
        timespec end{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        reply((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000);
      } else if (command[0] == 'x') {
        spare.reserve(128);
        for (int fd = ::dup(commands); fd >= 0 && spare.size() < 128; fd = ::dup(commands)) {
          spare.push_back(fd);
        }
        reply(static_cast<std::int64_t>(spare.size()));
      } else if (command[0] == 'f') {
        for (int i = 0; i < command[1] && !spare.empty(); ++i) {
          ::close(spare.back());
          spare.pop_back();
        }
        reply(0);
      }
    }
  }

  std::int64_t Command(char command, char argument = 0) {
    const char bytes[2] = {command, argument};
    EXPECT_EQ(::write(commands_, bytes, 2), 2);
    return Answer();
  }
  std::int64_t Answer() {
    pollfd poll_fd{answers_, POLLIN, 0};
    std::int64_t value = -1;
    if (::poll(&poll_fd, 1, 10000) != 1 || ::read(answers_, &value, sizeof value) != sizeof value) {
      ADD_FAILURE() << "the server's process did not answer";
    }
    return value;
  }

  pid_t pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
  unsigned short port_ = 0;
};

TEST(WebServer, HeldConnectionsNeitherMakeItSpinNorKeepThePageOut) {
  ScratchFolder scratch;
  const TWebAccessRules rules = Rules(scratch);
  LimitedServer server(rules);
  const unsigned short port = server.Port();
  SocketClient page(port);
  ASSERT_TRUE(OpenPageSocket(page, port, rules.Token));

  // More connections than the process has descriptors, each stopped inside its request's head.
  std::vector<std::unique_ptr<SocketClient>> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(std::make_unique<SocketClient>(port));
    ASSERT_TRUE(held.back()->Connected());
    held.back()->Write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  EXPECT_LT(server.CpuMillisecondsOverASecond(), 200);

  SocketClient reload(port);
  reload.Write(PageRequest(port, rules.Token));
  const std::optional<std::string> head = reload.ReadHead(5000);
  EXPECT_TRUE(head && head->starts_with("HTTP/1.1 200")) << head.value_or("no answer");
  // The page's socket was not the one closed to make room.
  page.Write(WebSocketFrame("still here"));
  EXPECT_EQ(page.ReadMessage(5000).value_or("no answer"), "still here");
}

TEST(WebServer, OutOfDescriptorsItWaitsWithoutSpinningAndLetsThePageInOnceSomeFree) {
  ScratchFolder scratch;
  const TWebAccessRules rules = Rules(scratch);
  LimitedServer server(rules);
  const unsigned short port = server.Port();
  server.UseUpDescriptors();
  SocketClient page(port);
  page.Write(PageRequest(port, rules.Token));
  EXPECT_LT(server.CpuMillisecondsOverASecond(), 200);
  EXPECT_FALSE(page.ReadHead(0)) << "served without a descriptor";

  // One descriptor: the connection gets in, the page's file cannot be opened, and the server
  // answers so and goes on.
  server.FreeDescriptors(1);
  std::optional<std::string> head = page.ReadHead(5000);
  EXPECT_TRUE(head && head->starts_with("HTTP/1.1 404")) << head.value_or("no answer");

  server.FreeDescriptors(4);
  SocketClient again(port);
  again.Write(PageRequest(port, rules.Token));
  head = again.ReadHead(5000);
  EXPECT_TRUE(head && head->starts_with("HTTP/1.1 200")) << head.value_or("no answer");
}

}  // namespace
}  // namespace kiv
