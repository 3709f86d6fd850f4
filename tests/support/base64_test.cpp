#include "support/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(Base64, EncodesAndDecodesWithPadding) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {std::string("\0\xff\x80", 3), "AP+A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(Base64Decode("Zm9v\nYmE="), "fooba");
  for (const char* bad : {"Zm9v!", "Zg=a", "Z", "Zg===", "Zm9vY"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kiv
