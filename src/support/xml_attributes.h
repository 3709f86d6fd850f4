#pragma once
// Attribute entries of the XML module: splitting a tag's text into entries, and reading the
// name and value of an entry written name=value.
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class XmlStorage;

// Splits tag text into entries: at whitespace outside quoted runs, then an entry that begins
// with "=" is joined to the one before it, and an entry that begins with a quote to the one
// before it when that one holds "=". So  a = 'x y'  gives the single entry  a='x y'.
// Entries are pieces of tag, or joined copies kept in storage. The splitter keeps its scratch
// space between calls.
class XmlEntrySplitter {
 public:
  // Appends the entries of tag to out.
  void Split(std::string_view tag, XmlStorage& storage, std::vector<std::string_view>& out);

 private:
  std::vector<std::string_view> tokens_;
  std::vector<std::string> joined_;
};

// The name part of an entry: the text before its first "=", or the whole entry without one.
std::string_view XmlEntryName(std::string_view entry);
// The raw value of an entry: the text after its first "=", or nothing without one.
std::string_view XmlEntryValue(std::string_view entry);

// A value that begins with a quote gives the text up to the matching quote, a doubled quote
// counting as one; anything else, and a value shorter than two characters, is used unchanged.
std::string UnquoteXmlValue(std::string_view value);

// A 32-bit integer: leading spaces, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X" (up to 8 digits, read as the bit pattern). False when the
// text is anything else, trailing characters included.
bool ParseXmlInt(std::string_view text, int& value);

}  // namespace kiv
