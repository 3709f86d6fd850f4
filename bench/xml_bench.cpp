// Parsing speed of the XML document against pugixml, on two documents generated in memory: a
// tracking document of many sessions (about 10 MB) and a course manifest of many SCOs. Both are
// laid out as the program writes or meets them: TAB indentation, CR LF line ends, CDATA values.
// At the end the CPU time of ours over pugixml's is printed for each document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "support/xml_document.h"
#include "ratio_reporter.h"

namespace {

std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

std::string SuspendData(int seed) {
  // Movies store their state as short key/value lists; some carry accented text as references.
  std::string data = "v=2|page=" + std::to_string(seed % 37) + "|answers=";
  for (int i = 0; i < 12; ++i) data += std::to_string((seed * 7 + i * 13) % 5) + ",";
  data += "|note=Comment &#233;t&#233; " + std::to_string(seed) + "|flags=0xA5F0";
  return data;
}

void AppendSco(std::string& out, int id, int seed, int indent) {
  const std::string j = Tabs(indent);
  const std::string j1 = Tabs(indent + 1);
  const std::string j2 = Tabs(indent + 2);
  out += j + "<sco id=\"" + std::to_string(id) + "\" date=\"12/12/2026\">\r\n";
  out += j1 + "<cmi>\r\n";
  out += j2 + "<lesson_location><![CDATA[" + std::to_string(seed % 20 + 1) +
         "]]></lesson_location>\r\n";
  out += j2 + "<lesson_status><![CDATA[" + (seed % 3 ? "completed" : "incomplete") +
         "]]></lesson_status>\r\n";
  out += j2 + "<score><![CDATA[" + std::to_string(seed % 101) + "]]></score>\r\n";
  out += j2 + "<session_time><![CDATA[00:" + std::to_string(10 + seed % 50) +
         ":07]]></session_time>\r\n";
  out += j2 + "<suspend_data><![CDATA[" + SuspendData(seed) + "]]></suspend_data>\r\n";
  out += j1 + "</cmi>\r\n";
  out += j1 + "<manifest>\r\n";
  out += j2 + "<title><![CDATA[Le%E7on%20" + std::to_string(id) + "%20%3A%20Introduction]]></title>\r\n";
  out += j2 + "<mastery_score><![CDATA[80]]></mastery_score>\r\n";
  out += j1 + "</manifest>\r\n";
  out += j + "</sco>\r\n";
}

std::string TrackingDocument(size_t target_size) {
  std::string out;
  out.reserve(target_size + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<!-- tracking document -->\r\n";
  out += "<trackings>\r\n\t<tracking id=\"course42\" login=\"learner\">\r\n\t\t<sessions>\r\n";
  int session = 0;
  while (out.size() < target_size) {
    ++session;
    out += Tabs(3) + "<session id=\"" + std::to_string(session) + "\" date=\"12/12/2026\">\r\n";
    out += Tabs(4) + "<units>\r\n";
    for (int sco = 1; sco <= 24; ++sco) AppendSco(out, sco, session * 31 + sco, 5);
    out += Tabs(4) + "</units>\r\n" + Tabs(3) + "</session>\r\n";
  }
  out += "\t\t</sessions>\r\n\t</tracking>\r\n</trackings>\r\n";
  return out;
}

std::string ManifestDocument(int scos) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n";
  out += "<manifest identifier=\"MANIFEST-1\" version=\"1.2\" xmlns=\"http://www.imsproject.org/"
         "xsd/imscp_rootv1p1p2\" xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\">\r\n";
  out += "\t<metadata>\r\n\t\t<schema>ADL SCORM</schema>\r\n\t\t<schemaversion>1.2</schemaversion>"
         "\r\n\t</metadata>\r\n";
  out += "\t<organizations default=\"ORG-1\">\r\n\t\t<organization identifier=\"ORG-1\">\r\n";
  out += "\t\t\t<title>Cours d'essai</title>\r\n";
  for (int i = 1; i <= scos; ++i) {
    const std::string n = std::to_string(i);
    out += "\t\t\t<item identifier=\"ITEM-" + n + "\" identifierref=\"RES-" + n +
           "\" isvisible=\"true\">\r\n";
    out += "\t\t\t\t<title>Le\xE7on " + n + "</title>\r\n";
    if (i % 3 == 0) out += "\t\t\t\t<adlcp:masteryscore>80</adlcp:masteryscore>\r\n";
    out += "\t\t\t</item>\r\n";
  }
  out += "\t\t</organization>\r\n\t</organizations>\r\n\t<resources>\r\n";
  for (int i = 1; i <= scos; ++i) {
    const std::string n = std::to_string(i);
    char folder[16];
    std::snprintf(folder, sizeof folder, "SCO_%04d", i);
    out += "\t\t<resource identifier=\"RES-" + n + "\" type=\"webcontent\" adlcp:scormtype=\"sco\" "
           "href=\"" + folder + "/index.htm\">\r\n";
    out += "\t\t\t<metadata>\r\n\t\t\t\t<lom>\r\n\t\t\t\t\t<general>\r\n\t\t\t\t\t\t<title>\r\n";
    out += "\t\t\t\t\t\t\t<langstring><![CDATA[Le\xE7on " + n +
           " : pr\xE9sentation &amp; exercices]]></langstring>\r\n";
    out += "\t\t\t\t\t\t</title>\r\n\t\t\t\t\t</general>\r\n\t\t\t\t</lom>\r\n\t\t\t</metadata>\r\n";
    out += std::string("\t\t\t<file href=\"") + folder + "/index.htm\"/>\r\n";
    out += std::string("\t\t\t<file href=\"") + folder + "/kiv.swf\"/>\r\n";
    out += "\t\t</resource>\r\n";
  }
  out += "\t</resources>\r\n</manifest>\r\n";
  return out;
}

const std::string& Tracking() {
  static const std::string text = TrackingDocument(10 * 1024 * 1024);
  return text;
}

const std::string& Manifest() {
  static const std::string text = ManifestDocument(2000);
  return text;
}

void ParseOurs(benchmark::State& state, const std::string& (*text)()) {
  const std::string& source = text();
  for (auto _ : state) {
    kiv::TXmlDocument document;
    document.ReadFromText(source);
    benchmark::DoNotOptimize(document.Root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void ParsePugixml(benchmark::State& state, const std::string& (*text)()) {
  const std::string& source = text();
  for (auto _ : state) {
    pugi::xml_document document;
    pugi::xml_parse_result result = document.load_buffer(source.data(), source.size());
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

BENCHMARK_CAPTURE(ParseOurs, tracking, Tracking)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParsePugixml, tracking, Tracking)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseOurs, manifest, Manifest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParsePugixml, manifest, Manifest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("tracking document: %zu bytes, manifest: %zu bytes\n", Tracking().size(),
              Manifest().size());
  kiv::bench::RatioReporter reporter;
  reporter.AddRatio("ours/pugixml, tracking", "ParseOurs/tracking", "ParsePugixml/tracking", 4);
  reporter.AddRatio("ours/pugixml, manifest", "ParseOurs/manifest", "ParsePugixml/manifest");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
