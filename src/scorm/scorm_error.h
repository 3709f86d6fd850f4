#pragma once
// The error codes of the SCORM 1.2 run-time API, as a lesson reads them through LMSGetLastError.
#include <string_view>

namespace kiv {

enum class TScormError {
  NoError = 0,
  GeneralException = 101,
  InvalidArgument = 201,
  ElementCannotHaveChildren = 202,
  ElementNotAnArray = 203,
  NotInitialized = 301,
  NotImplemented = 401,
  InvalidSetValueKeyword = 402,
  ElementIsReadOnly = 403,
  ElementIsWriteOnly = 404,
  IncorrectDataType = 405,
};

// The standard short text of a code ("No error", "General exception", ...); empty text for a
// number that is not one of the codes above.
std::string_view ScormErrorString(int code);

}  // namespace kiv
