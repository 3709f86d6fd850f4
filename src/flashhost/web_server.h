#pragma once
// The windowed host's HTTP and WebSocket server on 127.0.0.1 and a free port. It serves the shell
// page, the player code, the wrapper movies and the course's files, each request judged by
// DecideWebRequest; and it keeps one WebSocket to the page (a new page replaces the old one),
// through which commands come in and the host's orders go out.
//
// Whatever else runs on the machine may connect: the server keeps at most 32 HTTP connections
// (closing the oldest for a newer one, never the page's WebSocket), waits a little longer after
// each failed accept (the process may be out of descriptors) instead of trying again at once, and
// drops a page message over kWebPageMessageMaxBytes (web_page_message.h) unread.
//
// The server runs its own thread. Its handlers are called on that thread; Send may be called from
// any thread and keeps the order of its calls.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "flashhost/web_access.h"

namespace kiv {

struct TWebServerHandlers {
  std::function<void(const std::string& text)> OnMessage;  // a text message from the page
  std::function<void()> OnConnect;                        // a page connected
  std::function<void()> OnDisconnect;                     // the page's connection ended
  // The bytes of the wrapper of that name, or nullopt.
  std::function<std::optional<std::string>(const std::string& name)> Wrapper;
  // A line for the log: a refused request (its method, target and the reason), a page message
  // dropped for its size, a connection closed to make room, or accepting that failed.
  std::function<void(const std::string& line)> OnRefused;
};

class TWebServer {
 public:
  // rules.Port is ignored: the server takes a free port.
  TWebServer(TWebAccessRules rules, TWebServerHandlers handlers);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts the thread; the port. Error when it cannot listen.
  unsigned short Start();
  void Stop();

  // The page's address, token included: http://127.0.0.1:PORT/?k=TOKEN.
  std::string PageAddress() const;
  unsigned short Port() const;

  // Sends a text message to the page; dropped when no page is connected.
  void Send(std::string text);
  bool Connected() const;

  struct Impl;  // the sessions' shared state

 private:
  std::shared_ptr<Impl> impl_;
};

// The Content-Type for a file name.
std::string WebContentType(const std::string& name);

}  // namespace kiv
