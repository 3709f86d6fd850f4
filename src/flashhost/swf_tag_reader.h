#pragma once
// Walks the tag stream of an SWF movie, plain or compressed, one tag at a time: what the wrapper
// needs to find a movie's background colour, and what the tests use to check written movies. A
// compressed body is inflated only as far as the tags asked for, so a search that stops early
// (the background colour is set near the start) costs little on a large movie.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flashhost/swf_writer.h"
#include "platform/error.h"

namespace kiv {

// Not an SWF movie, or one whose tag stream is damaged or cut short; the message names the movie.
class SwfTagError : public Error {
 public:
  using Error::Error;
};

struct SwfTagView {
  std::uint16_t code = 0;
  std::string_view body;  // valid until the next call of Next
};

class SwfTagReader {
 public:
  // movie: the whole file, which must outlive the reader; name: the movie as errors name it.
  // SwfTagError when the signature is neither "FWS" nor "CWS" or the header is cut short.
  SwfTagReader(std::string_view movie, std::string name);
  ~SwfTagReader();
  SwfTagReader(const SwfTagReader&) = delete;
  SwfTagReader& operator=(const SwfTagReader&) = delete;

  std::uint8_t Version() const { return version_; }
  bool Compressed() const { return inflater_ != nullptr; }

  // The next tag, up to and including End; nullopt after End or where the data ends cleanly
  // between tags (EndSeen tells which). SwfTagError when a tag is cut short or the compressed
  // body is damaged.
  std::optional<SwfTagView> Next();
  bool EndSeen() const { return end_seen_; }

 private:
  class Inflater;
  // True when at least `count` bytes of the body are there from position_ on.
  bool Have(std::size_t count);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string name_;
  std::uint8_t version_ = 0;
  std::string_view plain_;           // the body of a plain movie
  std::unique_ptr<Inflater> inflater_;
  std::string inflated_;             // the body of a compressed movie, as far as inflated
  std::size_t position_ = 0;         // in the body
  bool end_seen_ = false;
};

// Every tag up to and including End, copied. SwfTagError as for SwfTagReader, and when the data
// ends before an End tag.
std::vector<SwfTag> ReadSwfTags(std::string_view movie, std::string_view name);

}  // namespace kiv
