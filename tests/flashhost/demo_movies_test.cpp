// The demo course's movies: the committed files are what the writer produces, they parse back
// with our readers, their scripts are well formed and send the commands their buttons name, and
// the home movie empties the queue it shows.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flashhost/avm1_test_machine.h"
#include "flashhost/demo_movies.h"
#include "flashhost/swf_tag_reader.h"
#include "platform/files.h"
#include "support/swf_stream_reader.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Avm1TestMachine;
using testing::Avm1TestValue;
using testing::ScratchFolder;
using testing::WriteFile;

// The committed demo course inside the source tree.
const std::string kCourse = std::string(KIV_SOURCE_DIR) + "/examples/demo-course";

using Commands = std::vector<std::string>;  // "name args", a computed argument as "name ?"

// Little-endian 16-bit read, as the movie format stores it.
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b.at(at)) |
                                    (static_cast<std::uint8_t>(b.at(at + 1)) << 8));
}

// Reads the null-terminated string at at and moves at past the null.
std::string CString(std::string_view b, std::size_t& at) {
  const std::size_t end = b.find('\0', at);
  if (end == std::string_view::npos) throw std::runtime_error("unterminated string");
  std::string s(b.substr(at, end - at));
  at = end + 1;
  return s;
}

// Walks an action list record by record: every record lies inside the code, the list ends with
// the end action, and every branch lands on the start of a record. Gives the fscommands sent.
Commands ScanActions(std::string_view code) {
  // Offsets of every record seen, including the end action, so a branch may land on the end
  // action.
  std::set<std::size_t> starts;
  // Branch targets are only checked after the walk, because a forward branch names a record not
  // yet reached.
  std::vector<std::size_t> targets;
  Commands commands;
  std::string pending;  // the last "FSCommand:" URL pushed, for GetURL2
  std::size_t pc = 0;
  for (;;) {
    if (pc >= code.size()) throw std::runtime_error("actions run past the end");
    starts.insert(pc);
    const auto op = static_cast<std::uint8_t>(code[pc]);
    // The end action stops the walk, and its own offset has already been recorded as a start.
    if (op == 0) break;
    std::size_t next = pc + 1;
    std::string_view payload;
    if (op >= 0x80) {
      const std::uint16_t length = U16(code, pc + 1);
      next = pc + 3 + length;
      if (next > code.size()) throw std::runtime_error("payload runs past the end");
      payload = code.substr(pc + 3, length);
    }
    // Jump and If offsets are signed and count from the record that follows.
    if (op == 0x99 || op == 0x9D) {
      targets.push_back(static_cast<std::size_t>(static_cast<std::int64_t>(next) +
                                                 static_cast<std::int16_t>(U16(payload, 0))));
    } else if (op == 0x83) {  // GetURL
      std::size_t at = 0;
      const std::string url = CString(payload, at);
      const std::string target = CString(payload, at);
      // Drops the 10-character "FSCommand:" prefix and joins the command and the target with a
      // space, so an empty target leaves a trailing space.
      if (url.starts_with("FSCommand:")) commands.push_back(url.substr(10) + " " + target);
    } else if (op == 0x9A) {  // GetURL2
      if (pending.empty()) throw std::runtime_error("GetURL2 without a command pushed");
      commands.push_back(pending + " ?");
      pending.clear();
    } else if (op == 0x96) {  // Push
      std::size_t at = 0;
      while (at < payload.size()) {
        // Push types by size: float and integer take 4 bytes, null and undefined none, register,
        // boolean and 8-bit constant 1 byte, double 8 bytes, and 16-bit constant 2 bytes.
        switch (static_cast<std::uint8_t>(payload.at(at++))) {
          case 0: {
            const std::string text = CString(payload, at);
            if (text.starts_with("FSCommand:")) pending = text.substr(10);
            break;
          }
          case 1: case 7: at += 4; break;
          case 2: case 3: break;
          case 4: case 5: case 8: at += 1; break;
          case 6: at += 8; break;
          case 9: at += 2; break;
          default: throw std::runtime_error("unknown push type");
        }
      }
      // A skip can step past the payload's end, so the loop ending alone does not prove the items
      // fit.
      if (at != payload.size()) throw std::runtime_error("push runs past its payload");
    }
    pc = next;
  }
  // The end action must be the last byte of the code.
  if (pc + 1 != code.size()) throw std::runtime_error("bytes after the end action");
  for (const std::size_t target : targets) {
    if (!starts.contains(target)) throw std::runtime_error("a branch lands inside a record");
  }
  return commands;
}

// The action lists of a DefineButton2 body.
std::vector<std::string_view> ButtonActions(std::string_view body) {
  std::vector<std::string_view> lists;
  // The action offset sits after the two-byte button id and the flags byte, and counts from its
  // own position; 0 means the button has no actions.
  std::size_t offset = U16(body, 3);
  if (offset == 0) return lists;
  std::size_t at = 3 + offset;
  for (;;) {
    const std::uint16_t next = U16(body, at);
    // Each condition record starts with the size of the record up to the next one, 0 for the last.
    // With at 40 and next 25 the list is the bytes from 44 up to 65.
    const std::size_t end = next == 0 ? body.size() : at + next;
    // Skips the record size and the two bytes of conditions before the actions.
    lists.push_back(body.substr(at + 4, end - at - 4));
    if (next == 0) break;
    at = end;
  }
  return lists;
}

struct MovieScripts {
  std::vector<std::string> frames;  // DoAction bodies, in order
  std::vector<Commands> buttons;    // the fscommands of each button, in order
};

// Reads a movie back: header, tag stream to End, frames, scripts.
MovieScripts ReadBack(const std::string& bytes, const std::string& name, int frames) {
  const TSWFStreamReader header = TSWFStreamReader::FromBytes(bytes, name);
  EXPECT_TRUE(header.Valid()) << name;
  EXPECT_EQ(header.Version(), 8) << name;
  EXPECT_FALSE(header.Compressed()) << name;
  // 800 by 600 pixels, in twips.
  EXPECT_EQ(header.FrameRect(), (TwipRect{0, 0, 16000, 12000})) << name;
  // The frame rate is 8.8 fixed point, so 12 frames a second is stored as 12 * 256.
  EXPECT_EQ(header.FrameRate(), 12 * 256) << name;
  EXPECT_EQ(header.FrameCount(), frames) << name;

  MovieScripts scripts;
  const std::vector<SwfTag> tags = ReadSwfTags(bytes, name);
  EXPECT_EQ(tags.back().code, swf_tag::kEnd) << name;
  EXPECT_EQ(std::count_if(tags.begin(), tags.end(),
                          [](const SwfTag& t) { return t.code == swf_tag::kShowFrame; }),
            frames)
      << name;
  for (const SwfTag& tag : tags) {
    if (tag.code == swf_tag::kDoAction) {
      ScanActions(tag.body);
      scripts.frames.push_back(tag.body);
    } else if (tag.code == swf_tag::kDefineButton2) {
      Commands commands;
      // A button's condition records are concatenated into one command list.
      for (std::string_view list : ButtonActions(tag.body)) {
        const Commands sent = ScanActions(list);
        commands.insert(commands.end(), sent.begin(), sent.end());
      }
      scripts.buttons.push_back(commands);
    }
  }
  return scripts;
}

TEST(DemoMoviesTest, CommittedMoviesAreWhatTheWriterProduces) {
  // The title and the SCO titles are read from the course's manifest.
  const DemoCourse course = ReadDemoCourse(kCourse);
  EXPECT_EQ(course.title, "Demo course");
  EXPECT_THAT(course.sco_titles, ElementsAre("Introduction", "First steps", "Review & summary"));
  const auto files = DemoMovieFiles(course);
  ASSERT_EQ(files.size(), 4u);
  // Byte-for-byte comparison of each committed file with the writer's fresh output.
  for (const auto& [relative, bytes] : files) {
    EXPECT_EQ(ReadFileBytes(kCourse + "/" + relative), bytes)
        << relative << " differs from what the writer produces: rebuild the target demo-movies";
  }
}

TEST(DemoMoviesTest, MoviesParseBackAndTheirButtonsSendTheirCommands) {
  const std::string home_path = kCourse + "/cdrom/cdrom.swf";
  // A missing file reads as empty, so the header checks then fail with the path named.
  const MovieScripts home = ReadBack(ReadFileBytes(home_path).value_or(""), home_path, 3);
  ASSERT_EQ(home.frames.size(), 4u);  // frame 2 has two scripts
  // The first button sends the session set-up in order: the login comes from a computed URL, and
  // commands without a target end in a space.
  EXPECT_THAT(home.buttons,
              ElementsAre(Commands{"SetTrackMode file", "SetTrackPath [$MYDOCUMENTS]\\kivplayer-demo",
                                   "SetTrackingId demo", "SetLogin ?", "LMSLoad ",
                                   "LMSInitialize ", "GetTracking "},
                          Commands{"GoToSCO 1"}, Commands{"GoToSCO 2"}, Commands{"GoToSCO 3"},
                          Commands{"sendQuit "}));
  // Started again after a SCO, it asks for the tracking of the open session.
  EXPECT_THAT(ScanActions(home.frames[0]), ElementsAre("GetTracking "));

  for (const char* sco : {"SCO_0001", "SCO_0002", "SCO_0003"}) {
    const std::string path = kCourse + "/" + sco + "/kiv.swf";
    // Each SCO movie has one frame and the same five buttons.
    const MovieScripts movie = ReadBack(ReadFileBytes(path).value_or(""), path, 1);
    EXPECT_THAT(movie.buttons,
                ElementsAre(Commands{"LMSSetValue lesson_status;completed", "LMSSetValue score;100",
                                     "LMSSetValue ?"},
                            Commands{"sendPreviousSCO "}, Commands{"sendContinueSCO "},
                            Commands{"sendGoToHome "}, Commands{"sendPrintPagePDF "}))
        << sco;
    ASSERT_EQ(movie.frames.size(), 1u);
    EXPECT_THAT(ScanActions(movie.frames[0]), ElementsAre("sendAPILoaded "));
  }
  // Each SCO movie names its own SCO.
  EXPECT_NE(ReadFileBytes(kCourse + "/SCO_0001/kiv.swf"), ReadFileBytes(kCourse + "/SCO_0003/kiv.swf"));
}

TEST(DemoMoviesTest, HomeMovieShowsAndEmptiesTheQueue) {
  // Course title and one SCO title.
  const std::string home = BuildDemoHomeMovie({"Course", {"One"}});
  const std::vector<SwfTag> tags = ReadSwfTags(home, "home");
  std::vector<std::string> frames;
  for (const SwfTag& tag : tags) {
    if (tag.code == swf_tag::kDoAction) frames.push_back(tag.body);
  }
  ASSERT_EQ(frames.size(), 4u);
  const std::string poll = frames[1];  // frame 2's first script; its second shows `received`

  struct Case {
    const char* what;
    std::optional<std::string> queue;  // nullopt: the variable was never set
    std::string received;              // what the movie took afterwards
    std::optional<std::string> queue_after;
  };
  // Two queued messages separated by "|".
  const std::string two = "onLoadTrackingCompleteEvent;<tracking/>|onUsersCompleteEvent;<users/>";
  // A non-empty queue is taken whole and emptied. An empty queue, or one holding the text
  // "undefined", is left as it is and received keeps "before". A queue never set stays absent.
  const std::vector<Case> cases = {
      {"two messages", two, two, ""},
      {"empty", "", "before", ""},
      {"the text undefined", "undefined", "before", "undefined"},
      {"never set", std::nullopt, "before", std::nullopt},
  };
  for (const Case& c : cases) {
    Avm1TestMachine machine;
    machine.variables["received"] = Avm1TestValue::Str("before");
    // The queue is set under its flat path, as the machine stores variables.
    if (c.queue) machine.variables["API._sCommand"] = Avm1TestValue::Str(*c.queue);
    machine.Run(poll);
    EXPECT_EQ(machine.variables["received"].ToString(), c.received) << c.what;
    // operator[] adds an undefined entry when the movie never set fresh, so its text is
    // "undefined" whenever nothing was taken.
    EXPECT_EQ(machine.variables["fresh"].ToString(), c.received == "before" ? "undefined" : "true")
        << c.what;
    const auto queue = machine.variables.find("API._sCommand");
    if (c.queue_after) {
      ASSERT_NE(queue, machine.variables.end()) << c.what;
      EXPECT_EQ(queue->second.ToString(), *c.queue_after) << c.what;
    } else {
      // The movie must not create the variable when it was never set.
      EXPECT_EQ(queue, machine.variables.end()) << c.what;
    }
  }
}

TEST(DemoMoviesTest, WritesOnlyWhatChangedAndNamesABadManifest) {
  ScratchFolder scratch;
  const std::string folder = scratch / "course";
  WriteFile(folder + "/imsmanifest.xml", ReadFileBytes(kCourse + "/imsmanifest.xml").value());
  // WriteDemoMovies returns the relative paths it wrote; on a fresh folder all four are written.
  EXPECT_THAT(WriteDemoMovies(folder), ElementsAre("cdrom/cdrom.swf", "SCO_0001/kiv.swf",
                                                   "SCO_0002/kiv.swf", "SCO_0003/kiv.swf"));
  EXPECT_EQ(ReadFileBytes(folder + "/SCO_0002/kiv.swf"), ReadFileBytes(kCourse + "/SCO_0002/kiv.swf"));
  // A second run with nothing changed writes nothing.
  EXPECT_THAT(WriteDemoMovies(folder), IsEmpty());
  WriteFile(folder + "/SCO_0002/kiv.swf", "FWS");
  // Only the file whose bytes differ from the writer's output is written again.
  EXPECT_THAT(WriteDemoMovies(folder), ElementsAre("SCO_0002/kiv.swf"));

  const std::string resource =
      "<resource><metadata><lom><general><title><langstring><![CDATA[R]]></langstring></title>"
      "</general></lom></metadata></resource>";
  std::string seven;
  // Seven SCO resources, which the test expects the writer to reject.
  for (int i = 0; i < 7; ++i) seven += resource;
  const struct {
    const char* what;
    std::optional<std::string> manifest;
  } bad[] = {
      {"missing", std::nullopt},
      {"no resource", "<manifest><resources/></manifest>"},
      {"not XML", "<manifest><resources>"},
      {"too many SCOs", "<manifest><resources>" + seven + "</resources></manifest>"},
  };
  for (const auto& b : bad) {
    const std::string dir = scratch / b.what;
    // Leaves the manifest missing when manifest is nullopt.
    if (b.manifest) WriteFile(dir + "/imsmanifest.xml", *b.manifest);
    try {
      WriteDemoMovies(dir);
      ADD_FAILURE() << b.what << ": no error";
    } catch (const Error& error) {
      // The error must name the manifest's path.
      EXPECT_THAT(error.what(), ::testing::HasSubstr(dir + "/imsmanifest.xml")) << b.what;
    }
    // A bad manifest must leave no home movie behind.
    EXPECT_FALSE(FileExists(dir + "/cdrom/cdrom.swf")) << b.what;
  }
}

}  // namespace
}  // namespace kiv
