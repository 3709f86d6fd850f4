#pragma once
// The source tree this program was built from, as configured. The folders the program ships with
// (the demo course, the web page and its packages) live there, so a program built in a folder
// anywhere, or run from anywhere, still finds them while that tree is in place.
#include <string>

namespace kiv {

// Native, absolute, without a trailing '/'.
const std::string& SourceTreeFolder();

}  // namespace kiv
