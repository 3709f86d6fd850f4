#include "package/prerequisites.h"

#include <utility>

namespace kiv {
namespace {

using Node = TPrerequisites::Node;

bool IsSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
bool IsOperator(char ch) {
  return ch == '&' || ch == '|' || ch == '~' || ch == '(' || ch == ')';
}
// Characters of the richer scripts (sets "2*{a,b,c}", comparisons "a=passed") that this reader
// does not take: they make the expression malformed, hence met, rather than an identifier that
// names no item and would lock the learner out.
bool IsUnsupported(char ch) {
  return ch == '{' || ch == '}' || ch == ',' || ch == '*' || ch == '=' || ch == '<' || ch == '>' ||
         ch == '"' || ch == '\'';
}

// Recursive descent: or := and ('|' and)*; and := unary ('&' unary)*;
// unary := '~' unary | '(' or ')' | identifier.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::unique_ptr<Node> ParseAll() {
    std::unique_ptr<Node> root = ParseOr();
    SkipSpace();
    if (pos_ < text_.size()) Fail(std::string("unexpected '") + text_[pos_] + "'");
    return root;
  }
  const std::string& problem() const { return problem_; }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  bool Take(char ch) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::unique_ptr<Node> Fail(const std::string& what) {
    if (problem_.empty()) problem_ = what + " at " + std::to_string(pos_ + 1);
    pos_ = text_.size();
    return nullptr;
  }
  std::unique_ptr<Node> Join(Node::Kind kind, char op, std::unique_ptr<Node> (Parser::*next)()) {
    std::unique_ptr<Node> first = (this->*next)();
    if (!first) return nullptr;
    if (!Take(op)) return first;
    auto joined = std::make_unique<Node>();
    joined->kind = kind;
    joined->operands.push_back(std::move(first));
    do {
      std::unique_ptr<Node> operand = (this->*next)();
      if (!operand) return nullptr;
      joined->operands.push_back(std::move(operand));
    } while (Take(op));
    return joined;
  }
  std::unique_ptr<Node> ParseOr() { return Join(Node::Kind::Or, '|', &Parser::ParseAnd); }
  std::unique_ptr<Node> ParseAnd() { return Join(Node::Kind::And, '&', &Parser::ParseUnary); }
  std::unique_ptr<Node> ParseUnary() {
    SkipSpace();
    if (pos_ >= text_.size()) return Fail("missing identifier");
    if (Take('~')) {
      std::unique_ptr<Node> operand = ParseUnary();
      if (!operand) return nullptr;
      auto negated = std::make_unique<Node>();
      negated->kind = Node::Kind::Not;
      negated->operands.push_back(std::move(operand));
      return negated;
    }
    if (Take('(')) {
      std::unique_ptr<Node> inner = ParseOr();
      if (!inner) return nullptr;
      if (!Take(')')) return Fail("missing ')'");
      return inner;
    }
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsOperator(text_[pos_]) &&
           !IsUnsupported(text_[pos_])) {
      ++pos_;
    }
    if (pos_ == start) return Fail(std::string("unexpected '") + text_[pos_] + "'");
    auto leaf = std::make_unique<Node>();
    leaf->identifier = std::string(text_.substr(start, pos_ - start));
    return leaf;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string problem_;
};

bool Evaluate(const Node& node, const TPrerequisites::DoneFunction& done) {
  switch (node.kind) {
    case Node::Kind::Identifier:
      return done(node.identifier);
    case Node::Kind::Not:
      return !Evaluate(*node.operands[0], done);
    case Node::Kind::And:
      for (const auto& operand : node.operands) {
        if (!Evaluate(*operand, done)) return false;
      }
      return true;
    case Node::Kind::Or:
      for (const auto& operand : node.operands) {
        if (Evaluate(*operand, done)) return true;
      }
      return false;
  }
  return true;
}

}  // namespace

TPrerequisites TPrerequisites::Parse(std::string_view expression) {
  TPrerequisites result;
  result.text_ = std::string(expression);
  bool blank = true;
  for (char ch : expression) blank = blank && IsSpace(ch);
  if (blank) return result;
  Parser parser(expression);
  std::unique_ptr<Node> root = parser.ParseAll();
  if (!parser.problem().empty()) {
    result.problem_ = parser.problem();
  } else {
    result.root_ = std::move(root);
  }
  return result;
}

bool TPrerequisites::Met(const DoneFunction& done) const {
  if (!root_) return true;
  return Evaluate(*root_, done);
}

}  // namespace kiv
