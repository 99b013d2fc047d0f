// Reading a file that may hold a compressed stream: unpacked only when the
// caller allows it and the file starts with a stream header.
#include "output/compressed_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "AAAAB" as RLE: a run of four A (0x80 | 4 - 3), one literal B (0x00).
const Bytes kRleStream = {0x30, 0x05, 0x00, 0x00, 0x81, 'A', 0x00, 'B'};
const Bytes kUnpacked = {'A', 'A', 'A', 'A', 'B'};

TEST(UnpackIfCompressed, UnpacksOnlyWhenAllowedAndHeaded) {
  struct Case {
    const char* name;
    Bytes file;
    bool allowed;
    UnpackStatus status;
    Bytes bytes;
  };
  const Case cases[] = {
      {"allowed stream", kRleStream, true, UnpackStatus::Unpacked, kUnpacked},
      {"stream, not allowed", kRleStream, false, UnpackStatus::Plain, kRleStream},
      {"allowed, no stream type",
       {0x20, 0x05, 0x00, 0x00, 0x81},
       true,
       UnpackStatus::Plain,
       {0x20, 0x05, 0x00, 0x00, 0x81}},
      {"allowed, shorter than a header", {0x30, 0x01}, true, UnpackStatus::Plain, {0x30, 0x01}},
      {"allowed, empty", {}, true, UnpackStatus::Plain, {}},
      {"allowed, cut short", {0x30, 0x05, 0x00, 0x00, 0x81}, true, UnpackStatus::Damaged, {}},
      // "AAA" as RLE, 6 bytes, then its padding to 8: zeros, at most up to 8.
      {"allowed, padded",
       {0x30, 3, 0, 0, 0x80, 'A', 0, 0},
       true,
       UnpackStatus::Unpacked,
       {'A', 'A', 'A'}},
      {"allowed, unpadded",
       {0x30, 3, 0, 0, 0x80, 'A'},
       true,
       UnpackStatus::Unpacked,
       {'A', 'A', 'A'}},
      {"allowed, padded past 4",
       {0x30, 3, 0, 0, 0x80, 'A', 0, 0, 0},
       true,
       UnpackStatus::Damaged,
       {}},
      {"allowed, padding not zero",
       {0x30, 3, 0, 0, 0x80, 'A', 0, 1},
       true,
       UnpackStatus::Damaged,
       {}},
      // A plain 4-bit table whose first cell starts 10 00 00 00: an empty LZ77
      // stream followed by the rest of the table is no stream.
      {"allowed, plain table like an empty stream",
       {0x10, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       true,
       UnpackStatus::Damaged,
       {}},
      {"allowed, empty stream", {0x10, 0, 0, 0}, true, UnpackStatus::Unpacked, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UnpackedFile result = UnpackIfCompressed(c.file, c.allowed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(result.format.has_value(), c.status == UnpackStatus::Unpacked);
  }
  EXPECT_EQ(UnpackIfCompressed(kRleStream, true).format, CompressionFormat::Rle);
}

TEST(ReadMaybeCompressed, ReadsByNameAndSaysWhenItCannot) {
  TempDir dir;
  WriteBytes(dir / "t.cel", kRleStream);
  const std::optional<UnpackedFile> read = ReadMaybeCompressed(dir / "t.cel", true);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes, kUnpacked);
  EXPECT_EQ(ReadMaybeCompressed(dir / "t.cel", false)->bytes, kRleStream);
  EXPECT_FALSE(ReadMaybeCompressed(dir / "missing.cel", true).has_value());
}

}  // namespace
