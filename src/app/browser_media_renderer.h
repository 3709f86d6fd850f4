#pragma once
// The media renderer of reports when a browser is at hand: SWF movies show their first frame as
// the windowed player's Flash runtime (the Ruffle bundle) paints it in a headless Chromium, and
// formulas are Chromium's own MathML rendering in the 200 by 100 pixel area. JPEG and BMP images,
// and anything else, go to the native renderer.
//
// One browser serves the renderer's whole life: it is started when the first movie or formula
// needs it and ended by the destructor, so a renderer made for one report run (TReportMediaScope)
// ends it when the report is done or fails. When Chromium or the Ruffle bundle is missing, or the
// browser fails, the bitmap stays white and the report's one media note says why and what to
// install. A file that is not an SWF movie ("FWS", "CWS" or "ZWS" first) is noted at once.
#include <memory>
#include <string>

#include "report/media_native_renderer.h"
#include "report/media_renderer.h"

namespace kiv {

struct TBrowserRenderSetup {
  std::string Chromium;      // the browser program (a path, or a name on PATH)
  std::string RuffleFolder;  // holds ruffle.js and its files; empty when none was found
  // A movie that shows nothing by then stays white; the wait includes loading it.
  int FirstFrameTimeoutMs = 10000;
  // A report prints inside a modal command: the time its movies spend waiting for frames that
  // never come is bounded too. Each movie waits at most what is left of this, and once it is
  // used up the report's other movies are not waited for (white, and noted).
  int MovieWaitBudgetMs = 20000;
};

// KIV_CHROMIUM or "chromium"; KIV_RUFFLE_DIR, else node_modules/@ruffle-rs/ruffle of KIV_WEB_DIR,
// else of a web folder found upwards from the program's folder or the current folder, else of the
// source tree's web folder.
TBrowserRenderSetup DefaultBrowserRenderSetup();

class TBrowserMediaRenderer : public TMediaRenderer {
 public:
  explicit TBrowserMediaRenderer(TBrowserRenderSetup setup = DefaultBrowserRenderSetup());
  ~TBrowserMediaRenderer() override;
  TBrowserMediaRenderer(const TBrowserMediaRenderer&) = delete;
  TBrowserMediaRenderer& operator=(const TBrowserMediaRenderer&) = delete;

  std::shared_ptr<TBitmap> Render(const TMediaRequest& request) override;

  // The browser's process id while it runs, else -1.
  int BrowserProcessId() const;

 private:
  class TSession;
  std::shared_ptr<TBitmap> RenderFormula(const std::string& markup, int width, int height);
  std::shared_ptr<TBitmap> RenderMovie(const std::string& path, int width, int height);
  // The running session, started on first use; nullptr (with failure_ set) when it cannot run.
  TSession* Session();
  // After a failure: a browser that crashed or stopped answering is ended, and the next picture
  // starts a fresh one, a few times at most.
  void DropBrokenSession(const std::string& reason);
  static constexpr int kMaxRestarts = 2;

  TBrowserRenderSetup setup_;
  TNativeMediaRenderer native_;
  std::unique_ptr<TSession> session_;
  std::string failure_;  // why the browser is not available, once that is known
  int restarts_ = 0;
  int waited_in_vain_ms_ = 0;  // by movies that showed no frame
};

// Makes a browser renderer the current media renderer for one report run.
class TReportMediaScope {
 public:
  TReportMediaScope() : scope_(renderer_) {}

 private:
  TBrowserMediaRenderer renderer_;
  TScopedMediaRenderer scope_;
};

}  // namespace kiv
