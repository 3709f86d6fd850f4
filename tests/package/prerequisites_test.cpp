#include "package/prerequisites.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kiv {
namespace {

struct MetCase {
  const char* expression;
  bool met;
};

// Done: a, b. Not done: c, d. "ghost" names no item, so it is never done.
class PrerequisitesMet : public ::testing::TestWithParam<MetCase> {};

TEST_P(PrerequisitesMet, EvaluatesAgainstDoneItems) {
  const std::set<std::string, std::less<>> done = {"a", "b", "item-1.2"};
  const TPrerequisites prerequisites = TPrerequisites::Parse(GetParam().expression);
  EXPECT_FALSE(prerequisites.Malformed()) << prerequisites.Problem();
  EXPECT_EQ(prerequisites.Met([&](std::string_view id) { return done.count(id) > 0; }),
            GetParam().met);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrerequisitesMet,
    ::testing::Values(MetCase{"", true}, MetCase{"  \n", true}, MetCase{"a", true},
                      MetCase{"c", false}, MetCase{"ghost", false}, MetCase{"~ghost", true},
                      MetCase{"item-1.2", true}, MetCase{"a&b", true}, MetCase{"a & c", false},
                      MetCase{"c|a", true}, MetCase{"c|d", false}, MetCase{"~c", true},
                      MetCase{"~~c", false}, MetCase{"~a|b", true},
                      // "&" binds tighter than "|": c | (a & b), not (c | a) & d.
                      MetCase{"c|a&b", true}, MetCase{"a|c&d", true}, MetCase{"(a|c)&d", false},
                      // "~" binds tighter than "&": (~c) & a.
                      MetCase{"~c&a", true}, MetCase{"~(c&a)", true}, MetCase{"~(a&b)", false},
                      MetCase{" ( a & ( c | b ) ) & ~ d ", true}));

// A malformed expression is reported and met, whatever is done.
class PrerequisitesMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(PrerequisitesMalformed, IsReportedAndMet) {
  const TPrerequisites prerequisites = TPrerequisites::Parse(GetParam());
  EXPECT_TRUE(prerequisites.Malformed());
  EXPECT_FALSE(prerequisites.Problem().empty());
  EXPECT_TRUE(prerequisites.Met([](std::string_view) { return false; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrerequisitesMalformed,
                         ::testing::Values("a&", "&a", "a||b", "(a", "a)", "()", "~", "a b", "(a|b",
                                           "a&(b|)", "2*{a,b,c}", "a=passed", "a & b<>c"));

}  // namespace
}  // namespace kiv
