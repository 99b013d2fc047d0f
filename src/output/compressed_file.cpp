#include "output/compressed_file.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "output/compress.h"
#include "output/file_access.h"

namespace {

// Whether the stream that unpacks from the whole file ends within its last
// 4-byte padding, every byte after it zero: a stream that would unpack from a
// shorter part of the file is followed by other data, as a plain table that
// happens to start with `10 00 00 00` is. Reading only ever needs more of
// the file, never less, so one shorter try tells.
bool EndsWithinPadding(std::span<const uint8_t> file) {
  const std::size_t size = file.size();
  std::size_t zeros = 0;
  while (zeros < 3 && zeros < size && file[size - 1 - zeros] == 0) ++zeros;
  // The padding reaches from the stream's end to the next multiple of 4.
  const std::size_t padded = size % 4 == 0 ? 3 : size % 4 - 1;
  const std::size_t earliest = size - std::min(zeros, padded);
  return earliest == 0 || !DecompressBytes(file.first(earliest - 1)).ok;
}

}  // namespace

UnpackedFile UnpackIfCompressed(std::vector<uint8_t> file, bool allowCompressed) {
  UnpackedFile result;
  if (!allowCompressed || !DetectCompressedStream(file)) {
    result.bytes = std::move(file);
    return result;
  }
  CompressionResult unpacked = DecompressBytes(file);
  if (!unpacked.ok || !EndsWithinPadding(file)) {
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
