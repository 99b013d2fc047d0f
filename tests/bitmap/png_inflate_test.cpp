#include "bitmap/png_inflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "bitmap/input_decoders.h"
#include "support/png_fixture.h"

#ifdef QUARVEL_HAVE_PNG
#include <zlib.h>  // only the tests' CRC of hand-made chunks
#endif

namespace {

#ifdef QUARVEL_HAVE_PNG

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(file, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file.insert(file.end(), body.begin(), body.end());
  PutBe32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A 3 x 2 picture of 4-bit indices, four colours: row 0 filtered None,
// row 1 Up, stored in one uncompressed deflate block.
// The variants change one thing: interlaced, row 0's filter byte, the
// height's top byte.
struct HandMade {
  uint8_t interlace = 0;
  uint8_t firstFilter = 0;
  uint8_t heightTop = 0;
};

std::vector<uint8_t> HandMadePng(HandMade v = {}) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR", {0, 0, 0, 3, v.heightTop, 0, 0, 2, 4, 3, 0, 0, v.interlace});
  PutChunk(file, "PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  // Rows: filter 0, indices 1 2 3 and a low nibble of 5 the picture does
  // not keep; filter 2 (Up), adding 0x11 0x10 to the row above: 2 3 3 -> 0x23 0x35.
  const std::vector<uint8_t> raw = {v.firstFilter, 0x12, 0x35, 2, 0x11, 0x00};
  // zlib: 78 01; stored final block 01, LEN 6, NLEN ~6; data; Adler-32 of it:
  // a = 1 + 0+0x12+0x35+2+0x11+0 = 0x5B, b = 1+0x13+0x48+0x4A+0x5B+0x5B = 0x15C
  // (a filter byte f adds f to a and 6f to b).
  std::vector<uint8_t> idat = {0x78, 0x01, 0x01, 0x06, 0x00, 0xF9, 0xFF};
  idat.insert(idat.end(), raw.begin(), raw.end());
  const unsigned a = 0x5B + v.firstFilter;
  const unsigned b = 0x15C + 6u * v.firstFilter;
  PutBe32(idat, b << 16 | a);
  PutChunk(file, "IDAT", idat);
  PutChunk(file, "IEND", {});
  return file;
}

TEST(DecodePngWhole, ReadsHandMadeFileIntoTopDownRows) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  Picture p;
  ASSERT_TRUE(DecodePngWhole(HandMadePng(), PictureReading::PaletteOnly, p));
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.bits, 4);
  ASSERT_EQ(p.stride, 2);
  // The bits past the last pixel read zero, as libpng leaves them.
  EXPECT_EQ(std::vector<uint8_t>(p.Row(0), p.Row(0) + 2), (std::vector<uint8_t>{0x12, 0x30}));
  EXPECT_EQ(std::vector<uint8_t>(p.Row(1), p.Row(1) + 2), (std::vector<uint8_t>{0x23, 0x30}));
  ASSERT_EQ(p.palette.size(), 16u);
  EXPECT_EQ(p.palette[3], (Rgba{100, 110, 120, 255}));
  EXPECT_EQ(p.palette[4], (Rgba{0, 0, 0, 255}));
}

// Files whose reading stays libpng's: each refusal and oddity is its own.
TEST(DecodePngWhole, LeavesDoubtfulFilesToLibpng) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  const std::vector<uint8_t> good = HandMadePng();
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    PictureReading reading = PictureReading::Any;
  };
  std::vector<Case> cases;
  cases.push_back({"interlaced", HandMadePng({.interlace = 1})});
  std::vector<uint8_t> crc = good;
  crc[8 + 8 + 13] ^= 1;  // IHDR's CRC
  cases.push_back({"damaged CRC", crc});
  std::vector<uint8_t> idatCrc = good;
  idatCrc[idatCrc.size() - 12 - 1] ^= 1;  // the IDAT's CRC, before IEND's 12 bytes
  cases.push_back({"damaged image data CRC", idatCrc});
  cases.push_back({"no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12)});
  cases.push_back({"unknown filter", HandMadePng({.firstFilter = 5})});
  cases.push_back(
      {"truecolour read by palette", WritePngPicture(PngPicture{}), PictureReading::PaletteOnly});
  // 2^30 + 2 rows from six bytes.
  cases.push_back({"height past what the data holds", HandMadePng({.heightTop = 0x40})});
  for (const Case& c : cases) {
    Picture p;
    EXPECT_FALSE(DecodePngWhole(c.file, c.reading, p)) << c.name;
    EXPECT_EQ(p.width, 0) << c.name;
  }
}

// The libpng path's picture of the same file: its plain BMP viewed.
Picture ThroughLibpng(std::vector<uint8_t> file, PictureReading reading) {
  std::string message;
  if (!DecodeInputImage(file, "t.png", message, Language::English, reading)) return {};
  auto owner = std::make_shared<std::vector<uint8_t>>(std::move(file));
  return ViewBitmap(*owner, owner);
}

void ExpectSamePicture(const Picture& fast, const Picture& slow, const std::string& name) {
  ASSERT_EQ(fast.width, slow.width) << name;
  ASSERT_EQ(fast.height, slow.height) << name;
  ASSERT_EQ(fast.bits, slow.bits) << name;
  EXPECT_EQ(fast.palette, slow.palette) << name;
  const int32_t rowBytes = static_cast<int32_t>(PictureRowBytes(fast.width, fast.bits));
  for (int32_t y = 0; y < fast.height; ++y) {
    std::vector<uint8_t> a(fast.Row(y), fast.Row(y) + rowBytes);
    std::vector<uint8_t> b(slow.Row(y), slow.Row(y) + rowBytes);
    if (fast.bits == 32)  // the plain BMP holds blue before red
      for (std::size_t i = 0; i < b.size(); i += 4) std::swap(b[i], b[i + 2]);
    ASSERT_EQ(a, b) << name << " row " << y;
  }
}

// Every colour type and depth, with and without tRNS, random samples (libpng
// filters rows of 8 bits and more adaptively, so every filter is met), odd
// sizes, each reading: the same picture as through libpng.
TEST(DecodePngWhole, GivesLibpngsPictureOfEveryKindOfFile) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  std::mt19937 random(7);
  for (const auto& [type, depths] : kinds) {
    for (const int depth : depths) {
      for (const bool trns : {false, true}) {
        if (trns && (type == 4 || type == 6)) continue;
        PngPicture png;
        png.width = 37;
        png.height = 23;
        png.bitDepth = depth;
        png.colourType = type;
        const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const unsigned top = (1u << depth) - 1;
        const unsigned entries = type == 3 ? std::min(top + 1, 200u) : 0;
        for (unsigned i = 0; i < entries; ++i)
          png.palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                 static_cast<uint8_t>(random())});
        // A few samples repeat often, so a tRNS colour is met.
        for (uint32_t i = 0; i < png.width * png.height * channels; ++i)
          png.samples.push_back(static_cast<uint16_t>((random() % 4 == 0 ? 1 : random()) %
                                                      (type == 3 ? entries : top + 1)));
        if (trns && type == 3) png.paletteAlpha = {0, 128, 255};
        if (trns && type != 3) {
          png.hasTransparentSample = true;
          png.transparentSample = {1, 1, 1};
        }
        const std::vector<uint8_t> file = WritePngPicture(png);
        ASSERT_FALSE(file.empty());
        for (const PictureReading reading :
             {PictureReading::PaletteOnly, PictureReading::Any, PictureReading::ByColour}) {
          const std::string name = "type " + std::to_string(type) + " depth " +
                                   std::to_string(depth) + (trns ? " tRNS" : "") + " reading " +
                                   std::to_string(static_cast<int>(reading));
          const Picture slow = ThroughLibpng(file, reading);
          Picture fast;
          const bool taken = DecodePngWhole(file, reading, fast);
          EXPECT_EQ(taken, slow.width > 0) << name;
          if (taken) ExpectSamePicture(fast, slow, name);
        }
      }
    }
  }
}

// The file with its image data cut into IDAT chunks of `piece` bytes (0: one
// chunk), as other writers store it.
std::vector<uint8_t> Rechunked(const std::vector<uint8_t>& file, std::size_t piece) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  std::vector<uint8_t> data;
  for (std::size_t pos = 8; pos + 12 <= file.size();) {
    const std::size_t length = std::size_t{file[pos]} << 24 | std::size_t{file[pos + 1]} << 16 |
                               std::size_t{file[pos + 2]} << 8 | file[pos + 3];
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    const auto body = file.begin() + static_cast<std::ptrdiff_t>(pos + 8);
    if (type == "IDAT") {
      data.insert(data.end(), body, body + static_cast<std::ptrdiff_t>(length));
    } else {
      if (type == "IEND")
        for (std::size_t at = 0; at < data.size(); at += piece == 0 ? data.size() : piece)
          PutChunk(out, "IDAT",
                   std::vector<uint8_t>(
                       data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                          data.size(), at + (piece == 0 ? data.size() : piece)))));
      PutChunk(out, type.c_str(),
               std::vector<uint8_t>(body, body + static_cast<std::ptrdiff_t>(length)));
    }
    pos += 12 + length;
  }
  return out;
}

// Rows converted on several threads: the picture libpng gives, whatever the
// thread count, for pictures whose rows grow (RGB to RGBA, with the joined
// data and without), shrink (16-bit RGBA) or widen (grey, 1-bit indices),
// tall enough for many blocks of rows handed over.
TEST(DecodePngWhole, SamePictureOnAnyNumberOfThreads) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  struct Kind {
    int type;
    int depth;
    uint32_t width;
  };
  const Kind kinds[] = {{2, 8, 61}, {2, 8, 1}, {6, 16, 9}, {0, 2, 33}, {3, 1, 45}, {2, 16, 20}};
  std::mt19937 random(11);
  for (const Kind& kind : kinds) {
    PngPicture png;
    png.width = kind.width;
    png.height = 301;
    png.bitDepth = kind.depth;
    png.colourType = kind.type;
    const int channels = kind.type == 2 ? 3 : kind.type == 6 ? 4 : 1;
    if (kind.type == 3) png.palette = {{1, 2, 3}, {200, 100, 50}};
    const unsigned top = kind.type == 3 ? 1 : (1u << kind.depth) - 1;
    // Runs of one value between noise, so that every filter is chosen.
    for (uint32_t i = 0; i < png.width * png.height * channels; ++i)
      png.samples.push_back(
          static_cast<uint16_t>((i / 50) % 3 == 0 ? i % (top + 1) : random() % (top + 1)));
    const std::vector<uint8_t> written = WritePngPicture(png);
    ASSERT_FALSE(written.empty());
    for (const std::size_t piece : {std::size_t{0}, std::size_t{97}}) {
      const std::vector<uint8_t> file = Rechunked(written, piece);
      const Picture slow = ThroughLibpng(file, PictureReading::ByColour);
      for (const int32_t threads : {1, 2, 3, 8, 64}) {
        const std::string name = "type " + std::to_string(kind.type) + " depth " +
                                 std::to_string(kind.depth) + " width " +
                                 std::to_string(kind.width) + " piece " + std::to_string(piece) +
                                 " threads " + std::to_string(threads);
        Picture fast;
        ASSERT_TRUE(DecodePngWhole(file, PictureReading::ByColour, fast, {threads, nullptr}))
            << name;
        ExpectSamePicture(fast, slow, name);
      }
    }
  }
}

// A filter byte no PNG has, on the first row, one in the middle or the last:
// the file is left to libpng on any thread count, and no thread waits for
// rows that never come.
TEST(DecodePngWhole, UnknownFilterLateInThePictureLeftToLibpng) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  constexpr uint32_t kWidth = 40;
  constexpr uint32_t kHeight = 200;
  for (const uint32_t badRow : {0u, 57u, kHeight - 1}) {
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < kHeight; ++y) {
      raw.push_back(y == badRow ? 5 : static_cast<uint8_t>(y % 5));
      for (uint32_t x = 0; x < 3 * kWidth; ++x) raw.push_back(static_cast<uint8_t>(x * y));
    }
    std::vector<uint8_t> idat(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(idat.size());
    ASSERT_EQ(compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    idat.resize(size);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", {0, 0, 0, kWidth, 0, 0, 0, kHeight, 8, 2, 0, 0, 0});
    PutChunk(file, "IDAT", idat);
    PutChunk(file, "IEND", {});
    for (const int32_t threads : {1, 4}) {
      Picture p;
      EXPECT_FALSE(DecodePngWhole(Rechunked(file, threads == 1 ? 0 : 300), PictureReading::ByColour,
                                  p, {threads, nullptr}))
          << badRow << " " << threads;
      EXPECT_EQ(p.width, 0);
    }
  }
}

// Image data of several MiB in chunks of 8 KiB, as libpng writes it: joined
// in parts by several threads, the same picture as libpng's.
TEST(DecodePngWhole, JoinsManyChunksOfALargeFile) {
  if (!PngWholeAvailable()) GTEST_SKIP() << "built without libdeflate";
  constexpr uint32_t kWidth = 1024;
  constexpr uint32_t kHeight = 1800;
  std::vector<uint8_t> raw;
  std::mt19937 random(3);
  for (uint32_t y = 0; y < kHeight; ++y) {
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (uint32_t x = 0; x < 3 * kWidth; ++x) raw.push_back(static_cast<uint8_t>(random()));
  }
  // Stored blocks: more than 5 MiB of data, quickly made.
  std::vector<uint8_t> idat(compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(idat.size());
  ASSERT_EQ(compress2(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0), Z_OK);
  idat.resize(size);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR",
           {0, 0, kWidth >> 8, kWidth & 0xFF, 0, 0, kHeight >> 8, kHeight & 0xFF, 8, 2, 0, 0, 0});
  PutChunk(file, "IDAT", idat);
  PutChunk(file, "IEND", {});
  file = Rechunked(file, 8192);
  const Picture slow = ThroughLibpng(file, PictureReading::ByColour);
  // The last chunk's CRC damaged (its data, whole, still inflates): left to libpng.
  std::vector<uint8_t> damaged = file;
  damaged[damaged.size() - 12 - 1] ^= 0x40;
  for (const int32_t threads : {1, 4}) {
    Picture fast;
    ASSERT_TRUE(DecodePngWhole(file, PictureReading::ByColour, fast, {threads, nullptr}));
    ExpectSamePicture(fast, slow, "threads " + std::to_string(threads));
    Picture refused;
    EXPECT_FALSE(DecodePngWhole(damaged, PictureReading::ByColour, refused, {threads, nullptr}));
    EXPECT_EQ(refused.width, 0);
  }
}

#endif

}  // namespace
