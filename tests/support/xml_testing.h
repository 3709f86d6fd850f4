#pragma once
// Small helpers for the XML module's tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/xml_document.h"

namespace kiv::testing {

// A document loaded from text; the test fails when the text does not load.
inline std::unique_ptr<TXmlDocument> ParseXml(std::string_view text, bool utf8 = false) {
  auto document = std::make_unique<TXmlDocument>();
  document->Utf8Mode = utf8;
  try {
    document->ReadFromText(text);
  } catch (const XmlError& error) {
    ADD_FAILURE() << "load failed: " << error.what() << "\n" << text;
  }
  return document;
}

// The message of the load failure, or "(loaded)".
inline std::string LoadError(std::string_view text, TXmlDocument* document = nullptr) {
  TXmlDocument own;
  try {
    (document ? *document : own).ReadFromText(text);
  } catch (const XmlError& error) {
    return error.what();
  }
  return "(loaded)";
}

}  // namespace kiv::testing
