#pragma once
// Wrapper movies. A Flash runtime in a web page cannot read or set a movie's variables from the
// page, but an ActionScript 2 movie can offer the page functions through ExternalInterface. The
// wrapper plays at _level0, offers three of them, and loads the course movie into _level1, whose
// _root that level then is:
//   hostSet(path, value)      sets the variable _level1.<path> to value;
//   hostGet(path)             answers the value of _level1.<path>;
//   hostAppend(path, message) appends message to the queue variable _level1.<path> in one step:
//                             a value that is empty or "undefined" restarts the queue with the
//                             message, any other gets "|" and the message.
// Paths are relative to the course movie's root, as "API._sCommand".
//
// The stage (frame size, frame rate, background colour) belongs to _level0, so the wrapper copies
// the course movie's; a movie that cannot be read gets 800 by 600 pixels at 12 frames a second
// on white, and a readable one that sets no background gets white too.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "flashhost/swf_tags.h"
#include "support/bits_engine.h"

namespace kiv {

struct CourseMovieStage {
  TwipRect frame{0, 0, 800 * 20, 600 * 20};
  std::uint16_t frame_rate = SwfFrameRate(12);
  SwfRgb background{255, 255, 255};
};

// The stage of the movie at path (any form NativePath maps). Never throws for a movie that is
// missing, foreign or damaged: those get the defaults above, field by field as far as read.
CourseMovieStage ReadCourseMovieStage(std::string_view path);

// The wrapper's bytes: a compressed movie of version 8 with the stage given, whose one frame
// registers the three functions and loads course_url (a URL as the page's player resolves it,
// query included) into _level1.
std::string BuildWrapperMovie(const CourseMovieStage& stage, std::string_view course_url);

// Wrappers built once and kept: in memory, and in a folder when one is given (so that a server
// can hand them out as files, and later runs find them). A wrapper is known by the course movie's
// native path, its modification time and size, and the URL it loads: a changed movie gets a
// fresh wrapper.
class WrapperMovieCache {
 public:
  // folder: where wrapper files go; empty for memory only.
  explicit WrapperMovieCache(std::string folder = {});

  const std::string& Wrapper(std::string_view course_path, std::string_view course_url);

  // The wrapper as a file in the folder; its path. The file is written atomically, so a reader
  // never sees half of it. Error when the cache has no folder; IoError when it cannot be written.
  std::string WrapperFile(std::string_view course_path, std::string_view course_url);

  std::size_t BuildCount() const { return build_count_; }

 private:
  std::string Key(std::string_view course_path, std::string_view course_url) const;

  std::string folder_;
  std::map<std::string, std::string> wrappers_;  // key -> bytes
  std::size_t build_count_ = 0;
};

}  // namespace kiv
