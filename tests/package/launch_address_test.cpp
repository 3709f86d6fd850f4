#include "package/launch_address.h"

#include <gtest/gtest.h>

#include "package/sha256.h"

namespace kiv {
namespace {

TEST(LaunchAddress, ParametersJoinTheAddress) {
  struct Case {
    const char* address;
    const char* parameters;
    const char* joined;
  } cases[] = {
      {"a.htm", "", "a.htm"},
      {"a.htm", "  ", "a.htm"},
      {"a.htm", "x=1", "a.htm?x=1"},
      {"a.htm", "?x=1", "a.htm?x=1"},
      {"a.htm", "&x=1", "a.htm?x=1"},
      {"a.htm?p=2", "x=1", "a.htm?p=2&x=1"},
      {"a.htm?p=2", "?x=1", "a.htm?p=2&x=1"},
      {"a.htm?p=2", "&x=1", "a.htm?p=2&x=1"},
      {"a.htm?", "x=1", "a.htm?x=1"},
      {"a.htm#top", "x=1", "a.htm?x=1#top"},
      {"a.htm?p=2#top", "&x=1", "a.htm?p=2&x=1#top"},
      {"a.htm", "#p2", "a.htm#p2"},
      {"a.htm#top", "#p2", "a.htm#top"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddLaunchParameters(c.address, c.parameters), c.joined)
        << c.address << " + " << c.parameters;
  }
}

TEST(LaunchAddress, ReferencesResolveAgainstBases) {
  struct Case {
    const char* base;
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"", "a.htm", "a.htm"},
      {"lessons/", "a.htm", "lessons/a.htm"},
      {"lessons", "a.htm", "lessons/a.htm"},
      {"lessons/", "", "lessons/"},
      {"lessons/", "http://example.org/a.htm", "http://example.org/a.htm"},
      {"http://example.org/c/", "a.htm", "http://example.org/c/a.htm"},
      {"lessons/", "/abs/a.htm", "/abs/a.htm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveReference(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
  }
}

TEST(LaunchAddress, FilePathStaysInsideThePackage) {
  struct Case {
    const char* address;
    const char* path;  // nullptr: names no file of the package
  } cases[] = {
      {"a.htm", "a.htm"},
      {"lessons/a.htm?x=1#top", "lessons/a.htm"},
      {"./lessons/../media/./b.htm", "media/b.htm"},
      {"Le%C3%A7on%201/page.htm", "Le\xC3\xA7on 1/page.htm"},
      {"Leçon 1/page.htm", "Leçon 1/page.htm"},
      {"lessons\\a.htm", "lessons/a.htm"},
      {"100%.htm", "100%.htm"},
      {"../a.htm", nullptr},
      {"lessons/../../a.htm", nullptr},
      {"%2e%2e/a.htm", nullptr},
      {"a%00.htm", nullptr},
      {"/etc/passwd", nullptr},
      {"http://example.org/a.htm", nullptr},
      {"C:/a.htm", nullptr},
      {"lessons/", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> path = LaunchFilePath(c.address);
    if (c.path) {
      EXPECT_EQ(path, std::optional<std::string>(c.path)) << c.address;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.address;
    }
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  TSha256 pieces;  // fed in pieces that straddle the 64-byte blocks
  for (int i = 0; i < 1000; ++i) pieces.Update(std::string(1000, 'a'));
  EXPECT_EQ(pieces.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace kiv
