#include "scorm/scorm_types.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace kiv {
namespace {

// The text as ASCII, or nullopt when it holds anything else.
std::optional<std::string> Ascii(std::u16string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  return ascii;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "SS" or "SS.S" or "SS.SS" with SS in 00..59, in hundredths of a second.
std::optional<int> ParseSeconds(std::string_view text) {
  const std::string_view whole = text.substr(0, 2);
  if (whole.size() != 2 || !AllDigits(whole) || DigitsValue(whole) > 59) return std::nullopt;
  int centiseconds = DigitsValue(whole) * 100;
  if (text.size() == 2) return centiseconds;
  const std::string_view fraction = text.substr(3);
  if (text[2] != '.' || fraction.empty() || fraction.size() > 2 || !AllDigits(fraction)) {
    return std::nullopt;
  }
  return centiseconds + DigitsValue(fraction) * (fraction.size() == 1 ? 10 : 1);
}

// "MM" in 00..59.
std::optional<int> ParseMinutes(std::string_view text) {
  if (text.size() != 2 || !AllDigits(text) || DigitsValue(text) > 59) return std::nullopt;
  return DigitsValue(text);
}

bool IsAsciiDecimal(std::string_view value) {
  if (!value.empty() && value.front() == '-') value.remove_prefix(1);
  const std::size_t dot = value.find('.');
  const std::string_view whole = value.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : value.substr(dot + 1);
  if (dot != std::string_view::npos && !AllDigits(fraction)) return false;
  return AllDigits(whole) || (whole.empty() && !fraction.empty());
}

}  // namespace

bool IsCMIString(std::u16string_view value, std::size_t max_characters) {
  // The second half of a surrogate pair does not start a character.
  const auto characters = std::count_if(value.begin(), value.end(),
                                        [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; });
  return static_cast<std::size_t>(characters) <= max_characters;
}

bool IsCMIIdentifier(std::u16string_view value) {
  if (value.empty() || !IsCMIString(value, 255)) return false;
  return std::none_of(value.begin(), value.end(), [](char16_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x3000;
  });
}

bool IsCMIDecimal(std::u16string_view value) {
  const auto ascii = Ascii(value);
  return ascii && IsAsciiDecimal(*ascii);
}

std::optional<double> CMIDecimalValue(std::u16string_view text) {
  const auto ascii = Ascii(text);
  if (!ascii || !IsAsciiDecimal(*ascii)) return std::nullopt;
  const std::string_view value = *ascii;
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

bool IsCMISInteger(std::u16string_view text, int min, int max) {
  const auto ascii = Ascii(text);
  if (!ascii) return false;
  const std::string_view value = *ascii;
  const bool negative = !value.empty() && value.front() == '-';
  const std::string_view digits = negative ? value.substr(1) : value;
  // More digits than any int range can hold are out of range anyway.
  if (!AllDigits(digits) || digits.size() > 6) return false;
  const int number = negative ? -DigitsValue(digits) : DigitsValue(digits);
  return number >= min && number <= max;
}

bool IsCMITime(std::u16string_view text) {
  const auto ascii = Ascii(text);
  if (!ascii) return false;
  const std::string_view value = *ascii;
  if (value.size() < 8 || value[2] != ':' || value[5] != ':') return false;
  const std::string_view hours = value.substr(0, 2);
  return AllDigits(hours) && DigitsValue(hours) <= 23 && ParseMinutes(value.substr(3, 2)) &&
         ParseSeconds(value.substr(6));
}

std::optional<std::int64_t> ParseCMITimespan(std::u16string_view text) {
  const auto ascii = Ascii(text);
  if (!ascii) return std::nullopt;
  const std::string_view value = *ascii;
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon < 2 || colon > 4) return std::nullopt;
  const std::string_view hours = value.substr(0, colon);
  const std::string_view rest = value.substr(colon + 1);
  if (!AllDigits(hours) || rest.size() < 5 || rest[2] != ':') return std::nullopt;
  const auto minutes = ParseMinutes(rest.substr(0, 2));
  const auto seconds = ParseSeconds(rest.substr(3));
  if (!minutes || !seconds) return std::nullopt;
  return (std::int64_t{DigitsValue(hours)} * 3600 + *minutes * 60) * 100 + *seconds;
}

bool IsCMITimespan(std::u16string_view value) {
  return ParseCMITimespan(value).has_value();
}

std::u16string FormatCMITimespan(std::int64_t centiseconds) {
  constexpr std::int64_t kLongest = ((9999LL * 3600 + 59 * 60 + 59) * 100) + 99;
  const std::int64_t total = std::clamp<std::int64_t>(centiseconds, 0, kLongest);
  const std::int64_t hours = total / 360000;
  const int minutes = static_cast<int>(total / 6000 % 60);
  const int seconds = static_cast<int>(total / 100 % 60);
  const int hundredths = static_cast<int>(total % 100);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld:%02d:%02d.%02d", static_cast<long long>(hours), minutes,
                seconds, hundredths);
  return std::u16string(text, text + std::strlen(text));
}

std::u16string AddCMITimespans(std::u16string_view a, std::u16string_view b) {
  return FormatCMITimespan(ParseCMITimespan(a).value_or(0) + ParseCMITimespan(b).value_or(0));
}

}  // namespace kiv
