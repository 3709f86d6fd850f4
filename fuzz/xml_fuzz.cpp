// Loads arbitrary bytes as an XML document in both modes, then reads and writes what loaded:
// no input may crash, hang or read outside its bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/xml_document.h"

namespace {

void Exercise(std::string_view text, bool utf8, kiv::TXmlOutputLayout layout) {
  kiv::TXmlDocument document;
  document.Utf8Mode = utf8;
  document.OutputLayout = layout;
  try {
    document.ReadFromText(text);
  } catch (const kiv::XmlError&) {
    // Malformed text is refused; the root is then still there to read.
  }
  kiv::TXmlNode* root = document.Root();
  (void)root->WriteToText();
  (void)root->ValueWide();
  (void)kiv::NodeText(*root);
  (void)root->FindNode("x");
  (void)root->FindNode("/a/b");
  for (int i = 0; i < root->AttributeCount() && i < 4; ++i) {
    (void)root->AttributeInt(root->AttributeEntry(i).substr(0, root->AttributeEntry(i).find('=')),
                             0);
  }
  for (int i = 0; i < root->ChildCount() && i < 8; ++i) {
    kiv::TXmlNode* child = root->Child(i);
    (void)child->ValueWide();
    (void)child->WriteToText();
  }
  for (const auto& node : document.ExtraNodes) (void)node->WriteToText();
  // Loading again replaces everything of the first load, also from a text of that load.
  try {
    document.ReadFromText(root->WriteToText());
  } catch (const kiv::XmlError&) {
  }
  try {
    const kiv::TXmlNode* again = document.Root();
    document.ReadFromText(again->Value().empty() ? again->Name() : again->Value());
  } catch (const kiv::XmlError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Exercise(text, false, kiv::TXmlOutputLayout::Compact);
  Exercise(text, true, kiv::TXmlOutputLayout::Indented);
  return 0;
}
