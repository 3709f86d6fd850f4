#pragma once
// The windowed host: every player is a Ruffle player in one web page (our shell page, served by
// TWebServer and shown by a browser window), playing a wrapper movie that loads the course movie
// into _level1 and lets the page set, read and append to the movie's variables.
//
// All shell logic runs on the thread that calls Run: the page's commands are queued to it in the
// order they arrive, and timers fire there. Operations that need the page's answer (GetVariable,
// Capture, the page's dialogs) send their request and wait for that answer only; what arrives
// meanwhile stays queued, in order.
//
// The host must outlive every player and timer it created.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "flashhost/host.h"
#include "flashhost/web_page_message.h"
#include "flashhost/web_server.h"
#include "flashhost/wrapper_movie.h"

namespace kiv {

struct TWebHostOptions {
  std::string CourseFolder;  // served read-only at its absolute path
  std::string PageFolder;    // index.html, shell.js, shell.css
  std::string RuffleFolder;  // the Ruffle bundle (ruffle.js and its files)
  // Native desktop dialogs (zenity) when true and zenity is installed; else dialogs in the page.
  bool DesktopDialogs = false;
  int GetVariableTimeoutMs = 1000;
  int CaptureTimeoutMs = 5000;
};

class TWebHost;

class TWebPlayer : public TFlashPlayerControl {
 public:
  TWebPlayer(TWebHost& host, int id, TWinControl& parent);
  ~TWebPlayer() override;

  void SetAlign(TAlign align) override { align_ = align; }
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  bool Visible() const override { return visible_; }
  void SetMovie(const std::u16string& movie) override;
  std::u16string Movie() const override { return movie_; }
  void SetAllowScriptAccess(const std::u16string& access) override;
  void SetScaleMode(int mode) override;
  void SetQuality(int quality) override;
  void SetBGColor(const std::u16string& color) override;
  void SetStandartMenu(bool on) override;
  int ReadyState() const override;
  std::u16string GetVariable(const std::u16string& path) override;
  void SetVariable(const std::u16string& path, const std::u16string& value) override;
  void AppendToQueueVariable(const std::u16string& path, const std::u16string& message) override;
  void SetZoomRect(int left, int top, int right, int bottom) override;
  TBitmap Capture() override;

  int Id() const { return id_; }
  int Generation() const { return generation_; }

 private:
  friend class TWebHost;
  std::string StateMessage() const;  // the whole player for the page, as JSON
  void SendProperties();

  TWebHost& host_;
  int id_;
  TWinControl* parent_;
  TAlign align_ = TAlign::None;
  bool visible_ = true;
  std::u16string movie_;
  bool script_access_ = true;
  std::string scale_ = "showAll";
  std::string quality_ = "high";
  std::string bgcolor_;
  bool menu_ = true;
  int generation_ = 0;  // movies loaded so far; the page's messages name theirs
  bool loaded_ = false;
  std::string wrapper_;  // the wrapper's name at the server
  std::string base_;     // the movie's folder, as a URL path
  std::string parameters_;  // JSON object of the start parameters
};

class TWebHost : public TFlashHost {
 public:
  explicit TWebHost(TWebHostOptions options);
  ~TWebHost() override;

  // The player code is the Ruffle bundle: Error naming RuffleFolder/ruffle.js when it is
  // missing (and likewise for the page). Starts the server.
  void LoadPlayerCode() override;
  std::unique_ptr<TFlashPlayerControl> CreatePlayer(TWinControl& owner,
                                                    TWinControl& parent) override;
  std::unique_ptr<TTimer> CreateTimer(int interval_ms, std::function<void()> on_timer) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;
  std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) override;
  void ShowMessageBox(const std::u16string& text, const std::u16string& caption) override;
  void Terminate() override;
  bool Terminated() const override;

  // The page's address with the token (valid after LoadPlayerCode).
  std::string PageAddress() const;

  // Runs queued work and timers on this thread until Terminate.
  void Run();
  // Queues work for the shell thread; any thread.
  void Post(std::function<void()> work);
  // A message from the page, as the server hands it over; any thread. An answer is given to the
  // question waiting for it (or dropped); any other message is handled on the shell thread, in
  // order. A wrong message is dropped and told to OnRefused.
  void ReceivePageMessage(const std::string& text);

  // A line for the page's debug panel, UTF-8 text (the debug log's lines); the last 500 are
  // shown again to a page that connects later.
  void Log(const std::string& line);
  // The debug panel's Home button was pressed.
  std::function<void()> OnHome;
  // Told of every message appended to a player's queue variable; and, for the log, of every
  // refused request and every page message dropped (one line naming what was wrong); shell thread.
  std::function<void(TWebPlayer&, const std::u16string& message)> OnQueued;
  std::function<void(const std::string& line)> OnRefused;
  // A page connected (a new one replaces the old), or the page's connection ended; shell thread.
  std::function<void()> OnPageConnected;
  std::function<void()> OnPageDisconnected;

  const TWebHostOptions& Options() const { return options_; }

 private:
  friend class TWebPlayer;
  class TWebTimer;

  // To the page; dropped when no page is connected.
  void Send(const std::string& json);
  // Sends a request carrying a fresh "req" number and waits for the page's answer, at most
  // timeout_ms (forever when negative) and only while the page stays connected. nullopt without
  // an answer, or when the answer was wrong (it was then logged).
  std::optional<TWebPageMessage> Ask(nlohmann::json request, int timeout_ms);
  void HandlePageMessage(const TWebPageMessage& message);  // shell thread
  void Refused(std::string line);  // any thread
  void PageConnected();
  std::string AddWrapper(std::string bytes);

  TWebHostOptions options_;
  std::unique_ptr<TWebServer> server_;
  WrapperMovieCache wrappers_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::set<long> asked_;                     // questions waiting for their answer
  std::map<long, TWebPageMessage> answers_;  // their answers, by "req"
  long next_request_ = 1;
  long connection_ = 0;   // counts connections and disconnections: a wait ends when it changes
  bool terminated_ = false;
  std::map<std::string, std::string> wrapper_files_;  // name -> bytes, read by the server thread

  // Shell thread only.
  int next_player_ = 1;
  std::vector<TWebPlayer*> players_;
  std::vector<TWebTimer*> timers_;
  std::deque<std::string> log_;
};

}  // namespace kiv
