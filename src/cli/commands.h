#pragma once
// The sub-commands of the kivplayer executable. Each takes its own arguments (without the
// command name) and returns the process exit code.
#include <string>
#include <vector>

namespace kiv::cli {

using Arguments = std::vector<std::string>;

int ProbeCommand(const Arguments& args);  // probe FILE...
int XmlCommand(const Arguments& args);    // xml FILE

}  // namespace kiv::cli
