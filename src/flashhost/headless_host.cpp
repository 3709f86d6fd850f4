#include "flashhost/headless_host.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.h"

namespace kiv {

THeadlessPlayer::THeadlessPlayer(THeadlessHost& host, int number, TWinControl& owner,
                                 TWinControl& parent)
    : host_(host), number_(number), owner_name_(owner.Name), parent_(&parent) {
  host_.players_.push_back(this);
}

THeadlessPlayer::~THeadlessPlayer() { std::erase(host_.players_, this); }

void THeadlessPlayer::SetBounds(int, int, int width, int height) {
  width_ = width;
  height_ = height;
}

void THeadlessPlayer::SetMovie(const std::u16string& movie) { movie_ = movie; }

int THeadlessPlayer::ReadyState() const {
  if (movie_.empty()) return 0;
  return hold_loading_ ? 1 : 4;
}

std::u16string THeadlessPlayer::GetVariable(const std::u16string& path) {
  if (fail_get_) throw PlayerError("the movie did not answer GetVariable");
  auto found = variables_.find(path);
  // What the player answers for a variable the movie never set.
  return found == variables_.end() ? u"undefined" : found->second;
}

void THeadlessPlayer::SetVariable(const std::u16string& path, const std::u16string& value) {
  variables_[path] = value;
}

void THeadlessPlayer::AppendToQueueVariable(const std::u16string& path,
                                            const std::u16string& message) {
  std::u16string current;
  try {
    current = GetVariable(path);
  } catch (const PlayerError&) {
    current.clear();
  }
  SetVariable(path, AppendQueuedMessage(current, message));
  if (host_.OnQueued) host_.OnQueued(*this, path, message);
}

void THeadlessPlayer::SetZoomRect(int left, int top, int right, int bottom) {
  zoom_ = ZoomRect{left, top, right, bottom};
}

namespace {

std::uint32_t ParseColour(const std::u16string& text) {
  if (text.size() != 7 || text[0] != u'#') return 0;
  std::uint32_t value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    char16_t ch = text[i];
    int digit = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                           : -1;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

TBitmap THeadlessPlayer::Capture() {
  const int width = std::max(align_ == TAlign::Client ? parent_->Width : width_, 0);
  const int height = std::max(align_ == TAlign::Client ? parent_->Height : height_, 0);
  TBitmap bitmap(width, height);
  // Nothing is drawn: the frame is the background colour.
  const std::uint32_t colour = ParseColour(bgcolor_.value_or(u""));
  for (size_t i = 0; i < bitmap.Pixels.size(); i += 3) {
    bitmap.Pixels[i] = static_cast<std::uint8_t>(colour >> 16);
    bitmap.Pixels[i + 1] = static_cast<std::uint8_t>(colour >> 8);
    bitmap.Pixels[i + 2] = static_cast<std::uint8_t>(colour);
  }
  return bitmap;
}

void THeadlessPlayer::RaiseCommand(const std::u16string& command, const std::u16string& args) {
  if (OnFSCommand) OnFSCommand(*this, command, args);
}

class THeadlessHost::THeadlessTimer : public TTimer {
 public:
  THeadlessTimer(THeadlessHost& host, int interval, std::function<void()> on_timer)
      : host_(host), interval_(interval), on_timer_(std::move(on_timer)) {
    host_.timers_.push_back(this);
  }
  ~THeadlessTimer() override { std::erase(host_.timers_, this); }

  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_) due_ = host_.now_ + interval_;
    enabled_ = enabled;
  }
  bool Enabled() const override { return enabled_; }
  int Interval() const override { return interval_; }

  THeadlessHost& host_;
  int interval_;
  std::function<void()> on_timer_;
  bool enabled_ = false;
  long long due_ = 0;
};

THeadlessHost::THeadlessHost(THeadlessOptions options) : options_(std::move(options)) {}

THeadlessHost::~THeadlessHost() = default;

void THeadlessHost::LoadPlayerCode() {
  if (options_.PlayerCodePath.empty()) return;
  int fd = ::open(NativePath(options_.PlayerCodePath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("cannot open the player code " + options_.PlayerCodePath);
  ::close(fd);
}

std::unique_ptr<TFlashPlayerControl> THeadlessHost::CreatePlayer(TWinControl& owner,
                                                                 TWinControl& parent) {
  return std::make_unique<THeadlessPlayer>(*this, next_player_++, owner, parent);
}

std::unique_ptr<TTimer> THeadlessHost::CreateTimer(int interval_ms,
                                                   std::function<void()> on_timer) {
  return std::make_unique<THeadlessTimer>(*this, interval_ms, std::move(on_timer));
}

void THeadlessHost::Advance(long long ms) {
  const long long target = now_ + std::max(ms, 0LL);
  for (;;) {
    THeadlessTimer* next = nullptr;
    for (THeadlessTimer* timer : timers_) {
      if (timer->enabled_ && timer->due_ <= target && (!next || timer->due_ < next->due_)) {
        next = timer;
      }
    }
    if (!next) break;
    now_ = std::max(now_, next->due_);
    // A timer that stays enabled falls due again one interval later; one that is disabled and
    // enabled again by its handler starts a fresh interval.
    next->due_ = now_ + std::max(next->interval_, 1);
    if (next->on_timer_) next->on_timer_();
  }
  now_ = target;
}

void THeadlessHost::QueueSaveAnswer(std::optional<std::string> file_name) {
  save_answers_.push_back(std::move(file_name));
}

void THeadlessHost::QueuePrintSetupAnswer(std::optional<std::string> printer) {
  print_answers_.push_back(std::move(printer));
}

bool THeadlessHost::ExecuteSaveDialog(TSaveDialog& dialog) {
  save_dialogs_.push_back(dialog);
  std::optional<std::string> answer;
  if (!save_answers_.empty()) {
    answer = std::move(save_answers_.front());
    save_answers_.pop_front();
  }
  if (!answer) return false;
  dialog.FileName = *answer;
  return true;
}

std::optional<std::string> THeadlessHost::ExecutePrintSetupDialog(const std::string&) {
  ++print_setups_;
  std::optional<std::string> answer;
  if (!print_answers_.empty()) {
    answer = std::move(print_answers_.front());
    print_answers_.pop_front();
  }
  return answer;
}

void THeadlessHost::ShowMessageBox(const std::u16string& text, const std::u16string&) {
  message_boxes_.push_back(text);
  if (OnMessageBox) OnMessageBox(text);
}

std::vector<THeadlessPlayer*> THeadlessHost::LivePlayers() const { return players_; }

}  // namespace kiv
