/*
 * Checks that moving a picture to higher palette banks shifts pixel indices and palette entries
 * together, and that a refused move returns width 0.
 */
#include "cells/bank_base.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFromBank, MovesPixelsAndEntriesUpByWholeBanks) {
  Picture picture = NewPicture(2, 1, 8);
  MutableRow(picture, 0)[0] = 0x01;  // bank 0, entry 1
  MutableRow(picture, 0)[1] = 0x12;  // bank 1, entry 2
  picture.palette[0x01] = Rgba{255, 0, 0, 255};
  picture.palette[0x12] = Rgba{0, 0, 255, 255};
  // Two banks move up by three, adding 0x30 to each index: 0x12 becomes 0x42.
  const Picture moved = PictureFromBank(picture, 2, 3);
  ASSERT_EQ(moved.width, 2);
  EXPECT_EQ(IndexAt(moved, 0, 0), 0x31);
  EXPECT_EQ(IndexAt(moved, 1, 0), 0x42);
  EXPECT_EQ(moved.palette[0x31], (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(moved.palette[0x42], (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(moved.palette[0x01], (Rgba{0, 0, 0, 255}));  // the banks below stay black
}

TEST(PictureFromBank, RefusesBanksPastFifteen) {
  const Picture picture = NewPicture(1, 1, 8);
  // Five banks starting at 12 would reach bank 16; four end exactly at 15.
  EXPECT_EQ(PictureFromBank(picture, 5, 12).width, 0);
  EXPECT_EQ(PictureFromBank(picture, 4, 12).width, 1);
}

}  // namespace
