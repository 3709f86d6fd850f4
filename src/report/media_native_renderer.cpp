#include "report/media_native_renderer.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "report/image_decoder.h"

namespace kiv {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The markup of a formula request, shortened for a message.
std::string FormulaText(std::string_view query) {
  std::string_view markup = query;
  if (markup.starts_with("sMML=")) markup.remove_prefix(5);
  const std::size_t end = markup.rfind("&sWidth=");
  if (end != std::string_view::npos) markup = markup.substr(0, end);
  constexpr std::size_t kShown = 60;
  if (markup.size() <= kShown) return std::string(markup);
  return std::string(markup.substr(0, kShown)) + "...";
}

}  // namespace

std::shared_ptr<TBitmap> TNativeMediaRenderer::Render(const TMediaRequest& request) {
  const int width = std::max(request.Width, 0);
  const int height = std::max(request.Height, 0);
  const std::size_t mark = request.Movie.find('?');
  const std::string path = request.Movie.substr(0, mark);
  const std::string_view query =
      mark == std::string::npos ? std::string_view() : std::string_view(request.Movie).substr(mark + 1);
  const std::string extension = LowerExtension(path);

  auto white = [&] { return std::make_shared<TBitmap>(width, height); };
  if (SameIgnoringCase(NamePart(path), kFormulaMovieName)) {
    media_notes::Add("MathML formula", FormulaText(query));
    return white();
  }
  if (extension == ".swf") {
    media_notes::Add("SWF movie", path);
    return white();
  }
  const bool jpeg = extension == ".jpg" || extension == ".jpeg";
  if (!jpeg && extension != ".bmp") {
    media_notes::Add("file of unknown kind", path);
    return white();
  }
  if (width == 0 || height == 0) {
    // Nothing to draw; a missing file is still worth a note.
    if (!FileExists(path)) media_notes::Add("unreadable image", path + ": missing file");
    return white();
  }
  std::optional<std::string> bytes;
  std::string error;
  try {
    bytes = ReadRegularFile(path, kMaxMediaFileBytes);
  } catch (const Error& failure) {
    error = failure.what();
  }
  if (!bytes) {
    media_notes::Add("unreadable image", path + (error.empty() ? ": missing file" : ": " + error));
    return white();
  }
  std::optional<TBitmap> image = jpeg ? DecodeJpeg(*bytes, &error) : DecodeBmp(*bytes, &error);
  if (!image) {
    media_notes::Add("unreadable image", path + ": " + error);
    return white();
  }
  return std::make_shared<TBitmap>(ScaleBitmap(std::move(*image), width, height));
}

}  // namespace kiv
