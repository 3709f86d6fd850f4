#pragma once
// A bare client of the windowed host's server on 127.0.0.1, for tests that must send what no
// browser would: raw HTTP requests and WebSocket frames of any size and content.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kiv::web_test {

// One TCP connection to 127.0.0.1:port.
class SocketClient {
 public:
  explicit SocketClient(unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~SocketClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  bool Connected() const { return connected_; }

  // Writes all of bytes (blocking); false when the connection refused them.
  bool Write(const std::string& bytes) {
    std::lock_guard lock(write_mutex_);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // What arrives until nothing more comes for quiet_ms (or the connection ends).
  std::string Read(int quiet_ms = 300) {
    std::string text;
    while (ReadSome(quiet_ms, text)) {
    }
    return text;
  }

  // An HTTP response's head (up to the blank line) within wait_ms; what follows it stays for
  // ReadMessage. nullopt when it did not come.
  std::optional<std::string> ReadHead(int wait_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const size_t blank = pending_.find("\r\n\r\n");
      if (blank != std::string::npos) {
        std::string head = pending_.substr(0, blank + 4);
        pending_.erase(0, blank + 4);
        return head;
      }
      if (!ReadSome(MillisecondsUntil(end), pending_)) return std::nullopt;
    }
  }

  // The next text message of a WebSocket (other frames are skipped), within wait_ms.
  std::optional<std::string> ReadMessage(int wait_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      int opcode = 0;
      if (std::optional<std::string> payload = TakeFrame(opcode)) {
        if (opcode == 1) return payload;
        continue;
      }
      if (!ReadSome(MillisecondsUntil(end), pending_)) return std::nullopt;
    }
  }

 private:
  static int MillisecondsUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

  bool ReadSome(int wait_ms, std::string& into) {
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, wait_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }

  // One whole unmasked frame from pending_, its payload; nullopt until one has arrived.
  std::optional<std::string> TakeFrame(int& opcode) {
    if (pending_.size() < 2) return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(pending_[i]); };
    size_t length = byte(1) & 0x7F;
    size_t header = 2;
    if (length == 126) {
      if (pending_.size() < 4) return std::nullopt;
      length = (size_t{byte(2)} << 8) | byte(3);
      header = 4;
    } else if (length == 127) {
      if (pending_.size() < 10) return std::nullopt;
      length = 0;
      for (size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      header = 10;
    }
    if (pending_.size() < header + length) return std::nullopt;
    opcode = byte(0) & 0x0F;
    std::string payload = pending_.substr(header, length);
    pending_.erase(0, header + length);
    return payload;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::mutex write_mutex_;
  std::string pending_;  // read, not yet taken
};

// A client's frame (masked, as a client must) of any length; opcode 1 is text, 0 continues a
// message, and a frame without fin leaves its message to be continued.
inline std::string WebSocketFrame(const std::string& payload, int opcode = 1, bool fin = true) {
  std::string frame;
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const size_t n = payload.size();
  if (n < 126) {
    frame += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  }
  // A zero key leaves the payload as it is, which keeps large frames cheap to make.
  frame.append(4, '\0');
  return frame + payload;
}

// The page's upgrade request to the socket with more headers (each ending in CRLF).
inline std::string WebSocketUpgrade(unsigned short port, const std::string& headers) {
  return "GET /.kiv/socket HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
         headers + "\r\n";
}

// The headers that let the page in: its origin and the token's cookie.
inline std::string PageHeaders(unsigned short port, const std::string& token) {
  return "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\nCookie: kivtoken=" + token +
         "\r\n";
}

// Connects as the page's WebSocket; false unless the server switched protocols.
inline bool OpenPageSocket(SocketClient& client, unsigned short port, const std::string& token) {
  if (!client.Write(WebSocketUpgrade(port, PageHeaders(port, token)))) return false;
  const std::optional<std::string> head = client.ReadHead(5000);
  return head && head->starts_with("HTTP/1.1 101");
}

}  // namespace kiv::web_test
