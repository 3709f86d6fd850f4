#pragma once
// A host that draws nothing, for roads and tests. Its players record what the shell sets on
// them and play the movies' part only when told to (RaiseCommand); its clock moves only when the
// caller advances it; its dialogs answer what the caller queued beforehand.
//
// The host must outlive every player and timer it created.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flashhost/host.h"

namespace kiv {

class THeadlessHost;

class THeadlessPlayer : public TFlashPlayerControl {
 public:
  THeadlessPlayer(THeadlessHost& host, int number, TWinControl& owner, TWinControl& parent);
  ~THeadlessPlayer() override;

  void SetAlign(TAlign align) override { align_ = align; }
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override { visible_ = visible; }
  bool Visible() const override { return visible_; }
  void SetMovie(const std::u16string& movie) override;
  std::u16string Movie() const override { return movie_; }
  void SetAllowScriptAccess(const std::u16string& access) override { script_access_ = access; }
  void SetScaleMode(int mode) override { scale_mode_ = mode; }
  void SetQuality(int quality) override { quality_ = quality; }
  void SetBGColor(const std::u16string& color) override { bgcolor_ = color; }
  void SetStandartMenu(bool on) override { standard_menu_ = on; }
  int ReadyState() const override;
  std::u16string GetVariable(const std::u16string& path) override;
  void SetVariable(const std::u16string& path, const std::u16string& value) override;
  void AppendToQueueVariable(const std::u16string& path, const std::u16string& message) override;
  void SetZoomRect(int left, int top, int right, int bottom) override;
  TBitmap Capture() override;

  // What was set. A property never set reads as nullopt.
  int Number() const { return number_; }  // 1 for the host's first player, and so on
  const std::string& OwnerName() const { return owner_name_; }
  const std::string& ParentName() const { return parent_->Name; }
  TAlign Align() const { return align_; }
  const std::optional<std::u16string>& AllowScriptAccess() const { return script_access_; }
  const std::optional<int>& ScaleMode() const { return scale_mode_; }
  const std::optional<int>& Quality() const { return quality_; }
  const std::optional<std::u16string>& BGColor() const { return bgcolor_; }
  const std::optional<bool>& StandartMenu() const { return standard_menu_; }
  const std::map<std::u16string, std::u16string>& Variables() const { return variables_; }
  struct ZoomRect {
    int left, top, right, bottom;
  };
  const std::optional<ZoomRect>& LastZoomRect() const { return zoom_; }

  // Playing the movie's part.
  // While held, ReadyState stays 1 (loading) even with a movie set.
  void HoldLoading(bool hold) { hold_loading_ = hold; }
  // While failing, GetVariable throws PlayerError.
  void FailGetVariable(bool fail) { fail_get_ = fail; }
  // The movie issues a command: OnFSCommand runs at once, if set.
  void RaiseCommand(const std::u16string& command, const std::u16string& args);

 private:
  THeadlessHost& host_;
  int number_;
  std::string owner_name_;
  TWinControl* parent_;
  TAlign align_ = TAlign::None;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  std::u16string movie_;
  std::optional<std::u16string> script_access_;
  std::optional<int> scale_mode_;
  std::optional<int> quality_;
  std::optional<std::u16string> bgcolor_;
  std::optional<bool> standard_menu_;
  std::optional<ZoomRect> zoom_;
  std::map<std::u16string, std::u16string> variables_;
  bool hold_loading_ = false;
  bool fail_get_ = false;
};

struct THeadlessOptions {
  // The file taken as player code at start-up; empty when this host needs none.
  std::string PlayerCodePath;
};

class THeadlessHost : public TFlashHost {
 public:
  explicit THeadlessHost(THeadlessOptions options = {});
  ~THeadlessHost() override;

  void LoadPlayerCode() override;
  std::unique_ptr<TFlashPlayerControl> CreatePlayer(TWinControl& owner,
                                                    TWinControl& parent) override;
  std::unique_ptr<TTimer> CreateTimer(int interval_ms, std::function<void()> on_timer) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;
  std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) override;
  void ShowMessageBox(const std::u16string& text, const std::u16string& caption) override;
  void Terminate() override { terminated_ = true; }
  bool Terminated() const override { return terminated_; }

  // The clock, in milliseconds from the host's creation. Advance runs every timer that falls due
  // on the way, in time order, each at its own time.
  long long Now() const { return now_; }
  void Advance(long long ms);

  // Answers for the next dialogs, in order: a file name, or nullopt to cancel; a printer, or
  // nullopt to cancel. A dialog with no answer queued is cancelled.
  void QueueSaveAnswer(std::optional<std::string> file_name);
  void QueuePrintSetupAnswer(std::optional<std::string> printer);

  // What the dialogs were shown with, and the message boxes' texts.
  const std::vector<TSaveDialog>& SaveDialogsShown() const { return save_dialogs_; }
  int PrintSetupDialogsShown() const { return print_setups_; }
  const std::vector<std::u16string>& MessageBoxes() const { return message_boxes_; }

  // Players alive now, in creation order; and the number of players ever created.
  std::vector<THeadlessPlayer*> LivePlayers() const;
  int PlayersCreated() const { return next_player_ - 1; }

  // Told of every message box as it is shown.
  std::function<void(const std::u16string& text)> OnMessageBox;
  // Told of every message that a player appends to a queue variable.
  std::function<void(THeadlessPlayer&, const std::u16string& path, const std::u16string& message)>
      OnQueued;

 private:
  friend class THeadlessPlayer;
  friend class THeadlessTimer;
  class THeadlessTimer;

  THeadlessOptions options_;
  bool terminated_ = false;
  long long now_ = 0;
  int next_player_ = 1;
  std::vector<THeadlessPlayer*> players_;
  std::vector<THeadlessTimer*> timers_;
  std::deque<std::optional<std::string>> save_answers_;
  std::deque<std::optional<std::string>> print_answers_;
  std::vector<TSaveDialog> save_dialogs_;
  int print_setups_ = 0;
  std::vector<std::u16string> message_boxes_;
};

}  // namespace kiv
