/*
 * Turns a MetatileSet into the bytes of its two files and back, and checks its map against its
 * table. entryBits alone picks the width of a table element, two bytes for 16 and one otherwise,
 * while map numbers take two bytes either way. Unpacking reads the shape fields already in the set
 * and replaces only its two vectors.
 */
#include "output/metatile_files.h"

#include <cstddef>

#include "core/bytes.h"

int64_t MetatileCount(const MetatileSet& set) {
  const int64_t entries = int64_t{set.blockWidth} * set.blockHeight;
  // The guard keeps an unset block size from dividing by zero; entries short of a whole block are
  // not counted.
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

bool UnpackMetatileSet(std::span<const uint8_t> blockTable, std::span<const uint8_t> blockMap,
                       MetatileSet& set) {
  const int64_t elementBytes = set.entryBits == 16 ? 2 : 1;
  const int64_t blockBytes = int64_t{set.blockWidth} * set.blockHeight * elementBytes;
  const int64_t numbers = int64_t{set.mapWidth} * set.mapHeight;
  // Tested before the set is touched, so a false return leaves both vectors as they were. A table
  // shorter than one block still passes, with no blocks.
  if (blockBytes <= 0 || numbers <= 0 || static_cast<int64_t>(blockMap.size()) < numbers * 2)
    return false;
  // Dividing first drops a partial block: 2 x 2 blocks of 16-bit entries take 8 bytes, so a
  // 30-byte table gives 3 x 8 / 2 = 12 elements.
  const int64_t elements =
      static_cast<int64_t>(blockTable.size()) / blockBytes * blockBytes / elementBytes;
  set.blocks.resize(static_cast<size_t>(elements));
  for (int64_t i = 0; i < elements; ++i)
    set.blocks[static_cast<size_t>(i)] = elementBytes == 2
                                             ? GetU16LE(&blockTable[static_cast<size_t>(2 * i)])
                                             : blockTable[static_cast<size_t>(i)];
  set.map.resize(static_cast<size_t>(numbers));
  for (int64_t i = 0; i < numbers; ++i)
    set.map[static_cast<size_t>(i)] = GetU16LE(&blockMap[static_cast<size_t>(2 * i)]);
  return true;
}

int64_t FirstBlockPastTable(const MetatileSet& set) {
  const int64_t count = MetatileCount(set);
  for (const uint16_t number : set.map)
    if (number >= count) return number;
  return -1;
}
