#pragma once
// A standard package could not be opened: a damaged or unsafe zip, a manifest that does not parse
// or has nothing to launch. The message names the file and says why.
#include "platform/error.h"

namespace kiv {

class PackageError : public Error {
 public:
  using Error::Error;
};

}  // namespace kiv
