#pragma once
// The value types of the SCORM 1.2 data model: which texts are well formed, and the arithmetic of
// time spans. Lengths count characters: a surrogate pair is one. Numbers, times and vocabularies
// are ASCII; any other character makes them malformed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// CMIString255 / CMIString4096: at most max_characters characters, anything else allowed.
bool IsCMIString(std::u16string_view value, std::size_t max_characters);

// CMIIdentifier: 1 to 255 characters with no white space or control character. (Real lessons use
// "-", "_", ":" and "." in identifiers, so only what cannot be part of a token is refused.)
bool IsCMIIdentifier(std::u16string_view value);

// CMIDecimal: an optional "-", digits, optionally "." and more digits; at least one digit.
bool IsCMIDecimal(std::u16string_view value);
// The number of a CMIDecimal; nullopt for anything else.
std::optional<double> CMIDecimalValue(std::u16string_view value);

// CMISInteger within [min, max]: an optional "-" and digits.
bool IsCMISInteger(std::u16string_view value, int min, int max);

// CMITime: HH:MM:SS with an optional fraction of 1 or 2 digits, a time of day (hours 00..23).
bool IsCMITime(std::u16string_view value);

// CMITimespan: HHHH:MM:SS.SS, hours of 2 to 4 digits, minutes and seconds of 2 digits (00..59),
// an optional fraction of 1 or 2 digits. Its length in hundredths of a second; nullopt when the
// text is not a time span ("0:01:30", "00:60:00", "00:00:00." are refused).
std::optional<std::int64_t> ParseCMITimespan(std::u16string_view value);
bool IsCMITimespan(std::u16string_view value);

// A length in hundredths of a second as "HHHH:MM:SS.SS" (hours on 4 digits). Negative lengths
// give "0000:00:00.00"; lengths beyond the format give "9999:59:59.99".
std::u16string FormatCMITimespan(std::int64_t centiseconds);

// The sum of two time spans, formatted as above; a text that is not a time span counts as zero.
std::u16string AddCMITimespans(std::u16string_view a, std::u16string_view b);

}  // namespace kiv
