#include "support/xml_document.h"

#include "support/xml_reader.h"
#include "support/xml_storage.h"

namespace kiv {

TXmlDocument::TXmlDocument()
    : storage_(std::make_unique<XmlStorage>(std::string())),
      root_(new (*storage_) TXmlNode(this)) {}

TXmlDocument::~TXmlDocument() {
  // Every node lives in the storage: release them before it goes.
  ExtraNodes.clear();
  root_.reset();
}

void TXmlDocument::ReadFromText(std::string_view text) { XmlReader(*this).Load(std::string(text)); }

void TXmlDocument::ReadFromText(std::string&& text) { XmlReader(*this).Load(std::move(text)); }

}  // namespace kiv
