#include "bitmap/png_inflate.h"

#ifdef QUARVEL_HAVE_DEFLATE

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "bitmap/any_picture_decoders.h"
#include "core/bitmap_format.h"
#include "core/numbers.h"
#include "output/file_access.h"
#include "output/platform.h"
#include "output/worker_tasks.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng refuses any other chunk of more than this (its chunk limit is set so).
constexpr std::size_t kChunkLimit = std::size_t{1} << 20;
// Deflate gives at most 1032 bytes a byte of input (a 258-byte match in two
// bits): a file claiming more rows than its data can hold is libpng's to
// refuse, and costs no allocation of the size it claims.
constexpr uint64_t kMostInflated = 1032;

enum Colour : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool IsChunk(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Whether the CRC behind a chunk's data, which the file holds, is that of its
// type and data.
bool CrcHolds(std::span<const uint8_t> data) {
  const uint8_t* type = data.data() - 4;
  return libdeflate_crc32(0, type, 4 + data.size()) == Be32(data.data() + data.size());
}

struct PngFile {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colour = 0;
  std::span<const uint8_t> plte;
  std::span<const uint8_t> trns;
  bool hasTrns = false;
  std::vector<std::span<const uint8_t>> idat;
  uint64_t idatBytes = 0;
};

int Channels(int colour) {
  switch (colour) {
    case kRgb:
      return 3;
    case kGreyAlpha:
      return 2;
    case kRgba:
      return 4;
    default:
      return 1;
  }
}

uint64_t RowBytes(const PngFile& png) {
  return (uint64_t{png.width} * static_cast<uint64_t>(Channels(png.colour) * png.depth) + 7) / 8;
}

bool ReadHeader(std::span<const uint8_t> data, PngFile& png) {
  if (data.size() != 13) return false;
  png.width = Be32(data.data());
  png.height = Be32(data.data() + 4);
  png.depth = data[8];
  png.colour = data[9];
  if (png.width == 0 || png.width > kAnyPictureMaxWidth || png.height == 0 ||
      png.height > kInt32Max || data[10] != 0 || data[11] != 0 || data[12] != 0)
    return false;  // interlaced files go to libpng
  const int d = png.depth;
  switch (png.colour) {
    case kGrey:
      return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case kPalette:
      return d == 1 || d == 2 || d == 4 || d == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
      return d == 8 || d == 16;
    default:
      return false;
  }
}

// libpng's limit on one IDAT chunk: the raw rows and deflate's overhead.
uint64_t IdatChunkLimit(const PngFile& png) {
  const uint64_t raw = uint64_t{png.height} * (RowBytes(png) + 1);
  return std::min<uint64_t>(raw + 6 + 5 * (raw / 32566 + 1), kInt32Max);
}

bool ReadTrns(std::span<const uint8_t> data, PngFile& png) {
  if (png.hasTrns) return false;
  png.hasTrns = true;
  png.trns = data;
  if (png.colour == kPalette)
    return !png.plte.empty() && !data.empty() && data.size() <= png.plte.size() / 3;
  if (png.colour == kGrey) return data.size() == 2;
  if (png.colour == kRgb) return data.size() == 6;
  return false;
}

// One chunk before IEND; false on anything libpng would stop at, skip or
// complain of.
bool ReadChunk(const uint8_t* type, std::span<const uint8_t> data, PngFile& png, bool& idatEnded) {
  const bool isIdat = IsChunk(type, "IDAT");
  if (!png.idat.empty() && !isIdat) idatEnded = true;
  if (isIdat) {
    if (idatEnded || (png.colour == kPalette && png.plte.empty()) ||
        data.size() > IdatChunkLimit(png))
      return false;
    png.idat.push_back(data);
    png.idatBytes += data.size();
    return true;
  }
  if (data.size() > kChunkLimit) return false;
  const bool beforeImage = png.idat.empty();
  if (IsChunk(type, "PLTE")) {
    const std::size_t entries = data.size() / 3;
    if (!beforeImage || !png.plte.empty() || png.colour != kPalette || data.size() % 3 != 0 ||
        entries == 0 || entries > (std::size_t{1} << png.depth))
      return false;
    png.plte = data;
    return true;
  }
  if (IsChunk(type, "tRNS")) return beforeImage && ReadTrns(data, png);
  return (type[0] & 0x20) != 0;  // ancillary chunks are skipped; critical ones are not ours
}

bool WalkChunks(std::span<const uint8_t> file, PngFile& png) {
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;
  std::size_t pos = 8;
  bool idatEnded = false;
  for (bool first = true;; first = false) {
    if (file.size() - pos < 12) return false;
    const uint32_t length = Be32(&file[pos]);
    if (length > kInt32Max || file.size() - pos - 12 < length) return false;
    const uint8_t* type = &file[pos + 4];
    for (int i = 0; i < 4; ++i)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    const std::span<const uint8_t> data(type + 4, length);
    // Every chunk's CRC, as libpng checks them; the image data's as it is
    // joined, on the threads that join it.
    if (!IsChunk(type, "IDAT") && !CrcHolds(data)) return false;
    pos += 12 + std::size_t{length};
    if (first) {
      if (!IsChunk(type, "IHDR") || !ReadHeader(data, png)) return false;
    } else if (IsChunk(type, "IHDR")) {
      return false;
    } else if (IsChunk(type, "IEND")) {
      return length == 0 && !png.idat.empty();
    } else if (!ReadChunk(type, data, png, idatEnded)) {
      return false;
    }
  }
}

// What the picture becomes: the file's indices as they are, 1- and 2-bit
// indices widened to 4 bits, or RGBA.
enum class Form { Indexed, Widened, Rgba };

struct Target {
  Form form = Form::Rgba;
  int32_t bits = 32;
  std::size_t stride = 0;
  Rgba colours[256];  // the palette; for RGBA from a palette, with tRNS alpha
};

bool PaletteHasAlpha(const PngFile& png) {
  return std::any_of(png.trns.begin(), png.trns.end(), [](uint8_t a) { return a != 0xFF; });
}

// The form the libpng path gives this file under `reading`; false where that
// path refuses it or a size limit is met, which libpng reports in its words.
bool ChooseTarget(const PngFile& png, PictureReading reading, Target& t) {
  const bool indexed = png.colour == kPalette && png.depth >= 4 &&
                       !(reading == PictureReading::ByColour && PaletteHasAlpha(png));
  if (indexed) {
    t.form = Form::Indexed;
    t.bits = png.depth;
    if (BitmapFileSize(png.width, png.height, png.depth) > kInt32Max) return false;
  } else {
    if (reading == PictureReading::PaletteOnly) return false;
    if (BitmapFileSize(png.width, png.height, 32) > kInt32Max) return false;
    t.form = png.colour == kPalette && png.depth < 4 ? Form::Widened : Form::Rgba;
    t.bits = t.form == Form::Widened ? 4 : 32;
  }
  t.stride = static_cast<std::size_t>(PictureRowBytes(png.width, t.bits));
  for (auto& c : t.colours) c = Rgba{0, 0, 0, 255};
  for (std::size_t i = 0; i < png.plte.size() / 3; ++i)
    t.colours[i] = Rgba{png.plte[3 * i], png.plte[3 * i + 1], png.plte[3 * i + 2], 255};
  if (t.form == Form::Rgba && png.colour == kPalette)
    for (std::size_t i = 0; i < png.trns.size(); ++i) t.colours[i].alpha = png.trns[i];
  return true;
}

// ---------------------------------------------------------------------------
// Rows.

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Row `in` (after its filter byte) unfiltered into `out`; `prev` is the row
// above unfiltered, null for the first. `in` may lie ahead of `out` in the
// same buffer: each byte is read before anything at or past it is written.
bool Unfilter(int filter, const uint8_t* in, uint8_t* out, const uint8_t* prev, std::size_t n,
              std::size_t bpp) {
  switch (filter) {
    case 0:
      std::memmove(out, in, n);
      return true;
    case 1:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(in[i] + (i >= bpp ? out[i - bpp] : 0));
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(in[i] + (prev != nullptr ? prev[i] : 0));
      return true;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? out[i - bpp] : 0;
        const int up = prev != nullptr ? prev[i] : 0;
        out[i] = static_cast<uint8_t>(in[i] + (left + up) / 2);
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? out[i - bpp] : 0;
        const int up = prev != nullptr ? prev[i] : 0;
        const int corner = i >= bpp && prev != nullptr ? prev[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(in[i] + Paeth(left, up, corner));
      }
      return true;
    default:
      return false;
  }
}

// Sample x of a row of `depth`-bit samples (1, 2, 4, 8 or 16 bits).
unsigned Sample(const uint8_t* row, std::size_t x, int depth) {
  if (depth == 16) return unsigned{row[2 * x]} << 8 | row[2 * x + 1];
  if (depth == 8) return row[x];
  const std::size_t bit = x * static_cast<std::size_t>(depth);
  return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1u << depth) - 1);
}

// A sample made 8 bits as libpng makes it: low depths scaled up, 16 bits
// cut to the high byte.
uint8_t Widen(unsigned v, int depth) {
  if (depth == 16) return static_cast<uint8_t>(v >> 8);
  return static_cast<uint8_t>(v * 255 / ((1u << depth) - 1));
}

// tRNS of a grey or RGB file: the colour, at the file's depth, that reads
// transparent.
unsigned TrnsSample(const PngFile& png, int channel) {
  const unsigned v = unsigned{png.trns[2 * channel]} << 8 | png.trns[2 * channel + 1];
  return png.depth == 16 ? v : v & ((1u << png.depth) - 1);
}

// 8-bit RGB and RGBA rows, the files of paint programs, without the general
// per-sample path; a tRNS colour still goes that way.
bool RowToRgbaFast(const PngFile& png, const uint8_t* row, uint8_t* out) {
  if (png.depth != 8 || png.hasTrns) return false;
  if (png.colour == kRgba) {
    std::memcpy(out, row, std::size_t{4} * png.width);
    return true;
  }
  if (png.colour != kRgb) return false;
  for (std::size_t x = 0; x < png.width; ++x, out += 4, row += 3) {
    out[0] = row[0];
    out[1] = row[1];
    out[2] = row[2];
    out[3] = 255;
  }
  return true;
}

void RowToRgba(const PngFile& png, const Target& t, const uint8_t* row, uint8_t* out) {
  if (RowToRgbaFast(png, row, out)) return;
  const int d = png.depth;
  const int channels = Channels(png.colour);
  for (std::size_t x = 0; x < png.width; ++x, out += 4) {
    if (png.colour == kPalette) {
      const Rgba& c = t.colours[Sample(row, x, d)];
      out[0] = c.red, out[1] = c.green, out[2] = c.blue, out[3] = c.alpha;
      continue;
    }
    unsigned s[4] = {};
    for (int i = 0; i < channels; ++i) s[i] = Sample(row, x * channels + i, d);
    const bool grey = png.colour == kGrey || png.colour == kGreyAlpha;
    out[0] = Widen(s[0], d);
    out[1] = grey ? out[0] : Widen(s[1], d);
    out[2] = grey ? out[0] : Widen(s[2], d);
    out[3] = 255;
    if (png.colour == kGreyAlpha || png.colour == kRgba) out[3] = Widen(s[channels - 1], d);
    if (png.hasTrns && s[0] == TrnsSample(png, 0) &&
        (grey || (s[1] == TrnsSample(png, 1) && s[2] == TrnsSample(png, 2))))
      out[3] = 0;
  }
}

void ConvertRow(const PngFile& png, const Target& t, const uint8_t* row, uint8_t* out) {
  if (t.form == Form::Rgba) {
    RowToRgba(png, t, row, out);
    return;
  }
  // Widened: one index a nibble, the left one high, the last byte's low
  // nibble zero for an odd width.
  std::memset(out, 0, t.stride);
  for (std::size_t x = 0; x < png.width; ++x)
    out[x / 2] |= static_cast<uint8_t>(Sample(row, x, png.depth) << (x % 2 == 0 ? 4 : 0));
}

// Indexed rows unfiltered where they will stay: the inflated rows start at
// the buffer's start, each one byte further ahead of its place than the one
// before. The bits past the last pixel are cleared as libpng leaves them,
// the unfiltering of the next row using what the file had there.
bool UnfilterInPlace(const PngFile& png, uint8_t* buffer, std::size_t rowBytes) {
  const std::size_t bpp = static_cast<std::size_t>(std::max(1, png.depth / 8));
  const bool oddNibble = png.depth == 4 && png.width % 2 == 1;
  uint8_t keptLast = 0;
  for (std::size_t y = 0; y < png.height; ++y) {
    const uint8_t* in = buffer + y * (rowBytes + 1);
    uint8_t* out = buffer + y * rowBytes;
    uint8_t* prev = y == 0 ? nullptr : out - rowBytes;
    if (oddNibble && prev != nullptr) prev[rowBytes - 1] = keptLast;
    if (!Unfilter(in[0], in + 1, out, prev, rowBytes, bpp)) return false;
    if (oddNibble) {
      if (prev != nullptr) prev[rowBytes - 1] &= 0xF0;
      keptLast = out[rowBytes - 1];
      if (y + 1 == png.height) out[rowBytes - 1] &= 0xF0;
    }
  }
  return true;
}

// Other rows: the inflated rows lie at the buffer's end, each unfiltered into
// one of two rows of scratch and converted to its place, which never reaches
// the inflated rows not yet read.
bool UnfilterAndConvert(const PngFile& png, const Target& t, const uint8_t* inflated,
                        uint8_t* picture, std::size_t rowBytes) {
  const auto bpp = static_cast<std::size_t>(std::max(1, Channels(png.colour) * png.depth / 8));
  std::vector<uint8_t> scratch(2 * rowBytes);
  uint8_t* cur = scratch.data();
  uint8_t* prev = scratch.data() + rowBytes;
  for (std::size_t y = 0; y < png.height; ++y) {
    const uint8_t* in = inflated + y * (rowBytes + 1);
    if (!Unfilter(in[0], in + 1, cur, y == 0 ? nullptr : prev, rowBytes, bpp)) return false;
    ConvertRow(png, t, cur, picture + y * t.stride);
    std::swap(cur, prev);
  }
  return true;
}

// Where the joined image data and the inflated rows lie in the one buffer
// the picture ends in, which is never zero-filled: the join, the inflate and
// the rows write every byte read.
struct Layout {
  std::size_t size = 0;
  std::size_t joinAt = 0;  // the IDAT chunks joined, when there are several
  std::size_t joined = 0;
  std::size_t inflateAt = 0;
  std::size_t inflated = 0;
  std::size_t rows = 0;  // the picture's bytes, at the start
};

// Rows a converting worker takes at a time.
constexpr std::size_t kBlockRows = 16;
// Threads beyond these wait for the kernel's page tables more than they help.
constexpr int32_t kMostDecodeThreads = 4;
// The IDAT chunks are joined in parts of about this many bytes, each a thread
// takes, its pages of the file let go once copied.
constexpr std::size_t kJoinPartBytes = std::size_t{4} << 20;
// Helpers fault in the buffer's pages this many bytes at a time (a large page).
constexpr std::size_t kStripeBytes = std::size_t{1} << 21;

// The least offset of the inflated rows (`inRow` bytes each, filter byte
// included) behind picture rows of `stride` bytes written from the buffer's
// start, such that picture row y never reaches an inflated row from y - lag
// on: rows still to be read, or read by rows converted up to `lag` rows out
// of order. lag -1: each row is read into scratch before its place is written.
uint64_t InflatedRowsFrom(uint64_t height, uint64_t stride, uint64_t inRow, int64_t lag) {
  const auto reach = [&](int64_t y) {
    return (y + 1) * static_cast<int64_t>(stride) -
           std::max<int64_t>(0, y - lag) * static_cast<int64_t>(inRow);
  };
  const auto last = static_cast<int64_t>(height) - 1;
  int64_t most = std::max(reach(0), reach(last));
  if (lag > 0 && lag < last) most = std::max(most, reach(lag));
  return static_cast<uint64_t>(std::max<int64_t>(0, most));
}

// Indexed rows are unfiltered in place from the buffer's start, so the
// joined data goes behind them; other rows are written over the joined data.
Layout PlanBuffer(const PngFile& png, const Target& t, uint64_t rowBytes, int64_t lag) {
  Layout l;
  l.joined = png.idat.size() > 1 ? static_cast<std::size_t>(png.idatBytes) : 0;
  l.inflated = static_cast<std::size_t>(uint64_t{png.height} * (rowBytes + 1));
  l.rows = static_cast<std::size_t>(uint64_t{png.height} * t.stride);
  if (t.form == Form::Indexed) {
    l.joinAt = std::max(l.rows, l.inflated);
    l.size = l.joinAt + l.joined;
    return l;
  }
  l.inflateAt = std::max<std::size_t>(l.joined, static_cast<std::size_t>(InflatedRowsFrom(
                                                    png.height, t.stride, rowBytes + 1, lag)));
  l.size = std::max(l.rows, l.inflateAt + l.inflated);
  return l;
}

// One decode's state, shared by its threads.
struct Decoding {
  Decoding(const PngFile& file, const Target& target, const PngDecodeHelp& given)
      : png(file), t(target), help(given) {}
  const PngFile& png;
  const Target& t;
  const PngDecodeHelp& help;
  Layout layout;
  std::size_t rowBytes = 0;
  int64_t lag = -1;  // -1: one thread, rows through scratch
  uint8_t* buffer = nullptr;
  // The join's parts, taken by any thread.
  std::vector<std::size_t> partChunks;  // each part's first chunk, then the count
  std::vector<std::size_t> partAt;
  std::atomic<std::size_t> nextJoinPart{0};
  std::atomic<std::size_t> joinedParts{0};
  std::atomic<bool> damaged{false};   // a chunk's CRC failed
  std::atomic<bool> inflated{false};  // helpers stop faulting pages in
  std::atomic<std::size_t> nextStripe{0};
  bool ok = false;
  // Rows handed from the unfiltering thread to the converting ones, through
  // atomics: a lock taken every block costs more than the block's work. A
  // thread that must wait sleeps on `woken`, which every step forward
  // signals (not std::atomic::wait: MinGW's libstdc++ can miss its wake-up).
  std::mutex wake;
  std::condition_variable woken;
  std::atomic<std::size_t> unfiltered{0};
  std::atomic<std::size_t> convertedBlocks{0};  // every block below is converted
  std::atomic<std::size_t> nextBlock{0};
  std::unique_ptr<std::atomic<bool>[]> blockDone;
  std::size_t blocks = 0;
  std::atomic<bool> stopped{false};
};

uint8_t* InflatedRow(Decoding& d, std::size_t y) {
  return d.buffer + d.layout.inflateAt + y * (d.rowBytes + 1);
}

bool InflateExactly(std::span<const uint8_t> stream, uint8_t* out, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return false;
  std::size_t usedIn = 0;
  std::size_t usedOut = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(d, stream.data(), stream.size(), out, size, &usedIn, &usedOut);
  libdeflate_free_decompressor(d);
  return result == LIBDEFLATE_SUCCESS && usedIn == stream.size() && usedOut == size;
}

// The IDAT chunks cut into parts of a few MiB for the join: where each part's
// chunks start, and where in the joined data.
void PlanJoin(Decoding& d) {
  if (d.layout.joined == 0) return;
  std::size_t at = 0;
  std::size_t inPart = 0;
  for (std::size_t i = 0; i < d.png.idat.size(); ++i) {
    if (i == 0 || inPart >= kJoinPartBytes) {
      d.partChunks.push_back(i);
      d.partAt.push_back(at);
      inPart = 0;
    }
    at += d.png.idat[i].size();
    inPart += d.png.idat[i].size();
  }
  d.partChunks.push_back(d.png.idat.size());
}

void WaitFor(Decoding& d, const std::atomic<std::size_t>& value, std::size_t least) {
  if (value >= least) return;
  std::unique_lock<std::mutex> lock(d.wake);
  d.woken.wait(lock, [&] { return value >= least; });
}

// After a step forward: the lock orders it before any waiter's next look.
void Wake(Decoding& d) {
  { const std::lock_guard<std::mutex> lock(d.wake); }
  d.woken.notify_all();
}

// Parts of the join copied by whichever thread takes them, the file's pages
// of each let go once copied, so that the file and its copy are never both in
// memory whole.
void JoinParts(Decoding& d) {
  const std::size_t parts = d.partAt.size();
  for (std::size_t k = d.nextJoinPart++; k < parts; k = d.nextJoinPart++) {
    uint8_t* at = d.buffer + d.layout.joinAt + d.partAt[k];
    for (std::size_t i = d.partChunks[k]; i < d.partChunks[k + 1]; ++i) {
      if (!CrcHolds(d.png.idat[i])) d.damaged = true;
      at = std::copy(d.png.idat[i].begin(), d.png.idat[i].end(), at);
    }
    const uint8_t* from = d.png.idat[d.partChunks[k]].data();
    const std::span<const uint8_t>& last = d.png.idat[d.partChunks[k + 1] - 1];
    ReleaseInputPages(d.help.fileOwner, std::span<const uint8_t>(from, last.data() + last.size()));
    ++d.joinedParts;
    Wake(d);
  }
}

// The IDAT chunks' data as one stream (the file's own bytes when there is one
// chunk) inflated into place; the file's pages are let go once read.
bool JoinAndInflate(Decoding& d) {
  const PngFile& png = d.png;
  const std::span<const uint8_t> all(png.idat.front().data(),
                                     png.idat.back().data() + png.idat.back().size());
  std::span<const uint8_t> stream = png.idat.front();
  if (d.layout.joined > 0) {
    JoinParts(d);
    WaitFor(d, d.joinedParts, d.partAt.size());
    stream = std::span<const uint8_t>(d.buffer + d.layout.joinAt, d.layout.joined);
  }
  // Pages the parts shared were left; a file read in one chunk goes now.
  if (d.layout.joined > 0) ReleaseInputPages(d.help.fileOwner, all);
  if (d.layout.joined == 0 && !CrcHolds(stream)) return false;
  const bool ok =
      !d.damaged && InflateExactly(stream, d.buffer + d.layout.inflateAt, d.layout.inflated);
  if (d.layout.joined == 0) ReleaseInputPages(d.help.fileOwner, all);
  return ok;
}

// Helpers fault in the pages the inflate writes while the data is joined and
// inflated, from the far end, which the inflate reaches last. The joined
// copy's pages are left to the join, which lets the file's go as it copies.
void FaultInAhead(Decoding& d) {
  const Layout& l = d.layout;
  const bool joinFirst = l.joinAt == 0;  // else the join lies behind the rest
  const auto begin = reinterpret_cast<uintptr_t>(d.buffer + (joinFirst ? l.joined : 0));
  const auto end = reinterpret_cast<uintptr_t>(d.buffer + (joinFirst ? l.size : l.joinAt));
  const uintptr_t first = begin & ~uintptr_t{kStripeBytes - 1};
  const std::size_t stripes = end > begin ? (end - first + kStripeBytes - 1) / kStripeBytes : 0;
  for (std::size_t k = d.nextStripe++; k < stripes && !d.inflated; k = d.nextStripe++) {
    const uintptr_t lo = std::max(begin, first + (stripes - 1 - k) * kStripeBytes);
    const uintptr_t hi = std::min(end, first + (stripes - k) * kStripeBytes);
    if (!PopulatePages(reinterpret_cast<uint8_t*>(lo), hi - lo)) return;
  }
}

// Rows below `rows` unfiltered; or the decode stopped, which wakes every
// waiting thread to find it so.
void MarkUnfiltered(Decoding& d, std::size_t rows, bool failed) {
  if (failed) {
    d.stopped = true;
    d.convertedBlocks = d.blocks;
    rows = d.png.height;
  }
  d.unfiltered = rows;
  Wake(d);
}

// Rows unfiltered where they were inflated, one after another, each handed on
// to the converting threads a block at a time.
bool UnfilterForWorkers(Decoding& d) {
  const auto bpp = static_cast<std::size_t>(std::max(1, Channels(d.png.colour) * d.png.depth / 8));
  const std::size_t height = d.png.height;
  for (std::size_t y = 0; y < height; ++y) {
    uint8_t* row = InflatedRow(d, y);
    const uint8_t* prev = y == 0 ? nullptr : InflatedRow(d, y - 1) + 1;
    if (!Unfilter(row[0], row + 1, row + 1, prev, d.rowBytes, bpp)) {
      MarkUnfiltered(d, y, true);
      return false;
    }
    if ((y + 1) % kBlockRows == 0 || y + 1 == height) MarkUnfiltered(d, y + 1, false);
  }
  return true;
}

// Block k converted: the count of blocks all converted moved past every
// block done in a row from it, by whichever thread sees them so.
void MarkConverted(Decoding& d, std::size_t k) {
  d.blockDone[k] = true;
  std::size_t c = d.convertedBlocks;
  while (c < d.blocks && d.blockDone[c])
    if (d.convertedBlocks.compare_exchange_weak(c, c + 1)) ++c;
  Wake(d);
}

// Blocks of unfiltered rows converted to their places, in any order within
// the lag the layout allows: a block waits until its rows are unfiltered and
// every row more than `lag` rows above its last is converted.
void ConvertBlocks(Decoding& d) {
  const std::size_t height = d.png.height;
  const auto lag = static_cast<std::size_t>(d.lag);
  for (std::size_t k = d.nextBlock++; k < d.blocks; k = d.nextBlock++) {
    const std::size_t first = k * kBlockRows;
    const std::size_t end = std::min(height, first + kBlockRows);
    const std::size_t below = std::min(first, end - 1 > lag ? end - 1 - lag : 0);
    WaitFor(d, d.unfiltered, end);
    WaitFor(d, d.convertedBlocks, (below + kBlockRows - 1) / kBlockRows);
    if (d.stopped) return;
    for (std::size_t y = first; y < end; ++y)
      ConvertRow(d.png, d.t, InflatedRow(d, y) + 1, d.buffer + y * d.t.stride);
    MarkConverted(d, k);
  }
}

void RunDecodeTask(Decoding& d, std::size_t task) {
  if (task != 0) {
    JoinParts(d);
    FaultInAhead(d);
    if (d.lag >= 0) ConvertBlocks(d);
    return;
  }
  bool ok = JoinAndInflate(d);
  d.inflated = true;
  const auto rowBytes = d.rowBytes;
  if (!ok) {
    MarkUnfiltered(d, 0, true);
  } else if (d.t.form == Form::Indexed) {
    ok = UnfilterInPlace(d.png, d.buffer, rowBytes);
  } else if (d.lag < 0) {
    ok = UnfilterAndConvert(d.png, d.t, InflatedRow(d, 0), d.buffer, rowBytes);
  } else {
    ok = UnfilterForWorkers(d);
    if (ok) ConvertBlocks(d);
  }
  d.ok = ok;
}

bool DecodeRows(const PngFile& png, const Target& t, const PngDecodeHelp& help, Picture& picture) {
  const uint64_t rowBytes = RowBytes(png);
  const uint64_t inflated = uint64_t{png.height} * (rowBytes + 1);
  if (inflated > png.idatBytes * kMostInflated) return false;
  const int32_t threads = std::clamp(help.threads, 1, kMostDecodeThreads);
  Decoding d(png, t, help);
  d.rowBytes = static_cast<std::size_t>(rowBytes);
  if (threads > 1 && t.form != Form::Indexed) d.lag = int64_t{2} * kBlockRows * threads;
  d.layout = PlanBuffer(png, t, rowBytes, d.lag);
  std::shared_ptr<uint8_t[]> buffer;
  try {
    buffer = std::make_shared_for_overwrite<uint8_t[]>(d.layout.size);
    d.blocks = d.lag >= 0 ? (png.height + kBlockRows - 1) / kBlockRows : 0;
    d.blockDone = std::make_unique<std::atomic<bool>[]>(d.blocks);
    PlanJoin(d);
    d.buffer = buffer.get();
    AdviseLargeBuffer(d.buffer, d.layout.size);
    RunTasks(static_cast<std::size_t>(threads), threads,
             [&d](std::size_t task) { RunDecodeTask(d, task); });
    if (!d.ok) return false;
    // What lies past the picture (the joined data, inflated rows) is read no more.
    ReleasePages(d.buffer + d.layout.rows, d.layout.size - d.layout.rows);
    picture = Picture{};
    if (t.bits != 32) picture.palette.assign(t.colours, t.colours + (std::size_t{1} << t.bits));
  } catch (const std::bad_alloc&) {
    return false;
  }
  picture.width = static_cast<int32_t>(png.width);
  picture.height = static_cast<int32_t>(png.height);
  picture.bits = t.bits;
  picture.top = buffer.get();
  picture.stride = static_cast<std::ptrdiff_t>(t.stride);
  picture.owner = std::move(buffer);
  picture.ownRows = true;
  return true;
}

}  // namespace

bool DecodePngWhole(std::span<const uint8_t> file, PictureReading reading, Picture& picture,
                    const PngDecodeHelp& help) {
  PngFile png;
  Target target;
  try {
    if (!WalkChunks(file, png) || !ChooseTarget(png, reading, target)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return DecodeRows(png, target, help, picture);
}

bool PngWholeAvailable() { return true; }

#else

bool DecodePngWhole(std::span<const uint8_t>, PictureReading, Picture&, const PngDecodeHelp&) {
  return false;
}

bool PngWholeAvailable() { return false; }

#endif
