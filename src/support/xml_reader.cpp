#include "support/xml_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "support/xml_names.h"

namespace kiv {
namespace {

// The markup that may follow "<", and the node kind each opens. A bare "<" opens an element.
struct Opening {
  std::string_view text;
  TXmlNodeKind kind;
};

constexpr Opening kOpenings[] = {
    {"/", TXmlNodeKind::StrayEndTag},       {"!--", TXmlNodeKind::Comment},
    {"![CDATA[", TXmlNodeKind::CData},      {"?xml", TXmlNodeKind::Declaration},
    {"?xml-stylesheet", TXmlNodeKind::Stylesheet}, {"!DOCTYPE", TXmlNodeKind::Doctype},
    {"!ELEMENT", TXmlNodeKind::DtdElement}, {"!ATTLIST", TXmlNodeKind::DtdAttlist},
    {"!ENTITY", TXmlNodeKind::DtdEntity},   {"!NOTATION", TXmlNodeKind::DtdNotation},
    {"!", TXmlNodeKind::OtherMarkup},       {"?", TXmlNodeKind::Instruction},
};

[[noreturn]] void Fail(std::string_view message, const TXmlNode* element) {
  std::string text(message);
  text.append(element->Name());
  throw XmlError(text);
}

// Trailing CR, LF and space (not TAB) of a text run that precedes a line end.
void StripLineEnds(std::string_view& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
}

}  // namespace

XmlReader::XmlReader(TXmlDocument& document)
    : document_(document), utf8_(document.Utf8Mode) {}

void XmlReader::Load(std::string text) {
  // The text is owned first (the caller's copy may be a value of the load being replaced). Then
  // the root is cleared, the extra nodes and everything else of the earlier load go.
  auto storage = std::make_unique<XmlStorage>(std::move(text));
  document_.ExtraNodes.clear();
  document_.root_.reset();
  document_.storage_ = std::move(storage);
  storage_ = document_.storage_.get();
  document_.root_.reset(NewNode());
  p_ = storage_->Source().data();
  end_ = p_ + storage_->Source().size();

  std::vector<TXmlNode*> top;
  while (p_ < end_) {
    // Whitespace, a byte order mark or stray text: each byte would be read as a node that stays
    // empty and is dropped, so they are passed over in one go.
    const void* lt = std::memchr(p_, '<', end_ - p_);
    if (!lt) break;
    p_ = static_cast<const char*>(lt);
    TXmlNode* node = NewNode();
    ReadNode(node);
    if (node->kind_ == TXmlNodeKind::Declaration) {
      RecordDeclaration(*node);
    } else if (!node->name_.empty()) {
      top.push_back(node);
    }
  }

  size_t found = top.size();
  for (size_t i = 0; i < top.size(); ++i) {
    const TXmlNodeKind kind = top[i]->kind_;
    if (kind == TXmlNodeKind::Element || kind == TXmlNodeKind::EmptyElement) {
      if (found != top.size()) throw XmlError("More than one root element found in xml");
      found = i;
    }
  }
  if (found == top.size()) throw XmlError("No root element found in xml");
  document_.root_.reset(top[found]);

  for (size_t i = 0; i < top.size(); ++i) {
    if (i == found) continue;
    TXmlNode* node = top[i];
    switch (node->kind_) {
      case TXmlNodeKind::Declaration:
        RecordDeclaration(*node);
        break;
      case TXmlNodeKind::Stylesheet:
        if (!document_.StylesheetText.empty()) {
          throw XmlError("Multiple stylesheets in root not supported");
        }
        document_.StylesheetText = node->ValueText();
        break;
      case TXmlNodeKind::Comment:
        document_.Comments.push_back(node->ValueText());
        break;
      case TXmlNodeKind::CData:
        throw XmlError("No CDATA allowed in root");
      default:
        document_.ExtraNodes.emplace_back(node);
        break;
    }
  }
}

void XmlReader::RecordDeclaration(const TXmlNode& declaration) {
  if (declaration.HasAttribute("version")) {
    document_.VersionText = declaration.AttributeByName("version");
  }
  if (declaration.HasAttribute("encoding")) {
    document_.EncodingName = declaration.AttributeByName("encoding");
  }
}

void XmlReader::ReadNode(TXmlNode* node) {
  const Opened opened = ReadMarkup(node);
  if (opened == Opened::Nothing) return;
  stack_.clear();
  pending_.clear();
  Push(node, opened);
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    TXmlNode* child = frame.subset ? ContinueSubset(frame) : ContinueContent(frame);
    if (!child) {
      SealChildren(stack_.back());
      stack_.pop_back();
      continue;
    }
    const Opened child_opened = ReadMarkup(child);
    if (child_opened != Opened::Nothing) Push(child, child_opened);
  }
}

void XmlReader::Push(TXmlNode* node, Opened opened) {
  if (stack_.size() >= kMaxDepth) {
    Fail("Elements nested more than 10000 levels deep in element ", node);
  }
  stack_.push_back(Frame{node, pending_.size(), opened == Opened::Subset, false, false});
}

XmlReader::Opened XmlReader::ReadMarkup(TXmlNode* node) {
  SkipSpace();
  if (p_ == end_) return Opened::Nothing;
  if (*p_++ != '<') return Opened::Nothing;
  node->kind_ = ReadOpening();
  switch (node->kind_) {
    case TXmlNodeKind::Element:
      return ReadElementTag(node);
    case TXmlNodeKind::Declaration:
    case TXmlNodeKind::Stylesheet:
      ReadInstructionTag(node);
      return Opened::Nothing;
    case TXmlNodeKind::Doctype:
      return ReadDoctype(node);
    case TXmlNodeKind::DtdElement:
    case TXmlNodeKind::DtdAttlist:
    case TXmlNodeKind::DtdEntity:
    case TXmlNodeKind::DtdNotation:
      ReadDtdDeclaration(node);
      return Opened::Nothing;
    case TXmlNodeKind::Comment:
      ReadRaw(node, "Comment", "-->");
      return Opened::Nothing;
    case TXmlNodeKind::CData:
      ReadRaw(node, "CData", "]]>");
      return Opened::Nothing;
    case TXmlNodeKind::OtherMarkup:
      ReadRaw(node, "Special", ">");
      return Opened::Nothing;
    case TXmlNodeKind::Instruction:
      ReadRaw(node, "Special", "?>");
      return Opened::Nothing;
    case TXmlNodeKind::StrayEndTag:
      ReadRaw(node, "Unknown", ">");
      return Opened::Nothing;
    default:
      return Opened::Nothing;
  }
}

TXmlNodeKind XmlReader::ReadOpening() {
  // The longest opening that the characters after "<" match in full. Characters are consumed
  // while some opening still continues with them, even when none of them is then completed.
  if (p_ == end_ || (*p_ != '/' && *p_ != '!' && *p_ != '?')) return TXmlNodeKind::Element;
  // The two openings met inside content most, which no longer opening continues.
  const std::string_view ahead(p_, end_ - p_);
  if (ahead.starts_with("![CDATA[")) {
    p_ += 8;
    return TXmlNodeKind::CData;
  }
  if (ahead.starts_with("!--")) {
    p_ += 3;
    return TXmlNodeKind::Comment;
  }
  TXmlNodeKind kind = TXmlNodeKind::Element;
  constexpr size_t kCount = sizeof kOpenings / sizeof kOpenings[0];
  uint32_t alive = (1u << kCount) - 1;  // the openings that match everything read so far
  size_t matched = 0;
  while (p_ + matched < end_) {
    const char c = p_[matched];
    uint32_t next = 0;
    for (size_t i = 0; i < kCount; ++i) {
      const std::string_view text = kOpenings[i].text;
      if ((alive >> i & 1) && text.size() > matched && text[matched] == c) {
        next |= 1u << i;
        if (text.size() == matched + 1) kind = kOpenings[i].kind;
      }
    }
    if (next == 0) break;
    alive = next;
    ++matched;
  }
  p_ += matched;
  return kind;
}

XmlReader::Opened XmlReader::ReadElementTag(TXmlNode* node) {
  // Quotes are not honoured here: a ">" inside an attribute value ends the tag. An unended tag
  // is left to the content read, which then misses the close tag.
  std::string_view tag;
  SearchDelimiter(">", tag);
  if (!tag.empty() && tag.back() == '/') {
    node->kind_ = TXmlNodeKind::EmptyElement;
    tag.remove_suffix(1);
  }
  entries_.clear();
  splitter_.Split(tag, *storage_, entries_);
  if (entries_.empty()) throw XmlError("Missing element name");
  node->name_ = entries_.front();
  if (entries_.size() > 1) {
    node->attribute_count_ = static_cast<int>(entries_.size() - 1);
    node->attributes_ = storage_->CopyArray(entries_.data() + 1, entries_.size() - 1);
  }
  return node->kind_ == TXmlNodeKind::Element ? Opened::Content : Opened::Nothing;
}

void XmlReader::ReadInstructionTag(TXmlNode* node) {
  std::string_view tag;
  SearchDelimiter("?>", tag);
  if (node->kind_ == TXmlNodeKind::Declaration) {
    node->name_ = "xml";
  } else {
    node->name_ = "xml-stylesheet";
    node->value_ = TrimXmlBlanks(tag);
  }
  entries_.clear();
  splitter_.Split(tag, *storage_, entries_);
  node->attribute_count_ = static_cast<int>(entries_.size());
  node->attributes_ = storage_->CopyArray(entries_.data(), entries_.size());
}

XmlReader::Opened XmlReader::ReadDoctype(TXmlNode* node) {
  node->name_ = "DTD";
  const std::string_view rest(p_, end_ - p_);
  const size_t stop = rest.find_first_of(">[");
  entries_.clear();
  splitter_.Split(rest.substr(0, stop), *storage_, entries_);
  if (!entries_.empty()) {
    node->name_ = entries_.front();
    scratch_.clear();
    for (size_t i = 1; i < entries_.size(); ++i) {
      scratch_.append(entries_[i]);
      scratch_ += ' ';
    }
    node->value_ = storage_->Keep(scratch_);
  }
  if (stop == std::string_view::npos) {
    p_ = end_;
    return Opened::Nothing;
  }
  p_ += stop + 1;
  return rest[stop] == '[' ? Opened::Subset : Opened::Nothing;
}

void XmlReader::ReadDtdDeclaration(TXmlNode* node) {
  // Up to ">", which does not count inside a quoted run.
  const std::string_view rest(p_, end_ - p_);
  size_t pos = 0;
  size_t stop = std::string_view::npos;
  while (pos < rest.size()) {
    const size_t hit = rest.find_first_of("\"'>", pos);
    if (hit == std::string_view::npos) break;
    if (rest[hit] == '>') {
      stop = hit;
      break;
    }
    const size_t close = rest.find(rest[hit], hit + 1);
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  entries_.clear();
  splitter_.Split(rest.substr(0, stop), *storage_, entries_);
  p_ = stop == std::string_view::npos ? end_ : p_ + stop + 1;
  if (entries_.empty()) return;
  node->name_ = entries_.front();
  scratch_.clear();
  for (size_t i = 1; i < entries_.size(); ++i) {
    scratch_.append(entries_[i]);
    scratch_.append("\r\n");
  }
  node->value_ = storage_->Keep(scratch_);
}

void XmlReader::ReadRaw(TXmlNode* node, std::string_view name, std::string_view close) {
  std::string_view text;
  SearchDelimiter(close, text);
  node->name_ = name;
  node->value_ = text;
}

TXmlNode* XmlReader::ContinueContent(Frame& frame) {
  TXmlNode* element = frame.node;
  const void* lt = std::memchr(p_, '<', end_ - p_);
  if (!lt) Fail("Missing close tag in element ", element);
  const std::string_view run(p_, static_cast<const char*>(lt) - p_);
  p_ = static_cast<const char*>(lt) + 1;
  SkipSpace();
  if (p_ == end_) Fail("Missing data after \"<\" in element ", element);
  if (*p_ == '/') {
    ++p_;
    std::string_view tag;
    if (!SearchDelimiter(">", tag)) Fail("Missing \">\" in close tag of element ", element);
    if (!SameXmlName(TrimXmlBlanks(tag), element->name_, utf8_)) {
      Fail("Incorrect close tag in element ", element);
    }
    AddTextRun(frame, run);
    FinishElement(frame, std::memchr(run.data(), '\r', run.size()) != nullptr);
    return nullptr;
  }
  AddTextRun(frame, run);
  frame.had_children = true;
  // Back two characters from the one after "<": onto the "<" itself, unless whitespace
  // followed it.
  p_ -= 1;
  return AddChild(frame);
}

void XmlReader::AddTextRun(Frame& frame, std::string_view run) {
  if (!HasXmlContent(run)) return;
  if (pending_.size() == frame.first_child && !frame.value_is_first_text) {
    // A first Text child would end up as the element's value: put it there at once.
    frame.node->value_ = run;
    frame.value_is_first_text = true;
    return;
  }
  TXmlNode* text = AddChild(frame);
  text->kind_ = TXmlNodeKind::Text;
  text->value_ = run;
}

void XmlReader::FinishElement(Frame& frame, bool line_end_after_last_child) {
  if (!frame.had_children || !line_end_after_last_child) return;
  if (frame.value_is_first_text) StripLineEnds(frame.node->value_);
  for (size_t i = frame.first_child; i < pending_.size(); ++i) {
    if (pending_[i]->kind_ == TXmlNodeKind::Text) StripLineEnds(pending_[i]->value_);
  }
}

TXmlNode* XmlReader::ContinueSubset(Frame& frame) {
  SkipSpace();
  if (p_ == end_) Fail("Missing \"]\" after the internal subset of DOCTYPE ", frame.node);
  if (*p_ == ']') {
    // The subset ends; so does the DOCTYPE, at the next ">".
    const void* gt = std::memchr(p_, '>', end_ - p_);
    p_ = gt ? static_cast<const char*>(gt) + 1 : end_;
    return nullptr;
  }
  return AddChild(frame);
}

bool XmlReader::SearchDelimiter(std::string_view delimiter, std::string_view& text) {
  // The first occurrence, as any XML reader finds it: "]]]>" ends a CDATA section after its
  // first "]", "--->" a comment after its first "-".
  const char* const start = p_;
  const char* scan = p_;
  const size_t size = delimiter.size();
  while (static_cast<size_t>(end_ - scan) >= size) {
    const char* hit = static_cast<const char*>(std::memchr(scan, delimiter[0], end_ - scan));
    if (!hit || static_cast<size_t>(end_ - hit) < size) break;
    if (std::memcmp(hit, delimiter.data(), size) == 0) {
      text = std::string_view(start, hit - start);
      p_ = hit + size;
      return true;
    }
    scan = hit + 1;
  }
  text = std::string_view(start, end_ - start);
  p_ = end_;
  return false;
}

void XmlReader::SkipSpace() {
  while (p_ < end_ && IsXmlSpace(*p_)) ++p_;
}

TXmlNode* XmlReader::NewNode() { return new (*storage_) TXmlNode(&document_); }

TXmlNode* XmlReader::AddChild(Frame& frame) {
  TXmlNode* child = NewNode();
  child->parent_ = frame.node;
  pending_.push_back(child);
  return child;
}

void XmlReader::SealChildren(const Frame& frame) {
  const size_t count = pending_.size() - frame.first_child;
  if (count > 0) {
    frame.node->child_count_ = static_cast<int>(count);
    frame.node->children_ = storage_->CopyArray(pending_.data() + frame.first_child, count);
  }
  pending_.resize(frame.first_child);
}

}  // namespace kiv
