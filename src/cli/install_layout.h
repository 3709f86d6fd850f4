#pragma once
// Where the program finds the folders it ships with (the demo course, the web page), which live in
// the source tree it was built from.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::cli {

// The nearest folder holding marker, searched from the program's folder upwards, then from the
// working folder upwards, then the source tree the program was built from (wherever its build
// folder is).
std::optional<std::filesystem::path> FindShipped(const std::filesystem::path& marker);

// The demo course: KIV_DEMO_COURSE (a relative one under the working folder), else
// examples/demo-course found with FindShipped.
std::optional<std::filesystem::path> FindDemoCourse();

// The course a command plays: the one given (a relative one under the working folder), else the
// demo course; nothing, after a message on stderr that names the command, when neither is there.
std::optional<std::string> CourseOrDemo(const std::optional<std::string>& given,
                                        std::string_view command);

}  // namespace kiv::cli
