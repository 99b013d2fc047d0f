// Layout entries and the layout header, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "cells/cell_format.h"

namespace {

std::vector<uint8_t> Entry(int32_t value, bool wide) {
  std::vector<uint8_t> bytes(2, 0xEE);
  bytes.resize(static_cast<size_t>(PutLayoutEntry(bytes.data(), value, wide)));
  return bytes;
}

struct EntryCase {
  int32_t bank, offset, flip, cell;
  bool wide;
  std::vector<uint8_t> bytes;
};

TEST(LayoutEntry, ValueAndBytes) {
  const EntryCase cases[] = {
      // bank 3, vertical flip, cell 5: 3 x 4096 + 0x0800 + 5 = 0x3805
      {3, 0, FlipBitVertical, 5, true, {0x05, 0x38}},
      // bank 15, both flips, offset 16, cell 0x1E9: 0xF000 + 0x0C00 + 0x1F9
      {15, 16, FlipBitsBoth, 0x1E9, true, {0xF9, 0xFD}},
      // horizontal flip alone: bit 10
      {0, 0, FlipBitHorizontal, 1, true, {0x01, 0x04}},
      // index + offset past 1023 carries into bit 10: 1020 + 10 = 0x0406
      {0, 1020, 0, 10, true, {0x06, 0x04}},
      // 8-bit entries keep bits 0-7 only
      {0, 100, 0, 99, false, {0xC7}},
      {0, 200, 0, 99, false, {0x2B}},
  };
  for (const EntryCase& c : cases) {
    const int32_t value = LayoutEntryValue(c.bank, c.offset, c.flip, c.cell);
    EXPECT_EQ(Entry(value, c.wide), c.bytes) << "bank " << c.bank << " cell " << c.cell;
  }
  EXPECT_EQ(LayoutEntryValue(0, 1020, 0, 10), 1030);
}

TEST(LayoutEntry, HugeOffsetWrapsAt32Bits) {
  EXPECT_EQ(LayoutEntryValue(15, 2147483647, FlipBitsBoth, 3),
            static_cast<int32_t>(0x80000000u + 15 * 4096 + 0x0C00 + 2));
}

TEST(LayoutHeader, Bytes) {
  uint8_t header[16];
  // region 16 x 8 in 8 x 8 cells
  PutLayoutHeader(header, CellsAcross(16, 8), CellsAcross(8, 8));
  const std::vector<uint8_t> expected = {'q',  'u',  'a',  'r',  'v',  'e',  'l',  0,
                                         0x02, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(header, header + 16), expected);

  // 4096 pixels in 8-pixel cells: 512 across, whose low 8 bits are 0; 20 pixels: 3
  std::fill(std::begin(header), std::end(header), 0xAA);
  PutLayoutHeader(header, CellsAcross(4096, 8), CellsAcross(20, 8));
  EXPECT_EQ(header[8], 0x00);
  EXPECT_EQ(header[9], 0x03);
  EXPECT_EQ(header[11], 0x00);
  EXPECT_EQ(header[14], 0x00);
  EXPECT_EQ(header[15], 0x00);
}

}  // namespace
