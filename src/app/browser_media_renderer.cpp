#include "app/browser_media_renderer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <strings.h>
#include <vector>

#include <stb/stb_image.h>

#include "support/base64.h"
#include "browser/devtools_pipe.h"
#include "flashhost/web_movie_address.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/source_tree.h"
#include "platform/utf8.h"
#include "report/image_decoder.h"
#include "support/swf_body.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using std::chrono::milliseconds;

// The page and everything it loads come from this made-up origin: each request is answered by
// us through request interception, so nothing reaches the network and no port is opened.
constexpr std::string_view kOrigin = "https://kiv.invalid";
constexpr std::string_view kChromiumHint = "needs Chromium: apt-get install chromium";
constexpr std::string_view kRuffleHint =
    "needs the Ruffle bundle: run scripts/web-deps.sh or set KIV_RUFFLE_DIR";

// Pages shorter than about 150 pixels count as hidden and are never painted, so the viewport
// stays large and each picture is clipped out of its top-left corner.
constexpr int kViewportWidth = 800;
constexpr int kViewportHeight = 600;

constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>kivplayer media</title>
<style>
html, body { margin: 0; padding: 0; background: #fff; overflow: hidden; }
#box { position: absolute; left: 0; top: 0; overflow: hidden; background: #fff; }
#box ruffle-player { display: block; }
.formula { box-sizing: border-box; width: 100%; height: 100%; padding: 0 4px;
           display: flex; align-items: center; justify-content: flex-start; }
math { font-family: "DejaVu Math TeX Gyre", math; font-size: 20px; color: #000; }
</style></head>
<body><div id="box"></div><script src="/render.js"></script></body></html>
)html";

// The page's code, a file of its own so that the page's policy allows no inline script: markup
// from a report cannot run code of its own (event attributes and script elements stay inert).
constexpr char kPageScript[] = R"js("use strict";
let rufflePromise = null;
function loadRuffle() {
  if (!rufflePromise) {
    rufflePromise = new Promise((ok, fail) => {
      window.RufflePlayer = window.RufflePlayer || {};
      window.RufflePlayer.config = { publicPath: "/ruffle/", polyfills: false, logLevel: "error" };
      const script = document.createElement("script");
      script.src = "/ruffle/ruffle.js";
      script.onload = ok;
      script.onerror = () => fail(new Error("ruffle.js did not load"));
      document.head.appendChild(script);
    });
  }
  return rufflePromise;
}
function box(width, height) {
  const element = document.getElementById("box");
  element.replaceChildren();
  element.style.width = width + "px";
  element.style.height = height + "px";
  return element;
}
function nextFrame() { return new Promise((ok) => requestAnimationFrame(() => ok())); }
async function frames(count) { for (let i = 0; i < count; ++i) await nextFrame(); }

const mathNamespace = "http://www.w3.org/1998/Math/MathML";
// Markup in the MathML namespace (any prefix) is taken as XML; other markup (no namespace, HTML
// entities) as HTML, inside a math element when it has none of its own.
function formulaNodes(holder, markup) {
  const xml = new DOMParser().parseFromString(markup, "application/xml");
  const root = xml.documentElement;
  if (!xml.querySelector("parsererror") && root && root.namespaceURI === mathNamespace) {
    holder.appendChild(document.importNode(root, true));
    return;
  }
  holder.innerHTML = markup;
  if (!holder.querySelector("math")) holder.innerHTML = "<math>" + markup + "</math>";
}
async function showFormula(markup, width, height) {
  const holder = document.createElement("div");
  holder.className = "formula";
  formulaNodes(holder, markup);
  box(width, height).appendChild(holder);
  await document.fonts.ready;
  // A formula larger than the area is made smaller until it fits.
  const math = holder.getElementsByTagNameNS(mathNamespace, "math")[0];
  if (math) {
    const rect = math.getBoundingClientRect();
    const scale = Math.min(1, (width - 8) / Math.max(rect.width, 1), height / Math.max(rect.height, 1));
    if (scale < 1) math.style.fontSize = (20 * scale) + "px";
  }
  await frames(1);  // laid out and painted once; the capture waits for a fresh frame itself
  return math ? "formula" : "no math element";
}

// Whether the player's canvas shows the movie's first frame. Before the movie is read the
// canvas is plain white. Once it is read (metadata), the first picture that is not plain white
// is the first frame; while it stays white, one pixel is set to a colour the runtime never
// leaves there (it repaints the whole canvas each time it draws), and the first picture drawn
// over it is the first frame, white as it may be.
function showsFirstFrame(canvas, state) {
  if (!canvas || canvas.width === 0 || canvas.height === 0) return false;
  const context = canvas.getContext("2d");
  if (!context) return true;  // another renderer: its canvas cannot be read back here
  const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
  if (state.marked) return !(data[0] === 1 && data[1] === 2 && data[2] === 3 && data[3] === 255);
  for (let i = 0; i < data.length; ++i) if (data[i] !== 255) return true;
  context.putImageData(new ImageData(new Uint8ClampedArray([1, 2, 3, 255]), 1, 1), 0, 0);
  state.marked = true;
  return false;
}
async function showMovie(url, width, height, timeoutMs) {
  // The wait counts from the request: loading the runtime and the movie are part of it.
  const deadline = performance.now() + timeoutMs;
  await loadRuffle();
  const element = box(width, height);
  const player = window.RufflePlayer.newest().createPlayer();
  player.style.width = width + "px";
  player.style.height = height + "px";
  element.appendChild(player);
  const api = player.ruffle();
  await api.load({
    url, autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, preloader: false,
    letterbox: "off", contextMenu: "off", preferredRenderer: "canvas", allowScriptAccess: false,
    warnOnUnsupportedContent: false, openUrlMode: "deny", quality: "high", scale: "showAll",
    logLevel: "error",
  });
  // The movie is served cut after its first frame; its picture is copied out of the canvas in
  // the animation frame in which it appears, and the movie is stopped.
  const state = { marked: false };
  for (;;) {
    await nextFrame();
    const canvas = player.shadowRoot && player.shadowRoot.querySelector("canvas");
    if (api.metadata && showsFirstFrame(canvas, state)) {
      const copy = document.createElement("canvas");
      copy.width = width;
      copy.height = height;
      const context = copy.getContext("2d");
      context.fillStyle = "#fff";
      context.fillRect(0, 0, width, height);
      context.drawImage(canvas, 0, 0, width, height);
      const picture = copy.toDataURL("image/png");
      if (typeof api.suspend === "function") api.suspend();
      element.replaceChildren();
      return picture;
    }
    if (performance.now() > deadline) throw new Error("the movie showed no frame");
  }
}
)js";

constexpr char kPagePolicy[] =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' data: blob:; worker-src 'self' blob:";

// The markup of a formula request: the query is "sMML=" markup "&sWidth=...&sHeight=...".
std::string FormulaMarkup(std::string_view query) {
  std::string_view markup = query;
  if (markup.starts_with("sMML=")) markup.remove_prefix(5);
  const std::size_t end = markup.rfind("&sWidth=");
  if (end != std::string_view::npos) markup = markup.substr(0, end);
  return std::string(markup);
}

std::string ShortText(const std::string& text) {
  constexpr std::size_t kShown = 60;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

// The markup comes as the export document holds it, in the XML module's UTF-8 (each surrogate on
// its own); the page takes standard UTF-8.
std::string MarkupAsUtf8(const std::string& markup) { return EncodeUtf8(Utf8ToWide(markup)); }

std::string ContentType(std::string_view name) {
  const std::string extension = LowerExtension(name);
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".js") return "text/javascript";
  if (extension == ".wasm") return "application/wasm";
  if (extension == ".swf") return "application/x-shockwave-flash";
  if (extension == ".json" || extension == ".map") return "application/json";
  return "application/octet-stream";
}

std::uint32_t Little32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void PutLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The movie cut after its first frame (tags up to the first ShowFrame, then End), as a plain
// SWF file: the runtime then cannot show anything but the first frame, however fast its clock
// runs before the first picture is taken. Compressed movies (zlib or LZMA) are served unpacked.
// Movies it cannot cut (damaged streams, a single frame) are served as they are.
std::optional<std::string> FirstFrameOnly(std::string_view movie) {
  if (movie.size() < 8 || !HasSwfSignature(movie)) return std::nullopt;
  const std::uint32_t length = Little32(movie, 4);
  if (length < 8 || length > (1u << 30)) return std::nullopt;
  // A compressed body gives what it holds, as far as it is undamaged.
  std::string body = movie.starts_with("FWS") ? std::string(movie.substr(8))
                                              : UnpackSwfBody(movie, length - 8, length - 8).Bytes;
  if (body.empty()) return std::nullopt;
  const std::size_t rect_bits = 5 + 4 * (static_cast<unsigned char>(body[0]) >> 3);
  const std::size_t header = (rect_bits + 7) / 8 + 4;  // frame rect, rate, count
  std::size_t at = header;
  while (at + 2 <= body.size()) {
    const unsigned record = static_cast<unsigned char>(body[at]) | static_cast<unsigned char>(body[at + 1]) << 8;
    const unsigned code = record >> 6;
    std::size_t size = record & 0x3F;
    at += 2;
    if (size == 0x3F) {
      if (at + 4 > body.size()) return std::nullopt;
      size = Little32(body, at);
      at += 4;
    }
    if (size > body.size() - at) return std::nullopt;
    at += size;
    if (code == 0) return std::nullopt;  // End before any ShowFrame: nothing to cut
    if (code != 1) continue;
    if (at + 2 > body.size() || (body[at] == 0 && body[at + 1] == 0)) return std::nullopt;  // one frame
    body.resize(at);
    body.append(2, '\0');  // End
    body[header - 2] = 1;  // frame count
    body[header - 1] = 0;
    std::string file = "FWS";
    file += movie[3];
    file.append(4, '\0');
    file += body;
    PutLittle32(file, 4, static_cast<std::uint32_t>(file.size()));
    return file;
  }
  return std::nullopt;
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string RuffleIn(const fs::path& web) {
  const fs::path folder = web / "node_modules" / "@ruffle-rs" / "ruffle";
  std::error_code error;
  return fs::is_regular_file(folder / "ruffle.js", error) ? folder.string() : "";
}

std::string FindRuffleUpwards(fs::path folder) {
  std::error_code error;
  for (int depth = 0; depth < 8 && !folder.empty(); ++depth) {
    std::string found = RuffleIn(folder / "web");
    if (!found.empty()) return found;
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return "";
}

}  // namespace

TBrowserRenderSetup DefaultBrowserRenderSetup() {
  TBrowserRenderSetup setup;
  setup.Chromium = EnvText("KIV_CHROMIUM");
  if (setup.Chromium.empty()) setup.Chromium = "chromium";
  // Folders from the environment are the user's: a relative one is under the working folder.
  setup.RuffleFolder = FromWorkingFolder(EnvText("KIV_RUFFLE_DIR"));
  if (setup.RuffleFolder.empty() && !EnvText("KIV_WEB_DIR").empty()) {
    setup.RuffleFolder = RuffleIn(FromWorkingFolder(EnvText("KIV_WEB_DIR")));
  }
  std::error_code error;
  if (setup.RuffleFolder.empty()) {
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) setup.RuffleFolder = FindRuffleUpwards(program.parent_path());
  }
  if (setup.RuffleFolder.empty()) {
    const fs::path current = fs::current_path(error);
    if (!error) setup.RuffleFolder = FindRuffleUpwards(current);
  }
  if (setup.RuffleFolder.empty()) {
    setup.RuffleFolder = RuffleIn(fs::path(SourceTreeFolder()) / "web");
  }
  return setup;
}

// One headless browser with one page of ours, which shows one picture at a time in its top-left
// corner; the page's files and the movies are handed to it from here.
class TBrowserMediaRenderer::TSession {
 public:
  explicit TSession(const TBrowserRenderSetup& setup) : setup_(setup) {
    TBrowserLaunch launch;
    launch.Program = setup.Chromium;
    // Without a running audio context the runtime hides each new player for 200 ms before it
    // plays; the sound itself is muted.
    launch.ExtraFlags = {"--autoplay-policy=no-user-gesture-required"};
    pipe_ = std::make_unique<TDevToolsPipe>(launch);
    pipe_->OnEvent = [this](const TDevToolsEvent& event) { OnEvent(event); };
    const Json target = pipe_->Call("Target.createTarget", {{"url", "about:blank"}});
    const Json attached = pipe_->Call(
        "Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}});
    session_ = attached.at("sessionId").get<std::string>();
    Call("Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}}})}});
    Call("Page.enable");
    SetViewport(kViewportWidth, kViewportHeight);
    Call("Page.navigate", {{"url", std::string(kOrigin) + "/render.html"}});
    pipe_->WaitForEvent("Page.loadEventFired", session_);
  }

  int ProcessId() const { return pipe_->ProcessId(); }
  // True once the browser or its page has gone: the session is of no more use.
  bool Broken() const { return broken_ || !pipe_->Running(); }

  std::shared_ptr<TBitmap> Formula(const std::string& markup, int width, int height) {
    Show("showFormula(" + Quote(markup) + ", " + std::to_string(width) + ", " +
             std::to_string(height) + ")",
         milliseconds(15000), width, height);
    return Capture(width, height);
  }

  // The movie's first frame, waited for timeout milliseconds at most.
  std::shared_ptr<TBitmap> Movie(const std::string& path, int width, int height, int timeout) {
    movies_.push_back(path);
    const std::string url = std::string(kOrigin) + "/movie/" + std::to_string(movies_.size() - 1) +
                            "/" + PercentEncode(NamePart(path), false);
    // The page gives up by itself at the timeout; a page that does not (a movie's script holding
    // it) is given a little more, then the browser is ended.
    const Json picture =
        Show("showMovie(" + Quote(url) + ", " + std::to_string(width) + ", " +
                 std::to_string(height) + ", " + std::to_string(timeout) + ")",
             milliseconds(timeout + 5000), width, height);
    constexpr std::string_view kPngUrl = "data:image/png;base64,";
    if (!picture.is_string() || !picture.get<std::string>().starts_with(kPngUrl)) {
      throw BrowserError("the page gave no picture of the movie");
    }
    return Decode(picture.get<std::string>().substr(kPngUrl.size()), width, height);
  }

 private:
  static std::string Quote(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  Json Call(const std::string& method, const Json& params = Json::object(),
            milliseconds timeout = TDevToolsPipe::kDefaultTimeout) {
    try {
      return pipe_->Call(method, params, session_, timeout);
    } catch (const BrowserTimeout&) {
      broken_ = true;  // the page may be stuck: a fresh browser for the next picture
      throw;
    } catch (const BrowserError&) {
      if (crashed_) broken_ = true;
      throw;
    }
  }

  void SetViewport(int width, int height) {
    Call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
    viewport_width_ = width;
    viewport_height_ = height;
  }

  // Runs a function of the page and waits for its promise's value; its exception is a
  // BrowserError.
  Json Show(const std::string& expression, milliseconds timeout, int width, int height) {
    if (width > viewport_width_ || height > viewport_height_) {
      SetViewport(std::max(width, viewport_width_), std::max(height, viewport_height_));
    }
    const Json result = Call("Runtime.evaluate",
                             {{"expression", expression}, {"awaitPromise", true},
                              {"returnByValue", true}},
                             timeout);
    if (result.contains("exceptionDetails")) {
      const Json& details = result["exceptionDetails"];
      std::string text = details.value("text", std::string("exception"));
      if (details.contains("exception") && details["exception"].contains("description")) {
        text = details["exception"]["description"].get<std::string>();
        const std::size_t line = text.find('\n');
        if (line != std::string::npos) text.erase(line);
      }
      throw BrowserError(text);
    }
    return result.contains("result") ? result["result"].value("value", Json()) : Json();
  }

  std::shared_ptr<TBitmap> Capture(int width, int height) {
    const Json shot = Call(
        "Page.captureScreenshot",
        {{"format", "png"},
         {"clip", {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}, {"scale", 1}}}});
    return Decode(shot.at("data").get<std::string>(), width, height);
  }

  // A base64 PNG image as a bitmap of the wanted size.
  static std::shared_ptr<TBitmap> Decode(const std::string& base64, int width, int height) {
    const std::optional<std::string> png = Base64Decode(base64);
    if (!png) throw BrowserError("the picture is not base64");
    int got_width = 0, got_height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()),
                                            static_cast<int>(png->size()), &got_width, &got_height,
                                            &channels, 3);
    if (pixels == nullptr) throw BrowserError("the picture is not a PNG image");
    TBitmap bitmap(got_width, got_height);
    std::copy(pixels, pixels + static_cast<std::size_t>(got_width) * got_height * 3,
              bitmap.Pixels.begin());
    stbi_image_free(pixels);
    if (got_width != width || got_height != height) bitmap = ScaleBitmap(std::move(bitmap), width, height);
    return std::make_shared<TBitmap>(std::move(bitmap));
  }

  void OnEvent(const TDevToolsEvent& event) {
    if (event.Method == "Fetch.requestPaused") {
      Serve(event.Params);
    } else if (event.Method == "Inspector.targetCrashed" || event.Method == "Inspector.detached" ||
               event.Method == "Target.detachedFromTarget") {
      crashed_ = true;
    }
  }

  // Answers a request of the page: the page itself, the Ruffle bundle, and the movies asked
  // for so far; anything else is not found.
  void Serve(const Json& params) {
    const std::string id = params.value("requestId", std::string());
    std::string url = params.contains("request") ? params["request"].value("url", std::string()) : "";
    std::optional<std::string> body;
    std::string type;
    if (url.starts_with(kOrigin)) {
      std::string path = url.substr(kOrigin.size());
      path = path.substr(0, path.find_first_of("?#"));
      try {
        if (path == "/render.html") {
          body = std::string(kPage);
          type = ContentType(path);
        } else if (path == "/render.js") {
          body = std::string(kPageScript);
          type = ContentType(path);
        } else if (path.starts_with("/ruffle/") && !setup_.RuffleFolder.empty()) {
          const std::string name = path.substr(8);
          if (!name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos) {
            body = ReadFileBytes(JoinPath(setup_.RuffleFolder, name));
            type = ContentType(name);
          }
        } else if (path.starts_with("/movie/")) {
          const std::size_t slash = path.find('/', 7);
          const std::string number = path.substr(7, slash == std::string::npos ? 0 : slash - 7);
          if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit)) {
            const std::size_t index = std::stoul(number);
            if (index < movies_.size()) {
              body = ReadFileBytes(movies_[index]);
              if (body) {
                if (std::optional<std::string> first = FirstFrameOnly(*body)) body = std::move(first);
              }
              type = ContentType(".swf");
            }
          }
        }
      } catch (const std::exception&) {
        body.reset();  // unreadable: not found
      }
    }
    Json answer = {{"requestId", id}};
    if (body) {
      answer["responseCode"] = 200;
      answer["responseHeaders"] = Json::array({{{"name", "Content-Type"}, {"value", type}},
                                               {{"name", "Cache-Control"}, {"value", "no-store"}},
                                               {{"name", "Content-Security-Policy"}, {"value", kPagePolicy}}});
      answer["body"] = Base64Encode(*body);
    } else {
      answer["responseCode"] = 404;
      answer["responseHeaders"] = Json::array({{{"name", "Content-Type"}, {"value", "text/plain"}}});
      answer["body"] = Base64Encode("not found");
    }
    pipe_->Send("Fetch.fulfillRequest", answer, session_);
  }

  TBrowserRenderSetup setup_;
  std::unique_ptr<TDevToolsPipe> pipe_;
  std::string session_;
  std::vector<std::string> movies_;
  int viewport_width_ = 0, viewport_height_ = 0;
  bool crashed_ = false;
  bool broken_ = false;
};

TBrowserMediaRenderer::TBrowserMediaRenderer(TBrowserRenderSetup setup) : setup_(std::move(setup)) {}

TBrowserMediaRenderer::~TBrowserMediaRenderer() = default;

int TBrowserMediaRenderer::BrowserProcessId() const {
  return session_ ? session_->ProcessId() : -1;
}

TBrowserMediaRenderer::TSession* TBrowserMediaRenderer::Session() {
  if (session_) return session_.get();
  if (!failure_.empty()) return nullptr;
  try {
    session_ = std::make_unique<TSession>(setup_);
  } catch (const std::exception& failure) {
    failure_ = failure.what();
    session_.reset();
  }
  return session_.get();
}

void TBrowserMediaRenderer::DropBrokenSession(const std::string& reason) {
  if (!session_ || !session_->Broken()) return;
  session_.reset();  // ends that browser
  // A browser that crashes or hangs again and again is given up for the rest of the report.
  if (++restarts_ > kMaxRestarts) failure_ = reason;
}

std::shared_ptr<TBitmap> TBrowserMediaRenderer::Render(const TMediaRequest& request) {
  const std::size_t mark = request.Movie.find('?');
  const std::string path = request.Movie.substr(0, mark);
  const std::string_view name = NamePart(path);
  const bool formula = name.size() == kFormulaMovieName.size() &&
                       strncasecmp(name.data(), kFormulaMovieName.data(), name.size()) == 0;
  if (!formula && LowerExtension(name) != ".swf") return native_.Render(request);
  const int width = std::max(request.Width, 0);
  const int height = std::max(request.Height, 0);
  if (width == 0 || height == 0) return std::make_shared<TBitmap>(width, height);
  if (formula) {
    const std::string markup =
        FormulaMarkup(mark == std::string::npos ? std::string_view() : std::string_view(request.Movie).substr(mark + 1));
    return RenderFormula(markup, width, height);
  }
  return RenderMovie(path, width, height);
}

std::shared_ptr<TBitmap> TBrowserMediaRenderer::RenderFormula(const std::string& markup, int width,
                                                              int height) {
  const std::string shown = ShortText(markup);
  if (FindExecutable(setup_.Chromium).empty()) {
    media_notes::Add("MathML formula, " + std::string(kChromiumHint), shown);
    return std::make_shared<TBitmap>(width, height);
  }
  TSession* session = Session();
  if (session == nullptr) {
    media_notes::Add("MathML formula, the browser failed: " + failure_, shown);
    return std::make_shared<TBitmap>(width, height);
  }
  try {
    return session->Formula(MarkupAsUtf8(markup), width, height);
  } catch (const std::exception& failure) {
    DropBrokenSession(failure.what());
    media_notes::Add("MathML formula, not drawn by the browser", shown + ": " + failure.what());
    return std::make_shared<TBitmap>(width, height);
  }
}

std::shared_ptr<TBitmap> TBrowserMediaRenderer::RenderMovie(const std::string& path, int width,
                                                            int height) {
  auto white = [&] { return std::make_shared<TBitmap>(width, height); };
  // A file that is not a movie at all is known from its first bytes: no browser waits for it.
  std::optional<std::string> movie;
  try {
    movie = ReadRegularFile(path, kMaxMediaFileBytes);
  } catch (const Error& failure) {
    media_notes::Add("unreadable SWF movie", path + ": " + failure.what());
    return white();
  }
  if (!movie) {
    media_notes::Add("unreadable SWF movie", path + ": missing file");
    return white();
  }
  if (!HasSwfSignature(*movie)) {
    media_notes::Add("not an SWF movie", path);
    return white();
  }
  movie.reset();
  if (FindExecutable(setup_.Chromium).empty()) {
    media_notes::Add("SWF movie, " + std::string(kChromiumHint), path);
    return white();
  }
  std::error_code error;
  if (setup_.RuffleFolder.empty() ||
      !fs::is_regular_file(fs::path(setup_.RuffleFolder) / "ruffle.js", error)) {
    media_notes::Add("SWF movie, " + std::string(kRuffleHint), path);
    return white();
  }
  const int budget_left = setup_.MovieWaitBudgetMs - waited_in_vain_ms_;
  if (budget_left <= 0) {
    media_notes::Add("SWF movie, not waited for: this report's movies already waited " +
                         std::to_string(setup_.MovieWaitBudgetMs / 1000) +
                         " s in all for frames that never came",
                     path);
    return white();
  }
  TSession* session = Session();
  if (session == nullptr) {
    media_notes::Add("SWF movie, the browser failed: " + failure_, path);
    return white();
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    return session->Movie(path, width, height, std::min(setup_.FirstFrameTimeoutMs, budget_left));
  } catch (const std::exception& failure) {
    const auto waited = std::chrono::steady_clock::now() - start;
    waited_in_vain_ms_ += static_cast<int>(std::chrono::duration_cast<milliseconds>(waited).count());
    DropBrokenSession(failure.what());
    media_notes::Add("SWF movie, not drawn by the browser", path + ": " + failure.what());
    return white();
  }
}

}  // namespace kiv
