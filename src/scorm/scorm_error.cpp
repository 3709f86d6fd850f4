#include "scorm/scorm_error.h"

namespace kiv {

std::string_view ScormErrorString(int code) {
  switch (static_cast<TScormError>(code)) {
    case TScormError::NoError:
      return "No error";
    case TScormError::GeneralException:
      return "General exception";
    case TScormError::InvalidArgument:
      return "Invalid argument error";
    case TScormError::ElementCannotHaveChildren:
      return "Element cannot have children";
    case TScormError::ElementNotAnArray:
      return "Element not an array - cannot have count";
    case TScormError::NotInitialized:
      return "Not initialized";
    case TScormError::NotImplemented:
      return "Not implemented error";
    case TScormError::InvalidSetValueKeyword:
      return "Invalid set value, element is a keyword";
    case TScormError::ElementIsReadOnly:
      return "Element is read only";
    case TScormError::ElementIsWriteOnly:
      return "Element is write only";
    case TScormError::IncorrectDataType:
      return "Incorrect Data Type";
  }
  return {};
}

}  // namespace kiv
