#pragma once
// The XML document through which every XML text of the program is read: a document owns a tree
// of nodes, loaded from 8-bit text already in memory. Names, attribute entries and values keep
// their source bytes (entity references and all); they are decoded when a value is read, as
// UTF-8 when the document's Utf8Mode is on, else in the system code page.
//
// Names are compared without regard to letter case. Lookups answer nullptr, empty text or the
// given default for what is missing; only loading fails, with an XmlError carrying one of the
// load messages ("Missing close tag in element a", ...).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kiv {

class XmlError : public Error {
 public:
  using Error::Error;
};

enum class TXmlNodeKind {
  Element,
  StrayEndTag,
  EmptyElement,
  Comment,
  CData,
  Declaration,
  Stylesheet,
  Doctype,
  DtdElement,
  DtdAttlist,
  DtdEntity,
  DtdNotation,
  OtherMarkup,
  Instruction,
  Text,
};

enum class TXmlOutputLayout { Compact, Indented };

class TXmlDocument;
class TXmlNode;
class XmlStorage;

// A list of nodes that it does not own.
using TXmlNodeList = std::vector<TXmlNode*>;

class TXmlNode {
 public:
  TXmlNodeKind Kind() const { return kind_; }
  std::string_view Name() const { return name_; }
  // The raw value: an element's first text run, a comment's or CDATA section's content.
  std::string_view Value() const { return value_; }
  TXmlNode* Parent() const { return parent_; }
  TXmlDocument* Document() const { return document_; }

  // Attribute entries exactly as written: name=value, the value still quoted and escaped.
  int AttributeCount() const { return attribute_count_; }
  std::string_view AttributeEntry(int index) const { return attributes_[index]; }

  int ChildCount() const { return child_count_; }
  // The child at a 0-based index; nullptr outside 0 .. ChildCount() - 1.
  TXmlNode* Child(int index) const;
  TXmlNode* ChildByName(std::string_view name) const;
  // Clears list, then appends every direct child with that name; nothing when list is null.
  void ChildrenByName(std::string_view name, TXmlNodeList* list) const;
  // Depth-first in document order below this node: the first node whose name, or whose absolute
  // path ("/root/child"), equals query.
  TXmlNode* FindNode(std::string_view query) const;

  bool HasAttribute(std::string_view name) const;
  // The first such attribute's value, unquoted and entity-decoded, as 8-bit text in the
  // document's mode; empty when there is none.
  std::string AttributeByName(std::string_view name) const;
  std::string AttributeText(std::string_view name, std::string_view fallback) const;
  // The attribute as a 32-bit integer (decimal, or hexadecimal after "$", "x" or "0x"), or
  // fallback when it is not one.
  int AttributeInt(std::string_view name, int fallback) const;

  // The entity-decoded value, as 8-bit text in the document's mode.
  std::string ValueText() const;
  // ValueText as UTF-16: from UTF-8 in Utf8Mode (empty when malformed), else from the code page.
  std::u16string ValueWide() const;

  // The node and its subtree as XML text, in the document's OutputLayout; nothing is escaped.
  std::string WriteToText() const;

  ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

 private:
  friend class TXmlDocument;
  friend class XmlReader;
  friend struct std::default_delete<TXmlNode>;
  explicit TXmlNode(TXmlDocument* document) : document_(document) {}

  // A node, its texts and its lists live in the storage of its document's load, which frees
  // them all at once; deleting a node on its own releases nothing.
  static void* operator new(std::size_t size, XmlStorage& storage);
  static void operator delete(void*, XmlStorage&) noexcept {}
  static void operator delete(void*) noexcept {}

  TXmlNodeKind kind_ = TXmlNodeKind::Element;
  std::string_view name_;
  std::string_view value_;
  const std::string_view* attributes_ = nullptr;
  TXmlNode* const* children_ = nullptr;
  int attribute_count_ = 0;
  int child_count_ = 0;
  TXmlNode* parent_ = nullptr;
  TXmlDocument* document_ = nullptr;
};

class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Replaces the content with what the 8-bit text holds. XmlError on malformed text; the root is
  // then the cleared, nameless root (or, for a failure after the root was found, that root).
  // The nodes of an earlier load, and the texts they gave, are gone afterwards.
  void ReadFromText(std::string_view text);
  // The same, taking the text over instead of copying it.
  void ReadFromText(std::string&& text);
  void ReadFromText(const char* text) { ReadFromText(std::string_view(text)); }

  // Never null: after a load, the root element.
  TXmlNode* Root() const { return root_.get(); }

  bool Utf8Mode = false;
  TXmlOutputLayout OutputLayout = TXmlOutputLayout::Compact;
  std::string IndentUnit = "  ";
  std::string EncodingName = "windows-1252";
  std::string VersionText = "1.0";
  std::string StylesheetText;
  std::vector<std::string> Comments;
  std::vector<std::unique_ptr<TXmlNode>> ExtraNodes;

 private:
  friend class XmlReader;
  // The copy of the loaded text and everything built from it; replaced by each load.
  std::unique_ptr<XmlStorage> storage_;
  std::unique_ptr<TXmlNode> root_;
};

// The document of a file, or nullptr when the file does not exist. Utf8Mode is on exactly when
// mode is "UTF8". The file is read with ReadTextFile; a load failure is swallowed and leaves the
// root empty.
std::unique_ptr<TXmlDocument> LoadXmlDocument(std::string_view path, std::string_view mode);

// The root of a loaded file, owning its document. Empty when the file does not exist.
class TXmlRoot {
 public:
  TXmlRoot() = default;
  explicit TXmlRoot(std::unique_ptr<TXmlDocument> document) : document_(std::move(document)) {}
  explicit operator bool() const { return document_ != nullptr; }
  TXmlNode* get() const { return document_ ? document_->Root() : nullptr; }
  TXmlNode* operator->() const { return get(); }
  TXmlNode& operator*() const { return *get(); }

 private:
  std::unique_ptr<TXmlDocument> document_;
};

TXmlRoot LoadXmlRoot(std::string_view path);      // 8-bit mode: the course manifest
TXmlRoot LoadXmlRootUtf8(std::string_view path);  // Utf8Mode: the look file

// ValueWide of the node's first child when it has one (the CDATA section of a stored value),
// else ValueWide of the node itself.
std::u16string NodeText(const TXmlNode& node);

// The module's UTF-8 conversions. Every UTF-16 code unit (each surrogate on its own) becomes one
// to three bytes; decoding reads the same form back, and malformed input gives empty text.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view bytes);

}  // namespace kiv
