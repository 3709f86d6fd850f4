// Feeds arbitrary bytes to the Windows bitmap decoder of reports (run-length encoded bitmaps are
// decoded by our own code): it must answer a bitmap of the size it states, or no bitmap with a
// reason, and never read or write past the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<kiv::TBitmap> bitmap = kiv::DecodeBmp(bytes, &error);
  if (!bitmap && error.empty()) std::abort();
  if (bitmap &&
      bitmap->Pixels.size() != static_cast<std::size_t>(bitmap->Width) * bitmap->Height * 3) {
    std::abort();
  }
  return 0;
}
