#pragma once
// Every failure in kivplayer is an exception derived from kiv::Error.
#include <stdexcept>
#include <string>

namespace kiv {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or folder could not be read, written or made; the message names it.
class IoError : public Error {
 public:
  using Error::Error;
};

// Another process holds what was to be read or written, longer than the wait allowed; the
// message names it. Callers that would wait again for the same place need not.
class BusyError : public IoError {
 public:
  using IoError::IoError;
};

}  // namespace kiv
