#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bits_engine.h"
#include "support/swf_stream_reader.h"
#include "support/swf_test_files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::BitWriter;
using testing::CompressedSwf;
using testing::FrameFields;
using testing::LzmaSwf;
using testing::PlainSwf;
using testing::SwfFrame;

TEST(BitsEngine, ReadsFieldsAcrossBytesMostSignificantFirst) {
  // 1011 0011 | 0101 1100 | 1111 0000
  const std::string bytes = "\xB3\x5C\xF0";
  ByteStream stream(bytes);
  TBitsEngine bits(stream);
  EXPECT_EQ(bits.ReadUnsignedBits(0), 0u);
  EXPECT_EQ(stream.Position(), 0u) << "a 0-bit field reads no byte";
  EXPECT_EQ(bits.ReadUnsignedBits(3), 0b101u);
  EXPECT_EQ(bits.ReadUnsignedBits(9), 0b100110101u);
  EXPECT_EQ(bits.ReadUnsignedBits(4), 0b1100u);
  EXPECT_EQ(bits.ReadUnsignedBits(2), 0b11u);
  bits.AlignToByte();
  EXPECT_THROW(bits.ReadUnsignedBits(1), EndOfDataError);
}

TEST(BitsEngine, SignedFieldsAreSignExtended) {
  struct Case {
    int bits;
    std::int32_t value;
  };
  const std::vector<Case> cases = {{1, -1},
                                   {2, 1},
                                   {6, -20},
                                   {6, 20},
                                   {6, -32},
                                   {15, 11000},
                                   {15, -16384},
                                   {31, -(1 << 30)},
                                   {31, (1 << 30) - 1},
                                   {32, -123456789},
                                   {0, 0}};
  BitWriter writer;
  for (const Case& c : cases) writer.PutSigned(c.value, c.bits);
  const std::string bytes = writer.Bytes();
  ByteStream stream(bytes);
  TBitsEngine bits(stream);
  for (const Case& c : cases) {
    EXPECT_EQ(bits.ReadSignedBits(c.bits), c.value) << c.bits << " bits";
  }
}

TEST(BitsEngine, WholeBytesBypassTheBitBufferAndStopAtTheEnd) {
  const std::string bytes = "\xE0\x34\x12\x7F";
  ByteStream stream(bytes);
  TBitsEngine bits(stream);
  EXPECT_EQ(bits.ReadUnsignedBits(3), 0b111u);
  EXPECT_EQ(bits.ReadUInt16(), 0x1234);
  EXPECT_EQ(bits.ReadUnsignedBits(5), 0u) << "the rest of the first byte is still buffered";
  EXPECT_EQ(bits.ReadUInt8(), 0x7F);
  EXPECT_THROW(bits.ReadUInt8(), EndOfDataError);
  EXPECT_THROW(bits.ReadUnsignedBits(33), Error);
}

TEST(BitsEngine, RectangleOfNoBitsLeavesTheFrameRateInTheNextByte) {
  // n = 0 in the top five bits, padding bits set to show that they are dropped.
  const std::string bytes("\x07\x00\x18\x05\x00", 5);
  ByteStream stream(bytes);
  TBitsEngine bits(stream);
  EXPECT_EQ(bits.ReadRectangle(), TwipRect{});
  EXPECT_EQ(bits.ReadUInt16(), 0x1800);
  EXPECT_EQ(bits.ReadUInt16(), 5);
}

TEST(SwfStreamReader, ReadsPlainAndCompressedHeaders) {
  const SwfFrame stage{15, 0, 11000, 0, 8000, 0x0C00, 42};
  const SwfFrame centred{6, -20, 20, -7, 3, 0x1E00, 1};
  const SwfFrame empty{0, 0, 0, 0, 0, 0x1800, 7};
  // Tags behind the header make the inflated body span several chunks.
  const std::string tags(50000, '\x01');
  struct Case {
    const char* name;
    std::string file;
    SwfFrame frame;
    const char* signature;
  };
  const std::vector<Case> cases = {
      {"plain 550x400", PlainSwf(FrameFields(stage)), stage, "FWS"},
      {"plain negative", PlainSwf(FrameFields(centred)), centred, "FWS"},
      {"plain no bits", PlainSwf(FrameFields(empty)), empty, "FWS"},
      {"compressed 550x400", CompressedSwf(FrameFields(stage, tags)), stage, "CWS"},
      {"compressed negative", CompressedSwf(FrameFields(centred)), centred, "CWS"},
      {"LZMA 550x400", LzmaSwf(FrameFields(stage, tags)), stage, "ZWS"},
      {"LZMA negative", LzmaSwf(FrameFields(centred)), centred, "ZWS"},
      {"LZMA no bits", LzmaSwf(FrameFields(empty)), empty, "ZWS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(c.file, c.name);
    EXPECT_TRUE(reader.Valid());
    EXPECT_EQ(reader.Compressed(), std::string(c.signature) != "FWS");
    EXPECT_EQ(reader.Signature(), c.signature);
    EXPECT_EQ(reader.Version(), 8);
    EXPECT_EQ(reader.FrameRect(),
              (TwipRect{c.frame.xmin, c.frame.ymin, c.frame.xmax, c.frame.ymax}));
    EXPECT_EQ(reader.FrameWidth(), c.frame.xmax - c.frame.xmin);
    EXPECT_EQ(reader.FrameHeight(), c.frame.ymax - c.frame.ymin);
    EXPECT_EQ(reader.FrameRate(), c.frame.rate);
    EXPECT_EQ(reader.FrameCount(), c.frame.count);
  }
}

TEST(SwfStreamReader, ReadsFilesThroughThePlatformLayer) {
  testing::ScratchFolder folder;
  const SwfFrame stage{15, 0, 11000, 0, 8000, 0x1800, 3};
  testing::WriteFile(folder / "plain.swf", PlainSwf(FrameFields(stage)));
  testing::WriteFile(folder / "packed.swf", CompressedSwf(FrameFields(stage)));
  for (const char* name : {"plain.swf", "packed.swf"}) {
    const TSWFStreamReader reader(folder / name);
    EXPECT_EQ(reader.FrameWidth(), 11000) << name;
    EXPECT_EQ(reader.FrameHeight(), 8000) << name;
  }
  try {
    TSWFStreamReader missing(folder / "missing.swf");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find("missing.swf"), std::string::npos) << error.what();
  }
}

TEST(SwfStreamReader, ForeignOrTinyFilesAreNotValid) {
  const std::string good = PlainSwf(FrameFields(SwfFrame{15, 0, 11000, 0, 8000}));
  for (const std::string& file :
       {std::string(), std::string("FWS"), std::string("CWS"), "fws" + good.substr(3),
        "Fws" + good.substr(3), std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)}) {
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(file, "foreign.swf");
    EXPECT_FALSE(reader.Valid()) << file.size() << " bytes";
    EXPECT_FALSE(reader.Compressed());
    EXPECT_TRUE(reader.Signature().empty());
    EXPECT_EQ(reader.FrameWidth(), 0);
    EXPECT_EQ(reader.FrameHeight(), 0);
  }
}

// Players read a compressed body from what is there: the header fields count, not the length
// field's promise nor the end of the stream.
TEST(SwfStreamReader, CompressedBodiesAreReadFromWhatIsThere) {
  const SwfFrame stage{15, 0, 11000, 0, 8000, 0x1800, 3};
  const std::string fields = FrameFields(stage);
  // A tail that does not compress, so that cutting the stream loses part of it.
  std::string noise(400, '\0');
  std::uint32_t seed = 12345;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string packed = CompressedSwf(fields + noise);
  const std::string lzma = LzmaSwf(fields + noise);
  const std::uint32_t true_length = static_cast<std::uint32_t>(8 + fields.size() + noise.size());
  struct Case {
    const char* name;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"zlib, a few bytes short of the length", CompressedSwf(fields + noise, true_length + 5)},
      {"zlib, length 4 GiB", CompressedSwf(fields, 0xFFFFFFFF)},
      {"zlib, stream cut", packed.substr(0, packed.size() / 2)},
      {"LZMA, a few bytes short of the length", LzmaSwf(fields + noise, true_length + 5)},
      {"LZMA, stream cut", lzma.substr(0, lzma.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSWFStreamReader reader = TSWFStreamReader::FromBytes(c.file, "course.swf");
    EXPECT_TRUE(reader.Compressed());
    EXPECT_EQ(reader.FrameWidth(), 11000);
    EXPECT_EQ(reader.FrameHeight(), 8000);
    EXPECT_EQ(reader.FrameCount(), 3);
  }
}

TEST(SwfStreamReader, DamagedHeadersAreErrorsNamingTheFile) {
  const std::string fields = FrameFields(SwfFrame{15, 0, 11000, 0, 8000});
  const std::string plain = PlainSwf(fields);
  std::string damaged_body = CompressedSwf(fields + std::string(200, 'x'));
  for (std::size_t i = 10; i < damaged_body.size(); i += 3) damaged_body[i] ^= 0x5A;
  const std::uint32_t true_length = static_cast<std::uint32_t>(8 + fields.size());
  const std::string lzma = LzmaSwf(fields);
  std::string lzma_bad_properties = lzma;
  lzma_bad_properties[12] = '\xFF';  // lc, lp and pb beyond their ranges
  std::string lzma_damaged = lzma;
  lzma_damaged[17] = '\x55';  // the range coder's first byte is always 0
  struct Case {
    const char* name;
    std::string file;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"signature and version only", plain.substr(0, 4), "header ends early"},
      {"plain, ends in the fixed header", plain.substr(0, 7), "header ends early"},
      {"plain, no rectangle", plain.substr(0, 8), "header ends early"},
      {"plain, ends in the rectangle", plain.substr(0, 12), "header ends early"},
      {"plain, ends in the frame count", plain.substr(0, plain.size() - 1), "header ends early"},
      {"compressed, length 8", CompressedSwf(fields, 8), "length of 8"},
      {"compressed, length 0", CompressedSwf(fields, 0), "length of 0"},
      {"compressed, damaged body", damaged_body, "damaged"},
      {"compressed, length ends in the frame count", CompressedSwf(fields, true_length - 1),
       "header ends early"},
      {"compressed, empty body", CompressedSwf(fields).substr(0, 8), "ends before its end"},
      {"compressed, stream cut in the rectangle", CompressedSwf(fields).substr(0, 12),
       "ends before its end"},
      {"LZMA, no properties", lzma.substr(0, 14), "LZMA header ends early"},
      {"LZMA, bad properties", lzma_bad_properties, "LZMA properties"},
      {"LZMA, damaged data", lzma_damaged, "damaged"},
      {"LZMA, no data", lzma.substr(0, 17), "ends before its end"},
      {"LZMA, length 8", LzmaSwf(fields, 8), "length of 8"},
  };
  for (const Case& c : cases) {
    try {
      TSWFStreamReader::FromBytes(c.file, "lesson.swf");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const SwfHeaderError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("\"lesson.swf\""), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find(c.said), std::string::npos) << c.name << ": " << what;
    }
  }
}

}  // namespace
}  // namespace kiv
