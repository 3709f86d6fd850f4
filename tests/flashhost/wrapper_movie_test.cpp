// Wrapper movies: the stage copied from the course movie, the tag stream, what the callbacks do
// when run, and the cache.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flashhost/avm1_test_machine.h"
#include "flashhost/swf_tag_reader.h"
#include "flashhost/swf_tags.h"
#include "flashhost/wrapper_movie.h"
#include "support/swf_stream_reader.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::Avm1TestMachine;
using testing::Avm1TestValue;
using testing::ScratchFolder;
using testing::WriteFile;

std::string CourseMovie(std::uint8_t version, bool compressed, TwipRect frame, double rate,
                        std::optional<SwfRgb> background, int padding_tags = 0) {
  SwfMovieWriter movie({version, compressed, frame, SwfFrameRate(rate), false});
  // Tags before the background, as authoring tools put metadata and scripts there.
  for (int i = 0; i < padding_tags; ++i) movie.Add({swf_tag::kDoAction, std::string(5000, '\0')});
  if (background) movie.Add(SetBackgroundColorTag(*background));
  movie.ShowFrame();
  return movie.Finish();
}

struct StageCase {
  const char* what;
  std::optional<std::string> bytes;  // nullopt: no file
  TwipRect frame;
  std::uint16_t rate;
  SwfRgb background;
};

TEST(WrapperMovieTest, CopiesTheStageOfTheCourseMovie) {
  const TwipRect k800x600{0, 0, 16000, 12000};
  const SwfRgb white{255, 255, 255};
  std::string damaged_tags = CourseMovie(6, false, {0, 0, 11000, 8000}, 24, SwfRgb{1, 2, 3});
  damaged_tags.resize(damaged_tags.size() - 6);  // cut inside the background tag
  const std::vector<StageCase> cases = {
      {"plain", CourseMovie(6, false, {0, 0, 11000, 8000}, 24, SwfRgb{1, 2, 3}),
       {0, 0, 11000, 8000}, SwfFrameRate(24), {1, 2, 3}},
      {"compressed, background after large tags",
       CourseMovie(8, true, {20, 40, 20020, 15040}, 12.5, SwfRgb{0, 51, 102}, 20),
       {20, 40, 20020, 15040}, SwfFrameRate(12.5), {0, 51, 102}},
      {"no background set", CourseMovie(7, false, {0, 0, 6400, 4800}, 30, std::nullopt),
       {0, 0, 6400, 4800}, SwfFrameRate(30), white},
      {"damaged tag stream keeps the header", damaged_tags, {0, 0, 11000, 8000}, SwfFrameRate(24),
       white},
      {"missing", std::nullopt, k800x600, SwfFrameRate(12), white},
      {"not a movie", std::string("<html></html>"), k800x600, SwfFrameRate(12), white},
      {"damaged compressed header", std::string("CWS\x08\x40\x00\x00\x00garbage", 15), k800x600,
       SwfFrameRate(12), white},
  };
  ScratchFolder scratch;
  for (const StageCase& c : cases) {
    const std::string path = scratch / (std::string(c.what) + ".swf");
    if (c.bytes) WriteFile(path, *c.bytes);
    const CourseMovieStage stage = ReadCourseMovieStage(path);
    EXPECT_EQ(stage.frame, c.frame) << c.what;
    EXPECT_EQ(stage.frame_rate, c.rate) << c.what;
    EXPECT_EQ(stage.background, c.background) << c.what;

    const std::string wrapper = BuildWrapperMovie(stage, "http://127.0.0.1/c/kiv.swf");
    const TSWFStreamReader header = TSWFStreamReader::FromBytes(wrapper, "wrapper");
    EXPECT_TRUE(header.Valid());
    EXPECT_TRUE(header.Compressed());
    EXPECT_EQ(header.Version(), 8);
    EXPECT_EQ(header.FrameRect(), c.frame) << c.what;
    EXPECT_EQ(header.FrameRate(), c.rate) << c.what;
    EXPECT_EQ(header.FrameCount(), 1);
    const std::vector<SwfTag> tags = ReadSwfTags(wrapper, "wrapper");
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[0].code, swf_tag::kFileAttributes);
    EXPECT_EQ(tags[1].code, swf_tag::kSetBackgroundColor);
    EXPECT_EQ(tags[1].body, SetBackgroundColorTag(c.background).body) << c.what;
    EXPECT_EQ(tags[2].code, swf_tag::kDoAction);
    EXPECT_EQ(tags[3].code, swf_tag::kShowFrame);
    EXPECT_EQ(tags[4].code, swf_tag::kEnd);
  }
}

// Runs the wrapper's frame script and gives the machine with its callbacks registered.
Avm1TestMachine RunWrapper(std::string_view url) {
  const std::string wrapper = BuildWrapperMovie(CourseMovieStage{}, url);
  const std::vector<SwfTag> tags = ReadSwfTags(wrapper, "wrapper");
  Avm1TestMachine machine;
  machine.Run(tags.at(2).body);
  return machine;
}

TEST(WrapperMovieTest, RegistersTheCallbacksAndLoadsTheCourseMovieIntoLevel1) {
  const Avm1TestMachine machine = RunWrapper("/course/SCO_0001/kiv.swf?sLessonStatus=incomplete");
  EXPECT_THAT(machine.callbacks, ::testing::ElementsAre(::testing::Key("hostAppend"),
                                                        ::testing::Key("hostGet"),
                                                        ::testing::Key("hostSet")));
  ASSERT_EQ(machine.requests.size(), 1u);
  EXPECT_EQ(machine.requests[0].first, "/course/SCO_0001/kiv.swf?sLessonStatus=incomplete");
  EXPECT_EQ(machine.requests[0].second, "_level1");
  EXPECT_TRUE(machine.stopped);
  EXPECT_TRUE(machine.variables.empty());
}

TEST(WrapperMovieTest, CallbacksSetGetAndAppendLevel1Variables) {
  Avm1TestMachine machine = RunWrapper("kiv.swf");
  machine.Call("hostSet", {Avm1TestValue::Str("sLogin"), Avm1TestValue::Str("anna")});
  EXPECT_EQ(machine.variables.at("_level1.sLogin").ToString(), "anna");
  EXPECT_EQ(machine.Call("hostGet", {Avm1TestValue::Str("sLogin")}).ToString(), "anna");
  EXPECT_EQ(machine.Call("hostGet", {Avm1TestValue::Str("unset")}).ToString(), "undefined");

  // The queue rule: empty or "undefined" restarts the queue, anything else gets "|".
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "onUsersCompleteEvent;a"},
      {"", "onUsersCompleteEvent;a"},
      {"undefined", "onUsersCompleteEvent;a"},
      {"x;1", "x;1|onUsersCompleteEvent;a"},
      {"|", "||onUsersCompleteEvent;a"},
  };
  for (const auto& [before, after] : cases) {
    machine.variables.erase("_level1.API._sCommand");
    if (before) machine.variables["_level1.API._sCommand"] = Avm1TestValue::Str(*before);
    machine.Call("hostAppend",
                 {Avm1TestValue::Str("API._sCommand"), Avm1TestValue::Str("onUsersCompleteEvent;a")});
    EXPECT_EQ(machine.variables.at("_level1.API._sCommand").ToString(), after)
        << (before ? *before : "(unset)");
  }
  machine.Call("hostAppend", {Avm1TestValue::Str("API._sCommand"), Avm1TestValue::Str("b;2")});
  EXPECT_EQ(machine.variables.at("_level1.API._sCommand").ToString(),
            "||onUsersCompleteEvent;a|b;2");
}

TEST(WrapperMovieTest, CacheBuildsOncePerMovieVersionAndUrl) {
  ScratchFolder scratch;
  const std::string course = scratch / "kiv.swf";
  WriteFile(course, CourseMovie(6, false, {0, 0, 11000, 8000}, 24, SwfRgb{1, 2, 3}));

  WrapperMovieCache cache;
  const std::string first = cache.Wrapper(course, "kiv.swf");
  EXPECT_EQ(cache.Wrapper(course, "kiv.swf"), first);
  EXPECT_EQ(cache.BuildCount(), 1u);
  cache.Wrapper(course, "kiv.swf?sParam=back");
  EXPECT_EQ(cache.BuildCount(), 2u);

  // A changed movie (another size here) gets a wrapper with its new stage.
  WriteFile(course, CourseMovie(6, false, {0, 0, 6400, 4800}, 24, SwfRgb{1, 2, 3}, 1));
  const std::string changed = cache.Wrapper(course, "kiv.swf");
  EXPECT_EQ(cache.BuildCount(), 3u);
  EXPECT_EQ(TSWFStreamReader::FromBytes(changed, "wrapper").FrameWidth(), 6400);
  EXPECT_EQ(TSWFStreamReader::FromBytes(first, "wrapper").FrameWidth(), 11000);
}

TEST(WrapperMovieTest, CacheFolderKeepsWrapperFilesForLaterRuns) {
  ScratchFolder scratch;
  const std::string course = scratch / "kiv.swf";
  WriteFile(course, CourseMovie(6, false, {0, 0, 11000, 8000}, 24, SwfRgb{1, 2, 3}));
  const std::string folder = scratch / "cache/wrappers";

  WrapperMovieCache cache(folder);
  const std::string file = cache.WrapperFile(course, "kiv.swf");
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder));
  EXPECT_EQ(testing::ReadFile(file), cache.Wrapper(course, "kiv.swf"));
  EXPECT_NE(cache.WrapperFile(course, "other.swf"), file);

  WrapperMovieCache later(folder);
  EXPECT_EQ(later.WrapperFile(course, "kiv.swf"), file);
  EXPECT_EQ(later.BuildCount(), 0u);

  std::filesystem::remove(file);  // removed behind the cache's back: written again
  EXPECT_EQ(testing::ReadFile(later.WrapperFile(course, "kiv.swf")), cache.Wrapper(course, "kiv.swf"));

  EXPECT_THROW(WrapperMovieCache().WrapperFile(course, "kiv.swf"), Error);
}

}  // namespace
}  // namespace kiv
