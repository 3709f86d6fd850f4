#pragma once
// The look settings of a SCO folder (_look/look.xml). The shell uses only the background colour,
// which the SCO player gets before its movie starts; the other settings are read and kept.
#include <string>
#include <string_view>

namespace kiv {

class TXmlNode;

class TLook {
 public:
  TLook() = default;

  // Back to the values of a look that read nothing.
  void Reset();
  // Reset, then the root element of the file (read as UTF-8), if there is one. A missing or
  // unreadable file leaves the reset values, so BGColor is then empty, not "#000000".
  void LoadFromFile(std::string_view path);
  // The root element's attributes; a null node changes nothing.
  void ReadFromNode(const TXmlNode* node);

  std::string Version;
  int Width = 0;
  int Height = 0;
  std::string BGColor;  // "#RRGGBB" as written; "#000000" when the attribute is missing or empty
  float Fps = 12.0f;
};

}  // namespace kiv
