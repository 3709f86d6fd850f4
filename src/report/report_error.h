#pragma once
// Errors raised by the report engine (paragraph buffer misuse, PDF writing, printing).
#include "platform/error.h"

namespace kiv {

class ReportError : public Error {
 public:
  using Error::Error;
};

}  // namespace kiv
