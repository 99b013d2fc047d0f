// Decoding input A saved as an 8-bit indexed PNG: libpng through the
// program's libpng decoder, the whole-buffer reading the program uses where
// it is built in, and libspng (where it is found) decoding the same bytes into
// the same bottom-up rows, paired in one run. `bench_png --write FOLDER`
// writes the PNG (A.png) for timing whole runs instead.
#include <benchmark/benchmark.h>
#include <png.h>
#ifdef QUARVEL_BENCH_SPNG
#include <spng.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "bitmap/input_decoders.h"
#include "bitmap/png_inflate.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"

namespace {

// The write callback that BitmapToPng hands to libpng. libpng delivers the stream in pieces of
// varying length, so each call appends at the end of the vector that was registered as the io
// pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// A vector has nothing to flush. The empty function takes the place of libpng's default flush,
// which would treat the io pointer as a FILE.
void NoFlush(png_structp) {}

// The plain 8-bit BMP as an indexed PNG at libpng's default compression.
std::vector<uint8_t> BitmapToPng(const std::vector<uint8_t>& bmp) {
  const int32_t width = GetI32LE(&bmp[kBmpWidthField]);
  const int32_t height = GetI32LE(&bmp[kBmpHeightField]);
  const uint32_t pixels = GetU32LE(&bmp[kBmpPixelOffsetField]);
  // BMP rows are padded to a multiple of four bytes, so rows are stepped by the stride and not by
  // the width.
  const int64_t stride = BitmapRowStride(width, 8);
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's default error handler jumps back to this point, and the caller then gets an empty
  // vector.
  if (setjmp(png_jmpbuf(png))) return {};
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // All 256 entries are written whether or not a pixel uses them, so the pixel indices can be
  // copied unchanged.
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = GetPaletteEntry(bmp, i);
    colours[i] = png_color{e.red, e.green, e.blue};
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  // PNG wants the top row first while the BMP stores it last: with 4096 rows, y = 0 reads stored
  // row 4095 and y = 4095 reads stored row 0.
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, &bmp[static_cast<size_t>(pixels + (height - 1 - y) * stride)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Encoded once, at the first call, and shared from then on. The benchmarks call it before their
// loops, so making and compressing the picture stays out of the times and every decoder reads the
// same bytes.
const std::vector<uint8_t>& PngA() {
  static const std::vector<uint8_t> png = BitmapToPng(MakeInputA());
  return png;
}

// The PNG is passed as a read-only span and the result goes into a fresh optional each round, so
// the time includes making the output but no copy of the input.
void BM_PngA_Libpng(benchmark::State& state) {
  const std::vector<uint8_t>& png = PngA();
  for (auto _ : state) {
    std::optional<std::vector<uint8_t>> decoded;
    std::string message;
    if (!DecodeInputImage(std::span<const uint8_t>(png), decoded, "A.png", message))
      state.SkipWithError("libpng refused A.png");
    benchmark::DoNotOptimize(decoded->data());
  }
}

void BM_PngA_Whole(benchmark::State& state) {
  const std::vector<uint8_t>& png = PngA();
  // An error set before the loop makes the benchmark library run no iterations, so a build without
  // this reading reports the reason instead of a time.
  if (!PngWholeAvailable()) state.SkipWithError("built without libdeflate");
  for (auto _ : state) {
    Picture picture;
    // A false return means that this reading declined the file; here that is reported as an error,
    // since falling back would time the other decoder.
    if (!DecodePngWhole(png, PictureReading::PaletteOnly, picture))
      state.SkipWithError("the whole-buffer reading left A.png to libpng");
    benchmark::DoNotOptimize(picture.top);
  }
}

#ifdef QUARVEL_BENCH_SPNG
// The same work as the program's decoder: the picture's header, then every
// row straight into its bottom-up place.
void BM_PngA_Libspng(benchmark::State& state) {
  const std::vector<uint8_t>& png = PngA();
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    spng_get_ihdr(ctx, &ihdr);
    const auto width = static_cast<int32_t>(ihdr.width);
    const auto height = static_cast<int32_t>(ihdr.height);
    std::vector<uint8_t> picture(static_cast<size_t>(BitmapFileSize(width, height, 8)), 0);
    PutBitmapHeader(picture.data(), PlainBitmapFields(width, height, 8));
    // With the progressive flag and no output buffer this call only sets up the decoding; the
    // pixels come from the spng_decode_row calls below.
    spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
    const int64_t stride = BitmapRowStride(width, 8);
    uint8_t* pixels = picture.data() + BitmapHeaderBytes(8);
    for (int32_t y = 0; y < height; ++y) {
      if (spng_decode_row(ctx, pixels + (height - 1 - y) * stride, ihdr.width) > SPNG_EOI)
        state.SkipWithError("libspng refused A.png");
    }
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(picture.data());
  }
}

#endif

}  // namespace

// Without ReportAggregatesOnly, each of the 15 repetitions is printed as well as the mean, median
// and deviation.
BENCHMARK(BM_PngA_Libpng)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_PngA_Whole)->Unit(benchmark::kMillisecond)->Repetitions(15);
#ifdef QUARVEL_BENCH_SPNG
BENCHMARK(BM_PngA_Libspng)->Unit(benchmark::kMillisecond)->Repetitions(15);
#endif

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments, as --write is not one of its flags.
  // The folder has to exist already, because opening the stream does not create it.
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(std::string(argv[2]) + "/A.png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(PngA().data()),
              static_cast<std::streamsize>(PngA().size()));
    return out ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
