#include "course/integer_text.h"

#include <string>

#include "support/xml_attributes.h"
#include "support/xml_document.h"

namespace kiv {

int TextToInt(std::u16string_view text) {
  int value = 0;
  const std::string bytes = WideToUtf8(text);
  if (!ParseXmlInt(bytes, value)) {
    throw IntegerTextError("'" + bytes + "' n'est pas une valeur entière correcte");
  }
  return value;
}

}  // namespace kiv
