// Lookups and values of a node: names compared without regard to letter case, values decoded
// when they are read.
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "support/xml_attributes.h"
#include "support/xml_document.h"
#include "support/xml_entities.h"
#include "support/xml_names.h"
#include "support/xml_storage.h"

namespace kiv {
namespace {

// The index of the first attribute entry whose name part is name, or -1.
int FindEntry(const TXmlNode& node, std::string_view name) {
  const bool utf8 = node.Document()->Utf8Mode;
  for (int i = 0; i < node.AttributeCount(); ++i) {
    if (SameXmlName(XmlEntryName(node.AttributeEntry(i)), name, utf8)) return i;
  }
  return -1;
}

// Whether "/" + the names from the top ancestor down to node, joined by "/", is query.
bool PathIs(const TXmlNode* node, std::string_view query, bool utf8) {
  for (; node; node = node->Parent()) {
    const std::string_view name = node->Name();
    if (query.size() < name.size() + 1) return false;
    if (!SameXmlName(query.substr(query.size() - name.size()), name, utf8)) return false;
    query.remove_suffix(name.size());
    if (query.back() != '/') return false;
    query.remove_suffix(1);
  }
  return query.empty();
}

}  // namespace

void* TXmlNode::operator new(std::size_t size, XmlStorage& storage) {
  return storage.Allocate(size, alignof(TXmlNode));
}

// Nothing to release: the node's texts and lists belong to the storage of its load.
TXmlNode::~TXmlNode() = default;

TXmlNode* TXmlNode::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[index];
}

TXmlNode* TXmlNode::ChildByName(std::string_view name) const {
  const bool utf8 = document_->Utf8Mode;
  for (int i = 0; i < child_count_; ++i) {
    if (SameXmlName(children_[i]->name_, name, utf8)) return children_[i];
  }
  return nullptr;
}

void TXmlNode::ChildrenByName(std::string_view name, TXmlNodeList* list) const {
  if (!list) return;
  list->clear();
  const bool utf8 = document_->Utf8Mode;
  for (int i = 0; i < child_count_; ++i) {
    if (SameXmlName(children_[i]->name_, name, utf8)) list->push_back(children_[i]);
  }
}

TXmlNode* TXmlNode::FindNode(std::string_view query) const {
  const bool utf8 = document_->Utf8Mode;
  const bool may_be_path = !query.empty() && query.front() == '/';
  // Depth-first in document order, with an explicit stack of (node, next child).
  std::vector<std::pair<const TXmlNode*, int>> stack;
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    const TXmlNode* node = stack.back().first;
    const int index = stack.back().second;
    if (index == node->child_count_) {
      stack.pop_back();
      continue;
    }
    ++stack.back().second;
    TXmlNode* child = node->children_[index];
    if (SameXmlName(child->name_, query, utf8) || (may_be_path && PathIs(child, query, utf8))) {
      return child;
    }
    if (child->child_count_ > 0) stack.emplace_back(child, 0);
  }
  return nullptr;
}

bool TXmlNode::HasAttribute(std::string_view name) const { return FindEntry(*this, name) >= 0; }

std::string TXmlNode::AttributeByName(std::string_view name) const {
  const int index = FindEntry(*this, name);
  if (index < 0) return {};
  return DecodeXmlEntities(UnquoteXmlValue(XmlEntryValue(AttributeEntry(index))),
                           document_->Utf8Mode);
}

std::string TXmlNode::AttributeText(std::string_view name, std::string_view fallback) const {
  std::string text = AttributeByName(name);
  return text.empty() ? std::string(fallback) : text;
}

int TXmlNode::AttributeInt(std::string_view name, int fallback) const {
  int value;
  return ParseXmlInt(AttributeByName(name), value) ? value : fallback;
}

std::string TXmlNode::ValueText() const { return DecodeXmlEntities(value_, document_->Utf8Mode); }

std::u16string TXmlNode::ValueWide() const {
  const std::string text = ValueText();
  return document_->Utf8Mode ? Utf8ToWide(text) : AnsiToWide(text);
}

}  // namespace kiv
