#pragma once
// Entity references in XML values, decoded when a value is read.
#include <string>
#include <string_view>

namespace kiv {

// Replaces &amp; &lt; &gt; &apos; &quot; (exact case) and numeric references &#N; and &#xH;.
// A numeric reference becomes the byte of that code in 8-bit mode (0 to 254), or the UTF-8 bytes
// of that UTF-16 code unit in UTF-8 mode (0 to 65534). Any other reference stays as written; an
// "&" without a later ";" leaves the rest of the text unchanged.
std::string DecodeXmlEntities(std::string_view text, bool utf8);

}  // namespace kiv
