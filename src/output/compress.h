// The compressed streams the display hardware's firmware unpacks, bytes in and
// bytes out. Every stream starts with a 4-byte header: byte 0 the type, bytes
// 1-3 the unpacked size (24 bits, little-endian). Encoders pad the stream with
// zeros to a multiple of 4 bytes, as the firmware reads it in words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/compression_format.h"

// The largest unpacked size a header can state.
inline constexpr uint32_t kMaxUncompressedSize = 0xFFFFFF;

// ok false: compressing, the data is longer than kMaxUncompressedSize (or,
// Huffman, no tree fits the table even from equal counts: not seen in
// practice, but never written wrong); decompressing, the stream is cut
// short, malformed or of no known type. `format` is the one written (Auto:
// the one chosen) or read (0x10 reads as Lz77).
struct CompressionResult {
  bool ok = false;
  CompressionFormat format = CompressionFormat::Lz77;
  std::vector<uint8_t> bytes;
};

// On up to `threads` threads (LZ77's match search in parts, Auto's candidates
// side by side); the bytes are the same for any count.
CompressionResult CompressBytes(CompressionFormat format, std::span<const uint8_t> data,
                                int32_t threads = 1);

// Reads one whole stream; bytes past its end (padding) are ignored. Nothing
// is read past the buffer, and the output grows only with data that proves it.
CompressionResult DecompressBytes(std::span<const uint8_t> stream);

// The format a stream's header names, when it is 4 bytes or more and its type
// byte is one of the four.
std::optional<CompressionFormat> DetectCompressedStream(std::span<const uint8_t> stream);

// "lz77", "lz77-vram", "rle", "huff4", "huff8", "auto", both ways.
std::optional<CompressionFormat> ParseCompressionName(std::string_view name);
std::string_view GetCompressionName(CompressionFormat format);
