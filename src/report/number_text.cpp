#include "report/number_text.h"

#include <cctype>
#include <charconv>
#include <string>

#include "platform/locale_settings.h"

namespace kiv {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

double TextToFloat(std::string_view text) {
  const auto fail = [&] {
    return ConversionError("'" + std::string(text) + "' n'est pas une valeur à virgule flottante correcte");
  };
  const std::string_view body = Trimmed(text);
  const char separator = DecimalSeparator();
  // Rewritten with '.' so that the conversion does not depend on the C library's locale.
  std::string plain;
  std::size_t i = 0;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
    if (body[i] == '-') plain += '-';
    ++i;
  }
  int digits = 0;
  for (; i < body.size() && IsDigit(body[i]); ++i, ++digits) plain += body[i];
  if (i < body.size() && body[i] == separator) {
    plain += '.';
    for (++i; i < body.size() && IsDigit(body[i]); ++i, ++digits) plain += body[i];
  }
  if (digits == 0) throw fail();
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) plain += body[i++];
    int exponent_digits = 0;
    for (; i < body.size() && IsDigit(body[i]); ++i, ++exponent_digits) plain += body[i];
    if (exponent_digits == 0) throw fail();
  }
  if (i != body.size()) throw fail();
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size()) throw fail();
  return value;
}

int TextToInteger(std::string_view text) {
  const std::string_view body = Trimmed(text);
  std::string_view digits = body;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      (body.size() > digits.size() && !digits.empty() && digits.front() == '-')) {
    throw ConversionError("'" + std::string(text) + "' n'est pas une valeur entière correcte");
  }
  return value;
}

}  // namespace kiv
