#include "report/pdf_renderer.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "report/font_metrics.h"
#include "report/jpeg_encoder.h"
#include "report/report_error.h"
#include "report/unicode_font.h"

namespace kiv {
namespace {

constexpr double kPointsPerInch = 72.0;
// The writer keeps every page in one page tree node, an array of at most this many entries.
static_assert(TPdfRenderer::MaxPages == HPDF_LIMIT_MAX_ARRAY);
// The writer takes reals up to this size, in points; it writes larger ones and NaN as garbage.
constexpr double kMaxPoints = HPDF_LIMIT_MAX_REAL;

// A length or coordinate in inches as the writer's points. Beyond the writer's range it lies far
// off any page and is held at the limit; one that is no number at all counts as 0.
HPDF_REAL Points(double inches) {
  const double points = inches * kPointsPerInch;
  if (std::isnan(points)) return 0;
  return static_cast<HPDF_REAL>(std::clamp(points, -kMaxPoints, kMaxPoints));
}

// The default pen: black, thin.
constexpr double kPenWidth = 0.5;

struct WriterErrors {
  HPDF_STATUS first = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void OnWriterError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* errors = static_cast<WriterErrors*>(data);
  if (errors->first == HPDF_OK) {
    errors->first = error;
    errors->detail = detail;
  }
}

class Writer {
 public:
  Writer() : pdf_(HPDF_New(OnWriterError, &errors_)) {
    if (pdf_ == nullptr) throw ReportError("The PDF writer could not be started");
  }
  ~Writer() { HPDF_Free(pdf_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  HPDF_Doc get() const { return pdf_; }

  // Drops the error recorded so far, after a failure that the caller has made up for.
  void Forget() {
    errors_ = WriterErrors{};
    HPDF_ResetError(pdf_);
  }

  // Every call into the writer is followed by a check: its error handler records the first
  // failure, after which nothing more is drawn.
  void Check(const char* what) const {
    if (errors_.first == HPDF_OK) return;
    char code[64];
    std::snprintf(code, sizeof code, "error 0x%04X/%u", static_cast<unsigned>(errors_.first),
                  static_cast<unsigned>(errors_.detail));
    throw ReportError(std::string("PDF writing failed (") + what + "): " + code);
  }
  // A handle the writer made, checked: a null one fails even when no error was recorded.
  template <typename Handle>
  Handle Checked(Handle handle, const char* what) const {
    Check(what);
    if (handle == nullptr) throw ReportError(std::string("PDF writing failed (") + what + ")");
    return handle;
  }

 private:
  WriterErrors errors_;
  HPDF_Doc pdf_;
};

// The fonts of one document: the standard fonts from the start, the Unicode font's styles once a
// text run needs them.
class Fonts {
 public:
  Fonts(HPDF_Doc pdf, Writer& writer) : pdf_(pdf), writer_(writer) {
    standard_[0] = writer.Checked(HPDF_GetFont(pdf, PdfFontName(false), "WinAnsiEncoding"), "fonts");
    standard_[1] = writer.Checked(HPDF_GetFont(pdf, PdfFontName(true), "WinAnsiEncoding"), "fonts");
  }
  HPDF_Font Standard(bool italic) const { return standard_[italic ? 1 : 0]; }
  // nullptr when the font cannot be had: such text prints as "?".
  HPDF_Font Unicode(bool italic) {
    const int style = italic ? 1 : 0;
    if (!asked_[style]) {
      asked_[style] = true;
      // Page content stays plain; the embedded font program and its maps are compressed.
      HPDF_SetCompressionMode(pdf_, HPDF_COMP_METADATA);
      unicode_[style] = LoadUnicodeFont(pdf_, italic);
      if (unicode_[style] == nullptr) writer_.Forget();
    }
    return unicode_[style];
  }

 private:
  HPDF_Doc pdf_;
  Writer& writer_;
  HPDF_Font standard_[2] = {};
  HPDF_Font unicode_[2] = {};
  bool asked_[2] = {};
};

// The run's text in pieces that each print in one font: WinAnsi bytes for the standard font,
// UTF-8 for the Unicode font (which is nullptr in a run without such characters).
struct Piece {
  HPDF_Font font;
  std::string bytes;
};

std::vector<Piece> Pieces(const TTextRun& run, Fonts& fonts) {
  const HPDF_Font standard = fonts.Standard(run.Italic);
  std::vector<Piece> pieces;
  for (char16_t ch : run.Text) {
    HPDF_Font font = standard;
    char byte = '?';
    if (ch < 0x80) {
      byte = static_cast<char>(ch);
    } else if (const TGlyphFont glyph = GlyphFont(ch); glyph == TGlyphFont::Standard) {
      byte = WideToAnsiChar(ch);
    } else if (glyph == TGlyphFont::Unicode) {
      if (HPDF_Font unicode = fonts.Unicode(run.Italic)) font = unicode;
    }
    if (pieces.empty() || pieces.back().font != font) {
      pieces.push_back({font, {}});
      pieces.back().bytes.reserve(run.Text.size());
    }
    if (font == standard) {
      pieces.back().bytes += byte;
    } else {
      AppendUtf8(pieces.back().bytes, ch);
    }
  }
  return pieces;
}

void DrawText(Fonts& fonts, HPDF_Page page, double page_height, const TTextRun& run) {
  // The writer refuses font sizes above its maximum: a larger one is set at the maximum and
  // scaled up by the text matrix, so that the glyphs keep their size.
  // (Beyond what the matrix takes, glyphs stay at the largest size the two make.)
  const double scale =
      run.FontSize > HPDF_MAX_FONTSIZE ? std::min(run.FontSize / HPDF_MAX_FONTSIZE, kMaxPoints) : 1;
  const auto size = static_cast<HPDF_REAL>(std::min(run.FontSize / scale, HPDF_MAX_FONTSIZE * 1.0));
  // Text too small for the writer's sizes shows nothing.
  if (!(size > 0)) return;
  const HPDF_REAL x = Points(run.X);
  const HPDF_REAL y = Points(page_height - run.Y);
  HPDF_Page_BeginText(page);
  if (scale != 1) {
    const auto factor = static_cast<HPDF_REAL>(scale);
    HPDF_Page_SetTextMatrix(page, factor, 0, 0, factor, x, y);
  }
  // The writer takes NUL-terminated text; the canvas never records a NUL character.
  auto show = [&, first = true](HPDF_Font font, const char* bytes) mutable {
    HPDF_Page_SetFontAndSize(page, font, size);
    // Each piece begins where the one before it ends, by the widths of its own font.
    if (first && scale == 1) {
      HPDF_Page_TextOut(page, x, y, bytes);
    } else {
      HPDF_Page_ShowText(page, bytes);
    }
    first = false;
  };
  if (std::all_of(run.Text.begin(), run.Text.end(), [](char16_t ch) { return ch < 0x80; })) {
    show(fonts.Standard(run.Italic), std::string(run.Text.begin(), run.Text.end()).c_str());
  } else {
    for (const Piece& piece : Pieces(run, fonts)) show(piece.font, piece.bytes.c_str());
  }
  HPDF_Page_EndText(page);
}

}  // namespace

std::string TPdfRenderer::Render(const TPageDescription& pages) const {
  if (pages.Pages.size() > MaxPages) {
    throw ReportError("the report has " + std::to_string(pages.Pages.size()) +
                      " pages; a PDF file takes at most " + std::to_string(MaxPages));
  }
  Writer writer;
  HPDF_Doc pdf = writer.get();
  HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, Creator.c_str());
  HPDF_SetInfoAttr(pdf, HPDF_INFO_PRODUCER, Producer.c_str());
  if (!pages.Title.empty()) HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, pages.Title.c_str());
  writer.Check("document");

  // Arial is the standard font Helvetica with WinAnsiEncoding; what that lacks prints in the
  // Unicode font, embedded only when a run needs it.
  Fonts fonts(pdf, writer);
  // A bitmap drawn several times is stored once.
  std::map<const TBitmap*, HPDF_Image> images;
  for (const TReportPage& source : pages.Pages) {
    HPDF_Page page = writer.Checked(HPDF_AddPage(pdf), "page");
    HPDF_Page_SetWidth(page, Points(source.Width));
    HPDF_Page_SetHeight(page, Points(source.Height));
    HPDF_Page_SetLineWidth(page, kPenWidth);
    writer.Check("page");
    const double height = source.Height;
    bool path_open = false;
    for (const TPageItem& item : source.Items) {
      if (const auto* line = std::get_if<TLineSegment>(&item)) {
        HPDF_Page_MoveTo(page, Points(line->X1), Points(height - line->Y1));
        HPDF_Page_LineTo(page, Points(line->X2), Points(height - line->Y2));
        path_open = true;
        writer.Check("line");
        continue;
      }
      if (path_open) {
        HPDF_Page_Stroke(page);
        path_open = false;
      }
      if (const auto* run = std::get_if<TTextRun>(&item)) {
        DrawText(fonts, page, height, *run);
        writer.Check("text");
      } else if (const auto* placement = std::get_if<TBitmapPlacement>(&item)) {
        const TBitmap& bitmap = *placement->Bitmap;
        const double w = placement->X2 - placement->X1;
        const double h = placement->Y2 - placement->Y1;
        if (bitmap.Width <= 0 || bitmap.Height <= 0 || w <= 0 || h <= 0) continue;
        HPDF_Image& image = images[&bitmap];
        if (image == nullptr) {
          const std::string jpeg = EncodeJpeg(bitmap, ImageQuality);
          image = writer.Checked(
              HPDF_LoadJpegImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.data()),
                                        static_cast<HPDF_UINT>(jpeg.size())),
              "image");
        }
        HPDF_Page_DrawImage(page, image, Points(placement->X1), Points(height - placement->Y2),
                            Points(w), Points(h));
        writer.Check("image");
      }
    }
    if (path_open) HPDF_Page_Stroke(page);
    writer.Check("page");
  }

  HPDF_SaveToStream(pdf);
  writer.Check("save");
  std::string bytes(HPDF_GetStreamSize(pdf), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
  HPDF_ResetStream(pdf);
  // Reading the whole stream may answer that it reached the end: only the size read counts.
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  if (bytes.empty() || size != bytes.size()) throw ReportError("PDF writing failed (save)");
  return bytes;
}

void TPdfRenderer::RenderToFile(const TPageDescription& pages, const std::string& path) const {
  if (path.empty()) throw ReportError("No output file name was given for the PDF");
  ReplaceFileAtomically(path, Render(pages));
}

}  // namespace kiv
