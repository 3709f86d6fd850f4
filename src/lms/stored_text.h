#pragma once
// How the stored documents (tracking, users) put values into XML text and get documents back from
// stored bytes, so that every value reads back unchanged through the XML module.
#include <memory>
#include <string>
#include <string_view>

namespace kiv {

class TXmlDocument;

// The content of a CDATA section for value: the value itself unless the reader would change it
// (it holds an entity reference that the reader decodes, or "]]>", which would end the section);
// then every "&" is written "&amp;" and "]]>" as "]]&gt;". A value ending in "]" is written as
// it is. (Earlier versions wrote such a last "]" as "&#93;"; the reader still decodes it.)
std::u16string CDataText(std::u16string_view value);
// Whether CDataText would change the value.
bool CDataNeedsEscape(std::u16string_view value);

// An attribute value for use between double quotes: '"', '<' and '>' always escaped (the reader
// ends a tag at the first '>'), and every "&" as "&amp;" when the reader would otherwise change
// the value.
std::u16string AttributeText(std::u16string_view value);

// Text for a comment: "--" becomes "- -"; with before_close, a last "-" is followed by a space,
// since XML does not let a comment end in "-": a strict reader, as a movie may use, refuses
// "--->" (this system's reader takes it).
std::u16string CommentText(std::u16string_view text, bool before_close);

// A stored document's bytes as UTF-8: unchanged when they are valid UTF-8 as a whole, otherwise
// read as Windows-1252 (documents the original stored in the code page).
std::string StoredBytesToUtf8(std::string_view bytes);
// True when the bytes are UTF-8 as the XML module reads it (every UTF-16 unit as 1 to 3 bytes).
bool IsStoredUtf8(std::string_view bytes);
// Loads the stored bytes into the document (set up as NewStoredDocument), converting them first
// only when they are not UTF-8. XmlError when they do not parse.
void ReadStoredBytes(TXmlDocument& document, std::string bytes);
std::u16string StoredBytesToWide(std::string_view bytes);
// Utf8ToWide of the XML module (empty text for malformed input), with a fast path for ASCII.
std::u16string StoredUtf8ToWide(std::string_view utf8);
// The same into text, reusing its room.
void AssignUtf8ToWide(std::u16string& text, std::string_view utf8);

// An empty document set up as the stored documents are read.
std::unique_ptr<TXmlDocument> NewStoredDocument();

// A document set up as the stored documents are read (Utf8Mode, Indented layout), loaded with
// UTF-8 text. XmlError when it does not parse.
std::unique_ptr<TXmlDocument> ParseStoredDocument(std::string utf8);

}  // namespace kiv
