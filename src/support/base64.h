#pragma once
// Base64 (RFC 4648, with padding): how the browser's protocols carry binary data (response bodies,
// screenshots, captured frames).
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

std::string Base64Encode(std::string_view bytes);
// nullopt for text that is not base64 (white space is skipped).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace kiv
