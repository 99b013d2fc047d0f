#include "output/metatile_files.h"

#include <cstddef>

#include "core/bytes.h"

int64_t MetatileCount(const MetatileSet& set) {
  const int64_t entries = int64_t{set.blockWidth} * set.blockHeight;
  return entries > 0 ? static_cast<int64_t>(set.blocks.size()) / entries : 0;
}

std::vector<uint8_t> PackBlockTable(const MetatileSet& set) {
  const bool wide = set.entryBits == 16;
  std::vector<uint8_t> bytes(set.blocks.size() * (wide ? 2 : 1));
  for (size_t i = 0; i < set.blocks.size(); ++i) {
    if (wide)
      PutU16LE(&bytes[2 * i], set.blocks[i]);
    else
      bytes[i] = static_cast<uint8_t>(set.blocks[i]);
  }
  return bytes;
}

std::vector<uint8_t> PackBlockMap(const MetatileSet& set) {
  std::vector<uint8_t> bytes(set.map.size() * 2);
  for (size_t i = 0; i < set.map.size(); ++i) PutU16LE(&bytes[2 * i], set.map[i]);
  return bytes;
}
