#include "flashhost/web_server.h"

// Boost 1.74 asio uses std::exchange without including <utility> itself.
#include <utility>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "flashhost/web_page_message.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kiv {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// HTTP connections kept open at once. The page's browser opens at most six to one server for its
// files; the rest of the room is for local programs. When a new connection would pass the cap, the
// oldest HTTP connection is closed (one waiting for a request first), so a new page always gets
// in; the page's WebSocket is neither counted nor ever closed for it.
constexpr size_t kMaxHttpConnections = 32;

// When accepting fails (mostly: the process is out of descriptors) the pending connections stay
// queued in the system; trying again at once would only spin. The wait doubles up to the maximum
// and starts again after a connection is accepted.
constexpr std::chrono::milliseconds kAcceptRetryFirst{20};
constexpr std::chrono::milliseconds kAcceptRetryMax{1000};

// A page message is read in pieces of at most this many bytes, so that one over the cap is
// noticed before it is all in memory.
constexpr size_t kMessagePiece = 1024 * 1024;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string WebContentType(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : Lower(name.substr(dot + 1));
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "wasm") return "application/wasm";
  if (ext == "swf") return "application/x-shockwave-flash";
  if (ext == "xml") return "text/xml";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "txt") return "text/plain";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "flv") return "video/x-flv";
  return "application/octet-stream";
}

class WebSocketSession;
namespace {
class HttpSession;
}  // namespace

struct TWebServer::Impl : std::enable_shared_from_this<TWebServer::Impl> {
  TWebAccessRules rules;
  TWebServerHandlers handlers;
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::atomic<bool> running{false};
  std::shared_ptr<WebSocketSession> page;  // io thread only
  std::atomic<bool> connected{false};
  // io thread only: the open HTTP connections, oldest first, and the wait before accepting again.
  std::list<HttpSession*> http_sessions;
  asio::steady_timer accept_retry{io};
  std::chrono::milliseconds accept_delay{0};

  void Accept();
  void AcceptLater(const beast::error_code& error);
  void MakeRoom();
  void Refused(const std::string& line) {
    if (handlers.OnRefused) handlers.OnRefused(line);
  }
  void SetPage(std::shared_ptr<WebSocketSession> session);
  void PageGone(WebSocketSession* session);
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(tcp::socket socket, std::shared_ptr<TWebServer::Impl> server)
      : ws_(std::move(socket)), server_(std::move(server)) {}

  void Run(http::request<http::string_body> request) {
    // The size is checked here, piece by piece, so that a message over the cap can be skipped
    // while the connection stays.
    ws_.read_message_max(0);
    // A learner may read one page for long without a command: pings keep the idle connection
    // open (the browser answers them) while a dead one is still noticed.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      self->server_->SetPage(self);
      self->Read();
    });
  }

  void Queue(std::string text) {
    outgoing_.push_back(std::move(text));
    if (outgoing_.size() == 1) Write();
  }

  void Close() {
    closed_ = true;
    ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
  }

 private:
  void Read() {
    // At most one byte over the cap is ever kept.
    const size_t kept = std::min(buffer_.size(), kWebPageMessageMaxBytes);
    const size_t room = kWebPageMessageMaxBytes + 1 - kept;
    ws_.async_read_some(buffer_, std::min(room, kMessagePiece),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) {
                            self->server_->PageGone(self.get());
                            return;
                          }
                          self->Received();
                        });
  }

  void Received() {
    if (buffer_.size() > kWebPageMessageMaxBytes) oversize_ = true;
    if (oversize_) buffer_.consume(buffer_.size());
    if (!ws_.is_message_done()) return Read();
    if (oversize_) {
      oversize_ = false;
      buffer_.shrink_to_fit();
      server_->Refused("WebSocket: a page message larger than " +
                       std::to_string(kWebPageMessageMaxBytes / (1024 * 1024)) +
                       " MiB was dropped unread");
      return Read();
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (buffer_.capacity() > kMessagePiece) buffer_.shrink_to_fit();
    if (!closed_ && server_->handlers.OnMessage) server_->handlers.OnMessage(text);
    Read();
  }

  void Write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outgoing_.front()),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      if (error) {
                        self->outgoing_.clear();
                        return;
                      }
                      self->outgoing_.pop_front();
                      if (!self->outgoing_.empty()) self->Write();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_{kWebPageMessageMaxBytes + 1};
  std::deque<std::string> outgoing_;
  std::shared_ptr<TWebServer::Impl> server_;
  bool closed_ = false;
  bool oversize_ = false;  // the message being read is past the cap: its pieces are skipped
};

void TWebServer::Impl::SetPage(std::shared_ptr<WebSocketSession> session) {
  if (page) page->Close();
  page = std::move(session);
  connected = true;
  if (handlers.OnConnect) handlers.OnConnect();
}

void TWebServer::Impl::PageGone(WebSocketSession* session) {
  if (page.get() != session) return;
  page.reset();
  connected = false;
  if (handlers.OnDisconnect) handlers.OnDisconnect();
}

namespace {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // Counted among the server's open connections until it ends or is dropped.
  HttpSession(tcp::socket socket, std::shared_ptr<TWebServer::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    place_ = server_->http_sessions.insert(server_->http_sessions.end(), this);
  }
  ~HttpSession() {
    if (listed_) server_->http_sessions.erase(place_);
  }
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Waiting for a request (perhaps inside one that is slow to come), not answering one.
  bool Waiting() const { return waiting_; }

  // Closes the connection to make room for a newer one; it no longer counts.
  void Drop() {
    server_->http_sessions.erase(place_);
    listed_ = false;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  void Read() {
    parser_.emplace();
    parser_->body_limit(64 * 1024);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(60));
    waiting_ = true;
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       self->waiting_ = false;
                       if (error) {
                         self->stream_.socket().shutdown(tcp::socket::shutdown_send, error);
                         return;
                       }
                       self->Handle(self->parser_->release());
                     });
  }

 private:
  void Handle(http::request<http::string_body> request) {
    TWebRequest facts;
    facts.Method = std::string(request.method_string());
    facts.Target = std::string(request.target());
    facts.Host = std::string(request[http::field::host]);
    facts.Origin = std::string(request[http::field::origin]);
    facts.Cookie = std::string(request[http::field::cookie]);
    facts.Upgrade = websocket::is_upgrade(request);
    const TWebDecision decision = DecideWebRequest(server_->rules, facts);

    if (decision.Route == TWebRoute::Refused) {
      server_->Refused(facts.Method + " " + facts.Target + ": refused (" + decision.Reason + ")");
      Respond(request, static_cast<http::status>(decision.Status), "text/plain",
              "Refused\n", false);
      return;
    }
    if (decision.Route == TWebRoute::Socket) {
      std::make_shared<WebSocketSession>(stream_.release_socket(), server_)->Run(std::move(request));
      return;
    }
    std::optional<std::string> body;
    std::string type;
    // A file that cannot be read (the process may be out of descriptors) is not found; it must
    // not end the server's thread.
    try {
      switch (decision.Route) {
        case TWebRoute::Page:
          // Served at once, not redirected: a redirect would lose a strict cookie when the window
          // opened the address from a page of another origin (the launch file).
          body = ReadFileBytes(JoinPath(server_->rules.PageFolder, "index.html"));
          type = WebContentType("index.html");
          break;
        case TWebRoute::Wrapper:
          if (server_->handlers.Wrapper) body = server_->handlers.Wrapper(decision.File);
          type = WebContentType(".swf");
          break;
        default:
          body = ReadFileBytes(decision.File);
          type = WebContentType(decision.File);
          break;
      }
    } catch (const Error&) {
      body.reset();
    }
    if (!body) {
      Respond(request, http::status::not_found, "text/plain", "Not found\n", decision.SetCookie);
      return;
    }
    Respond(request, http::status::ok, type, std::move(*body), decision.SetCookie);
  }

  template <class Response>
  void SetCookie(Response& response) {
    response.set(http::field::set_cookie, std::string(kWebTokenCookie) + "=" +
                                              server_->rules.Token +
                                              "; Path=/; HttpOnly; SameSite=Strict");
  }

  void Respond(const http::request<http::string_body>& request, http::status status,
               const std::string& type, std::string body, bool set_cookie) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    if (set_cookie) SetCookie(response);
    const bool refused = status != http::status::ok;
    response.keep_alive(request.keep_alive() && !refused);
    if (request.method() == http::verb::head) {
      response.content_length(body.size());
    } else {
      response.body() = std::move(body);
      response.prepare_payload();
    }
    Send(std::move(response));
  }

  void Send(http::response<http::string_body> response) {
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
                        if (error || !shared->keep_alive()) {
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, error);
                          return;
                        }
                        self->Read();
                      });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<TWebServer::Impl> server_;
  std::list<HttpSession*>::iterator place_;
  bool listed_ = true;
  bool waiting_ = false;
};

}  // namespace

void TWebServer::Impl::Accept() {
  acceptor->async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (!self->running) return;
    if (error) {
      self->AcceptLater(error);
      return;
    }
    self->accept_delay = std::chrono::milliseconds(0);
    // Small messages both ways, each awaited by the other side: no coalescing delay.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    self->MakeRoom();
    std::make_shared<HttpSession>(std::move(socket), self)->Read();
    self->Accept();
  });
}

void TWebServer::Impl::AcceptLater(const beast::error_code& error) {
  if (error == asio::error::operation_aborted) return;  // the acceptor was closed
  if (accept_delay.count() == 0) {
    Refused("cannot accept a connection (" + error.message() + "); trying again");
    accept_delay = kAcceptRetryFirst;
  } else {
    accept_delay = std::min(accept_delay * 2, kAcceptRetryMax);
  }
  accept_retry.expires_after(accept_delay);
  accept_retry.async_wait([self = shared_from_this()](beast::error_code wait_error) {
    if (!wait_error && self->running) self->Accept();
  });
}

void TWebServer::Impl::MakeRoom() {
  if (http_sessions.size() < kMaxHttpConnections) return;
  const auto waiting = std::find_if(http_sessions.begin(), http_sessions.end(),
                                    [](const HttpSession* session) { return session->Waiting(); });
  HttpSession* oldest = waiting != http_sessions.end() ? *waiting : http_sessions.front();
  oldest->Drop();
  Refused("more than " + std::to_string(kMaxHttpConnections) +
          " connections: the oldest HTTP connection was closed");
}

TWebServer::TWebServer(TWebAccessRules rules, TWebServerHandlers handlers)
    : impl_(std::make_shared<Impl>()) {
  impl_->rules = std::move(rules);
  impl_->handlers = std::move(handlers);
}

TWebServer::~TWebServer() { Stop(); }

unsigned short TWebServer::Start() {
  if (impl_->running) return impl_->rules.Port;
  try {
    impl_->acceptor.emplace(impl_->io);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor->open(endpoint.protocol());
    impl_->acceptor->bind(endpoint);
    impl_->acceptor->listen();
    impl_->rules.Port = impl_->acceptor->local_endpoint().port();
  } catch (const std::exception& error) {
    throw Error(std::string("cannot listen on 127.0.0.1: ") + error.what());
  }
  impl_->running = true;
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
  return impl_->rules.Port;
}

void TWebServer::Stop() {
  if (!impl_->running.exchange(false)) return;
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ignored;
    if (impl->acceptor) impl->acceptor->close(ignored);
    if (impl->page) impl->page->Close();
    impl->page.reset();
  });
  // Give the close frame a moment, then stop whatever is still in flight.
  asio::post(impl_->io, [impl = impl_] {
    auto timer = std::make_shared<asio::steady_timer>(impl->io, std::chrono::milliseconds(100));
    timer->async_wait([impl, timer](beast::error_code) { impl->io.stop(); });
  });
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TWebServer::PageAddress() const {
  return "http://127.0.0.1:" + std::to_string(impl_->rules.Port) + "/?" +
         std::string(kWebTokenParameter) + "=" + impl_->rules.Token;
}

unsigned short TWebServer::Port() const { return impl_->rules.Port; }

void TWebServer::Send(std::string text) {
  asio::post(impl_->io, [impl = impl_, text = std::move(text)]() mutable {
    if (impl->page) impl->page->Queue(std::move(text));
  });
}

bool TWebServer::Connected() const { return impl_->connected; }

}  // namespace kiv
