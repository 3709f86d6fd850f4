#pragma once
// The address an item launches, built from the manifest's texts: the xml:base of the manifest,
// of its resources and of the resource, then the resource's href, then the item's parameters.
// Addresses are URL references relative to the package's root folder, kept as written (percent
// escapes and all); LaunchFilePath turns one into the file it names inside the package.
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Whether reference is absolute: it has a scheme ("http:", and a one-letter drive such as "C:")
// or begins with '/' or '\'. Such a reference does not name a file of the package.
bool IsAbsoluteReference(std::string_view reference);

// reference read against base. An absolute reference replaces the base; otherwise it is appended.
// An xml:base names a folder whether or not it ends with '/' (manifests write both), so a '/' is
// put between them when the base lacks one. An empty base or reference gives the other.
std::string ResolveReference(std::string_view base, std::string_view reference);

// Adds an item's parameters to a launch address: a leading '?' or '&' of the parameters is
// dropped, and they are joined with '&' when the address already has a query, else with '?'.
// A fragment of the address stays at its end. Parameters that are a fragment ("#p2") are added
// only when the address has none. Blank parameters leave the address as it is.
std::string AddLaunchParameters(std::string_view address, std::string_view parameters);

// The file inside the package that a relative address names: query and fragment removed, percent
// escapes decoded, "." and ".." segments resolved, without a leading '/'. nullopt for an absolute
// address, one that climbs above the package's root, or one with no file name (empty or ending
// in '/').
std::optional<std::string> LaunchFilePath(std::string_view address);

}  // namespace kiv
