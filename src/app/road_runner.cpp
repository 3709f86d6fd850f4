#include "app/road_runner.h"

#include <filesystem>
#include <map>
#include <ostream>

#include "app/form_kiv.h"
#include "flashhost/headless_host.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/utf8.h"
#include "support/file_functions.h"
#include "support/text_functions.h"
#include "support/xml_document.h"

namespace kiv {

namespace {

// What the players hold, as UTF-8 like the road's text, so that both compare as characters.
std::string Utf8(std::u16string_view text) { return EncodeUtf8(text); }
// A name the parser has checked to be UTF-8.
std::u16string Chars(std::string_view utf8) {
  return DecodeUtf8(utf8).value_or(std::u16string());
}

std::string Quote(const std::optional<std::string>& value) {
  if (!value) return "nothing";
  constexpr size_t kShown = 400;
  if (value->size() <= kShown) return "\"" + *value + "\"";
  return "\"" + value->substr(0, kShown) + "\"... (" + std::to_string(value->size()) + " bytes)";
}

// Where two texts first differ, for a readable failure on long documents.
std::string FirstDifference(const std::string& found, const std::string& expected) {
  size_t at = 0;
  while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
  auto around = [at](const std::string& text) {
    size_t from = at > 40 ? at - 40 : 0;
    return "\"" + text.substr(from, std::min<size_t>(120, text.size() - std::min(from, text.size()))) +
           "\"";
  };
  return "first difference at byte " + std::to_string(at) + ": found " + around(found) +
         ", expected " + around(expected);
}

}  // namespace

TRoadPlayer::TRoadPlayer(THeadlessHost& host, TFormKIV& form, std::ostream& out)
    : host_(host), form_(form), out_(out) {
  form_.RichEditDebug().OnLine = [this](const std::string& line) {
    out_ << "log: " << line << '\n';
  };
  host_.OnMessageBox = [this](const std::u16string& text) {
    out_ << "message box: " << Utf8(text) << '\n';
  };
  host_.OnQueued = [this](THeadlessPlayer& player, const std::u16string&,
                          const std::u16string& message) {
    if (&player != form_.HomePlayer()) return;
    home_messages_.push_back(message);
    out_ << "home <- " << Utf8(message) << '\n';
  };
}

TRoadPlayer::~TRoadPlayer() {
  form_.RichEditDebug().OnLine = nullptr;
  host_.OnMessageBox = nullptr;
  host_.OnQueued = nullptr;
}

void TRoadPlayer::Play(const TRoad& road) {
  ReportPlayers();
  for (const TRoadStep& step : road.Steps) {
    out_ << "> " << step.Source << '\n';
    PlayStep(road, step);
    ReportPlayers();
  }
}

void TRoadPlayer::ReportPlayers() {
  auto report = [this](const char* role, TFlashPlayerControl* control, int& shown) {
    auto* player = dynamic_cast<THeadlessPlayer*>(control);
    const int number = player ? player->Number() : 0;
    if (number == shown) return;
    shown = number;
    if (player) {
      out_ << role << " player " << number << ": " << Utf8(player->Movie()) << '\n';
    } else {
      out_ << role << " player: none\n";
    }
  };
  report("home", form_.HomePlayer(), shown_home_);
  report("sco", form_.ScoPlayer(), shown_sco_);
}

void TRoadPlayer::PlayStep(const TRoad& road, const TRoadStep& step) {
  auto fail = [&](const std::string& what) {
    throw RoadError(road.Name + ":" + std::to_string(step.Line) + ": " + what);
  };
  auto player = [&]() -> THeadlessPlayer& {
    TFlashPlayerControl* control =
        step.Target == TRoadTarget::Home ? form_.HomePlayer() : form_.ScoPlayer();
    auto* headless = dynamic_cast<THeadlessPlayer*>(control);
    if (!headless) fail(step.Target == TRoadTarget::Home ? "there is no home player"
                                                         : "there is no SCO player");
    return *headless;
  };

  switch (step.Kind) {
    case TRoadStepKind::Command: {
      if (form_.Closed()) fail("the program has ended: the main window was closed");
      player().RaiseCommand(Chars(step.Name), step.Argument);
      break;
    }
    case TRoadStepKind::Tick:
      for (long long i = 0; i < step.Amount; ++i) host_.Advance(TFormKIV::TimerSWFInterval);
      break;
    case TRoadStepKind::Wait:
      host_.Advance(step.Amount);
      break;
    case TRoadStepKind::DialogSave:
      host_.QueueSaveAnswer(step.Answer);
      break;
    case TRoadStepKind::DialogPrinter:
      host_.QueuePrintSetupAnswer(step.Answer);
      break;
    case TRoadStepKind::ButtonHome:
      form_.ButtonBackKIVClick();
      break;
    case TRoadStepKind::SetVariable:
      player().SetVariable(Chars(step.Name), step.Argument);
      break;
    case TRoadStepKind::Hold:
      player().HoldLoading(step.Flag);
      break;
    case TRoadStepKind::FailRead:
      player().FailGetVariable(step.Flag);
      break;
    case TRoadStepKind::Expect:
      Check(road, step);
      break;
  }
}

void TRoadPlayer::Check(const TRoad& road, const TRoadStep& step) {
  auto fail = [&](const std::string& what) {
    throw RoadError(road.Name + ":" + std::to_string(step.Line) + ": expected \"" + step.Source +
                    "\": " + what);
  };

  if (step.Subject == TRoadSubject::Closed || step.Subject == TRoadSubject::Open) {
    const bool want_closed = step.Subject == TRoadSubject::Closed;
    if (form_.Closed() != want_closed) {
      fail(form_.Closed() ? "the window is closed" : "the window is open");
    }
    return;
  }

  // The value looked at, as UTF-8 bytes (a file's own bytes); nullopt when there is none.
  std::optional<std::string> value;
  TFlashPlayerControl* control =
      step.Target == TRoadTarget::Home ? form_.HomePlayer() : form_.ScoPlayer();
  auto* player = dynamic_cast<THeadlessPlayer*>(control);
  switch (step.Subject) {
    case TRoadSubject::Player:
      if (player) value = "player " + std::to_string(player->Number());
      break;
    case TRoadSubject::Movie:
      if (player) value = Utf8(player->Movie());
      break;
    case TRoadSubject::Path:
      if (player) {
        std::u16string movie = player->Movie();
        value = Utf8(movie.substr(0, movie.find(u'?')));
      }
      break;
    case TRoadSubject::Param:
      if (player) {
        if (auto found = MovieParameter(player->Movie(), Chars(step.Name))) {
          value = Utf8(*found);
        }
      }
      break;
    case TRoadSubject::Variable:
      if (player) {
        auto found = player->Variables().find(Chars(step.Name));
        if (found != player->Variables().end()) value = Utf8(found->second);
      }
      break;
    case TRoadSubject::Property:
      if (!player) break;
      if (step.Name == "bgcolor" && player->BGColor()) value = Utf8(*player->BGColor());
      if (step.Name == "scriptaccess" && player->AllowScriptAccess()) {
        value = Utf8(*player->AllowScriptAccess());
      }
      if (step.Name == "quality" && player->Quality()) value = std::to_string(*player->Quality());
      if (step.Name == "scalemode" && player->ScaleMode()) {
        value = std::to_string(*player->ScaleMode());
      }
      if (step.Name == "menu" && player->StandartMenu()) {
        value = *player->StandartMenu() ? "true" : "false";
      }
      if (step.Name == "visible") value = player->Visible() ? "true" : "false";
      if (step.Name == "number") value = std::to_string(player->Number());
      break;
    case TRoadSubject::Message:
      if (!home_messages_.empty()) value = Utf8(home_messages_.back());
      break;
    case TRoadSubject::Log: {
      std::string joined;
      for (const std::string& line : form_.RichEditDebug().Lines()) {
        joined += line;
        joined += '\n';
      }
      value = joined;
      break;
    }
    case TRoadSubject::File:
      value = ReadFileBytes(step.Name);
      break;
    case TRoadSubject::Current:
      value = std::to_string(form_.CurrentScoNumber());
      break;
    case TRoadSubject::Registry: {
      RegistryStore registry;
      value = registry.ReadValue(Chars(step.Name), Chars(step.ValueName));
      break;
    }
    case TRoadSubject::Closed:
    case TRoadSubject::Open:
      break;
  }

  const bool needs_player = step.Subject != TRoadSubject::Message &&
                            step.Subject != TRoadSubject::Log &&
                            step.Subject != TRoadSubject::File &&
                            step.Subject != TRoadSubject::Registry &&
                            step.Subject != TRoadSubject::Current &&
                            step.Subject != TRoadSubject::Player;
  switch (step.Match) {
    case TRoadMatch::Missing:
      if (value) fail("found " + Quote(value));
      return;
    case TRoadMatch::Present:
      if (!value) fail("found nothing");
      return;
    default:
      break;
  }
  if (!value) {
    if (needs_player && !player) {
      fail(step.Target == TRoadTarget::Home ? "there is no home player" : "there is no SCO player");
    }
    fail("found nothing");
  }
  switch (step.Match) {
    case TRoadMatch::Is:
      if (*value != step.Text) fail("found " + Quote(value));
      break;
    case TRoadMatch::Has:
      if (value->find(step.Text) == std::string::npos) fail("found " + Quote(value));
      break;
    case TRoadMatch::Starts:
      if (!value->starts_with(step.Text)) fail("found " + Quote(value));
      break;
    case TRoadMatch::Same: {
      std::optional<std::string> expected = ReadFileBytes(step.Text);
      if (!expected && RecordMissing) {
        MakeFolders(std::string(FolderPart(step.Text)));
        ReplaceFileAtomically(step.Text, *value);
        out_ << "recorded " << step.Text << '\n';
        break;
      }
      if (!expected) fail("the file " + step.Text + " does not exist");
      if (*value != *expected) fail(FirstDifference(*value, *expected));
      break;
    }
    default:
      break;
  }
}

int RunRoad(const TRoadRunOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code error;
  std::filesystem::path course = std::filesystem::absolute(options.CourseFolder, error);
  if (error || !FolderExists(course.string())) {
    err << "kivplayer run: the course folder " << options.CourseFolder << " does not exist\n";
    return 2;
  }
  std::string program_folder = course.lexically_normal().string();
  if (program_folder.empty() || program_folder.back() != '/') program_folder += '/';

  std::optional<std::string> road_text = ReadFileBytes(options.RoadPath);
  if (!road_text) {
    err << "kivplayer run: the road " << options.RoadPath << " does not exist\n";
    return 2;
  }

  std::string work = options.WorkFolder;
  const bool own_work = work.empty();
  if (own_work) {
    work = MakeUniqueTempFolder("kivroad");
    if (work.empty()) {
      err << "kivplayer run: no temporary folder for the road's work\n";
      return 2;
    }
  }
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  struct RemoveWork {
    bool active;
    std::string folder;
    ~RemoveWork() {
      if (active) DeleteFolderTree(folder, true);
    }
  } remove_work{own_work, work};

  std::string road_folder(FolderPart(options.RoadPath));
  if (road_folder.empty()) road_folder = "./";
  const std::map<std::string, std::string> variables = {
      {"COURSE", program_folder},
      {"COURSE_ESCAPED", WideToUtf8(EscapeText(AnsiToWide(program_folder)))},
      {"WORK", work},
      {"ROAD", road_folder},
  };
  TRoad road;
  try {
    road = ParseRoad(*road_text, options.RoadPath, variables, road_folder);
  } catch (const RoadError& failure) {
    err << "kivplayer run: " << failure.what() << '\n';
    return 2;
  }

  SetProgramFolder(program_folder);
  THeadlessHost host(THeadlessOptions{options.PlayerCodePath});
  try {
    host.LoadPlayerCode();
  } catch (const Error& failure) {
    err << "kivplayer run: " << failure.what() << '\n';
    return 1;
  }
  TFormKIV form(host);
  TRoadPlayer player(host, form, out);
  player.RecordMissing = options.RecordMissing;
  out << "course: " << program_folder << '\n';
  form.FormCreate();
  form.FormShow();
  try {
    player.Play(road);
  } catch (const RoadError& failure) {
    err << failure.what() << '\n';
    return 1;
  }
  out << "road complete: " << road.Steps.size() << " steps\n";
  if (form.StoreFailures() > 0) {
    // The road was played, but the learner's progress was not all stored.
    err << "kivplayer run: progress was not saved (" << form.StoreFailures()
        << " place(s) failed); the log says where and why\n";
    return 1;
  }
  return 0;
}

}  // namespace kiv
