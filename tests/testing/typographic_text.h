#pragma once
// French, German and typographic text as a movie sends it (code page bytes, character
// references) and the characters a report must print for it, for the report tests of every
// path: the layout, the PDF, the print command and the command line.
#include <string>
#include <vector>

namespace kiv::testing {

struct TypographicText {
  std::string code_page;  // as the export document holds it
  std::string printed;    // the characters, in UTF-8
};

// Each case is one line of text; none holds XML markup characters other than its references.
inline const std::vector<TypographicText>& TypographicTexts() {
  static const std::vector<TypographicText> cases = {
      // No-break spaces before "!" and inside guillemets, as French typography writes them:
      // bytes that happen to form UTF-8 sequences stay code page characters.
      {"CAF\xC9\xA0!", "CAF\u00c9\u00a0!"},
      {"\253\240C'est ferm\xE9\xA0\xBB", "\u00ab\u00a0C'est ferm\u00e9\u00a0\u00bb"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\u00c3\u00a9t\u00c3\u00a9 \u00e2\u201a\u00ac"},
      {"\xE9 \xE8 \xE0 \xE7 \xEA \xEE \xF4 \xF9 \x9C \x8C \xC0 \xC7",
       "\u00e9 \u00e8 \u00e0 \u00e7 \u00ea \u00ee \u00f4 \u00f9 \u0153 \u0152 \u00c0 \u00c7"},
      {"l\x92\xE9t\xE9 \x93oui\x94 \x96 non \x97 peut-\xEAtre\x85 10\xA0\x80",
       "l\u2019\u00e9t\u00e9 \u201coui\u201d \u2013 non \u2014 peut-\u00eatre\u2026 "
       "10\u00a0\u20ac"},
      {"Stra\337e, \xC4rger, \xD6l, \334bung, \xE4\xF6\xFC\xDF",  // octal before a hex digit
       "Stra\u00dfe, \u00c4rger, \u00d6l, \u00dcbung, \u00e4\u00f6\u00fc\u00df"},
      // Character references become their characters, in the code page or not.
      {"caf&#233; &#x20AC; &#945;&#946; 10&#8239;000&#160;&#8364;",
       "caf\u00e9 \u20ac \u03b1\u03b2 10\u202f000\u00a0\u20ac"},
  };
  return cases;
}

// The text as pdftotext gives it back: poppler writes every no-break space as a space.
inline std::string AsExtracted(std::string text) {
  for (const std::string space : {"\u00a0", "\u202f"}) {
    for (std::size_t at = text.find(space); at != std::string::npos; at = text.find(space, at)) {
      text.replace(at, space.size(), " ");
    }
  }
  return text;
}

}  // namespace kiv::testing
