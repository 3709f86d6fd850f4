#include "report/pdf_renderer.h"

#include <hpdf.h>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/files.h"
#include "report/font_metrics.h"
#include "report/jpeg_encoder.h"
#include "report/report_error.h"

namespace kiv {
namespace {

constexpr double kPointsPerInch = 72.0;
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

  void Check(const char* what) const {
    if (errors_.first == HPDF_OK) return;
    char code[64];
    std::snprintf(code, sizeof code, "error 0x%04X/%u", static_cast<unsigned>(errors_.first),
                  static_cast<unsigned>(errors_.detail));
    throw ReportError(std::string("PDF writing failed (") + what + "): " + code);
  }

 private:
  WriterErrors errors_;
  HPDF_Doc pdf_;
};

void DrawText(HPDF_Font font, HPDF_Page page, double page_height, const TTextRun& run) {
  HPDF_Page_BeginText(page);
  // The writer refuses font sizes above its maximum: a larger one is set at the maximum and
  // scaled up by the text matrix, so that the glyphs keep their size.
  const double scale = run.FontSize > HPDF_MAX_FONTSIZE ? run.FontSize / HPDF_MAX_FONTSIZE : 1;
  HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(run.FontSize / scale));
  const auto x = static_cast<HPDF_REAL>(run.X * kPointsPerInch);
  const auto y = static_cast<HPDF_REAL>((page_height - run.Y) * kPointsPerInch);
  // The writer takes NUL-terminated text; the canvas never records a NUL byte.
  if (scale == 1) {
    HPDF_Page_TextOut(page, x, y, run.Text.c_str());
  } else {
    const auto factor = static_cast<HPDF_REAL>(scale);
    HPDF_Page_SetTextMatrix(page, factor, 0, 0, factor, x, y);
    HPDF_Page_ShowText(page, run.Text.c_str());
  }
  HPDF_Page_EndText(page);
}

}  // namespace

std::string TPdfRenderer::Render(const TPageDescription& pages) const {
  Writer writer;
  HPDF_Doc pdf = writer.get();
  HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, Creator.c_str());
  HPDF_SetInfoAttr(pdf, HPDF_INFO_PRODUCER, Producer.c_str());
  if (!pages.Title.empty()) HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, pages.Title.c_str());
  writer.Check("document");

  // Every report font is a standard font with WinAnsiEncoding: Arial as Helvetica.
  const HPDF_Font regular = HPDF_GetFont(pdf, PdfFontName(false), "WinAnsiEncoding");
  const HPDF_Font italic = HPDF_GetFont(pdf, PdfFontName(true), "WinAnsiEncoding");
  writer.Check("fonts");
  // A bitmap drawn several times is stored once.
  std::map<const TBitmap*, HPDF_Image> images;
  for (const TReportPage& source : pages.Pages) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(source.Width * kPointsPerInch));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(source.Height * kPointsPerInch));
    HPDF_Page_SetLineWidth(page, kPenWidth);
    const double height = source.Height;
    bool path_open = false;
    for (const TPageItem& item : source.Items) {
      if (const auto* line = std::get_if<TLineSegment>(&item)) {
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(line->X1 * kPointsPerInch),
                         static_cast<HPDF_REAL>((height - line->Y1) * kPointsPerInch));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(line->X2 * kPointsPerInch),
                         static_cast<HPDF_REAL>((height - line->Y2) * kPointsPerInch));
        path_open = true;
        continue;
      }
      if (path_open) {
        HPDF_Page_Stroke(page);
        path_open = false;
      }
      if (const auto* run = std::get_if<TTextRun>(&item)) {
        DrawText(run->Italic ? italic : regular, page, height, *run);
      } else if (const auto* placement = std::get_if<TBitmapPlacement>(&item)) {
        const TBitmap& bitmap = *placement->Bitmap;
        const double w = placement->X2 - placement->X1;
        const double h = placement->Y2 - placement->Y1;
        if (bitmap.Width <= 0 || bitmap.Height <= 0 || w <= 0 || h <= 0) continue;
        HPDF_Image& image = images[&bitmap];
        if (image == nullptr) {
          const std::string jpeg = EncodeJpeg(bitmap, ImageQuality);
          image = HPDF_LoadJpegImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.data()),
                                            static_cast<HPDF_UINT>(jpeg.size()));
          writer.Check("image");
        }
        HPDF_Page_DrawImage(page, image, static_cast<HPDF_REAL>(placement->X1 * kPointsPerInch),
                            static_cast<HPDF_REAL>((height - placement->Y2) * kPointsPerInch),
                            static_cast<HPDF_REAL>(w * kPointsPerInch),
                            static_cast<HPDF_REAL>(h * kPointsPerInch));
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
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  bytes.resize(size);
  return bytes;
}

void TPdfRenderer::RenderToFile(const TPageDescription& pages, const std::string& path) const {
  if (path.empty()) throw ReportError("No output file name was given for the PDF");
  ReplaceFileAtomically(path, Render(pages));
}

}  // namespace kiv
