#include "bitmap/picture_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#ifdef QUARVEL_HAVE_PNG
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <mutex>
#endif

#include "core/numbers.h"
#include "output/platform.h"
#include "output/worker_tasks.h"

namespace {

bool PictureHolds(const IndexedPicture& p) {
  return p.width > 0 && p.height > 0 &&
         static_cast<int64_t>(p.pixels.size()) == int64_t{p.width} * p.height;
}

PaletteEntry ColourOf(std::span<const PaletteEntry> colours, size_t index) {
  return index < colours.size() ? colours[index] : PaletteEntry{};
}

// Both headers and all 256 colour table entries, at the file's start.
void PutIndexedBmpHeader(uint8_t* file, int32_t width, int32_t height,
                         std::span<const PaletteEntry> colours) {
  uint8_t table[256 * 4] = {};
  for (size_t i = 0; i < 256; ++i) {
    const PaletteEntry c = ColourOf(colours, i);
    table[4 * i] = c.blue;
    table[4 * i + 1] = c.green;
    table[4 * i + 2] = c.red;
  }
  BuildBitmapHeader(file, width, height, 8, table);
}

}  // namespace

bool EncodeIndexedBmp(const IndexedPicture& picture, std::vector<uint8_t>& file) {
  if (!PictureHolds(picture)) return false;
  const int64_t size = BitmapFileSize(picture.width, picture.height, 8);
  if (size > kInt32Max) return false;
  try {
    file.clear();
    file.reserve(static_cast<size_t>(size));
    AdviseLargeBuffer(file.data(), static_cast<size_t>(size));  // fewer page faults
    file.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  PutIndexedBmpHeader(file.data(), picture.width, picture.height, picture.colours);
  const int64_t start = BitmapHeaderBytes(8);
  const int64_t stride = BitmapRowStride(picture.width, 8);
  for (int64_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.pixels.data() + y * picture.width;
    std::memcpy(file.data() + start + (picture.height - 1 - y) * stride, row,
                static_cast<size_t>(picture.width));
  }
  return true;
}

bool StartIndexedBmp(int32_t width, int32_t height, std::span<const PaletteEntry> colours,
                     BmpCanvas& canvas) {
  canvas = {};
  if (width <= 0 || height <= 0) return false;
  const int64_t size = BitmapFileSize(width, height, 8);
  if (size > kInt32Max) return false;
  try {
    // Not zero-filled: the pixels are drawn over every byte but the padding.
    canvas.bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  AdviseLargeBuffer(canvas.bytes.get(), static_cast<size_t>(size));  // fewer page faults
  canvas.size = size;
  PutIndexedBmpHeader(canvas.bytes.get(), width, height, colours);
  const int64_t stride = BitmapRowStride(width, 8);
  uint8_t* pixels = canvas.bytes.get() + BitmapHeaderBytes(8);
  if (stride > width) {
    for (int64_t y = 0; y < height; ++y)
      std::memset(pixels + y * stride + width, 0, static_cast<size_t>(stride - width));
  }
  canvas.topRow = pixels + (int64_t{height} - 1) * stride;
  canvas.rowStep = -stride;
  return true;
}

#ifdef QUARVEL_HAVE_PNG

namespace {

// What one PNG holds: its rows (top row first, `step` bytes apart, so a
// bottom-up bitmap is read in place), its palette, the tRNS alphas (none:
// opaque) and whether to write it fast (no row filters, the fastest deflate).
struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* top = nullptr;
  int64_t step = 0;
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  bool fast = false;
  bool rgb = false;  // rows of red, green, blue; no palette
};

// zlib's levels: the fastest for a render's map, its default for pictures
// kept (--save-indexed, swatches). Measured on A's map: shorter match
// chains than level 1's were faster still but the file 1.4-2.7 % larger, and
// a hash table larger than the default (memory level 9) slower.
constexpr int kFastLevel = 1;
constexpr int kKeptLevel = 6;
constexpr int kMemoryLevel = 8;

// The raw stream is deflated in parts of whole rows of about this many
// bytes, each part on a worker. The size never depends on the threads, so
// the file's bytes do not either. Measured on A's map: 128 KiB to 1 MiB
// deflate in the same time on 4 workers and within noise on 15, the file
// 0.05 % larger at 128 KiB; this size keeps a part's rows in cache and
// still shares out evenly on many cores.
constexpr std::size_t kPartBytes = kPngPartBytes;
// Each part starts with the raw bytes before it as deflate's dictionary,
// so that matches reach back across the cut as in one stream.
constexpr std::size_t kWindowBytes = 32768;

void PutBe32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

uint32_t Crc32Of(uint32_t crc, const uint8_t* data, std::size_t size) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const uint8_t* data, std::size_t size) {
  const std::size_t at = file.size();
  file.resize(at + 12 + size);
  PutBe32(&file[at], static_cast<uint32_t>(size));
  std::memcpy(&file[at + 4], type, 4);
  if (size > 0) std::memcpy(&file[at + 8], data, size);
  PutBe32(&file[at + 8 + size], Crc32Of(0, &file[at + 4], size + 4));
}

void PutHeaderChunks(const PngPicture& picture, std::vector<uint8_t>& file) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.assign(kSignature, kSignature + 8);
  uint8_t header[13] = {};
  PutBe32(header, static_cast<uint32_t>(picture.width));
  PutBe32(header + 4, static_cast<uint32_t>(picture.height));
  header[8] = 8;
  header[9] = picture.rgb ? 2 : 3;  // compression, filter and interlace 0
  PutChunk(file, "IHDR", header, sizeof header);
  if (!picture.rgb) {
    std::vector<uint8_t> colours;
    for (const png_color& c : picture.palette)
      colours.insert(colours.end(), {c.red, c.green, c.blue});
    PutChunk(file, "PLTE", colours.data(), colours.size());
  }
  if (!picture.alpha.empty()) PutChunk(file, "tRNS", picture.alpha.data(), picture.alpha.size());
}

// How the raw stream (every row behind its filter byte 0: palette rows gain
// little from filters, and the flat swatches none) is cut into parts.
struct RawParts {
  const PngPicture* picture = nullptr;
  std::size_t pixelBytes = 0;
  std::size_t rowBytes = 0;  // the filter byte and the pixels
  int64_t rowsPerPart = 1;
  std::size_t count = 0;
  int level = kFastLevel;
};

RawParts CutIntoParts(const PngPicture& picture) {
  RawParts parts;
  parts.picture = &picture;
  parts.pixelBytes = static_cast<std::size_t>(picture.width) * (picture.rgb ? 3 : 1);
  parts.rowBytes = parts.pixelBytes + 1;
  parts.rowsPerPart = std::max<int64_t>(1, static_cast<int64_t>(kPartBytes / parts.rowBytes));
  parts.count =
      static_cast<std::size_t>((picture.height + parts.rowsPerPart - 1) / parts.rowsPerPart);
  parts.level = picture.fast ? kFastLevel : kKeptLevel;
  return parts;
}

// One part deflated, waiting for the parts before it to reach the file.
struct DeflatedPart {
  std::vector<uint8_t> bytes;
  std::size_t size = 0;     // of `bytes`, the part's
  std::size_t rawSize = 0;  // the raw bytes it holds
  uLong adler = 1;          // of those raw bytes
  uLong crc = 0;            // of its deflated bytes
  bool ready = false;
};

// The parts' deflated bytes reach the file in order, whichever worker ends
// first, and their checksums are combined as they go in. No worker waits for
// another: the one that hands in the part next due appends it and every
// ready part behind it, so a worker the system sets aside stalls no one.
struct PartAssembly {
  std::vector<uint8_t>* file = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;  // guards what follows
  std::vector<DeflatedPart> parts;
  std::vector<std::vector<uint8_t>> spare;  // buffers of parts in the file, for reuse
  std::size_t appended = 0;
  uLong adler = 1;  // of the raw stream so far
  uLong crc = 0;    // of the chunk so far, from its type on
};

// One worker's zlib stream and raw rows, reused part after part: fresh
// memory is slow to touch, and every part is the same size.
struct PartWorker {
  z_stream stream{};
  std::vector<uint8_t> raw;
};

// Part k's rows behind their filter bytes in the worker's raw buffer, from
// the row that holds the start of its dictionary; `dict` and `data` point
// into it.
void BuildPartRows(const RawParts& parts, std::size_t k, PartWorker& w, const uint8_t*& dict,
                   std::size_t& dictSize, const uint8_t*& data, std::size_t& dataSize) {
  const PngPicture& p = *parts.picture;
  const int64_t first = static_cast<int64_t>(k) * parts.rowsPerPart;
  const int64_t end = std::min<int64_t>(p.height, first + parts.rowsPerPart);
  const std::size_t start = static_cast<std::size_t>(first) * parts.rowBytes;
  dictSize = std::min(kWindowBytes, start);
  const int64_t from = static_cast<int64_t>((start - dictSize) / parts.rowBytes);
  const std::size_t need = static_cast<std::size_t>(end - from) * parts.rowBytes;
  if (w.raw.size() < need) w.raw.resize(need);
  uint8_t* at = w.raw.data();
  for (int64_t y = from; y < end; ++y) {
    *at++ = 0;
    std::memcpy(at, p.top + y * p.step, parts.pixelBytes);
    at += parts.pixelBytes;
  }
  data = w.raw.data() + static_cast<std::size_t>(first - from) * parts.rowBytes;
  dict = data - dictSize;
  dataSize = static_cast<std::size_t>(end - first) * parts.rowBytes;
}

// A raw deflate of one part into out.bytes: ended on a byte boundary by a
// sync flush, not final, but for the last part, which finishes the stream.
bool DeflatePart(z_stream& s, const uint8_t* dict, std::size_t dictSize, const uint8_t* data,
                 bool last, DeflatedPart& out) {
  if (deflateReset(&s) != Z_OK) return false;
  if (dictSize > 0 && deflateSetDictionary(&s, dict, static_cast<uInt>(dictSize)) != Z_OK)
    return false;
  const std::size_t bound = deflateBound(&s, static_cast<uLong>(out.rawSize)) + 16;
  if (out.bytes.size() < bound) out.bytes.resize(bound);
  s.next_in = const_cast<Bytef*>(data);  // zlib only reads it
  s.avail_in = static_cast<uInt>(out.rawSize);
  out.size = 0;
  for (;;) {
    s.next_out = out.bytes.data() + out.size;
    s.avail_out = static_cast<uInt>(out.bytes.size() - out.size);
    const int status = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.size = out.bytes.size() - s.avail_out;
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    if (!last && s.avail_in == 0 && s.avail_out > 0) return true;
    out.bytes.resize(out.bytes.size() * 2);
  }
}

std::vector<uint8_t> SpareBuffer(PartAssembly& a) {
  const std::lock_guard<std::mutex> guard(a.lock);
  if (a.spare.empty()) return {};
  std::vector<uint8_t> buffer = std::move(a.spare.back());
  a.spare.pop_back();
  return buffer;
}

// Part k handed in; it and the ready parts behind it go into the file if
// every part before it is there.
void HandIn(PartAssembly& a, std::size_t k, DeflatedPart&& part) {
  const std::lock_guard<std::mutex> guard(a.lock);
  a.parts[k] = std::move(part);
  a.parts[k].ready = true;
  while (a.appended < a.parts.size() && a.parts[a.appended].ready) {
    DeflatedPart& p = a.parts[a.appended];
    a.file->insert(a.file->end(), p.bytes.begin(),
                   p.bytes.begin() + static_cast<std::ptrdiff_t>(p.size));
    a.adler = adler32_combine(a.adler, p.adler, static_cast<z_off_t>(p.rawSize));
    a.crc = crc32_combine(a.crc, p.crc, static_cast<z_off_t>(p.size));
    a.spare.push_back(std::move(p.bytes));
    ++a.appended;
  }
}

bool DeflateParts(const RawParts& parts, PartAssembly& a, PartWorker& w) {
  for (std::size_t k = a.next++; k < parts.count && !a.failed; k = a.next++) {
    const uint8_t* dict = nullptr;
    const uint8_t* data = nullptr;
    std::size_t dictSize = 0;
    DeflatedPart part;
    part.bytes = SpareBuffer(a);
    BuildPartRows(parts, k, w, dict, dictSize, data, part.rawSize);
    if (!DeflatePart(w.stream, dict, dictSize, data, k + 1 == parts.count, part)) return false;
    part.adler = adler32(1, data, static_cast<uInt>(part.rawSize));
    part.crc = crc32(0, part.bytes.data(), static_cast<uInt>(part.size));
    HandIn(a, k, std::move(part));
  }
  return true;
}

// One worker: parts taken in order until none is left or one has failed.
void RunPartWorker(const RawParts& parts, PartAssembly& a) {
  PartWorker w;
  bool done = false;
  if (deflateInit2(&w.stream, parts.level, Z_DEFLATED, -15, kMemoryLevel, Z_DEFAULT_STRATEGY) ==
      Z_OK) {
    try {
      done = DeflateParts(parts, a, w);
    } catch (const std::bad_alloc&) {
      done = false;
    }
    deflateEnd(&w.stream);
  }
  if (!done) a.failed = true;
}

// The zlib header: deflate with a 32 KiB window, the level's hint, and the
// check bits that make the pair a multiple of 31.
void PutZlibHeader(int level, uint8_t* at) {
  const int hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  at[0] = 0x78;
  const int flags = hint << 6;
  at[1] = static_cast<uint8_t>(flags + 31 - (0x7800 + flags) % 31);
}

// The image data as one IDAT chunk: the zlib header, the parts deflated on
// up to `threads` workers, the Adler-32 of the raw stream.
bool PutImageData(const PngPicture& picture, int32_t threads, std::vector<uint8_t>& file) {
  const RawParts parts = CutIntoParts(picture);
  const std::size_t rawSize = static_cast<std::size_t>(picture.height) * parts.rowBytes;
  if (rawSize > static_cast<std::size_t>(kInt32Max)) return false;  // zlib counts in uLong
  const std::size_t bound = compressBound(static_cast<uLong>(rawSize)) + 16 * parts.count;
  if (bound > static_cast<std::size_t>(kInt32Max)) return false;
  const std::size_t at = file.size();
  file.reserve(at + 8 + bound + 8 + 12);  // not touched: only what is written costs
  file.resize(at + 10);
  std::memcpy(&file[at + 4], "IDAT", 4);
  PutZlibHeader(parts.level, &file[at + 8]);
  PartAssembly assembly;
  assembly.file = &file;
  assembly.parts.resize(parts.count);
  assembly.spare.reserve(parts.count);
  assembly.crc = Crc32Of(0, &file[at + 4], 6);
  const auto workers = std::min<std::size_t>(parts.count, static_cast<std::size_t>(threads));
  RunTasks(workers, static_cast<int32_t>(workers),
           [&](std::size_t) { RunPartWorker(parts, assembly); });
  if (assembly.failed || assembly.appended != parts.count) return false;
  uint8_t trailer[8] = {};
  PutBe32(trailer, static_cast<uint32_t>(assembly.adler));
  const uint32_t crc = Crc32Of(static_cast<uint32_t>(assembly.crc), trailer, 4);
  PutBe32(trailer + 4, crc);
  file.insert(file.end(), trailer, trailer + 8);
  PutBe32(&file[at], static_cast<uint32_t>(file.size() - at - 12));
  return true;
}

bool EncodePng(const PngPicture& picture, int32_t threads, std::vector<uint8_t>& file) {
  file.clear();
  try {
    PutHeaderChunks(picture, file);
    if (!PutImageData(picture, std::max(1, threads), file)) {
      file.clear();
      return false;
    }
    PutChunk(file, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    file.clear();
    return false;
  }
  if (static_cast<int64_t>(file.size()) > kInt32Max) {
    file.clear();
    return false;
  }
  return true;
}

png_color PngColourOf(const PaletteEntry& c) { return png_color{c.red, c.green, c.blue}; }

}  // namespace

bool PngOutputAvailable() { return true; }

bool EncodeIndexedPng(const IndexedPicture& picture, int32_t threads, std::vector<uint8_t>& file) {
  file.clear();
  if (!PictureHolds(picture)) return false;
  PngPicture png{picture.width, picture.height, picture.pixels.data(), picture.width, {}, {}, true};
  for (size_t i = 0; i < 256; ++i) png.palette.push_back(PngColourOf(ColourOf(picture.colours, i)));
  return EncodePng(png, threads, file);
}

bool EncodeRgbPng(int32_t width, int32_t height, std::span<const uint8_t> rgb, int32_t threads,
                  std::vector<uint8_t>& file) {
  file.clear();
  if (width <= 0 || height <= 0 || static_cast<int64_t>(rgb.size()) != int64_t{3} * width * height)
    return false;
  PngPicture png{width, height, rgb.data(), int64_t{3} * width, {}, {}, false, true};
  return EncodePng(png, threads, file);
}

namespace {

bool AnyPixelIsZero(const PngPicture& png) {
  for (int64_t y = 0; y < png.height; ++y) {
    const uint8_t* row = png.top + y * png.step;
    if (std::memchr(row, 0, static_cast<size_t>(png.width)) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> BuildIndexedPng(const Picture& picture, int32_t entries, int32_t bankEntries,
                                     int32_t threads) {
  if (picture.bits != 8 || picture.width <= 0 || picture.height <= 0 || picture.top == nullptr ||
      entries < 1 || entries > 256 || (bankEntries != 16 && bankEntries != 256))
    return {};
  PngPicture png{picture.width, picture.height, picture.top, picture.stride, {}, {}, false};
  for (int32_t i = 0; i < entries; ++i) {
    const Rgba c = i < static_cast<int32_t>(picture.palette.size())
                       ? picture.palette[static_cast<size_t>(i)]
                       : Rgba{};
    png.palette.push_back(png_color{c.red, c.green, c.blue});
  }
  // Opaque but for each bank's entry 0; tRNS stops after the last bank's.
  // One palette has one entry 0, and no tRNS when no pixel uses it.
  if (bankEntries == 16 || AnyPixelIsZero(png))
    png.alpha.assign(static_cast<size_t>((entries - 1) / bankEntries * bankEntries + 1), 255);
  for (size_t i = 0; i < png.alpha.size(); i += static_cast<size_t>(bankEntries)) png.alpha[i] = 0;
  std::vector<uint8_t> file;
  if (!EncodePng(png, threads, file)) return {};
  return file;
}

#else

bool PngOutputAvailable() { return false; }

bool EncodeIndexedPng(const IndexedPicture&, int32_t, std::vector<uint8_t>& file) {
  file.clear();
  return false;
}

bool EncodeRgbPng(int32_t, int32_t, std::span<const uint8_t>, int32_t, std::vector<uint8_t>& file) {
  file.clear();
  return false;
}

std::vector<uint8_t> BuildIndexedPng(const Picture&, int32_t, int32_t, int32_t) { return {}; }

#endif
