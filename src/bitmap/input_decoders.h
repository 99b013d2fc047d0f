// Turns every accepted input file into the one picture form the rest of the
// program reads: an uncompressed, bottom-up BMP, so that the readers need no
// second path and a PNG, run-length or top-down BMP gives the same outputs as
// the same picture saved as a plain BMP.
//
// The file is recognised by its first bytes, never by its name:
// * run-length BMP (RLE8 at 8 bits, RLE4 at 4 bits): decoded into the
//   plain picture; pixels no record sets are colour 0;
// * top-down uncompressed BMP at 4 or 8 bits: rows reversed in a copy and the
//   height made positive (rows left alone when the file is too short for them,
//   so setup's truncation check reports the figures of the bottom-up file);
// * indexed PNG at 4 or 8 bits, through libpng: decoded into the canonical
//   picture, which grows with the rows decoded; PLTE gives the colours,
//   entries past it are black; at most 262144 pixels wide;
// * every other BMP: left untouched for setup's own checks;
// * anything else, a broken PNG or run-length stream, a colour table cut off,
//   a picture above 2^31 - 1 bytes, or a PNG in a build without libpng:
//   refused with a message.
//
// The plain picture: both headers (40-byte info header, compression,
// resolution and counts 0), the full colour table, then the rows bottom-up,
// each padded with zero bytes to a multiple of 4.
//
// Nothing is read outside `file`. The path is copied into messages as it is;
// messages end without a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/messages.h"

// How much of the picture world a run reads: the palette pictures of the slash
// grammar; every picture of the POSIX grammar, a palette one by its indices;
// or every picture by its colours (--depth and the palette options), where a
// palette PNG with a tRNS is read as the same picture in RGBA would be.
enum class PictureReading { PaletteOnly, Any, ByColour };

// Whether the first bytes of a file (8 are enough) may start a picture read
// here. A file refused on them gets NotAnImageRefusal, the same refusal
// DecodeInputImage gives the whole file.
bool HasImageSignature(std::span<const uint8_t> start);
// The first bytes of a file that StartsAsPictureFile needs.
inline constexpr std::size_t kPictureFileStartBytes = 18;
// Whether the first bytes of a file (18 are enough) are those of a BMP or
// PNG file: the PNG signature, or "BM" with an info-header size a BMP has.
// Narrower than HasImageSignature, so a cell table whose first pixels
// happen to spell "BM" is not taken for a picture.
bool StartsAsPictureFile(std::span<const uint8_t> start);

std::string NotAnImageRefusal(const std::string& inputPath, Language language = Language::Japanese);

// True when the file is ready for setup's checks: `decoded` holds the plain
// picture when the file had to be decoded, and stays empty when the file is
// read as it is (`message` is left alone). False when the file is refused:
// `message` holds the refusal. `file` is only read. Beyond PaletteOnly, also
// every PNG and the BMP depths of any_picture_decoders.h.
bool DecodeInputImage(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                      const std::string& inputPath, std::string& message,
                      Language language = Language::Japanese,
                      PictureReading reading = PictureReading::PaletteOnly);

// The same on a file held in memory, replaced by its decoded form when there
// is one; unchanged when refused.
bool DecodeInputImage(std::vector<uint8_t>& file, const std::string& inputPath,
                      std::string& message, Language language = Language::Japanese,
                      PictureReading reading = PictureReading::PaletteOnly);
