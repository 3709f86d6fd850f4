#pragma once
// An item's prerequisites: item identifiers joined by "&" (and), "|" (or), "~" (not) and
// parentheses; "~" binds tightest, then "&", then "|". Evaluated against what the caller says of
// each identifier (completed or passed). An identifier that names no item is simply not done, so
// it counts as false. A malformed expression keeps its problem for the caller to report and is
// always met, so that a faulty manifest never locks the learner out; so is one that uses the
// sets or comparisons of richer scripts ("2*{a,b,c}", "a=passed"), which are not read.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TPrerequisites {
 public:
  // Whether an item identifier is completed or passed.
  using DoneFunction = std::function<bool(std::string_view identifier)>;

  // An empty (or blank) expression is no prerequisite: always met.
  static TPrerequisites Parse(std::string_view expression);

  bool Empty() const { return !root_ && problem_.empty(); }
  bool Malformed() const { return !problem_.empty(); }
  // Why the expression is malformed ("unexpected ')' at 4", ...); empty when it is not.
  const std::string& Problem() const { return problem_; }
  const std::string& Text() const { return text_; }

  bool Met(const DoneFunction& done) const;

  struct Node {
    enum class Kind { Identifier, Not, And, Or } kind = Kind::Identifier;
    std::string identifier;
    std::vector<std::unique_ptr<Node>> operands;
  };

 private:
  std::string text_;
  std::string problem_;
  std::shared_ptr<const Node> root_;
};

}  // namespace kiv
