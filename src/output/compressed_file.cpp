/*
 * Turns file bytes that may be a compressed stream into plain data, reporting through a status
 * whether they were taken as they are, unpacked or damaged.
 */
#include "output/compressed_file.h"

#include <utility>

#include "output/compress.h"
#include "output/file_access.h"

UnpackedFile UnpackIfCompressed(std::vector<uint8_t> file, bool allowCompressed) {
  UnpackedFile result;
  if (!allowCompressed || !DetectCompressedStream(file)) {
    result.bytes = std::move(file);
    return result;
  }
  CompressionResult unpacked = DecompressBytes(file);
  if (!unpacked.ok) {
    result.status = UnpackStatus::Damaged;
    return result;
  }
  result.status = UnpackStatus::Unpacked;
  result.format = unpacked.format;
  result.bytes = std::move(unpacked.bytes);
  return result;
}

std::optional<UnpackedFile> ReadMaybeCompressed(const std::string& path, bool allowCompressed) {
  std::optional<std::vector<uint8_t>> loaded;
  LoadWholeFile(path, loaded);
  // The size LoadWholeFile returns is ignored: it can be non-negative after a failed read, so only
  // a filled buffer proves success.
  if (!loaded) return std::nullopt;
  return UnpackIfCompressed(std::move(*loaded), allowCompressed);
}
