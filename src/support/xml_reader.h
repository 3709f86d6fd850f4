#pragma once
// The reader behind TXmlDocument::ReadFromText: one pass over 8-bit text, node by node.
//
// Element content and DOCTYPE subsets are read with an explicit stack rather than by recursion,
// so deep nesting cannot overflow the call stack; beyond kMaxDepth levels the load fails.
#include <string>
#include <string_view>
#include <vector>

#include "support/xml_attributes.h"
#include "support/xml_document.h"
#include "support/xml_storage.h"

namespace kiv {

class XmlReader {
 public:
  static constexpr size_t kMaxDepth = 10000;

  explicit XmlReader(TXmlDocument& document);

  // Replaces the document's content with the text's: XmlError on malformed text.
  // Takes the text over: names, entries and values refer into it.
  void Load(std::string text);

 private:
  // What reading a node's markup left open.
  enum class Opened { Nothing, Content, Subset };

  struct Frame {
    TXmlNode* node;
    size_t first_child;       // where the node's children start in pending_
    bool subset;              // a DOCTYPE's internal subset, else element content
    bool had_children;        // a child node has been started
    bool value_is_first_text;  // value_ holds the first text run, standing for a first Text child
  };

  void ReadNode(TXmlNode* node);
  Opened ReadMarkup(TXmlNode* node);
  TXmlNodeKind ReadOpening();
  Opened ReadElementTag(TXmlNode* node);
  void ReadInstructionTag(TXmlNode* node);
  Opened ReadDoctype(TXmlNode* node);
  void ReadDtdDeclaration(TXmlNode* node);
  void ReadRaw(TXmlNode* node, std::string_view name, std::string_view close);

  // The next step inside an open frame: the child to read next, or nullptr when the frame ended.
  TXmlNode* ContinueContent(Frame& frame);
  TXmlNode* ContinueSubset(Frame& frame);
  void AddTextRun(Frame& frame, std::string_view run);
  void FinishElement(Frame& frame, bool line_end_after_last_child);
  void Push(TXmlNode* node, Opened opened);

  // Reads up to the delimiter; false, with everything up to the end, when the text ends first.
  bool SearchDelimiter(std::string_view delimiter, std::string_view& text);
  void SkipSpace();
  TXmlNode* NewNode();
  TXmlNode* AddChild(Frame& frame);
  void SealChildren(const Frame& frame);
  void RecordDeclaration(const TXmlNode& declaration);

  TXmlDocument& document_;
  XmlStorage* storage_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  const bool utf8_;
  std::vector<Frame> stack_;
  // The children of the open frames, in order; a frame's run is copied to its node when it ends.
  std::vector<TXmlNode*> pending_;
  XmlEntrySplitter splitter_;
  std::vector<std::string_view> entries_;
  std::string scratch_;
};

}  // namespace kiv
