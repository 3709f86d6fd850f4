// Feeds arbitrary bytes to the JPEG decoder of reports: it must answer a bitmap of the size it
// states, or no bitmap with a reason, and refuse a header claiming more pixels than the bytes
// can hold before decoding them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<kiv::TBitmap> bitmap = kiv::DecodeJpeg(bytes, &error);
  if (!bitmap && error.empty()) std::abort();
  if (!bitmap) return 0;
  if (bitmap->Pixels.size() != static_cast<std::size_t>(bitmap->Width) * bitmap->Height * 3) {
    std::abort();
  }
  if (static_cast<std::uint64_t>(bitmap->Width) * bitmap->Height > std::uint64_t{1024} * size) {
    std::abort();
  }
  return 0;
}
