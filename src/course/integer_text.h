#pragma once
// The system's conversion of a text to an integer, with its error message.
#include <string_view>

#include "platform/error.h"

namespace kiv {

// "'%s' n'est pas une valeur entière correcte", %s being the text (UTF-8 in the message).
class IntegerTextError : public Error {
 public:
  using Error::Error;
};

// A 32-bit integer as the XML module's AttributeInt reads one: leading spaces, an optional sign,
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". IntegerTextError for
// anything else, trailing characters included.
int TextToInt(std::u16string_view text);

}  // namespace kiv
