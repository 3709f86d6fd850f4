/*
 * Reads an SWF header and then hands out tags one at a time. The constructor checks the signature,
 * reads the version and stated file length, and keeps a plain body as a view into the caller's
 * data. A compressed body instead gets an Inflater capped at the stated length minus the 8 fixed
 * bytes. Have is the only place that pulls more inflated data: it asks for chunks until enough
 * bytes lie past position_, so the constructor and Next call it before each read. Because
 * inflated_ grows and may move, views into it are taken again after every Have.
 */
#include "flashhost/swf_tag_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace kiv {

namespace {

// Signature (3), version (1) and file length (4), never compressed.
constexpr std::size_t kFixedHeaderSize = 8;

// Builds from the last byte down. For example, bytes 34 12 with count 2 give 0x1234.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

class SwfTagReader::Inflater {
 public:
  Inflater(std::string_view input, std::uint64_t limit) : limit_(limit) {
    if (inflateInit(&stream_) != Z_OK) throw Error("cannot start zlib");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    // zlib counts input in 32 bits, so only the first 4 GiB of a larger body is offered.
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), 0xFFFFFFFFu));
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends the next inflated bytes to out; false when the stream has no more (its end, or the
  // length the header gives). Error text in `error` for a damaged stream.
  bool More(std::string& out, std::string& error) {
    // limit_ stops inflation at the length the header states. A file length of 8 or less gives a
    // limit of 0, so no body at all.
    if (done_ || produced_ >= limit_) return false;
    std::array<unsigned char, 16384> chunk;
    const uInt room =
        static_cast<uInt>(std::min<std::uint64_t>(chunk.size(), limit_ - produced_));
    stream_.next_out = chunk.data();
    stream_.avail_out = room;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t made = room - stream_.avail_out;
    out.append(reinterpret_cast<const char*>(chunk.data()), made);
    produced_ += made;
    if (result == Z_STREAM_END) done_ = true;
    else if (result == Z_BUF_ERROR && made == 0) done_ = true;  // input used up
    else if (result != Z_OK && result != Z_BUF_ERROR) {
      error = stream_.msg != nullptr ? stream_.msg : "zlib error " + std::to_string(result);
      return false;
    }
    // A Z_OK call that produced nothing still answers true, so Have simply asks again.
    return made > 0 || !done_;
  }

 private:
  z_stream stream_{};
  std::uint64_t limit_;
  std::uint64_t produced_ = 0;
  bool done_ = false;
};

SwfTagReader::SwfTagReader(std::string_view movie, std::string name) : name_(std::move(name)) {
  // substr copes with input shorter than 3 bytes; the short signature then fails the check.
  const std::string_view signature = movie.substr(0, 3);
  if (signature != "FWS" && signature != "CWS") Fail("not an SWF movie");
  if (movie.size() < kFixedHeaderSize) Fail("header ends early");
  version_ = static_cast<std::uint8_t>(movie[3]);
  const std::uint32_t file_length = LittleEndian(movie, 4, 4);
  const std::string_view body = movie.substr(kFixedHeaderSize);
  if (signature == "CWS") {
    inflater_ = std::make_unique<Inflater>(
        body, file_length > kFixedHeaderSize ? file_length - kFixedHeaderSize : 0);
  } else {
    plain_ = body;
  }
  // Skip the frame rectangle (its 5-bit field size gives its length), frame rate and count.
  if (!Have(1)) Fail("header ends early");
  // The top 5 bits of the frame rectangle's first byte give its field width.
  const std::uint8_t first = static_cast<std::uint8_t>(Compressed() ? inflated_[0] : plain_[0]);
  // Field width plus four fields of that width. For example, a first byte of 0x78 gives 15, so 5 +
  // 60 = 65 bits, which is 9 bytes. Adding frame rate and count (2 bytes each) gives 13.
  const std::size_t rect_bits = 5 + 4 * static_cast<std::size_t>(first >> 3);
  const std::size_t header_rest = (rect_bits + 7) / 8 + 4;
  if (!Have(header_rest)) Fail("header ends early");
  position_ = header_rest;
}

SwfTagReader::~SwfTagReader() = default;

bool SwfTagReader::Have(std::size_t count) {
  // position_ never passes the end of plain_, because Next advances only past bytes Have
  // confirmed, so the subtraction cannot wrap.
  if (!Compressed()) return plain_.size() - position_ >= count;
  std::string error;
  while (inflated_.size() - position_ < count) {
    if (!inflater_->More(inflated_, error)) {
      // An empty error means the stream simply ended; otherwise it is damage and throws.
      if (!error.empty()) Fail("compressed body is damaged (" + error + ")");
      return false;
    }
  }
  return true;
}

void SwfTagReader::Fail(const std::string& what) const {
  throw SwfTagError("SWF movie \"" + name_ + "\": " + what);
}

std::optional<SwfTagView> SwfTagReader::Next() {
  // No byte at all is a clean end; a single byte is a cut-short tag header.
  if (end_seen_ || !Have(1)) return std::nullopt;
  if (!Have(2)) Fail("tag header cut short at body offset " + std::to_string(position_));
  // Taken after Have, since Have may reallocate inflated_.
  const std::string_view body = Compressed() ? std::string_view(inflated_) : plain_;
  const std::uint16_t code_and_length = static_cast<std::uint16_t>(LittleEndian(body, position_, 2));
  std::size_t header = 2;
  // Top 10 bits are the code, low 6 the length. For example, 0x0243 is code 9 with a 3-byte body.
  std::uint64_t length = code_and_length & 0x3F;
  // 0x3F marks the long form: a 32-bit length follows, making a 6-byte header.
  if (length == 0x3F) {
    if (!Have(6)) Fail("tag header cut short at body offset " + std::to_string(position_));
    length = LittleEndian(Compressed() ? std::string_view(inflated_) : plain_, position_ + 2, 4);
    header = 6;
  }
  if (!Have(header + length)) {
    Fail("tag " + std::to_string(code_and_length >> 6) + " at body offset " +
         std::to_string(position_) + " is cut short");
  }
  const std::string_view data = Compressed() ? std::string_view(inflated_) : plain_;
  SwfTagView tag{static_cast<std::uint16_t>(code_and_length >> 6),
                 data.substr(position_ + header, static_cast<std::size_t>(length))};
  position_ += header + static_cast<std::size_t>(length);
  // Once End is read, Next returns nothing more, even if bytes follow.
  if (tag.code == swf_tag::kEnd) end_seen_ = true;
  return tag;
}

std::vector<SwfTag> ReadSwfTags(std::string_view movie, std::string_view name) {
  SwfTagReader reader(movie, std::string(name));
  std::vector<SwfTag> tags;
  while (const std::optional<SwfTagView> tag = reader.Next()) {
    // Copies each body, since its view goes stale on the next call of Next.
    tags.push_back({tag->code, std::string(tag->body)});
  }
  if (!reader.EndSeen()) {
    throw SwfTagError("SWF movie \"" + std::string(name) + "\": ends without an End tag");
  }
  return tags;
}

}  // namespace kiv
