#include "flashhost/demo_movies.h"

#include <cstdint>
#include <optional>

#include "flashhost/avm1_assembler.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/xml_document.h"

namespace kiv {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kMaxScos = 6;  // two rows of three buttons on the home screen

constexpr std::int32_t Px(int pixels) { return pixels * 20; }

// getTimer(): milliseconds since the movie started; the assembler has no name for it.
constexpr Avm1Op kGetTime = static_cast<Avm1Op>(0x34);

constexpr SwfRgb kInk{0x22, 0x22, 0x22};
constexpr SwfRgb kMuted{0x5A, 0x5A, 0x5A};
constexpr SwfRgb kBand{0x1F, 0x3A, 0x5F};
constexpr SwfRgb kBandText{0xFF, 0xFF, 0xFF};
constexpr SwfRgb kBandSubtext{0xC8, 0xD4, 0xE4};
constexpr SwfRgb kPage{0xF4, 0xF5, 0xF7};
constexpr SwfRgb kCard{0xFF, 0xFF, 0xFF};
constexpr SwfRgb kCardLine{0xB8, 0xBE, 0xC8};

enum class Face : std::uint16_t { Sans = 1, SansBold = 2, Mono = 3 };

struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct TextStyle {
  int size = 14;  // pixels
  Face face = Face::Sans;
  SwfRgb color = kInk;
  SwfTextAlign align = SwfTextAlign::Left;
};

struct FieldStyle {
  TextStyle text;
  bool input = false;      // the learner may type in it
  bool multiline = false;  // word-wrapped lines
  bool border = false;     // black outline on white
  bool selectable = true;
  std::uint16_t max_length = 0;
};

// Builds the one screen of a movie: characters are defined and placed in frame 1, each at a
// depth above the previous one.
class Screen {
 public:
  explicit Screen(SwfMovieWriter& movie) : movie_(movie) {
    movie_.Add(DeviceFontTag(static_cast<std::uint16_t>(Face::Sans), "_sans"));
    movie_.Add(DeviceFontTag(static_cast<std::uint16_t>(Face::SansBold), "_sans", true));
    movie_.Add(DeviceFontTag(static_cast<std::uint16_t>(Face::Mono), "_typewriter"));
  }

  void Rectangle(Box box, SwfRgb fill, std::optional<SwfRgb> line = std::nullopt) {
    const std::uint16_t id = NewId();
    movie_.Add(DefineShapeTag(id, {Shape(box, fill, line)}));
    Place(id, box);
  }

  // Fixed text that the mouse goes through.
  void Text(Box box, std::string_view text, TextStyle style = {}) {
    const std::uint16_t id = NewId();
    SwfEditText field = Field(id, box, style);
    field.text = std::string(text);
    field.read_only = true;
    field.no_select = true;
    movie_.Add(DefineEditTextTag(field));
    Place(id, box);
  }

  // A field showing (or, for input, setting) the variable of the movie's main timeline.
  void VariableField(Box box, std::string_view variable, FieldStyle style) {
    const std::uint16_t id = NewId();
    SwfEditText field = Field(id, box, style.text);
    field.variable = std::string(variable);
    field.read_only = !style.input;
    field.no_select = !style.selectable;
    field.multiline = style.multiline;
    field.word_wrap = style.multiline;
    field.border = style.border;
    field.max_length = style.max_length;
    if (style.border) field.layout->left_margin = field.layout->right_margin = Px(4);
    movie_.Add(DefineEditTextTag(field));
    Place(id, box);
  }

  // A push button with its caption; actions (assembled) run on release.
  void Button(Box box, std::string_view caption, std::string actions) {
    const Box local{0, 0, box.w, box.h};
    const std::uint16_t up = NewId();
    movie_.Add(DefineShapeTag(up, {Shape(local, {0xE9, 0xEE, 0xF5}, SwfRgb{0x5A, 0x6F, 0x8A})}));
    const std::uint16_t over = NewId();
    movie_.Add(DefineShapeTag(over, {Shape(local, {0xD3, 0xE0, 0xF0}, kBand)}));
    const std::uint16_t down = NewId();
    movie_.Add(DefineShapeTag(down, {Shape(local, {0xB3, 0xC8, 0xE4}, kBand)}));
    const int size = 14;
    const int text_height = size + 8;
    const std::uint16_t label = NewId();
    SwfEditText text = Field(label, {0, 0, box.w, text_height},
                             {size, Face::SansBold, kBand, SwfTextAlign::Center});
    text.text = std::string(caption);
    text.read_only = true;
    text.no_select = true;
    movie_.Add(DefineEditTextTag(text));

    const std::uint16_t id = NewId();
    const std::int32_t label_y = Px((box.h - text_height) / 2);
    movie_.Add(DefineButton2Tag(id,
                                {
                                    {up, 1, 0, 0, true, false, false, true},
                                    {over, 1, 0, 0, false, true, false, false},
                                    {down, 1, 0, 0, false, false, true, false},
                                    {label, 2, 0, label_y, true, true, true, false},
                                },
                                {{swf_button::kRelease, std::move(actions)}}));
    Place(id, box);
  }

 private:
  static SwfRectangle Shape(Box box, SwfRgb fill, std::optional<SwfRgb> line) {
    SwfRectangle shape{{0, 0, Px(box.w), Px(box.h)}, fill, std::nullopt};
    if (line) shape.line = SwfLineStyle{20, *line};
    return shape;
  }

  static SwfEditText Field(std::uint16_t id, Box box, const TextStyle& style) {
    SwfEditText field;
    field.id = id;
    field.bounds = {0, 0, Px(box.w), Px(box.h)};
    field.font = static_cast<std::uint16_t>(style.face);
    field.font_height = static_cast<std::uint16_t>(Px(style.size));
    field.color = SwfRgba{style.color.red, style.color.green, style.color.blue, 255};
    field.layout = SwfTextLayout{style.align, 0, 0, 0, 0};
    return field;
  }

  std::uint16_t NewId() { return next_id_++; }

  void Place(std::uint16_t id, Box box) {
    movie_.Add(PlaceObject2Tag(SwfPlaceObject{next_depth_++, id, false, Px(box.x), Px(box.y), ""}));
  }

  SwfMovieWriter& movie_;
  std::uint16_t next_id_ = 10;  // after the fonts
  std::uint16_t next_depth_ = 1;
};

SwfMovieHeader DemoHeader() {
  SwfMovieHeader header;
  header.version = 8;
  header.compressed = false;
  header.frame = {0, 0, Px(kWidth), Px(kHeight)};
  header.frame_rate = SwfFrameRate(12);
  return header;
}

// --- Script helpers -------------------------------------------------------------------------

// fscommand(command, <what push_argument leaves on the stack>).
template <typename PushArgument>
void FsCommandOf(Avm1Assembler& code, std::string_view command, PushArgument push_argument) {
  code.Push({"FSCommand:" + std::string(command)});
  push_argument();
  code.GetUrl2(Avm1SendVars::None, false, false);
}

// Leaves the concatenation of the parts on the stack: a part is a literal text, or a variable
// name written as "$name" (read as String(name)).
void PushJoined(Avm1Assembler& code, const std::vector<std::string>& parts) {
  bool first = true;
  for (const std::string& part : parts) {
    if (part.starts_with('$')) {
      code.PushVariable(std::string_view(part).substr(1));
      code.Emit(Avm1Op::ToString);
    } else {
      code.Push({part});
    }
    if (!first) code.Emit(Avm1Op::StringAdd);
    first = false;
  }
}

void SetJoined(Avm1Assembler& code, std::string_view name, const std::vector<std::string>& parts) {
  code.Push({std::string(name)});
  PushJoined(code, parts);
  code.Emit(Avm1Op::SetVariable);
}

// Jumps to label when String(name) is "" or "undefined".
void IfBlank(Avm1Assembler& code, std::string_view name, std::string_view label) {
  for (const char* blank : {"", "undefined"}) {
    code.PushVariable(name);
    code.Emit(Avm1Op::ToString);
    code.Push({blank});
    code.Emit(Avm1Op::StringEquals);
    code.If(label);
  }
}

// Leaves the whole number in the variable on the stack as two digits at least.
void PushTwoDigits(Avm1Assembler& code, std::string_view name) {
  const std::string small = "pad_small_" + std::string(name);
  const std::string done = "pad_done_" + std::string(name);
  code.PushVariable(name);
  code.Push({10});
  code.Emit(Avm1Op::Less2);
  code.If(small);
  code.PushVariable(name);
  code.Emit(Avm1Op::ToString);
  code.Jump(done);
  code.Label(small);
  code.Push({"0"});
  code.PushVariable(name);
  code.Emit(Avm1Op::StringAdd);
  code.Label(done);
}

std::string FsCommandOnly(std::string_view command, std::string_view args) {
  Avm1Assembler code;
  code.FsCommand(command, args);
  return code.Finish();
}

// --- Home movie -----------------------------------------------------------------------------

std::string HomeStart() {
  Avm1Assembler code;
  // The shell appends its answers to API._sCommand.
  code.Push({"API", 0, "Object"});
  code.Emit(Avm1Op::NewObject);
  code.Emit(Avm1Op::SetVariable);
  code.PushVariable("API");
  code.Push({"_sCommand", ""});
  code.Emit(Avm1Op::SetMember);
  code.SetVariable("messages", "Nothing yet.");

  // The login of the last SetLogin comes back as sLogin.
  SetJoined(code, "login", {"$sLogin"});
  code.PushVariable("login");
  code.Push({"undefined"});
  code.Emit(Avm1Op::StringEquals);
  code.Emit(Avm1Op::Not);
  code.If("login_set");
  code.SetVariable("login", "");
  code.Label("login_set");

  // Back from a SCO with a learner logged in: the session is still open, show its tracking.
  code.PushVariable("sParam");
  code.Emit(Avm1Op::ToString);
  code.Push({"back"});
  code.Emit(Avm1Op::StringEquals);
  code.Emit(Avm1Op::Not);
  code.If("fresh");
  IfBlank(code, "login", "fresh");
  code.FsCommand("GetTracking", "");
  SetJoined(code, "status",
            {"Welcome back, ", "$login", ". The tracking of this session was asked for again."});
  code.Jump("end");
  code.Label("fresh");
  code.SetVariable("status",
          "Type a login and press Log in. Tracking is kept in files under " +
              std::string(kDemoTrackPath) + ".");
  code.Label("end");
  return code.Finish();
}

// Frame 2: takes what the shell queued in API._sCommand into received, marks it fresh and
// empties the queue.
std::string HomePoll() {
  Avm1Assembler code;
  code.Push({"queue", "API._sCommand"});
  code.Emit(Avm1Op::GetVariable);
  code.Emit(Avm1Op::ToString);
  code.Emit(Avm1Op::SetVariable);
  IfBlank(code, "queue", "done");
  code.Push({"API._sCommand", ""});
  code.Emit(Avm1Op::SetVariable);
  code.Push({"received"});
  code.PushVariable("queue");
  code.Emit(Avm1Op::SetVariable);
  code.Push({"fresh", true});
  code.Emit(Avm1Op::SetVariable);
  code.Label("done");
  return code.Finish();
}

// Frame 2, after HomePoll: shows what was received, without carriage returns (the tracking
// document's lines end with CR LF, which the text field would show as two line breaks). Only a
// new text is shown, so that the learner can scroll the field between messages.
std::string HomeShow() {
  Avm1Assembler code;
  code.PushVariable("fresh");
  code.Emit(Avm1Op::Not);
  code.If("done");
  // messages = received.split("\r").join("");
  code.Push({"messages", "", 1, "\r", 1});
  code.PushVariable("received");
  code.Push({"split"});
  code.Emit(Avm1Op::CallMethod);
  code.Push({"join"});
  code.Emit(Avm1Op::CallMethod);
  code.Emit(Avm1Op::SetVariable);
  code.Push({"fresh", false});
  code.Emit(Avm1Op::SetVariable);
  code.Label("done");
  return code.Finish();
}

// Frame 3: back to frame 2, so that the queue is read at every other frame.
std::string HomeLoop() {
  Avm1Assembler code;
  code.GotoFrame(1);
  code.Emit(Avm1Op::Play);
  return code.Finish();
}

std::string LoginActions() {
  Avm1Assembler code;
  IfBlank(code, "login", "no_login");
  code.FsCommand("SetTrackMode", "file");
  code.FsCommand("SetTrackPath", kDemoTrackPath);
  code.FsCommand("SetTrackingId", kDemoTrackingId);
  FsCommandOf(code, "SetLogin", [&] { PushJoined(code, {"$login"}); });
  code.FsCommand("LMSLoad", "");
  code.FsCommand("LMSInitialize", "");
  code.FsCommand("GetTracking", "");
  SetJoined(code, "status",
            {"Logged in as ", "$login", ": a new session is open, its tracking was asked for."});
  code.Jump("end");
  code.Label("no_login");
  code.SetVariable("status", "Type a login first.");
  code.Label("end");
  return code.Finish();
}

}  // namespace

std::string BuildDemoHomeMovie(const DemoCourse& course) {
  if (course.sco_titles.size() > kMaxScos) {
    throw Error("the demo home movie has room for " + std::to_string(kMaxScos) + " SCOs, not " +
                std::to_string(course.sco_titles.size()));
  }
  SwfMovieWriter movie(DemoHeader());
  movie.Add(SetBackgroundColorTag(kPage));
  Screen screen(movie);

  screen.Rectangle({0, 0, kWidth, 76}, kBand);
  screen.Text({30, 10, 740, 36}, course.title, {26, Face::SansBold, kBandText});
  screen.Text({30, 48, 740, 20}, "Home movie (cdrom/cdrom.swf)", {13, Face::Sans, kBandSubtext});

  screen.Text({30, 98, 70, 24}, "Login", {15, Face::SansBold});
  screen.VariableField({100, 94, 270, 28}, "login",
                       {{15, Face::Sans, kInk}, true, false, true, true, 64});
  screen.Button({386, 93, 120, 30}, "Log in", LoginActions());
  screen.VariableField({30, 134, 740, 22}, "status", {{13, Face::Sans, kMuted}, false, false,
                                                      false, true});

  screen.Text({30, 166, 740, 22}, "Last messages received in API._sCommand",
              {14, Face::SansBold});
  screen.VariableField({30, 190, 740, 196}, "messages",
                       {{12, Face::Mono, kInk}, false, true, true, true});

  screen.Text({30, 398, 740, 24}, "Lessons", {15, Face::SansBold});
  for (std::size_t i = 0; i < course.sco_titles.size(); ++i) {
    const int column = static_cast<int>(i % 3);
    const int row = static_cast<int>(i / 3);
    const std::string number = std::to_string(i + 1);
    screen.Button({30 + column * 252, 426 + row * 46, 236, 36},
                  number + ". " + course.sco_titles[i], FsCommandOnly("GoToSCO", number));
  }

  // The start parameters the shell gave this movie.
  const TextStyle small{12, Face::Sans, kMuted};
  const FieldStyle value{{12, Face::Sans, kInk}, false, false, false, true};
  screen.Text({30, 526, 70, 18}, "sLogin", small);
  screen.VariableField({100, 526, 150, 18}, "sLogin", value);
  screen.Text({260, 526, 60, 18}, "sParam", small);
  screen.VariableField({320, 526, 120, 18}, "sParam", value);
  screen.Text({450, 526, 50, 18}, "sLang", small);
  screen.VariableField({500, 526, 80, 18}, "sLang", value);
  screen.Text({30, 548, 80, 18}, "sCdromPath", small);
  screen.VariableField({110, 548, 500, 18}, "sCdromPath", value);

  screen.Button({650, 544, 120, 34}, "Quit", FsCommandOnly("sendQuit", ""));

  movie.Add(DoActionTag(HomeStart()));
  movie.ShowFrame();
  movie.Add(DoActionTag(HomePoll()));
  movie.Add(DoActionTag(HomeShow()));
  movie.ShowFrame();
  movie.Add(DoActionTag(HomeLoop()));
  movie.ShowFrame();
  return movie.Finish();
}

// --- SCO movie ------------------------------------------------------------------------------

namespace {

std::string ScoStart() {
  Avm1Assembler code;
  code.FsCommand("sendAPILoaded", "");
  code.Push({"startTime"});
  code.Emit(kGetTime);
  code.Emit(Avm1Op::SetVariable);
  code.SetVariable("status",
          "Completed sends lesson_status completed, score 100 and the time spent on this SCO.");
  code.Emit(Avm1Op::Stop);
  return code.Finish();
}

std::string CompletedActions() {
  Avm1Assembler code;
  code.FsCommand("LMSSetValue", "lesson_status;completed");
  code.FsCommand("LMSSetValue", "score;100");
  // elapsed = int((getTimer() - startTime) / 1000), as HH:MM:SS.
  code.Push({"elapsed"});
  code.Emit(kGetTime);
  code.PushVariable("startTime");
  code.Emit(Avm1Op::Subtract);
  code.Push({1000});
  code.Emit(Avm1Op::Divide);
  code.Emit(Avm1Op::ToInteger);
  code.Emit(Avm1Op::SetVariable);
  code.Push({"hours"});
  code.PushVariable("elapsed");
  code.Push({3600});
  code.Emit(Avm1Op::Divide);
  code.Emit(Avm1Op::ToInteger);
  code.Emit(Avm1Op::SetVariable);
  code.Push({"minutes"});
  code.PushVariable("elapsed");
  code.Push({60});
  code.Emit(Avm1Op::Divide);
  code.Emit(Avm1Op::ToInteger);
  code.Push({60});
  code.Emit(Avm1Op::Modulo);
  code.Emit(Avm1Op::SetVariable);
  code.Push({"seconds"});
  code.PushVariable("elapsed");
  code.Push({60});
  code.Emit(Avm1Op::Modulo);
  code.Emit(Avm1Op::SetVariable);
  code.Push({"sessionTime"});
  PushTwoDigits(code, "hours");
  code.Push({":"});
  code.Emit(Avm1Op::StringAdd);
  PushTwoDigits(code, "minutes");
  code.Emit(Avm1Op::StringAdd);
  code.Push({":"});
  code.Emit(Avm1Op::StringAdd);
  PushTwoDigits(code, "seconds");
  code.Emit(Avm1Op::StringAdd);
  code.Emit(Avm1Op::SetVariable);
  FsCommandOf(code, "LMSSetValue", [&] { PushJoined(code, {"session_time;", "$sessionTime"}); });
  SetJoined(code, "status", {"Sent lesson_status completed, score 100 and session_time ",
                             "$sessionTime", "."});
  return code.Finish();
}

}  // namespace

std::string BuildDemoScoMovie(const DemoCourse& course, int n) {
  const int count = static_cast<int>(course.sco_titles.size());
  if (n < 1 || n > count) {
    throw Error("the demo course has no SCO " + std::to_string(n));
  }
  SwfMovieWriter movie(DemoHeader());
  movie.Add(SetBackgroundColorTag(kCard));
  Screen screen(movie);

  // A card with a margin, so that the SCO's look colour frames it when the player paints it.
  screen.Rectangle({20, 20, kWidth - 40, kHeight - 40}, kCard, kCardLine);
  screen.Rectangle({20, 20, kWidth - 40, 76}, kBand);
  screen.Text({40, 28, 720, 20},
              course.title + " - SCO " + std::to_string(n) + " of " + std::to_string(count) +
                  " (SCO movie kiv.swf)",
              {13, Face::Sans, kBandSubtext});
  screen.Text({40, 50, 720, 36}, course.sco_titles[static_cast<std::size_t>(n - 1)],
              {26, Face::SansBold, kBandText});

  screen.Text({40, 116, 720, 24}, "Start parameters", {16, Face::SansBold});
  const FieldStyle value{{15, Face::Sans, kInk}, false, false, true, true};
  const struct {
    const char* label;
    const char* variable;
  } main_rows[] = {{"Lesson status", "sLessonStatus"},
                   {"Lesson location", "sLessonLocation"},
                   {"Suspend data", "sSuspendData"}};
  int y = 148;
  for (const auto& row : main_rows) {
    screen.Text({40, y + 3, 170, 24}, row.label, {15, Face::Sans, kMuted});
    screen.VariableField({210, y, 550, 28}, row.variable, value);
    y += 36;
  }
  y += 10;
  const FieldStyle small_value{{12, Face::Sans, kInk}, false, false, false, true};
  for (const char* name :
       {"bAPIBased", "bTrackInteractions", "bIsCDRom", "sCoursePath", "sLookPath"}) {
    screen.Text({40, y, 170, 20}, name, {12, Face::Sans, kMuted});
    screen.VariableField({210, y, 550, 20}, name, small_value);
    y += 22;
  }

  screen.VariableField({40, 420, 720, 44}, "status",
                       {{14, Face::Sans, kInk}, false, true, false, true});

  const int buttons_y = 500;
  screen.Button({40, buttons_y, 150, 42}, "Completed", CompletedActions());
  screen.Button({205, buttons_y, 110, 42}, "Previous", FsCommandOnly("sendPreviousSCO", ""));
  screen.Button({330, buttons_y, 110, 42}, "Next", FsCommandOnly("sendContinueSCO", ""));
  screen.Button({455, buttons_y, 110, 42}, "Home", FsCommandOnly("sendGoToHome", ""));
  screen.Button({580, buttons_y, 180, 42}, "Print page", FsCommandOnly("sendPrintPagePDF", ""));

  movie.Add(DoActionTag(ScoStart()));
  movie.ShowFrame();
  return movie.Finish();
}

// --- The course -----------------------------------------------------------------------------

DemoCourse ReadDemoCourse(std::string_view folder) {
  const std::string path = JoinPath(folder, "imsmanifest.xml");
  if (!FileExists(path)) throw Error("no course manifest at " + path);
  const TXmlRoot root = LoadXmlRoot(path);
  DemoCourse course;
  if (!root || root.get() == nullptr) throw Error("cannot read the course manifest " + path);
  if (const TXmlNode* organizations = root->ChildByName("organizations")) {
    if (const TXmlNode* organization = organizations->ChildByName("organization")) {
      if (const TXmlNode* title = organization->ChildByName("title")) {
        course.title = WideToUtf8(NodeText(*title));
      }
    }
  }
  if (const TXmlNode* resources = root->ChildByName("resources")) {
    TXmlNodeList list;
    resources->ChildrenByName("resource", &list);
    for (const TXmlNode* resource : list) {
      // The title the course model reads: the child node (a CDATA section) of the langstring.
      const TXmlNode* node = resource;
      for (const char* name : {"metadata", "lom", "general", "title", "langstring"}) {
        node = node ? node->ChildByName(name) : nullptr;
      }
      const TXmlNode* text = node ? node->Child(0) : nullptr;
      course.sco_titles.push_back(text ? WideToUtf8(text->ValueWide()) : std::string());
    }
  }
  if (course.sco_titles.empty()) throw Error("the course manifest " + path + " lists no SCO");
  if (course.sco_titles.size() > kMaxScos) {
    throw Error("the course manifest " + path + " lists more SCOs than the demo home movie shows (" +
                std::to_string(kMaxScos) + ")");
  }
  return course;
}

std::vector<std::pair<std::string, std::string>> DemoMovieFiles(const DemoCourse& course) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("cdrom/cdrom.swf", BuildDemoHomeMovie(course));
  for (int n = 1; n <= static_cast<int>(course.sco_titles.size()); ++n) {
    std::string folder = std::to_string(n);
    folder.insert(0, folder.size() < 4 ? 4 - folder.size() : 0, '0');
    files.emplace_back("SCO_" + folder + "/kiv.swf", BuildDemoScoMovie(course, n));
  }
  return files;
}

std::vector<std::string> WriteDemoMovies(std::string_view folder) {
  std::vector<std::string> written;
  for (const auto& [relative, bytes] : DemoMovieFiles(ReadDemoCourse(folder))) {
    const std::string path = JoinPath(folder, relative);
    if (ReadFileBytes(path) == bytes) continue;
    const std::string parent = JoinPath(folder, relative.substr(0, relative.find('/')));
    if (!MakeFolders(parent)) throw IoError("cannot make the folder " + parent);
    ReplaceFileAtomically(path, bytes);
    written.push_back(relative);
  }
  return written;
}

}  // namespace kiv
