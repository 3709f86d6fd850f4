#include "flashhost/web_host.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "flashhost/web_dialogs.h"
#include "flashhost/web_movie_address.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "support/base64.h"

namespace kiv {

namespace {

using nlohmann::json;

constexpr size_t kLogBacklog = 500;

// Text for the page, and text from it. JSON carries UTF-8 in which a character beyond 16 bits is
// one four-byte sequence; the page's strings have been checked as such when its message was read.
std::string Utf8(std::u16string_view text) { return EncodeUtf8(text); }
std::u16string FromPage(const std::string& text) { return DecodeUtf8(text).value_or(u""); }
std::string AnsiUtf8(std::string_view ansi) { return EncodeUtf8(AnsiToWide(ansi)); }

std::string Dump(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ScaleName(int mode) {
  switch (mode) {
    case 1: return "noBorder";
    case 2: return "exactFit";
    case 3: return "noScale";
    default: return "showAll";
  }
}

std::string QualityName(int quality) {
  switch (quality) {
    case 0: return "low";
    case 4: return "medium";
    case 5: return "best";
    case 2: return "low";  // automatic low
    default: return "high";  // high, automatic high
  }
}

}  // namespace

// --- players ---------------------------------------------------------------------------------

TWebPlayer::TWebPlayer(TWebHost& host, int id, TWinControl& parent)
    : host_(host), id_(id), parent_(&parent) {
  host_.players_.push_back(this);
  SendProperties();
}

TWebPlayer::~TWebPlayer() {
  std::erase(host_.players_, this);
  {
    std::lock_guard lock(host_.mutex_);
    host_.wrapper_files_.erase(wrapper_);
  }
  host_.Send(Dump(json{{"op", "dispose"}, {"id", id_}}));
}

std::string TWebPlayer::StateMessage() const {
  json parameters = json::array();
  const TWebMovieAddress address = ParseMovieAddress(movie_);
  for (const auto& [name, value] : address.Parameters) {
    parameters.push_back(json::array({Utf8(name), Utf8(value)}));
  }
  return Dump(json{{"op", "player"},
                   {"id", id_},
                   {"gen", generation_},
                   {"visible", visible_},
                   {"bgcolor", bgcolor_},
                   {"scale", scale_},
                   {"quality", quality_},
                   {"menu", menu_},
                   {"scriptAccess", script_access_},
                   {"wrapper", wrapper_.empty() ? "" : std::string(kWebWrapperPath) + wrapper_},
                   {"base", base_},
                   {"parameters", parameters},
                   {"movie", AnsiUtf8(address.Path)}});
}

void TWebPlayer::SendProperties() { host_.Send(StateMessage()); }

void TWebPlayer::SetBounds(int, int, int width, int height) {
  // The page lays the players out: each fills the window.
  (void)width;
  (void)height;
}

void TWebPlayer::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  SendProperties();
}

void TWebPlayer::SetMovie(const std::u16string& movie) {
  movie_ = movie;
  ++generation_;
  loaded_ = false;
  const TWebMovieAddress address = ParseMovieAddress(movie);
  std::error_code error;
  std::filesystem::path native = std::filesystem::absolute(NativePath(address.Path), error);
  const std::string path = native.lexically_normal().string();
  const std::string& bytes = host_.wrappers_.Wrapper(path, CourseMovieUrl(address, path));
  const std::string name = std::to_string(id_) + "-" + std::to_string(generation_) + ".swf";
  {
    std::lock_guard lock(host_.mutex_);
    host_.wrapper_files_.erase(wrapper_);
    host_.wrapper_files_[name] = bytes;
  }
  wrapper_ = name;
  base_ = UrlPathOfFile(FolderPart(path));
  SendProperties();
}

void TWebPlayer::SetAllowScriptAccess(const std::u16string& access) {
  // The page is the only script there is; only "never" shuts it out.
  script_access_ = access != u"never";
  SendProperties();
}

void TWebPlayer::SetScaleMode(int mode) {
  scale_ = ScaleName(mode);
  SendProperties();
}

void TWebPlayer::SetQuality(int quality) {
  quality_ = QualityName(quality);
  SendProperties();
}

void TWebPlayer::SetBGColor(const std::u16string& color) {
  bgcolor_ = WideToAnsi(color);
  SendProperties();
}

void TWebPlayer::SetStandartMenu(bool on) {
  menu_ = on;
  SendProperties();
}

int TWebPlayer::ReadyState() const {
  if (movie_.empty()) return 0;
  return loaded_ ? 4 : 1;
}

std::u16string TWebPlayer::GetVariable(const std::u16string& path) {
  const std::optional<TWebPageMessage> answer =
      host_.Ask(json{{"op", "get"}, {"id", id_}, {"gen", generation_}, {"path", Utf8(path)}},
                host_.options_.GetVariableTimeoutMs);
  if (!answer) throw PlayerError("the movie did not answer GetVariable(" + Utf8(path) + ")");
  if (!answer->Value) throw PlayerError("the movie could not read " + Utf8(path));
  return FromPage(*answer->Value);
}

void TWebPlayer::SetVariable(const std::u16string& path, const std::u16string& value) {
  host_.Send(Dump(json{{"op", "set"},
                       {"id", id_},
                       {"gen", generation_},
                       {"path", Utf8(path)},
                       {"value", Utf8(value)}}));
}

void TWebPlayer::AppendToQueueVariable(const std::u16string& path, const std::u16string& message) {
  host_.Send(Dump(json{{"op", "append"},
                       {"id", id_},
                       {"gen", generation_},
                       {"path", Utf8(path)},
                       {"message", Utf8(message)}}));
  if (host_.OnQueued) host_.OnQueued(*this, message);
}

void TWebPlayer::SetZoomRect(int left, int top, int right, int bottom) {
  // The runtime has no zoom rectangle: the whole stage stays shown.
  (void)left;
  (void)top;
  (void)right;
  (void)bottom;
}

TBitmap TWebPlayer::Capture() {
  const std::optional<TWebPageMessage> answer =
      host_.Ask(json{{"op", "capture"}, {"id", id_}}, host_.options_.CaptureTimeoutMs);
  if (!answer) throw PlayerError("the page did not return the player's frame");
  if (!answer->Rgba) throw PlayerError("the page could not capture the player's frame");
  TBitmap bitmap;
  bitmap.Width = answer->Width.value_or(0);
  bitmap.Height = answer->Height.value_or(0);
  const std::string rgba = Base64Decode(*answer->Rgba).value_or("");
  const size_t count = static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height);
  if (bitmap.Width <= 0 || bitmap.Height <= 0 || rgba.size() != count * 4) {
    throw PlayerError("the page returned a damaged frame");
  }
  bitmap.Pixels.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    bitmap.Pixels[i * 3] = static_cast<std::uint8_t>(rgba[i * 4]);
    bitmap.Pixels[i * 3 + 1] = static_cast<std::uint8_t>(rgba[i * 4 + 1]);
    bitmap.Pixels[i * 3 + 2] = static_cast<std::uint8_t>(rgba[i * 4 + 2]);
  }
  return bitmap;
}

// --- timers ----------------------------------------------------------------------------------

class TWebHost::TWebTimer : public TTimer {
 public:
  TWebTimer(TWebHost& host, int interval, std::function<void()> handler)
      : host_(host), interval_(interval), handler_(std::move(handler)) {
    host_.timers_.push_back(this);
  }
  ~TWebTimer() override { std::erase(host_.timers_, this); }

  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_) due_ = std::chrono::steady_clock::now() + IntervalMs();
    enabled_ = enabled;
  }
  bool Enabled() const override { return enabled_; }
  int Interval() const override { return interval_; }

  std::chrono::milliseconds IntervalMs() const { return std::chrono::milliseconds(interval_); }
  std::chrono::steady_clock::time_point Due() const { return due_; }
  void Fire() {
    due_ = std::chrono::steady_clock::now() + IntervalMs();
    if (handler_) handler_();
  }

 private:
  TWebHost& host_;
  int interval_;
  std::function<void()> handler_;
  bool enabled_ = false;
  std::chrono::steady_clock::time_point due_{};
};

// --- host ------------------------------------------------------------------------------------

TWebHost::TWebHost(TWebHostOptions options) : options_(std::move(options)) {}

TWebHost::~TWebHost() {
  if (server_) server_->Stop();
}

void TWebHost::LoadPlayerCode() {
  for (const auto& [folder, name] : {std::pair{options_.RuffleFolder, "ruffle.js"},
                                     std::pair{options_.PageFolder, "index.html"}}) {
    const std::string file = JoinPath(folder, name);
    if (!FileExists(file)) throw Error("the player code file " + file + " was not found");
  }
  TWebAccessRules rules;
  rules.Token = NewWebToken();
  rules.CourseFolder = options_.CourseFolder;
  rules.PageFolder = options_.PageFolder;
  rules.RuffleFolder = options_.RuffleFolder;
  TWebServerHandlers handlers;
  handlers.OnMessage = [this](const std::string& text) { ReceivePageMessage(text); };
  handlers.OnConnect = [this] {
    {
      std::lock_guard lock(mutex_);
      ++connection_;
    }
    wake_.notify_all();
    Post([this] { PageConnected(); });
  };
  handlers.OnDisconnect = [this] {
    {
      std::lock_guard lock(mutex_);
      ++connection_;
    }
    wake_.notify_all();
    Post([this] {
      for (TWebPlayer* player : players_) player->loaded_ = false;
      if (OnPageDisconnected) OnPageDisconnected();
    });
  };
  handlers.Wrapper = [this](const std::string& name) -> std::optional<std::string> {
    std::lock_guard lock(mutex_);
    const auto found = wrapper_files_.find(name);
    if (found == wrapper_files_.end()) return std::nullopt;
    return found->second;
  };
  handlers.OnRefused = [this](const std::string& line) { Refused(line); };
  server_ = std::make_unique<TWebServer>(rules, std::move(handlers));
  server_->Start();
}

std::string TWebHost::PageAddress() const { return server_ ? server_->PageAddress() : ""; }

std::unique_ptr<TFlashPlayerControl> TWebHost::CreatePlayer(TWinControl&, TWinControl& parent) {
  return std::make_unique<TWebPlayer>(*this, next_player_++, parent);
}

std::unique_ptr<TTimer> TWebHost::CreateTimer(int interval_ms, std::function<void()> on_timer) {
  return std::make_unique<TWebTimer>(*this, interval_ms, std::move(on_timer));
}

void TWebHost::Send(const std::string& text) {
  if (server_) server_->Send(text);
}

std::optional<TWebPageMessage> TWebHost::Ask(json request, int timeout_ms) {
  if (!server_ || !server_->Connected()) return std::nullopt;
  std::unique_lock lock(mutex_);
  const long req = next_request_++;
  const long connection = connection_;
  request["req"] = req;
  asked_.insert(req);
  Send(Dump(request));
  auto done = [&] { return answers_.count(req) > 0 || connection_ != connection || terminated_; };
  if (timeout_ms < 0) {
    wake_.wait(lock, done);
  } else {
    wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
  }
  asked_.erase(req);
  const auto found = answers_.find(req);
  if (found == answers_.end()) return std::nullopt;
  TWebPageMessage answer = std::move(found->second);
  answers_.erase(found);
  if (!answer.Problem.empty()) return std::nullopt;
  return answer;
}

void TWebHost::ReceivePageMessage(const std::string& text) {
  TWebPageMessage message = ParseWebPageMessage(text);
  if (!message.Problem.empty()) Refused("page message dropped: " + message.Problem);
  if (message.Op == TWebPageOp::Answer) {
    {
      std::lock_guard lock(mutex_);
      // Only an answer that is waited for is kept (a wrong one too: it ends the wait).
      if (asked_.count(message.Request) > 0) answers_[message.Request] = std::move(message);
    }
    wake_.notify_all();
    return;
  }
  if (!message.Problem.empty()) return;
  Post([this, message = std::move(message)] { HandlePageMessage(message); });
}

void TWebHost::HandlePageMessage(const TWebPageMessage& message) {
  if (message.Op == TWebPageOp::Home) {
    if (OnHome) OnHome();
    return;
  }
  if (message.Op != TWebPageOp::FsCommand && message.Op != TWebPageOp::Loaded) return;
  const auto found = std::find_if(players_.begin(), players_.end(), [&](TWebPlayer* player) {
    return player->id_ == message.Id;
  });
  // A player disposed of meanwhile, or a message of the movie it played before.
  if (found == players_.end() || (*found)->generation_ != message.Generation) return;
  TWebPlayer& player = **found;
  player.loaded_ = true;
  if (message.Op == TWebPageOp::FsCommand && player.OnFSCommand) {
    player.OnFSCommand(player, FromPage(message.Command), FromPage(message.Args));
  }
}

void TWebHost::Refused(std::string line) {
  Post([this, line = std::move(line)] {
    if (OnRefused) OnRefused(line);
  });
}

void TWebHost::PageConnected() {
  json lines = json::array();
  for (const std::string& line : log_) lines.push_back(line);
  Send(Dump(json{{"op", "hello"}, {"log", lines}}));
  // A new page (a reload, say) starts every movie again.
  for (TWebPlayer* player : players_) {
    player->loaded_ = false;
    player->SendProperties();
  }
  if (OnPageConnected) OnPageConnected();
}

void TWebHost::Run() {
  std::unique_lock lock(mutex_);
  while (!terminated_) {
    if (!work_.empty()) {
      std::function<void()> work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    TWebTimer* next = nullptr;
    for (TWebTimer* timer : timers_) {
      if (timer->Enabled() && (!next || timer->Due() < next->Due())) next = timer;
    }
    if (next && next->Due() <= std::chrono::steady_clock::now()) {
      lock.unlock();
      next->Fire();
      lock.lock();
      continue;
    }
    if (next) {
      wake_.wait_until(lock, next->Due());
    } else {
      wake_.wait(lock);
    }
  }
}

void TWebHost::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void TWebHost::Log(const std::string& line) {
  log_.push_back(line);
  while (log_.size() > kLogBacklog) log_.pop_front();
  Send(Dump(json{{"op", "log"}, {"line", line}}));
}

void TWebHost::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  Send(Dump(json{{"op", "close"}}));
}

bool TWebHost::Terminated() const {
  std::lock_guard lock(mutex_);
  return terminated_;
}

bool TWebHost::ExecuteSaveDialog(TSaveDialog& dialog) {
  if (options_.DesktopDialogs && ZenityAvailable()) return ZenitySaveDialog(dialog);
  const std::optional<TWebPageMessage> answer =
      Ask(json{{"op", "dialog"},
               {"kind", "save"},
               {"initialDir", AnsiUtf8(dialog.InitialDir.empty() ? "" : NativePath(dialog.InitialDir))},
               {"fileName", AnsiUtf8(dialog.FileName)},
               {"filter", AnsiUtf8(dialog.Filter)},
               {"defaultExt", AnsiUtf8(dialog.DefaultExt)}},
          -1);
  if (!answer || !answer->Value) return false;
  const std::string chosen = WideToAnsi(FromPage(*answer->Value));
  if (chosen.empty()) return false;
  dialog.FileName = WithDefaultExtension(chosen, dialog.DefaultExt);
  return true;
}

std::optional<std::string> TWebHost::ExecutePrintSetupDialog(const std::string& printer) {
  const std::vector<TPrinterChoice> printers = ListPrinters();
  if (options_.DesktopDialogs && ZenityAvailable()) return ZenityPrintSetupDialog(printers, printer);
  json list = json::array();
  for (const TPrinterChoice& choice : printers) {
    list.push_back(json{{"name", choice.Name}, {"paper", choice.Paper}, {"default", choice.IsDefault}});
  }
  const std::optional<TWebPageMessage> answer =
      Ask(json{{"op", "dialog"}, {"kind", "printer"}, {"printers", list}, {"current", printer}}, -1);
  if (!answer || !answer->Value) return std::nullopt;
  const std::string& chosen = *answer->Value;
  // Only a destination that was offered.
  for (const TPrinterChoice& choice : printers) {
    if (choice.Name == chosen) return chosen;
  }
  return std::nullopt;
}

void TWebHost::ShowMessageBox(const std::u16string& text, const std::u16string& caption) {
  if (options_.DesktopDialogs && ZenityAvailable()) {
    ZenityMessageBox(Utf8(text), Utf8(caption));
    return;
  }
  Ask(json{{"op", "dialog"}, {"kind", "message"}, {"text", Utf8(text)}, {"caption", Utf8(caption)}},
      -1);
}

}  // namespace kiv
