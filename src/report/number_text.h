#pragma once
// Number attributes of export documents, converted as the system converts text to numbers.
#include <string_view>

#include "platform/error.h"

namespace kiv {

// "'%s' n'est pas une valeur à virgule flottante correcte" or
// "'%s' n'est pas une valeur entière correcte", %s being the text.
class ConversionError : public Error {
 public:
  using Error::Error;
};

// A decimal number with the decimal separator of the user's locale: optional spaces around it,
// an optional sign, digits with at most one separator, and an optional exponent.
double TextToFloat(std::string_view text);
// A plain decimal integer with an optional sign and optional spaces around it.
int TextToInteger(std::string_view text);

}  // namespace kiv
