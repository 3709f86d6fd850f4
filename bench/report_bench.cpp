// Laying an export document out into a PDF, against libharu drawing the same lines directly.
// The document has 2,000 paragraphs of mixed lengths and 500 rules (about 150 letter pages); a
// second one has a word in three from other scripts in every tenth paragraph, which print in the
// embedded Unicode font. Ours parses the document, walks it, wraps every paragraph, records the
// pages and renders them; the reference is given the finished lines, already split by font and
// encoded, and rules, and only draws them. Both produce the PDF bytes in memory, page content
// uncompressed. At the end the ratios of the times and our pages per second are printed.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/utf8.h"
#include "report/pdf_renderer.h"
#include "layout_preview.h"
#include "ratio_reporter.h"

namespace {

const char* const kWords[] = {"le",       "cours",   "apprenant", "module",  "evaluation", "de",
                              "la",       "session", "question",  "reponse", "score",      "et",
                              "resultat", "page",    "formation", "un",      "exercice",   "objectif",
                              "lecon",    "suivi",   "competence", "acquise", "a",         "revoir"};

// Words that the standard font's WinAnsi encoding lacks, in UTF-8 (the file form of the document).
const char* const kOtherWords[] = {"\u03b1\u03b2\u03b3",   "\u03bb\u03cc\u03b3\u03bf\u03c2",
                                   "\u041c\u043e\u0441\u043a\u0432\u0430", "\u0142\u00f3d\u017a",
                                   "\u2264\u221e",          "\u0436\u0438\u0437\u043d\u044c"};

// 2,000 paragraphs and 500 rules; with other_words, every tenth paragraph has one word in three
// from kOtherWords.
std::u16string ExportDocument(bool other_words) {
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
    const unsigned words =
        kind < 3 ? 5 + next() % 10 : kind < 8 ? 30 + next() % 60 : 120 + next() % 100;
    const bool mixed = other_words && p % 10 == 5;
    out += p % 7 == 0 ? "<p fontsize=\"12\"><![CDATA[" : "<p><![CDATA[";
    for (unsigned w = 0; w < words; ++w) {
      if (w > 0) out += ' ';
      const unsigned pick = next();
      out += mixed && w % 3 == 1 ? kOtherWords[pick % (sizeof kOtherWords / sizeof kOtherWords[0])]
                                 : kWords[pick % (sizeof kWords / sizeof kWords[0])];
    }
    out += "]]></p>";
    if (p % 4 == 3 && rules < 500) {
      out += rules % 3 == 0 ? "<hr/>" : "<hr width=\"50\" align=\"left\"/>";
      ++rules;
    }
  }
  return *kiv::DecodeUtf8(out + "</export>");
}

// One piece of a line, in the font that prints it, as the bytes libharu takes.
struct Piece {
  bool unicode;
  std::string bytes;
};

struct Line {
  double x, y, size;
  std::vector<Piece> pieces;
};

struct Corpus {
  // The document as a movie sends it (code page text) when it is all ASCII, else as a file read
  // in UTF-8 gives it.
  std::string code_page;
  std::u16string document;
  std::size_t pages = 0;
  // The finished pages for the reference: lines split by font, and rules, per page.
  std::vector<std::vector<Line>> lines;
  std::vector<std::vector<kiv::TLineSegment>> rules;
  std::vector<std::pair<double, double>> sizes;
};

Corpus MakeCorpus(bool other_words) {
  Corpus corpus;
  corpus.document = ExportDocument(other_words);
  if (!other_words) corpus.code_page = kiv::WideToAnsi(corpus.document);
  const kiv::TPageDescription pages = LayOutPreview(corpus.document);
  corpus.pages = pages.Pages.size();
  for (const kiv::TReportPage& page : pages.Pages) {
    corpus.sizes.emplace_back(page.Width, page.Height);
    auto& lines = corpus.lines.emplace_back();
    auto& rules = corpus.rules.emplace_back();
    for (const kiv::TPageItem& item : page.Items) {
      if (const auto* run = std::get_if<kiv::TTextRun>(&item)) {
        Line& line = lines.emplace_back(Line{run->X, run->Y, run->FontSize, {}});
        for (char16_t ch : run->Text) {
          const char byte = kiv::WideToAnsiChar(ch);
          const bool unicode = byte == '?' && ch != u'?';
          if (line.pieces.empty() || line.pieces.back().unicode != unicode) {
            line.pieces.push_back({unicode, {}});
          }
          if (unicode) {
            kiv::AppendUtf8(line.pieces.back().bytes, ch);
          } else {
            line.pieces.back().bytes += byte;
          }
        }
      } else if (const auto* rule = std::get_if<kiv::TLineSegment>(&item)) {
        rules.push_back(*rule);
      }
    }
  }
  return corpus;
}

const Corpus& Latin() {
  static const Corpus corpus = MakeCorpus(false);
  return corpus;
}

const Corpus& Mixed() {
  static const Corpus corpus = MakeCorpus(true);
  return corpus;
}

void Ours(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& source = corpus();
  const kiv::TPdfRenderer renderer;
  std::size_t pages = 0;
  for (auto _ : state) {
    const kiv::TPageDescription laid_out =
        source.code_page.empty() ? LayOutPreview(source.document) : LayOutPreview(source.code_page);
    const std::string pdf = renderer.Render(laid_out);
    benchmark::DoNotOptimize(pdf.data());
    pages = laid_out.Pages.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The same pages drawn with Helvetica and, where a line needs it, DejaVu Sans embedded, as the
// renderer embeds it (font data compressed, page content plain).
void DirectLibharu(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& source = corpus();
  for (auto _ : state) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Font unicode = nullptr;
    for (std::size_t p = 0; p < source.lines.size(); ++p) {
      HPDF_Page page = HPDF_AddPage(pdf);
      HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(source.sizes[p].first * 72));
      HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(source.sizes[p].second * 72));
      const double height = source.sizes[p].second;
      for (const Line& line : source.lines[p]) {
        HPDF_Page_BeginText(page);
        bool first = true;
        for (const Piece& piece : line.pieces) {
          if (piece.unicode && unicode == nullptr) {
            HPDF_SetCompressionMode(pdf, HPDF_COMP_METADATA);
            HPDF_UseUTFEncodings(pdf);
            const char* name = HPDF_LoadTTFontFromFile(
                pdf, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", HPDF_TRUE);
            unicode = HPDF_GetFont(pdf, name, "UTF-8");
          }
          HPDF_Page_SetFontAndSize(page, piece.unicode ? unicode : regular,
                                   static_cast<HPDF_REAL>(line.size));
          if (first) {
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(line.x * 72),
                              static_cast<HPDF_REAL>((height - line.y) * 72), piece.bytes.c_str());
            first = false;
          } else {
            HPDF_Page_ShowText(page, piece.bytes.c_str());
          }
        }
        HPDF_Page_EndText(page);
      }
      for (const kiv::TLineSegment& rule : source.rules[p]) {
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(rule.X1 * 72),
                         static_cast<HPDF_REAL>((height - rule.Y1) * 72));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(rule.X2 * 72),
                         static_cast<HPDF_REAL>((height - rule.Y2) * 72));
        HPDF_Page_Stroke(page);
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
  state.counters["pages"] = static_cast<double>(source.pages);
}

BENCHMARK_CAPTURE(Ours, latin, &Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectLibharu, latin, &Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, tenth_other, &Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectLibharu, tenth_other, &Mixed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No printer is asked for the paper: the pages are letter size, as without a printer.
  setenv("CUPS_SERVER", "/nonexistent/kiv-bench/cups.sock", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("export document: %zu characters, %zu pages; with other characters: %zu pages\n",
              Latin().document.size(), Latin().pages, Mixed().pages);
  kiv::bench::RatioReporter reporter;
  reporter.AddRatio("ours/direct libharu", "Ours/latin", "DirectLibharu/latin", 2);
  reporter.AddRatio("ours/direct libharu, a tenth of the paragraphs beyond WinAnsi",
                    "Ours/tenth_other", "DirectLibharu/tenth_other", 2);
  reporter.OnFinalize = [](const kiv::bench::RatioReporter& times) {
    const double ours = times.Seconds("Ours/latin");
    if (ours <= 0) return;
    std::printf("pages per second, ours: %.0f (target at least 100)\n",
                static_cast<double>(Latin().pages) / ours);
  };
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
