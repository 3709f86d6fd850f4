#pragma once
// Text and list functions shared by the whole program. Texts are UTF-16; where a function passes
// text through the 8-bit code page it says so, and characters the code page lacks become '?'.
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// An ordered list of texts, indexed from 0.
using TextList = std::vector<std::u16string>;

// Splits at every exact occurrence of separator (non-empty), left to right. The empty text gives
// no piece; a text that ends with the separator gives a last, empty piece. The pieces pass through
// the code page.
TextList SplitText(std::u16string_view text, std::u16string_view separator);

// The items with the separator between them; no item gives the empty text.
std::u16string JoinText(const TextList& items, std::u16string_view separator);

// Every occurrence of pattern replaced, as JoinText(SplitText(text, pattern), replacement).
std::u16string ReplaceText(std::u16string_view text, std::u16string_view pattern,
                           std::u16string_view replacement);

void AppendItem(TextList& list, std::u16string item);
// Removes the item at index; an index outside the list changes nothing.
void DeleteItem(TextList& list, int index);

// pad (non-empty) put in front of text until it is at least length characters long.
std::u16string PadLeft(std::u16string_view text, std::u16string_view pad, size_t length);

// Every code unit but A-Z, a-z and 0-9 as "%" and its upper-case hexadecimal value, at least two
// digits: " " gives %20, U+00E9 gives %E9, U+20AC gives %20AC.
std::u16string EscapeText(std::u16string_view text);
// As EscapeText, but code units 7B to FF are copied unchanged.
std::u16string EscapeTextKeepLatin(std::u16string_view text);

}  // namespace kiv
