#include "app/look.h"

#include "support/xml_document.h"

namespace kiv {

void TLook::Reset() { *this = TLook(); }

void TLook::LoadFromFile(std::string_view path) {
  Reset();
  TXmlRoot root = LoadXmlRootUtf8(path);
  if (root) ReadFromNode(root.get());
}

void TLook::ReadFromNode(const TXmlNode* node) {
  if (!node) return;
  Version = node->AttributeText("version", "");
  Width = node->AttributeInt("width", 0);
  Height = node->AttributeInt("height", 0);
  BGColor = node->AttributeText("bgcolor", "#000000");
  if (BGColor.empty()) BGColor = "#000000";
  Fps = static_cast<float>(node->AttributeInt("fps", 12));
}

}  // namespace kiv
