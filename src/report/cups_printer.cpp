#include "report/cups_printer.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>

#include "report/report_error.h"

namespace kiv {
namespace {

// The server may be chosen by CUPS_SERVER after the library first looked; read it afresh.
void ResetServer() { cupsSetServer(nullptr); }

class Destination {
 public:
  explicit Destination(const std::string& name)
      : dest_(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(), nullptr)) {}
  ~Destination() {
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  cups_dest_t* get() const { return dest_; }

 private:
  cups_dest_t* dest_;
};

pwg_media_t* MediaNamed(const char* name) {
  if (pwg_media_t* media = pwgMediaForPWG(name)) return media;
  if (pwg_media_t* media = pwgMediaForLegacy(name)) return media;
  return pwgMediaForPPD(name);
}

}  // namespace

std::string DefaultPrinterName() {
  ResetServer();
  Destination dest("");
  return dest.get() != nullptr && dest.get()->name != nullptr ? dest.get()->name : "";
}

TPaperSize PrinterPaperSize(const std::string& printer) {
  ResetServer();
  Destination dest(printer);
  TPaperSize paper;
  if (dest.get() == nullptr) return paper;
  const char* media_name = cupsGetOption("media", dest.get()->num_options, dest.get()->options);
  if (media_name == nullptr) return paper;
  const pwg_media_t* media = MediaNamed(media_name);
  if (media == nullptr || media->width <= 0 || media->length <= 0) return paper;
  // PWG sizes are in hundredths of millimetres.
  const double a = media->width / 2540.0;
  const double b = media->length / 2540.0;
  paper.Width = std::min(a, b);
  paper.Height = std::max(a, b);
  return paper;
}

int SubmitPdfJob(const std::string& printer, const std::string& title, std::string_view pdf) {
  ResetServer();
  std::string name = printer;
  if (name.empty()) name = DefaultPrinterName();
  if (name.empty()) throw ReportError("No printer is available to print \"" + title + "\"");
  const auto fail = [&](const char* step) {
    return ReportError("Printing on \"" + name + "\" failed (" + step + "): " + cupsLastErrorString());
  };
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), 0, nullptr);
  if (job <= 0) throw fail("create job");
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    throw fail("start document");
  }
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    throw fail("send document");
  }
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    throw fail("finish document");
  }
  return job;
}

}  // namespace kiv
