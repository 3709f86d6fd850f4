#include "support/swf_body.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "platform/error.h"

namespace kiv {
namespace {

constexpr std::size_t kFixedHeaderSize = 8;
// "ZWS": the compressed length (4 bytes) and the LZMA properties before the data.
constexpr std::size_t kLzmaPropertiesSize = 5;
constexpr std::uint64_t kMaxPackingRatio = 1024;  // lc, lp and pb in one byte, the dictionary size
constexpr std::size_t kLzmaHeaderSize = kFixedHeaderSize + 4 + kLzmaPropertiesSize;

constexpr std::size_t kChunk = 16384;

// Takes unpacked bytes: counts them all and keeps the first ones.
class TBodySink {
 public:
  TBodySink(TSwfBody& body, std::uint64_t keep, std::uint64_t limit)
      : body_(body), keep_(std::min(keep, limit)), limit_(limit) {}

  bool Full() const { return body_.Size >= limit_; }
  // Room for the next piece, at most a chunk.
  std::size_t Room() const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit_ - body_.Size));
  }
  void Take(const std::uint8_t* bytes, std::size_t count) {
    if (body_.Bytes.size() < keep_) {
      const std::size_t kept =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, keep_ - body_.Bytes.size()));
      body_.Bytes.append(reinterpret_cast<const char*>(bytes), kept);
    }
    body_.Size += count;
  }

 private:
  TSwfBody& body_;
  std::uint64_t keep_;
  std::uint64_t limit_;
};

class TInflater {
 public:
  TInflater() {
    if (inflateInit(&stream_) != Z_OK) throw Error("cannot start zlib");
  }
  ~TInflater() { inflateEnd(&stream_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
};

void Inflate(std::string_view data, TBodySink& sink, TSwfBody& body) {
  TInflater inflater;
  z_stream& zs = inflater.get();
  std::size_t fed = 0;
  std::array<std::uint8_t, kChunk> chunk;
  while (!sink.Full()) {
    if (zs.avail_in == 0 && fed < data.size()) {
      const std::size_t part =
          std::min<std::size_t>(data.size() - fed, std::numeric_limits<uInt>::max());
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      zs.avail_in = static_cast<uInt>(part);
      fed += part;
    }
    const std::size_t room = sink.Room();
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(room);
    const int result = inflate(&zs, Z_NO_FLUSH);
    sink.Take(chunk.data(), room - zs.avail_out);
    if (result == Z_STREAM_END) return;
    if (result == Z_BUF_ERROR) {
      // No progress: more input may still be waiting to be fed, otherwise the stream is cut.
      if (zs.avail_in == 0 && fed < data.size()) continue;
      body.Cut = true;
      return;
    }
    if (result != Z_OK) {
      body.Damage = std::string("compressed body is damaged (") +
                    (zs.msg != nullptr ? zs.msg : "zlib error " + std::to_string(result)) + ")";
      return;
    }
  }
}

class TLzmaDecoder {
 public:
  TLzmaDecoder() = default;
  ~TLzmaDecoder() { lzma_end(&stream_); }
  TLzmaDecoder(const TLzmaDecoder&) = delete;
  TLzmaDecoder& operator=(const TLzmaDecoder&) = delete;
  lzma_stream& get() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

void Decompress(std::string_view file, std::uint64_t limit, TBodySink& sink, TSwfBody& body) {
  if (file.size() < kLzmaHeaderSize) {
    body.Cut = true;
    return;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  const auto* properties =
      reinterpret_cast<const std::uint8_t*>(file.data() + kFixedHeaderSize + 4);
  if (lzma_properties_decode(&filters[0], nullptr, properties, kLzmaPropertiesSize) != LZMA_OK) {
    body.Damage = "its LZMA properties are damaged";
    return;
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // The decoder allocates the whole dictionary at once, as large as the properties ask (up to
  // 4 GiB); no back-reference reaches further back than the bytes wanted, so that many suffice.
  // Nor further than a thousand times the compressed data could unpack to (movies pack a few to
  // one): a damaged length in a small file then asks for no more than that.
  const std::uint64_t unpacked = static_cast<std::uint64_t>(file.size()) * kMaxPackingRatio;
  const std::uint64_t enough =
      std::max<std::uint64_t>(std::min(limit, unpacked), LZMA_DICT_SIZE_MIN);
  if (options->dict_size > enough) options->dict_size = static_cast<std::uint32_t>(enough);
  TLzmaDecoder decoder;
  lzma_stream& stream = decoder.get();
  const lzma_ret started = lzma_raw_decoder(&stream, filters);
  std::free(options);
  if (started == LZMA_MEM_ERROR) throw Error("cannot start the LZMA decoder: out of memory");
  if (started != LZMA_OK) {
    body.Damage = "its LZMA properties are not usable";
    return;
  }
  const std::string_view data = file.substr(kLzmaHeaderSize);
  stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  stream.avail_in = data.size();
  std::array<std::uint8_t, kChunk> chunk;
  while (!sink.Full()) {
    const std::size_t room = sink.Room();
    stream.next_out = chunk.data();
    stream.avail_out = room;
    const lzma_ret result = lzma_code(&stream, LZMA_RUN);
    sink.Take(chunk.data(), room - stream.avail_out);
    if (result == LZMA_STREAM_END) return;
    if (result == LZMA_BUF_ERROR) {  // the input is used up and no more came out
      body.Cut = true;
      return;
    }
    if (result == LZMA_MEM_ERROR) throw Error("LZMA decoder: out of memory");
    if (result != LZMA_OK) {
      body.Damage = "compressed body is damaged (LZMA data error)";
      return;
    }
  }
}

}  // namespace

bool HasSwfSignature(std::string_view bytes) {
  const std::string_view signature = bytes.substr(0, 3);
  return signature == "FWS" || signature == "CWS" || signature == "ZWS";
}

TSwfBody UnpackSwfBody(std::string_view file, std::uint64_t keep, std::uint64_t limit) {
  TSwfBody body;
  if (file.size() < kFixedHeaderSize) return body;
  TBodySink sink(body, keep, limit);
  switch (file[0]) {
    case 'C':
      Inflate(file.substr(kFixedHeaderSize), sink, body);
      break;
    case 'Z':
      Decompress(file, limit, sink, body);
      break;
    default: {
      const std::string_view stored = file.substr(kFixedHeaderSize);
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(stored.size(), limit));
      sink.Take(reinterpret_cast<const std::uint8_t*>(stored.data()), count);
      break;
    }
  }
  return body;
}

}  // namespace kiv
