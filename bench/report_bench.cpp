// Laying an export document out into a PDF, against libharu drawing the same lines directly.
// The document has 2,000 paragraphs of mixed lengths and 500 rules (about 150 letter pages).
// Ours parses the document, walks it, wraps every paragraph, records the pages and renders them;
// the reference is given the finished lines and rules and only draws them. Both produce the PDF
// bytes in memory, uncompressed. At the end the ratio of the two times and our pages per second
// are printed.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/pdf_renderer.h"
#include "layout_preview.h"
#include "ratio_reporter.h"

namespace {

const char* const kWords[] = {"le",       "cours",   "apprenant", "module",  "evaluation", "de",
                              "la",       "session", "question",  "reponse", "score",      "et",
                              "resultat", "page",    "formation", "un",      "exercice",   "objectif",
                              "lecon",    "suivi",   "competence", "acquise", "a",         "revoir"};

std::string ExportDocument() {
  unsigned seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string out = "<export>";
  int rules = 0;
  for (int p = 0; p < 2000; ++p) {
    // Mostly a few lines, some single lines, some long paragraphs.
    const unsigned kind = next() % 10;
    const unsigned words = kind < 3 ? 5 + next() % 10 : kind < 8 ? 30 + next() % 60 : 120 + next() % 100;
    out += p % 7 == 0 ? "<p fontsize=\"12\"><![CDATA[" : "<p><![CDATA[";
    for (unsigned w = 0; w < words; ++w) {
      if (w > 0) out += ' ';
      out += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    }
    out += "]]></p>";
    if (p % 4 == 3 && rules < 500) {
      out += rules % 3 == 0 ? "<hr/>" : "<hr width=\"50\" align=\"left\"/>";
      ++rules;
    }
  }
  return out + "</export>";
}

const std::string& Document() {
  static const std::string text = ExportDocument();
  return text;
}

// The finished pages, laid out once, for the reference.
const kiv::TPageDescription& Pages() {
  static const kiv::TPageDescription pages = LayOutPreview(Document());
  return pages;
}

void Ours(benchmark::State& state) {
  const kiv::TPdfRenderer renderer;
  std::size_t pages = 0;
  for (auto _ : state) {
    const kiv::TPageDescription laid_out = LayOutPreview(Document());
    const std::string pdf = renderer.Render(laid_out);
    benchmark::DoNotOptimize(pdf.data());
    pages = laid_out.Pages.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}

void DirectLibharu(benchmark::State& state) {
  const kiv::TPageDescription& source = Pages();
  for (auto _ : state) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    for (const kiv::TReportPage& page_source : source.Pages) {
      HPDF_Page page = HPDF_AddPage(pdf);
      HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(page_source.Width * 72));
      HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(page_source.Height * 72));
      const double height = page_source.Height;
      for (const kiv::TPageItem& item : page_source.Items) {
        if (const auto* run = std::get_if<kiv::TTextRun>(&item)) {
          HPDF_Page_BeginText(page);
          HPDF_Page_SetFontAndSize(page, regular, static_cast<HPDF_REAL>(run->FontSize));
          HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(run->X * 72),
                            static_cast<HPDF_REAL>((height - run->Y) * 72), run->Text.c_str());
          HPDF_Page_EndText(page);
        } else if (const auto* line = std::get_if<kiv::TLineSegment>(&item)) {
          HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(line->X1 * 72),
                           static_cast<HPDF_REAL>((height - line->Y1) * 72));
          HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(line->X2 * 72),
                           static_cast<HPDF_REAL>((height - line->Y2) * 72));
          HPDF_Page_Stroke(page);
        }
      }
    }
    HPDF_SaveToStream(pdf);
    std::string bytes(HPDF_GetStreamSize(pdf), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ResetStream(pdf);
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    benchmark::DoNotOptimize(bytes.data());
    HPDF_Free(pdf);
  }
  state.counters["pages"] = static_cast<double>(source.Pages.size());
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectLibharu)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No printer is asked for the paper: the pages are letter size, as without a printer.
  setenv("CUPS_SERVER", "/nonexistent/kiv-bench/cups.sock", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("export document: %zu bytes, %zu pages\n", Document().size(), Pages().Pages.size());
  kiv::bench::RatioReporter reporter;
  reporter.AddRatio("ours/direct libharu", "Ours", "DirectLibharu", 3);
  reporter.OnFinalize = [](const kiv::bench::RatioReporter& times) {
    const double ours = times.Seconds("Ours");
    if (ours <= 0) return;
    std::printf("pages per second, ours: %.0f (target at least 100)\n",
                static_cast<double>(Pages().Pages.size()) / ours);
  };
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
