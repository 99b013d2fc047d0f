// Files that may hold one of the firmware's compressed streams: a cell table,
// a layout or a palette written with --compress, read back as plain data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/compression_format.h"

enum class UnpackStatus {
  Plain,     // taken as it is: not allowed to be compressed, or no stream header
  Unpacked,  // a whole stream, unpacked
  Damaged,   // a stream header, but no whole stream that ends the file
};

struct UnpackedFile {
  UnpackStatus status = UnpackStatus::Plain;
  std::optional<CompressionFormat> format;  // Unpacked: the stream's (0x10 reads as Lz77)
  std::vector<uint8_t> bytes;               // Plain: the file; Unpacked: the data; else empty
};

// The file's bytes as data. Only with `allowCompressed` is a file that starts
// with a stream header (type 0x10, 0x24, 0x28 or 0x30) unpacked: a plain file
// may well start with such a byte, so only the user can say which it is.
// The stream must fill the file: past its end only its padding, zeros up to
// the next multiple of 4 bytes; anything more is Damaged.
UnpackedFile UnpackIfCompressed(std::vector<uint8_t> file, bool allowCompressed);

// The same for a file by name; nullopt when it cannot be read.
std::optional<UnpackedFile> ReadMaybeCompressed(const std::string& path, bool allowCompressed);
