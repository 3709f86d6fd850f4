// Feeds arbitrary bytes to the SWF header reader (plain, zlib or LZMA bodies): it must answer
// valid, not valid or a kiv::Error, and never read past the data or hang on a length field that
// lies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/error.h"
#include "support/swf_stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const kiv::TSWFStreamReader reader = kiv::TSWFStreamReader::FromBytes(bytes, "fuzz.swf");
    if (!reader.Valid() && (reader.FrameWidth() != 0 || reader.FrameHeight() != 0)) std::abort();
    if (reader.Valid() && reader.Compressed() != (bytes[0] != 'F')) std::abort();
  } catch (const kiv::Error&) {
    // A damaged header is an expected answer.
  }
  return 0;
}
