/*
 * Makes PNG files in memory with libpng and picks single chunks out of finished files.
 * WritePngPicture packs the samples into rows, prepares the colours and then lets WriteAll do the
 * libpng calls that may fail; libpng hands the bytes back through Append, and its errors leave
 * through Stop. Without QUARVEL_HAVE_PNG the writer returns an empty file, the same answer as for
 * a refused picture, while FindPngChunk works in both builds.
 */
#include "support/png_fixture.h"

#include <cstring>

std::vector<uint8_t> FindPngChunk(const std::vector<uint8_t>& file, std::string_view type) {
  size_t at = 8;  // behind the signature
  // 12 bytes are the smallest chunk: length, type and CRC with no data. A type that is not four
  // characters long finds nothing, which also keeps the memcmp below inside it.
  while (type.size() == 4 && at + 12 <= file.size()) {
    const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 |
                          size_t{file[at + 2]} << 8 | file[at + 3];
    // The loop condition guarantees at least 12 bytes from here, so the subtraction cannot wrap. A
    // chunk that claims more than the file holds ends the search.
    if (length > file.size() - at - 12) break;
    const auto start = file.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::memcmp(&file[at + 4], type.data(), 4) == 0)
      return std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(length + 12));
    at += length + 12;
  }
  return {};
}

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

namespace {

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Each row packed at the picture's depth, most significant bits first,
// 16-bit samples big-endian.
std::vector<std::vector<uint8_t>> PackRows(const PngPicture& p) {
  const int channels = ChannelsOf(p.colourType);
  const size_t perRow = size_t{p.width} * static_cast<size_t>(channels);
  // Rows are rounded up to whole bytes: 5 grey pixels at 2 bits are 10 bits and take 2 bytes.
  std::vector<std::vector<uint8_t>> rows(p.height,
                                         std::vector<uint8_t>((perRow * p.bitDepth + 7) / 8, 0));
  for (size_t y = 0; y < p.height; ++y) {
    for (size_t i = 0; i < perRow; ++i) {
      const size_t at = y * perRow + i;
      // Samples the picture does not give count as 0, so a short list still fills every row.
      const uint16_t v = at < p.samples.size() ? p.samples[at] : 0;
      std::vector<uint8_t>& row = rows[y];
      if (p.bitDepth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (p.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        const size_t bit = i * static_cast<size_t>(p.bitDepth);
        // At depth 2 the second sample has bit = 2 and moves up by 8 - 2 - 2 = 4, right behind the
        // first. A sample too large for the depth would run into its neighbour.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitDepth - static_cast<int>(bit % 8)));
      }
    }
  }
  return rows;
}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng requires that an error handler does not return. The jump lands at the setjmp in WriteAll,
// which then returns false.
[[noreturn]] void Stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Holds no local with a destructor, because longjmp would skip it; the vectors belong to the
// caller.
bool WriteAll(png_structp png, png_infop info, const PngPicture& p,
              std::vector<std::vector<uint8_t>>& rows, std::vector<png_color>& colours,
              png_color_16& trans) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!p.paletteAlpha.empty())
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()),
                 nullptr);
  if (p.hasTransparentSample) png_set_tRNS(png, info, nullptr, 0, &trans);
  png_write_info(png, info);
  // Seven for an interlaced picture, otherwise one. Each pass is given all the rows, and libpng
  // takes the pixels it needs.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (std::vector<uint8_t>& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> WritePngPicture(const PngPicture& picture) {
  std::vector<std::vector<uint8_t>> rows = PackRows(picture);
  std::vector<png_color> colours;
  for (const auto& c : picture.palette) colours.push_back(png_color{c[0], c[1], c[2]});
  png_color_16 trans{};
  // Grey and red share the first sample; libpng uses the fields that fit the colour type.
  trans.gray = picture.transparentSample[0];
  trans.red = picture.transparentSample[0];
  trans.green = picture.transparentSample[1];
  trans.blue = picture.transparentSample[2];
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Stop, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, nullptr);
  const bool written = WriteAll(png, info, picture, rows, colours, trans);
  png_destroy_write_struct(&png, &info);
  // Drops the bytes written before an error, so a caller never gets half a file.
  if (!written) out.clear();
  return out;
}

#else

std::vector<uint8_t> WritePngPicture(const PngPicture&) { return {}; }

#endif
