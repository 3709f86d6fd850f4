// Loading the XML files of the course and SCO folders.
#include "platform/codepage.h"
#include "platform/files.h"
#include "support/file_functions.h"
#include "support/xml_document.h"

namespace kiv {

std::unique_ptr<TXmlDocument> LoadXmlDocument(std::string_view path, std::string_view mode) {
  if (!FileExists(path)) return nullptr;
  auto document = std::make_unique<TXmlDocument>();
  document->Utf8Mode = mode == "UTF8";
  const std::u16string text = ReadTextFile(path);
  if (!text.empty()) {
    try {
      document->ReadFromText(WideToAnsi(text));
    } catch (const XmlError&) {
      // A file that does not parse reads as a document with an empty root.
    }
  }
  return document;
}

TXmlRoot LoadXmlRoot(std::string_view path) {
  std::unique_ptr<TXmlDocument> document = LoadXmlDocument(path, "");
  return document ? TXmlRoot(std::move(document)) : TXmlRoot();
}

TXmlRoot LoadXmlRootUtf8(std::string_view path) {
  std::unique_ptr<TXmlDocument> document = LoadXmlDocument(path, "UTF8");
  return document ? TXmlRoot(std::move(document)) : TXmlRoot();
}

std::u16string NodeText(const TXmlNode& node) {
  const TXmlNode* first = node.Child(0);
  return first ? first->ValueWide() : node.ValueWide();
}

}  // namespace kiv
