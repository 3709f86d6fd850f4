#pragma once
// The test movies of the windowed host's browser tests and round-trip benchmark, made with our
// SWF writer. Each plays its part of a road by itself at 30 frames a second:
//   RoadHomeMovie   sets up tracking, logs "Zoé" in, echoes every answer it reads from
//                   API._sCommand (command Echo) and, once the tracking arrived, opens SCO 1;
//                   started again with sParam=back it echoes its start parameters (command Back).
//   RoadScoMovie    echoes its start parameters (Params), stores its results with LMSSetValue,
//                   shows its look colour for a second and a half with a red square of 100 pixels
//                   in its top left corner, and goes home.
//   QueueHomeMovie  asks for the tracking n times, two requests a frame, while it empties its
//                   queue every frame, and reports the number of answers it has read (Tally).
//   BenchHomeMovie  says Started in its first frame; then asks for the tracking, waits until it
//                   sees the answer and reports the time that took by its own clock and the
//                   frames it waited (Trip "ms frames"), n times, then BenchDone.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flashhost/avm1_assembler.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "platform/files.h"

namespace kiv::web_test {

constexpr int kFramesPerSecond = 30;

// fscommand(command, <the value on top of the stack>): the URL goes below the target.
inline void FsCommandOfValue(Avm1Assembler& code, std::string_view command,
                      void (*push_value)(Avm1Assembler&)) {
  code.Push({"FSCommand:" + std::string(command)});
  push_value(code);
  code.GetUrl2(Avm1SendVars::None, false, false);
}

// API = new Object(); API._sCommand = "";
inline void MakeApi(Avm1Assembler& code) {
  code.Push({"API", 0, "Object"});
  code.Emit(Avm1Op::NewObject);
  code.Emit(Avm1Op::SetVariable);
  code.PushVariable("API");
  code.Push({"_sCommand", ""});
  code.Emit(Avm1Op::SetMember);
}

// q = String(API._sCommand); when it is neither "" nor "undefined": API._sCommand = "", and jump
// to has_label; else to empty_label.
inline void TakeQueue(Avm1Assembler& code, std::string_view has_label, std::string_view empty_label) {
  code.Push({"q"});
  code.PushVariable("API");
  code.Push({"_sCommand"});
  code.Emit(Avm1Op::GetMember);
  code.Emit(Avm1Op::ToString);
  code.Emit(Avm1Op::SetVariable);
  code.PushVariable("q");
  code.Push({""});
  code.Emit(Avm1Op::StringEquals);
  code.If(empty_label);
  code.PushVariable("q");
  code.Push({"undefined"});
  code.Emit(Avm1Op::StringEquals);
  code.If(empty_label);
  code.PushVariable("API");
  code.Push({"_sCommand", ""});
  code.Emit(Avm1Op::SetMember);
  code.Jump(has_label);
}

// Frame 3 of a looping movie: back to frame 2, playing.
inline std::string LoopBack() {
  Avm1Assembler code;
  code.GotoFrame(1);
  code.Emit(Avm1Op::Play);
  return code.Finish();
}

inline std::string Movie(const std::vector<std::string>& frames, std::optional<SwfRgb> background,
                  const std::vector<SwfTag>& first_frame_tags = {}) {
  SwfMovieHeader header;
  header.version = 8;
  header.frame = {0, 0, 640 * 20, 480 * 20};
  header.frame_rate = SwfFrameRate(kFramesPerSecond);
  SwfMovieWriter movie(header);
  if (background) movie.Add(SetBackgroundColorTag(*background));
  for (const SwfTag& tag : first_frame_tags) movie.Add(tag);
  for (const std::string& actions : frames) {
    movie.Add(DoActionTag(actions));
    movie.ShowFrame();
  }
  return movie.Finish();
}

inline std::string RoadHomeMovie() {
  Avm1Assembler first;
  MakeApi(first);
  first.PushVariable("sParam");
  first.Push({"back"});
  first.Emit(Avm1Op::StringEquals);
  first.If("back");
  first.FsCommand("SetTrackMode", "file");
  // SetTrackPath sCdromPath + "tracking"
  FsCommandOfValue(first, "SetTrackPath", [](Avm1Assembler& code) {
    code.PushVariable("sCdromPath");
    code.Push({"tracking"});
    code.Emit(Avm1Op::StringAdd);
  });
  first.FsCommand("SetTrackingId", "road");
  first.FsCommand("SetLogin", "Zo\xC3\xA9");
  first.FsCommand("LMSLoad", "");
  first.FsCommand("LMSInitialize", "");
  first.FsCommand("GetTracking", "");
  first.SetVariable("state", "tracking");
  first.Jump("end");
  first.Label("back");
  FsCommandOfValue(first, "Back", [](Avm1Assembler& code) {
    code.Push({"sLogin="});
    code.PushVariable("sLogin");
    code.Emit(Avm1Op::StringAdd);
    code.Push({"|sParam="});
    code.Emit(Avm1Op::StringAdd);
    code.PushVariable("sParam");
    code.Emit(Avm1Op::StringAdd);
  });
  first.SetVariable("state", "back");
  first.Label("end");

  Avm1Assembler loop;
  TakeQueue(loop, "has", "done");
  loop.Label("has");
  FsCommandOfValue(loop, "Echo", [](Avm1Assembler& code) { code.PushVariable("q"); });
  // Once the tracking arrived: GoToSCO 1.
  loop.PushVariable("state");
  loop.Push({"tracking"});
  loop.Emit(Avm1Op::StringEquals);
  loop.Emit(Avm1Op::Not);
  loop.If("done");
  loop.PushVariable("q");
  loop.Push({1, 27});
  loop.Emit(Avm1Op::StringExtract);
  loop.Push({"onLoadTrackingCompleteEvent"});
  loop.Emit(Avm1Op::StringEquals);
  loop.Emit(Avm1Op::Not);
  loop.If("done");
  loop.SetVariable("state", "sco");
  loop.FsCommand("GoToSCO", "1");
  loop.Label("done");
  return Movie({first.Finish(), loop.Finish(), LoopBack()}, SwfRgb{0xEE, 0xEE, 0xEE});
}

inline std::string RoadScoMovie() {
  Avm1Assembler first;
  FsCommandOfValue(first, "Params", [](Avm1Assembler& code) {
    bool head = true;
    for (const char* name : {"bAPIBased", "sLessonStatus", "sLessonLocation", "sSuspendData",
                             "bIsCDRom", "sCoursePath", "sLookPath"}) {
      code.Push({std::string(head ? "" : "|") + name + "="});
      if (!head) code.Emit(Avm1Op::StringAdd);
      code.PushVariable(name);
      code.Emit(Avm1Op::StringAdd);
      head = false;
    }
  });
  first.FsCommand("LMSSetValue", "lesson_status;completed");
  first.FsCommand("LMSSetValue", "score;85");
  first.FsCommand("LMSSetValue", "session_time;00:01:30");
  first.FsCommand("LMSSetValue", "lesson_location;page 3");
  first.FsCommand("LMSSetValue", "suspend_data;d\xC3\xA9j\xC3\xA0 vu");
  first.SetVariable("frames", 0);
  // A relative address resolves against the movie's own folder: loadVariables into _level1.
  first.Push({"_course/vars.txt", "_level1"});
  first.GetUrl2(Avm1SendVars::None, true, true);

  // Home after a second and a half, time for a screenshot.
  Avm1Assembler loop;
  // Once the course file's variable arrived: CourseFile with its value.
  loop.PushVariable("reported");
  loop.If("counting");
  loop.PushVariable("fromCourse");
  loop.Emit(Avm1Op::ToString);
  loop.Push({"undefined"});
  loop.Emit(Avm1Op::StringEquals);
  loop.If("counting");
  loop.SetVariable("reported", 1);
  FsCommandOfValue(loop, "CourseFile", [](Avm1Assembler& code) { code.PushVariable("fromCourse"); });
  loop.Label("counting");
  loop.Push({"frames"});
  loop.PushVariable("frames");
  loop.Emit(Avm1Op::Increment);
  loop.Emit(Avm1Op::SetVariable);
  loop.PushVariable("frames");
  loop.Push({kFramesPerSecond * 3 / 2});
  loop.Emit(Avm1Op::Less2);
  loop.If("wait");
  loop.FsCommand("sendGoToHome", "");
  loop.Emit(Avm1Op::Stop);
  loop.Label("wait");

  // A red square of 100 pixels at the top left; the rest of the stage shows the background.
  const std::vector<SwfTag> square = {
      DefineShapeTag(1, {SwfRectangle{{0, 0, 100 * 20, 100 * 20}, SwfRgb{255, 0, 0}, {}}}),
      PlaceObject2Tag(SwfPlaceObject{1, 1, false, 0, 0, ""}),
  };
  return Movie({first.Finish(), loop.Finish(), LoopBack()}, std::nullopt, square);
}

inline std::string QueueHomeMovie(int requests) {
  Avm1Assembler first;
  MakeApi(first);
  first.SetVariable("sent", 0);
  first.SetVariable("total", 0);

  Avm1Assembler loop;
  loop.PushVariable("sent");
  loop.Push({requests});
  loop.Emit(Avm1Op::Less2);
  loop.Emit(Avm1Op::Not);
  loop.If("read");
  loop.FsCommand("GetTracking", "");
  loop.FsCommand("GetTracking", "");
  loop.Push({"sent"});
  loop.PushVariable("sent");
  loop.Push({2});
  loop.Emit(Avm1Op::Add2);
  loop.Emit(Avm1Op::SetVariable);
  loop.Label("read");
  TakeQueue(loop, "has", "done");
  loop.Label("has");
  // total += q.split("onLoadTrackingCompleteEvent;").length - 1
  loop.Push({"total"});
  loop.PushVariable("total");
  loop.Push({"onLoadTrackingCompleteEvent;", 1});
  loop.PushVariable("q");
  loop.Push({"split"});
  loop.Emit(Avm1Op::CallMethod);
  loop.Push({"length"});
  loop.Emit(Avm1Op::GetMember);
  loop.Emit(Avm1Op::Add2);
  loop.Emit(Avm1Op::Decrement);
  loop.Emit(Avm1Op::SetVariable);
  FsCommandOfValue(loop, "Tally", [](Avm1Assembler& code) {
    code.PushVariable("total");
    code.Emit(Avm1Op::ToString);
  });
  loop.Label("done");
  return Movie({first.Finish(), loop.Finish(), LoopBack()}, SwfRgb{0xFF, 0xFF, 0xFF});
}

// getTimer(): milliseconds since the movie started (ActionGetTime, which the assembler does not
// name).
inline constexpr Avm1Op kGetTime = static_cast<Avm1Op>(0x34);

inline std::string BenchHomeMovie(int trips) {
  Avm1Assembler first;
  MakeApi(first);
  first.FsCommand("Started", "");
  first.SetVariable("trips", 0);
  first.SetVariable("waiting", 0);

  Avm1Assembler loop;
  loop.PushVariable("waiting");
  loop.If("read");
  loop.PushVariable("trips");
  loop.Push({trips});
  loop.Emit(Avm1Op::Less2);
  loop.Emit(Avm1Op::Not);
  loop.If("end");
  loop.Push({"start"});
  loop.Emit(kGetTime);
  loop.Emit(Avm1Op::SetVariable);
  loop.SetVariable("waiting", 1);
  loop.SetVariable("frames", 0);
  loop.FsCommand("GetTracking", "");
  loop.Jump("end");
  loop.Label("read");
  loop.Push({"frames"});
  loop.PushVariable("frames");
  loop.Emit(Avm1Op::Increment);
  loop.Emit(Avm1Op::SetVariable);
  TakeQueue(loop, "has", "end");
  loop.Label("has");
  loop.SetVariable("waiting", 0);
  loop.Push({"trips"});
  loop.PushVariable("trips");
  loop.Emit(Avm1Op::Increment);
  loop.Emit(Avm1Op::SetVariable);
  FsCommandOfValue(loop, "Trip", [](Avm1Assembler& code) {
    code.Emit(kGetTime);
    code.PushVariable("start");
    code.Emit(Avm1Op::Subtract);
    code.Emit(Avm1Op::ToString);
    code.Push({" "});
    code.Emit(Avm1Op::StringAdd);
    code.PushVariable("frames");
    code.Emit(Avm1Op::ToString);
    code.Emit(Avm1Op::StringAdd);
  });
  loop.PushVariable("trips");
  loop.Push({trips});
  loop.Emit(Avm1Op::Less2);
  loop.If("end");
  loop.FsCommand("BenchDone", "");
  loop.Label("end");
  return Movie({first.Finish(), loop.Finish(), LoopBack()}, SwfRgb{0xFF, 0xFF, 0xFF});
}


namespace fs = std::filesystem;

inline constexpr const char* kTestManifest = R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest identifier="WEB_TEST" version="1.0"
          xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2"
          xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2">
  <organizations default="ORG">
    <organization identifier="ORG">
      <title>Web test course</title>
      <item identifier="ITEM_1" identifierref="RES_1"><title>Lesson</title><adlcp:masteryscore>75</adlcp:masteryscore></item>
    </organization>
  </organizations>
  <resources>
    <resource identifier="RES_1" type="webcontent" adlcp:scormtype="sco" href="SCO_0001/kiv.swf">
      <metadata><lom><general><title><langstring><![CDATA[First lesson]]></langstring></title></general></lom></metadata>
      <file href="SCO_0001/kiv.swf"/>
    </resource>
  </resources>
</manifest>
)";

inline void WriteTestFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  ReplaceFileAtomically(file.string(), bytes);
}

// A course of one SCO in folder, its look colour #3366CC.
inline void WriteTestCourse(const fs::path& folder, const std::string& home, const std::string& sco) {
  WriteTestFile(folder / "imsmanifest.xml", kTestManifest);
  WriteTestFile(folder / "cdrom" / "cdrom.swf", home);
  WriteTestFile(folder / "SCO_0001" / "kiv.swf", sco);
  WriteTestFile(folder / "SCO_0001" / "_look" / "look.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<look version=\"1.0\" width=\"640\" height=\"480\" bgcolor=\"#3366CC\" fps=\"30\"/>\n");
  WriteTestFile(folder / "SCO_0001" / "_course" / "notes.txt", "course file\n");
  WriteTestFile(folder / "SCO_0001" / "_course" / "vars.txt", "fromCourse=read+from+_course");
}

}  // namespace kiv::web_test
