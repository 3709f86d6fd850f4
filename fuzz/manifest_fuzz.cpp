// Reads arbitrary bytes as a course manifest, as the player loads one (8-bit mode): no input may
// crash, hang or read outside its bytes; a mastery score that is no integer is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "course/integer_text.h"
#include "course/parcours.h"
#include "support/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kiv::TXmlDocument document;
  try {
    document.ReadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kiv::XmlError&) {
    // A manifest that does not parse reads as an empty root, as the player reads it.
  }
  kiv::TParcours course;
  try {
    course.ReadManifest(*document.Root());
  } catch (const kiv::Error&) {
    return 0;  // a mastery score that is not an integer
  }
  for (int i = 0; i < course.Count(); ++i) {
    (void)kiv::FolderName(i + 1);
    (void)course.SCO(i)->Title.size();
  }
  return 0;
}
