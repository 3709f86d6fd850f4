// The server on a real socket: refused requests get their status and raise nothing; the page's
// socket, once let in, delivers its messages in order.
#include "flashhost/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// One connection: sends bytes, reads what comes back within a short time.
class Client {
 public:
  explicit Client(unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{0, 300 * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Client() { ::close(fd_); }

  void Write(const std::string& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
  std::string Read() {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int fd_ = -1;
};

// A masked client text frame.
std::string Frame(const std::string& text) {
  std::string frame;
  frame += static_cast<char>(0x81);
  frame += static_cast<char>(0x80 | text.size());  // short texts only
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  frame.append(mask, 4);
  for (size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
  return frame;
}

std::string Upgrade(unsigned short port, const std::string& headers) {
  return "GET /.kiv/socket HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
         headers + "\r\n";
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
      Upgrade(port, origin),                                       // no token
      Upgrade(port, "Origin: http://evil.example\r\n" + cookie),  // foreign origin
      Upgrade(port, cookie),                                       // no origin
      "GET /.kiv/socket HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\n"
      "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + origin + cookie + "\r\n",
  };
  for (const std::string& request : refused) {
    Client client(port);
    client.Write(request + Frame("injected"));
    const std::string answer = client.Read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
  }
  {
    Client client(port);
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

  Client page(port);
  page.Write(Upgrade(port, origin + cookie));
  EXPECT_TRUE(page.Read().starts_with("HTTP/1.1 101")) << "the page's socket is let in";
  page.Write(Frame("first") + Frame("second"));
  for (int i = 0; i < 100 && [&] { std::lock_guard lock(mutex); return messages.size() < 2; }(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(connections, 1);
}

}  // namespace
}  // namespace kiv
