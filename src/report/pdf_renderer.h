#pragma once
// Writes a page description as a PDF document. Text prints in the standard PDF fonts, referenced
// by name and not embedded, with WinAnsiEncoding, for every character that encoding holds; other
// characters print in the Unicode font (report/unicode_font.h), embedded only in a document that
// has such characters, its font data compressed. Page content is not compressed; every bitmap is
// stored as an RGB JPEG of ImageQuality and placed as it is.
#include <cstddef>
#include <string>

#include "report/page_description.h"

namespace kiv {

class TPdfRenderer {
 public:
  std::string FileExtension = "*.pdf";
  int ImageQuality = 90;
  // The document information entries that name the program.
  std::string Creator = "kivplayer";
  std::string Producer = "kivplayer report engine";
  // The most pages a PDF file of the writer holds: the entries of its one page tree node.
  static constexpr std::size_t MaxPages = 32767;

  // The PDF bytes. ReportError when the PDF writer fails, and, before anything is written, for a
  // report of more than MaxPages pages ("the report has N pages; a PDF file takes at most M").
  // Coordinates beyond the writer's range (±32767 points) are held at it, and text too small for
  // its font sizes is left out: neither shows on a page.
  std::string Render(const TPageDescription& pages) const;
  // Writes the PDF to a file, replacing it atomically: a failed run leaves no partial file.
  void RenderToFile(const TPageDescription& pages, const std::string& path) const;
};

}  // namespace kiv
