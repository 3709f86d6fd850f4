#include "package/zip_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/utf8.h"

namespace kiv {
namespace {

constexpr char16_t kOem437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,

};

uint32_t Le16(std::string_view bytes, size_t at) {
  return uint32_t{static_cast<unsigned char>(bytes[at])} |
         uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
}
uint32_t Le32(std::string_view bytes, size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

bool ReadAt(int fd, uint64_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Host systems of the "version made by" field whose names are the OEM code page.
bool IsDosHost(unsigned host) {
  return host == 0 || host == 11 || host == 14;
}

constexpr uint32_t kDirectoryEnd = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kUtf8Flag = 1u << 11;
// A directory larger than this is not looked at (its names are then read as UTF-8).
constexpr uint64_t kMaxDirectoryBytes = uint64_t{64} << 20;

}  // namespace

TZipNameTexts ReadUnflaggedZipNames(const std::string& path) {
  TZipNameTexts names;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return names;
  struct stat st;
  std::string tail;
  std::string directory;
  // The end record is the last 22 bytes, followed by a comment of at most 65535 bytes.
  const uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t tail_size = std::min<uint64_t>(size, 22 + 65535);
  bool ok = size >= 22 && ReadAt(fd, size - tail_size, static_cast<size_t>(tail_size), tail);
  size_t end = std::string::npos;
  for (size_t at = ok ? tail.size() - 22 + 1 : 0; ok && at-- > 0;) {
    if (Le32(tail, at) == kDirectoryEnd) {
      end = at;
      break;
    }
  }
  if (end != std::string::npos) {
    const uint64_t directory_size = Le32(tail, end + 12);
    const uint64_t directory_offset = Le32(tail, end + 16);
    ok = directory_size <= kMaxDirectoryBytes && directory_offset + directory_size <= size &&
         ReadAt(fd, directory_offset, static_cast<size_t>(directory_size), directory);
  }
  ::close(fd);
  if (end == std::string::npos || !ok) return names;

  size_t at = 0;
  while (at + 46 <= directory.size() && Le32(directory, at) == kDirectoryEntry) {
    const unsigned host = static_cast<unsigned char>(directory[at + 5]);
    const uint32_t flags = Le16(directory, at + 8);
    const size_t name_size = Le16(directory, at + 28);
    const size_t next = at + 46 + name_size + Le16(directory, at + 30) + Le16(directory, at + 32);
    if (next > directory.size()) break;
    if (!(flags & kUtf8Flag)) {
      names.emplace(directory.substr(at + 46, name_size),
                    IsDosHost(host) ? TZipNameText::Oem437 : TZipNameText::Utf8);
    }
    at = next;
  }
  return names;
}

std::string Oem437ToUtf8(std::string_view bytes) {
  std::string text;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      text += ch;
    } else {
      AppendUtf8(text, kOem437High[byte - 0x80]);
    }
  }
  return text;
}

}  // namespace kiv
