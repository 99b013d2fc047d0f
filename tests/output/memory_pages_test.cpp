#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "output/platform.h"

namespace {

// Only whole pages inside the range may change: the bytes around them, on
// pages shared with other memory, keep what they hold. Populated pages keep
// theirs too, since another thread may be writing there.
TEST(MemoryPages, ReleaseAndPopulateKeepEveryByteOutsideWholePages) {
  constexpr std::size_t kPage = 4096;  // the least page size of the platforms built for
  std::vector<uint8_t> buffer(16 * kPage);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::vector<uint8_t> before = buffer;

  PopulatePages(buffer.data() + 5, buffer.size() - 9);
  EXPECT_EQ(buffer, before);

  // From 3 bytes in to 3 bytes short of the end: the first and last pages
  // it starts and ends in are shared and stay.
  uint8_t* from = buffer.data() + 3;
  ReleasePages(from, buffer.size() - 6);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(buffer[i], before[i]) << i;
  for (std::size_t i = buffer.size() - 3; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], before[i]) << i;
  const auto start = reinterpret_cast<uintptr_t>(from);
  const std::size_t head = (kPage - start % kPage) % kPage;
  for (std::size_t i = 0; i < head; ++i) EXPECT_EQ(from[i], before[3 + i]) << i;
  // A range inside one page changes nothing.
  buffer = before;
  ReleasePages(buffer.data() + kPage + 1, kPage - 2);
  EXPECT_EQ(buffer, before);
}

}  // namespace
