// Turns every accepted input file into the one picture form the rest of the
// program reads: an uncompressed, bottom-up BMP. The pixel reader, the palette
// reader, the sheet and the palette outputs then need no second path, and a
// run on an indexed PNG, a run-length BMP or a top-down BMP gives the same
// bytes as a run on the same picture saved as a plain BMP.
//
// Where it sits: right after the input is loaded, in place of the old
// "not a BMP" check, before the header-size, depth, compression, range, zero
// size and truncation checks of setup, which still run on what this leaves.
//
// What it does, by the file's first bytes (never by its name):
//
// * Neither "BM" with at least 54 bytes, nor "\x89PNG" with at least the 8
//   bytes of the PNG signature:
//     "[%s]はBMPファイルでもPNGファイルでもありません。"
//
// * "BM", info-header size 40 or more, compression 1 with 8 bits per pixel or
//   compression 2 with 4 bits per pixel, width and height 0 or more (RLE8,
//   RLE4): the runs are decoded into the canonical picture below. Refusals:
//     colour table (from 14 + header size, as many entries as the colour count
//     field says when that is 1 ... 2^bits - 1, else 2^bits) cut off by the end
//     of the file: setup's "[%s]のデータが不足しています。(size=%d,need=%lld)"
//     with the file size and the table's end;
//     decoded picture above 2147483647 bytes: "[%s]の画像が大きすぎます。(%dx%d)";
//     a record that sets a pixel outside the picture, a delta that moves
//     outside it, a record cut off by the end of the file, or pixel data that
//     starts past the end of the file: "[%s]のRLEデータが壊れています。"
//   Pixels no record sets are colour 0; data that ends at a record boundary
//   without an end-of-bitmap record ends the picture there. A width or height
//   of 0 gives a canonical picture of that size (setup refuses it).
//
// * "BM", info-header size 40 or more, compression 0, 4 or 8 bits per pixel,
//   width 0 or more, negative height (top-down rows, height not INT32_MIN):
//   the file keeps its headers, colour table and pixel offset; its rows are
//   reversed in place and the height made positive. When the file is too
//   short for the rows, only the height is made positive and the rows are left
//   as they are: setup's truncation check then refuses the file with the same
//   figures it would give the bottom-up file.
//
// * Every other "BM" file (header below 40, other depths, other compressions,
//   RLE with the wrong depth or a negative height or width, plain bottom-up
//   files) is left untouched for setup's own checks.
//
// * "\x89PNG" (the rest of the signature is checked as part of the data):
//   decoded through libpng into the canonical picture below.
//     colour type other than 3 (palette):
//       "[%s]はパレット形式のPNGではありません。(type=%d)" with the colour type;
//     colour type 3 with bit depth 1 or 2: setup's colour message
//       "元ファイルの色数は１６色か２５６色のみ有効です。(colors=%d)" with 2 or 4;
//     decoded picture above 2147483647 bytes, checked before anything is
//       allocated: "[%s]の画像が大きすぎます。(%dx%d)" with width and height;
//     anything libpng reports as an error, a bad CRC in any chunk, a file cut
//       short (the end chunk included): "[%s]のPNGデータが壊れています。"
//     built without libpng: "[%s]を読むにはPNG対応のビルドが必要です。"
//   The PLTE gives the colours, entries past it are black; tRNS and the other
//   ancillary chunks are ignored; interlaced files decode like any other.
//   libpng prints nothing: its errors and warnings go to handlers that keep
//   them.
//
// The canonical picture: file header and 40-byte info header (planes 1,
// compression 0, image size, resolutions and colour counts 0), then the full
// colour table of 2^bits entries (blue, green, red, 0), pixel offset
// 54 + 4 x 2^bits, then the rows bottom-up, each padded with zero bytes to a
// multiple of 4 (and a 4-bit row of odd width with a zero low nibble last).
//
// Nothing is read outside `file`. The path is copied into messages as it is
// (a "%" in it stays a "%"); messages end without a line break.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the file is ready for setup's checks (`file` may have been
// replaced by its decoded form, `message` is left alone). False when the file
// is refused: `message` holds the refusal and `file` is unchanged.
bool DecodeInputImage(std::vector<uint8_t>& file, const std::string& inputPath,
                      std::string& message);

// Whether this build reads PNG files.
bool InputDecodersHavePng();
