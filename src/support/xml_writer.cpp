// Writing a node and its subtree back as XML text. Nothing is escaped: names, entries and values
// are written exactly as they were read.
#include <string>
#include <vector>

#include "support/xml_document.h"

namespace kiv {
namespace {

class XmlWriter {
 public:
  XmlWriter(const TXmlDocument& document, std::string& out) : out_(out) {
    if (document.OutputLayout == TXmlOutputLayout::Indented) {
      unit_ = document.IndentUnit;
      line_end_ = "\r\n";
    }
  }

  void Write(const TXmlNode& top, size_t depth) {
    // An explicit stack of (element, next child), so that depth costs no call stack.
    struct Frame {
      const TXmlNode* node;
      size_t depth;
      int next;
    };
    std::vector<Frame> stack;
    if (Open(top, depth)) stack.push_back(Frame{&top, depth, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.node->ChildCount()) {
        const TXmlNode& child = *frame.node->Child(frame.next++);
        const size_t child_depth = frame.depth + 1;
        if (Open(child, child_depth)) {
          stack.push_back(Frame{&child, child_depth, 0});
        } else {
          out_ += line_end_;
        }
        continue;
      }
      Indent(frame.depth);
      AppendTag("</", frame.node->Name(), ">");
      stack.pop_back();
      if (!stack.empty()) out_ += line_end_;  // the element just closed was a child
    }
  }

 private:
  // Writes the node, or for an element with children its start and value and the line end
  // after them; true when the children and the end tag are still to come.
  bool Open(const TXmlNode& node, size_t depth) {
    switch (node.Kind()) {
      case TXmlNodeKind::Comment:
        Indent(depth);
        AppendTag("<!--", node.Value(), "-->");
        return false;
      case TXmlNodeKind::CData:
        Indent(depth);
        AppendTag("<![CDATA[", node.Value(), "]]>");
        return false;
      case TXmlNodeKind::Instruction:
        Indent(depth);
        AppendTag("<?", node.Value(), "?>");
        return false;
      case TXmlNodeKind::OtherMarkup:
        Indent(depth);
        AppendTag("<!", node.Value(), ">");
        return false;
      case TXmlNodeKind::Text:
        out_ += node.Value();
        return false;
      default:
        break;
    }
    const bool has_children = node.ChildCount() > 0;
    const bool empty = node.Value().empty() && !has_children;
    Indent(depth);
    out_ += '<';
    out_ += node.Name();
    for (int i = 0; i < node.AttributeCount(); ++i) {
      out_ += ' ';
      out_ += node.AttributeEntry(i);
    }
    if (empty) out_ += '/';
    out_ += '>';
    out_ += node.Value();
    if (has_children) {
      out_ += line_end_;
      return true;
    }
    if (!empty) AppendTag("</", node.Name(), ">");
    return false;
  }

  void Indent(size_t depth) {
    if (unit_.empty()) return;
    for (size_t i = 0; i < depth; ++i) out_ += unit_;
  }

  void AppendTag(std::string_view open, std::string_view text, std::string_view close) {
    out_ += open;
    out_ += text;
    out_ += close;
  }

  std::string& out_;
  std::string_view unit_;
  std::string_view line_end_;
};

}  // namespace

std::string TXmlNode::WriteToText() const {
  size_t depth = 0;
  for (const TXmlNode* ancestor = parent_; ancestor; ancestor = ancestor->parent_) ++depth;
  std::string out;
  XmlWriter(*document_, out).Write(*this, depth);
  return out;
}

}  // namespace kiv
