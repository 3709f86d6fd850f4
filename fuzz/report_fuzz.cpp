// Lays arbitrary bytes out as an export document, through the report printer and every component
// onto preview pages (no PDF is written), with the native media renderer: a picture of the
// course folder is decoded and scaled. A document may be refused with an Error; nothing may
// crash, hang, or leave pages that hold what no drawing made.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "report/jpeg_encoder.h"
#include "report/report_printer.h"
#include "report/report_system.h"

namespace {

void Put(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A bitmap of 2 by 2 pixels, 24 bits each, or run-length encoded (8 bits, four colours).
std::string Bitmap(bool runs) {
  const std::string pixels = runs ? std::string("\x02\x01\x00\x00\x01\x02\x01\x03\x00\x01", 10)
                                  : std::string(16, '\x7F');
  const std::uint32_t colours = runs ? 4 : 0;
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  std::string bytes = "BM";
  Put(bytes, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  Put(bytes, 0, 4);
  Put(bytes, offset, 4);
  for (std::uint32_t value : {40u, 2u, 2u}) Put(bytes, value, 4);
  Put(bytes, 1, 2);
  Put(bytes, runs ? 8 : 24, 2);
  for (std::uint32_t value : {runs ? 1u : 0u, static_cast<std::uint32_t>(pixels.size()), 3780u, 3780u,
                              colours, 0u}) {
    Put(bytes, value, 4);
  }
  for (std::uint32_t i = 0; i < colours; ++i) Put(bytes, i * 0x3F3F3F, 4);
  return bytes + pixels;
}

}  // namespace

// The course folder holds a picture of each kind the native renderer decodes: a.jpg, b.bmp and
// c.bmp (run-length encoded). No printer is asked for the paper.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("CUPS_SERVER", "/nonexistent/kiv-fuzz/cups.sock", 1);
  char folder[] = "/tmp/kiv-report-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string course = std::string(folder) + "/";
  kiv::TBitmap picture(8, 6);
  if (!kiv::WriteFileBytes(course + "a.jpg", kiv::EncodeJpeg(picture, 90)) ||
      !kiv::WriteFileBytes(course + "b.bmp", Bitmap(false)) ||
      !kiv::WriteFileBytes(course + "c.bmp", Bitmap(true))) {
    std::abort();
  }
  kiv::SetProgramFolder(course);
  static const std::string made = course;
  std::atexit([] {
    for (const char* name : {"a.jpg", "b.bmp", "c.bmp"}) unlink((made + name).c_str());
    rmdir(made.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kiv::TReportSystem system;
  system.DefaultDest = kiv::TReportDest::rdPreview;
  kiv::TReportPrinter printer;
  printer.SetXmlText(text);  // as a movie sends it: code page text
  printer.SetReportSystem(&system);
  printer.SetMargins(0.5, 0.5, 0.5, 0.5);
  printer.SetPageNumbers(size % 2 == 1);
  try {
    printer.Execute();
  } catch (const kiv::Error&) {
    // A document that does not parse, a number that does not convert, a paragraph without room,
    // a picture too large to draw: refused.
    return 0;
  }
  for (const kiv::TReportPage& page : system.PreviewPages.Pages) {
    for (const kiv::TPageItem& item : page.Items) {
      const auto* placement = std::get_if<kiv::TBitmapPlacement>(&item);
      if (placement != nullptr && placement->Bitmap == nullptr) std::abort();
      const auto* run = std::get_if<kiv::TTextRun>(&item);
      if (run != nullptr && run->Text.empty()) std::abort();
    }
  }
  return 0;
}
