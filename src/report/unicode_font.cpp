#include "report/unicode_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace kiv {
namespace {

constexpr char kDefaultFolder[] = "/usr/share/fonts/truetype/dejavu";
constexpr char kRegularFile[] = "DejaVuSans.ttf";
constexpr char kItalicFile[] = "DejaVuSans-Oblique.ttf";

std::string FontFolder() {
  const char* given = std::getenv("KIV_REPORT_FONTS");
  std::string folder = given != nullptr && *given != '\0' ? given : kDefaultFolder;
  if (folder.back() != '/') folder += '/';
  return folder;
}

void IgnoreError(HPDF_STATUS, HPDF_STATUS, void*) {}

// The identity map from the font's character codes (UTF-16 code units, which the PDF writer uses
// as character identifiers) to Unicode, in ranges that each keep their first byte, as a ToUnicode
// map must. The writer's own map is written with operators that only character-identifier maps
// allow, which text extraction then has to guess around.
std::string IdentityToUnicode() {
  std::vector<int> high_bytes;
  for (int high = 0; high < 0x100; ++high) {
    if (high < 0xD8 || high > 0xDF) high_bytes.push_back(high);  // no surrogates
  }
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr std::size_t kPerBlock = 100;  // the most one block may hold
  for (std::size_t first = 0; first < high_bytes.size(); first += kPerBlock) {
    const std::size_t count = std::min(kPerBlock, high_bytes.size() - first);
    map += std::to_string(count) + " beginbfrange\n";
    for (std::size_t i = first; i < first + count; ++i) {
      char line[40];
      const int high = high_bytes[i];
      std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
      map += line;
    }
    map += "endbfrange\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

void ReplaceToUnicode(HPDF_Font font) {
  const auto* attr = static_cast<HPDF_FontAttr>(font->attr);
  if (attr == nullptr || attr->cmap_stream == nullptr || attr->cmap_stream->stream == nullptr) {
    return;
  }
  static const std::string map = IdentityToUnicode();
  HPDF_Stream stream = attr->cmap_stream->stream;
  HPDF_MemStream_FreeData(stream);
  HPDF_Stream_WriteStr(stream, map.c_str());
}

HPDF_Font Load(HPDF_Doc pdf, const std::string& file, bool embed) {
  if (!FileExists(file)) return nullptr;
  HPDF_UseUTFEncodings(pdf);
  const char* name = HPDF_LoadTTFontFromFile(pdf, file.c_str(), embed ? HPDF_TRUE : HPDF_FALSE);
  HPDF_Font font = name != nullptr ? HPDF_GetFont(pdf, name, "UTF-8") : nullptr;
  if (font == nullptr) {
    HPDF_ResetError(pdf);
    return nullptr;
  }
  ReplaceToUnicode(font);
  return font;
}

// A face loaded into a document of its own for measuring, its advances asked once per character.
class Face {
 public:
  explicit Face(std::string file)
      : file_(std::move(file)), pdf_(HPDF_New(IgnoreError, nullptr), HPDF_Free) {
    if (pdf_ != nullptr) font_ = Load(pdf_.get(), file_, false);
    if (font_ != nullptr) widths_.assign(0x10000, -1);
  }
  bool Loaded() const { return font_ != nullptr; }
  const std::string& File() const { return file_; }
  double Advance(char16_t ch) {
    float& width = widths_[ch];
    if (width < 0) width = static_cast<float>(HPDF_Font_GetUnicodeWidth(font_, ch));
    return width;
  }

 private:
  std::string file_;
  std::unique_ptr<HPDF_Doc_Rec, decltype(&HPDF_Free)> pdf_;
  HPDF_Font font_ = nullptr;
  std::vector<float> widths_;
};

// The faces, found and loaded on first use; without a regular face the font is not available.
class Faces {
 public:
  Faces() {
    const std::string folder = FontFolder();
    regular_ = std::make_unique<Face>(folder + kRegularFile);
    if (!regular_->Loaded()) {
      std::fprintf(stderr,
                   "kivplayer: the report font %s cannot be read: characters outside "
                   "Windows-1252 print as \"?\"\n",
                   regular_->File().c_str());
      regular_.reset();
      return;
    }
    italic_ = std::make_unique<Face>(folder + kItalicFile);
    if (!italic_->Loaded()) italic_.reset();
  }
  // nullptr when the font is not available; the regular face stands in for a missing italic one.
  Face* Get(bool italic) const { return italic && italic_ ? italic_.get() : regular_.get(); }

 private:
  std::unique_ptr<Face> regular_, italic_;
};

const Faces& AllFaces() {
  static const Faces faces;
  return faces;
}

}  // namespace

bool UnicodeFontAvailable() { return AllFaces().Get(false) != nullptr; }

double UnicodeFontAdvance(char16_t ch, bool italic) {
  Face* face = AllFaces().Get(italic);
  return face != nullptr ? face->Advance(ch) : -1;
}

HPDF_Font LoadUnicodeFont(HPDF_Doc pdf, bool italic) {
  const Face* face = AllFaces().Get(italic);
  return face != nullptr ? Load(pdf, face->File(), true) : nullptr;
}

}  // namespace kiv
