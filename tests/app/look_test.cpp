#include "app/look.h"

#include <gtest/gtest.h>

#include "testing/scratch.h"

namespace kiv {
namespace {

TEST(Look, ReadsTheRootAttributes) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    int width, height;
    const char* bgcolor;
    float fps;
  };
  const Case cases[] = {
      {"full root", "<look width=\"800\" height=\"600\" bgcolor=\"#FFFFFF\"/>", 800, 600, "#FFFFFF",
       12.0f},
      {"fps read as an integer", "<look fps=\"25\" bgcolor=\"#102030\"/>", 0, 0, "#102030", 25.0f},
      {"fps not a number", "<look fps=\"fast\"/>", 0, 0, "#000000", 12.0f},
      {"empty bgcolor", "<whatever bgcolor=\"\" width=\"x\"><child bgcolor=\"#FFFFFF\"/></whatever>",
       0, 0, "#000000", 12.0f},
      {"no file keeps the reset values", nullptr, 0, 0, "", 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder scratch;
    const std::string path = scratch / "_look/look.xml";
    if (c.text) testing::WriteFile(path, c.text);
    TLook look;
    look.BGColor = "#ABCDEF";  // a previous load must not leak into this one
    look.LoadFromFile(path);
    EXPECT_EQ(look.Width, c.width);
    EXPECT_EQ(look.Height, c.height);
    EXPECT_EQ(look.BGColor, c.bgcolor);
    EXPECT_FLOAT_EQ(look.Fps, c.fps);
  }
}

TEST(Look, NullNodeChangesNothing) {
  TLook look;
  look.Width = 5;
  look.ReadFromNode(nullptr);
  EXPECT_EQ(look.Width, 5);
}

}  // namespace
}  // namespace kiv
