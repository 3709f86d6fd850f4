// The SWF writer against bytes derived by hand from the public description of the file format,
// and every written movie read back: header fields with our header reader, tags walked to End.
#include <zlib.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flashhost/swf_bit_writer.h"
#include "flashhost/swf_tag_reader.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "support/media_probe.h"
#include "support/swf_stream_reader.h"
#include "support/swf_test_files.h"
#include "flashhost/byte_text.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::Bytes;
using testing::Hex;

std::string Inflate(std::string_view compressed, std::size_t size) {
  std::string out(size, '\0');
  uLongf out_size = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size,
                       reinterpret_cast<const Bytef*>(compressed.data()),
                       static_cast<uLong>(compressed.size())),
            Z_OK);
  out.resize(out_size);
  return out;
}

// 550 by 400 pixels: 11000 by 8000 twips in 15-bit fields.
const std::string kRect550x400 = Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00});

std::string SmallMovie(std::uint8_t version, bool compressed) {
  SwfMovieHeader header;
  header.version = version;
  header.compressed = compressed;
  header.frame = {0, 0, 11000, 8000};
  header.frame_rate = SwfFrameRate(12);
  SwfMovieWriter movie(header);
  movie.Add(SetBackgroundColorTag({0x33, 0x66, 0x99}));
  movie.Add(DoActionTag(Bytes({0x07, 0x00})));  // stop, end
  movie.ShowFrame();
  return movie.Finish();
}

struct SmallMovieCase {
  std::uint8_t version;
  std::string expected;
};

TEST(SwfWriterTest, SmallMovieMatchesTheFormatByteForByte) {
  const std::string tags_after_attributes =
      Bytes({0x43, 0x02, 0x33, 0x66, 0x99,  // SetBackgroundColor (9 << 6 | 3)
             0x02, 0x03, 0x07, 0x00,        // DoAction (12 << 6 | 2): stop, end
             0x40, 0x00,                    // ShowFrame (1 << 6)
             0x00, 0x00});                  // End
  const std::string rate_and_count = Bytes({0x00, 0x0C, 0x01, 0x00});  // 12.0 fps, 1 frame
  const std::vector<SmallMovieCase> cases = {
      // Version 6: no FileAttributes. 8 + 9 + 4 + 13 = 34 bytes.
      {6, "FWS" + Bytes({0x06, 0x22, 0x00, 0x00, 0x00}) + kRect550x400 + rate_and_count +
              tags_after_attributes},
      // Version 8: FileAttributes (69 << 6 | 4) first, no flags. 40 bytes.
      {8, "FWS" + Bytes({0x08, 0x28, 0x00, 0x00, 0x00}) + kRect550x400 + rate_and_count +
              Bytes({0x44, 0x11, 0x00, 0x00, 0x00, 0x00}) + tags_after_attributes},
  };
  for (const SmallMovieCase& c : cases) {
    EXPECT_EQ(Hex(SmallMovie(c.version, false)), Hex(c.expected)) << "version " << int(c.version);
  }
}

TEST(SwfWriterTest, CompressedMovieIsTheSameMovieDeflatedAfterEightBytes) {
  const std::string plain = SmallMovie(8, false);
  const std::string compressed = SmallMovie(8, true);
  ASSERT_GT(compressed.size(), 8u);
  EXPECT_EQ(compressed.substr(0, 3), "CWS");
  // Version and length (of the uncompressed file) are the plain header's.
  EXPECT_EQ(Hex(compressed.substr(3, 5)), Hex(plain.substr(3, 5)));
  EXPECT_EQ(Hex(Inflate(compressed.substr(8), plain.size())), Hex(plain.substr(8)));
}

struct HeaderCase {
  SwfMovieHeader header;
  int frames;
};

TEST(SwfWriterTest, HeaderReadsBackWithOurReader) {
  const std::vector<HeaderCase> cases = {
      {{6, false, {0, 0, 11000, 8000}, SwfFrameRate(12), false}, 1},
      {{8, true, {0, 0, 16000, 12000}, SwfFrameRate(25), false}, 3},
      {{7, true, {-20, -400, 20, 400}, SwfFrameRate(29.97), false}, 2},
      {{8, false, {0, 0, 0, 0}, SwfFrameRate(0.5), true}, 0},
  };
  for (const HeaderCase& c : cases) {
    SwfMovieWriter movie(c.header);
    for (int i = 0; i < c.frames; ++i) movie.ShowFrame();
    const std::string bytes = movie.Finish();
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(bytes, "written");
    SCOPED_TRACE(Hex(bytes.substr(0, 24)));
    EXPECT_TRUE(reader.Valid());
    EXPECT_EQ(reader.Compressed(), c.header.compressed);
    EXPECT_EQ(reader.Version(), c.header.version);
    EXPECT_EQ(reader.FrameRect(), c.header.frame);
    EXPECT_EQ(reader.FrameRate(), c.header.frame_rate);
    EXPECT_EQ(reader.FrameCount(), c.frames);
    EXPECT_EQ(reader.FileLength(), c.header.compressed ? Inflate(bytes.substr(8), 1 << 16).size() + 8
                                                        : bytes.size());
    const std::vector<SwfTag> tags = ReadSwfTags(bytes, "written");
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back().code, swf_tag::kEnd);
    EXPECT_EQ(tags.size(), static_cast<std::size_t>(c.frames) + 1 + (c.header.version >= 8));
  }
}

// Movies as courses ship them, which players accept: a zlib body a few bytes shorter than the
// header says or a zlib stream cut a few bytes early, and LZMA ("ZWS", Flash 11 and later).
// Reports take their size like that of any movie.
TEST(SwfWriterTest, ShortAndLzmaCompressedMoviesGiveTheirSize) {
  SwfMovieHeader header;
  header.version = 11;
  header.frame = {0, 0, 640 * 20, 480 * 20};
  SwfMovieWriter movie(header);
  movie.Add(SetBackgroundColorTag({0x33, 0x66, 0x99}));
  movie.ShowFrame();
  movie.Add(DoActionTag(Bytes({0x07, 0x00})));
  movie.ShowFrame();
  const std::string plain = movie.Finish();
  const std::string version_and_length = plain.substr(3, 5);
  const std::string body = plain.substr(8);
  const std::string packed = "CWS" + version_and_length + testing::Deflate(body);
  std::string lzma = testing::LzmaSwf(body);
  lzma.replace(3, 5, version_and_length);
  const std::vector<std::pair<std::string, std::string>> movies = {
      {"short body.swf", "CWS" + version_and_length + testing::Deflate(body.substr(0, body.size() - 3))},
      {"cut stream.swf", packed.substr(0, packed.size() - 4)},
      {"lzma.swf", lzma},
  };
  testing::ScratchFolder folder;
  for (const auto& [name, bytes] : movies) {
    SCOPED_TRACE(name);
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(bytes, name);
    EXPECT_TRUE(reader.Compressed());
    EXPECT_EQ(reader.Version(), 11);
    EXPECT_EQ(reader.FrameCount(), 2);
    testing::WriteFile(folder / name, bytes);
    int width = -1, height = -1;
    EXPECT_TRUE(ProbeMediaSize(folder / name, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
  }
}

TEST(SwfWriterTest, RectanglesUseTheFewestBitsThatHoldThemAll) {
  const std::vector<std::pair<TwipRect, std::string>> cases = {
      {{0, 0, 0, 0}, Bytes({0x00})},
      {{0, 0, 11000, 8000}, kRect550x400},
      // 6-bit fields: -20 is 101100, 20 is 010100.
      {{-20, -20, 20, 20}, Bytes({0x35, 0x8A, 0x58, 0xA0})},
  };
  for (const auto& [rect, expected] : cases) {
    SwfBitWriter out;
    out.WriteRect(rect);
    EXPECT_EQ(Hex(out.Bytes()), Hex(expected));
  }
}

TEST(SwfWriterTest, TagRecordsSwitchToTheLongHeaderAt63Bytes) {
  for (const std::size_t size : {0u, 62u, 63u, 300u}) {
    SwfMovieWriter movie({6, false, {0, 0, 20, 20}, SwfFrameRate(12), false});
    movie.Add({swf_tag::kDoAction, std::string(size, 'x')});
    const std::string bytes = movie.Finish();
    const std::size_t tags_at = 8 + 4 + 4;  // header, rectangle of 6-bit fields, rate and count
    const std::string record = bytes.substr(tags_at, size < 63 ? 2 : 6);
    const std::string expected =
        size < 63 ? Bytes({static_cast<int>(size) | 0x00, 0x03})
                  : Bytes({0x3F, 0x03, static_cast<int>(size & 0xFF), static_cast<int>(size >> 8),
                           0x00, 0x00});
    EXPECT_EQ(Hex(record), Hex(expected)) << size;
    const std::vector<SwfTag> tags = ReadSwfTags(bytes, "written");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].body.size(), size);
  }
}

struct TagCase {
  const char* what;
  SwfTag tag;
  std::uint16_t code;
  std::string body;
};

TEST(SwfWriterTest, TagBodiesMatchTheFormat) {
  SwfEditText title;
  title.id = 2;
  title.bounds = {0, 0, 2000, 400};
  title.font = 1;
  title.font_height = 240;
  title.color = SwfRgba{0, 0, 0, 255};
  title.variable = "title";
  title.read_only = true;
  title.no_select = true;

  SwfEditText login;
  login.id = 4;
  login.bounds = {0, 0, 2000, 400};
  login.variable = "login";
  login.text = "ab";
  login.max_length = 8;
  login.border = true;
  login.layout = SwfTextLayout{SwfTextAlign::Center, 40, 40, 0, -2};

  const std::vector<TagCase> cases = {
      {"one rectangle, red fill, 1-pixel black outline", DefineShapeTag(1, {{{0, 0, 2000, 1000},
                                                                             SwfRgb{255, 0, 0},
                                                                             SwfLineStyle{20, {}}}}),
       2,
       Bytes({0x01, 0x00,
              // bounds -10, 2010, -10, 1010 in 12-bit fields (half the outline outside)
              0x67, 0xFB, 0x3E, 0xD7, 0xFB, 0x1F, 0x90,
              0x01, 0x00, 0xFF, 0x00, 0x00,  // one solid fill
              0x01, 0x14, 0x00, 0x00, 0x00, 0x00,  // one 20-twip line, black
              0x11,  // 1 fill bit, 1 line bit
              // move to 0,0 (1-bit fields) with fill 1 and line 1; edges +2000 x, +1000 y,
              // -2000 x, -1000 y; end of shape
              0x34, 0x27, 0xD0, 0xFA, 0x1C, 0xAF, 0xA3, 0xA2, 0x0C, 0x39, 0x60, 0xC0, 0x00})},
      {"read-only text field bound to a variable", DefineEditTextTag(title), 37,
       Bytes({0x02, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x0C, 0x80,
              0x0D, 0x10,              // read-only, colour, font; no select
              0x01, 0x00, 0xF0, 0x00,  // font 1, 12 points
              0x00, 0x00, 0x00, 0xFF,  // black, opaque
              't', 'i', 't', 'l', 'e', 0x00})},
      {"input field with text, limit, border and layout", DefineEditTextTag(login), 37,
       Bytes({0x04, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x0C, 0x80,
              0x82, 0x28,              // text, max length; layout, border
              0x08, 0x00,              // max length 8
              0x02, 0x28, 0x00, 0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF,  // centred, margins, leading
              'l', 'o', 'g', 'i', 'n', 0x00, 'a', 'b', 0x00})},
      {"device font", DeviceFontTag(1, "_sans"), 48,
       Bytes({0x01, 0x00, 0x04, 0x01, 0x05, '_', 's', 'a', 'n', 's', 0x00, 0x00, 0x02, 0x00})},
      {"button with two action lists",
       DefineButton2Tag(3, {{1, 1, 0, 0}, {2, 2, 20, -20, true, true, true, false}},
                        {{swf_button::kRelease, Bytes({0x07, 0x00})},
                         {swf_button::kPress, Bytes({0x06, 0x00})}}),
       34,
       Bytes({0x03, 0x00, 0x00,
              0x13, 0x00,  // actions 19 bytes on: this field, records of 7 and 9, end flag
              0x0F, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,  // all states, char 1, depth 1
              0x07, 0x02, 0x00, 0x02, 0x00, 0x0C, 0xA5, 0x80, 0x00,  // not hit, moved 20,-20
              0x00,
              0x06, 0x00, 0x08, 0x00, 0x07, 0x00,  // next list 6 bytes on; on release: stop
              0x00, 0x00, 0x04, 0x00, 0x06, 0x00})},  // last; on press: play
      {"button without actions", DefineButton2Tag(5, {{1, 1, 0, 0}}, {}, true), 34,
       Bytes({0x05, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00})},
      {"place with name and move", PlaceObject2Tag({3, 2, false, 20, -20, "a"}), 26,
       Bytes({0x26, 0x03, 0x00, 0x02, 0x00, 0x0C, 0xA5, 0x80, 'a', 0x00})},
      {"move only", PlaceObject2Tag({3, std::nullopt, true, 0, 0, ""}), 26,
       Bytes({0x05, 0x03, 0x00, 0x00})},
      {"remove", RemoveObject2Tag(3), 28, Bytes({0x03, 0x00})},
      {"frame label", FrameLabelTag("home"), 43, Bytes({'h', 'o', 'm', 'e', 0x00})},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(c.tag.code, c.code) << c.what;
    EXPECT_EQ(Hex(c.tag.body), Hex(c.body)) << c.what;
  }
}

TEST(SwfWriterTest, EveryTagKindWalksBackToEndPlainAndCompressed) {
  for (const bool compressed : {false, true}) {
    SwfMovieWriter movie({8, compressed, {0, 0, 16000, 12000}, SwfFrameRate(12), false});
    movie.Add(SetBackgroundColorTag({255, 255, 255}));
    movie.Add(DeviceFontTag(1, "_sans"));
    movie.Add(DefineShapeTag(2, {{{0, 0, 2000, 600}, SwfRgb{200, 200, 200}, std::nullopt},
                                 {{100, 100, 1900, 500}, std::nullopt, SwfLineStyle{}}}));
    SwfEditText field;
    field.id = 3;
    field.bounds = {0, 0, 4000, 400};
    field.font = 1;
    field.variable = "status";
    field.text = std::string(200, 'x');  // a long record
    movie.Add(DefineEditTextTag(field));
    movie.Add(DefineButton2Tag(4, {{2, 1, 0, 0}}, {{swf_button::kRelease, Bytes({0x07, 0x00})}}));
    movie.Add(FrameLabelTag("start"));
    movie.Add(PlaceObject2Tag({1, 3, false, 200, 200, "status"}));
    movie.Add(PlaceObject2Tag({2, 4, false, 200, 800, ""}));
    movie.Add(DoActionTag(Bytes({0x07, 0x00})));
    movie.ShowFrame();
    movie.Add(RemoveObject2Tag(2));
    movie.ShowFrame();
    const std::string bytes = movie.Finish();

    std::vector<std::uint16_t> codes;
    for (const SwfTag& tag : ReadSwfTags(bytes, "written")) codes.push_back(tag.code);
    EXPECT_THAT(codes, ::testing::ElementsAre(69, 9, 48, 2, 37, 34, 43, 26, 26, 12, 1, 28, 1, 0))
        << (compressed ? "compressed" : "plain");
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(bytes, "written");
    EXPECT_EQ(reader.FrameCount(), 2);
    EXPECT_EQ(reader.FrameWidth(), 16000);
    EXPECT_EQ(reader.Compressed(), compressed);
  }
}

TEST(SwfWriterTest, WhatTheFormatCannotHoldIsRefused) {
  SwfMovieWriter movie({8, false, {0, 0, 20, 20}, SwfFrameRate(12), false});
  EXPECT_THROW(movie.Add({swf_tag::kEnd, ""}), SwfWriteError);
  EXPECT_THROW(movie.Add({swf_tag::kFileAttributes, std::string(4, '\0')}), SwfWriteError);
  EXPECT_THROW(FrameLabelTag(std::string("a\0b", 3)), SwfWriteError);
  EXPECT_THROW(DefineButton2Tag(1, {{1, 1, 0, 0, false, false, false, false}}, {}), SwfWriteError);
  EXPECT_THROW(PlaceObject2Tag({1, 1, false, 20, std::nullopt, ""}), SwfWriteError);
  EXPECT_THROW(DefineShapeTag(1, {{{0, 0, 70000, 20}, SwfRgb{}, std::nullopt}}), SwfWriteError);
  SwfBitWriter bits;
  EXPECT_THROW(bits.WriteSignedBits(32, 6), SwfWriteError);
  EXPECT_THROW(bits.WriteUnsignedBits(32, 5), SwfWriteError);
  movie.Finish();
  EXPECT_THROW(movie.ShowFrame(), SwfWriteError);
}

TEST(SwfTagReaderTest, DamagedOrForeignMoviesAreErrorsNamingTheMovie) {
  const std::string movie = SmallMovie(8, false);
  const std::string compressed = SmallMovie(8, true);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"foreign", "GIF89a..."},
      {"cut in the header", movie.substr(0, 12)},
      {"cut inside a tag", movie.substr(0, movie.size() - 6)},
      {"no End tag", movie.substr(0, movie.size() - 2)},
      {"damaged compressed body", compressed.substr(0, 10) + std::string(40, '\x55')},
      {"compressed body cut short", compressed.substr(0, compressed.size() / 2)},
  };
  for (const auto& [what, bytes] : cases) {
    try {
      ReadSwfTags(bytes, "course.swf");
      ADD_FAILURE() << what << ": no error";
    } catch (const SwfTagError& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr("\"course.swf\"")) << what;
    }
  }
}

}  // namespace
}  // namespace kiv
