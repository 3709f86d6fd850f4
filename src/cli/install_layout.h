#pragma once
// Where the program finds the folders it ships with (the demo course, the web page), which live in
// the source tree above the build folder that holds the executable.
#include <filesystem>
#include <optional>

namespace kiv::cli {

// The nearest folder holding marker, searched from the program's folder upwards, then from the
// working folder upwards.
std::optional<std::filesystem::path> FindUpwards(const std::filesystem::path& marker);

// The demo course: KIV_DEMO_COURSE, else examples/demo-course found with FindUpwards.
std::optional<std::filesystem::path> FindDemoCourse();

}  // namespace kiv::cli
