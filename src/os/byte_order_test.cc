#include "os/byte_order.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(ByteOrder, SwapsEveryWordAndLeavesAnOddTail) {
  // Lengths around the eight-byte stride, odd and even, down to nothing.
  for (size_t Length : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 16u, 17u, 31u}) {
    std::vector<uint8_t> Bytes(Length);
    std::iota(Bytes.begin(), Bytes.end(), uint8_t(1));
    std::vector<uint8_t> Expected = Bytes;
    for (size_t I = 0; I + 1 < Length; I += 2) std::swap(Expected[I], Expected[I + 1]);
    SwapBytes16(Bytes.data(), Bytes.size());
    EXPECT_EQ(Expected, Bytes) << "length " << Length;
  }
}

TEST(ByteOrder, ReadsBigAndWritesLittleEndian) {
  const uint8_t Big[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(0x12345678u, ReadBigEndian32(Big));
  uint8_t Little[6];
  WriteLittleEndian32(Little, 0x12345678u);
  WriteLittleEndian16(Little + 4, 0xABCD);
  EXPECT_EQ(0x78, Little[0]);
  EXPECT_EQ(0x12, Little[3]);
  EXPECT_EQ(0xCD, Little[4]);
  EXPECT_EQ(0xAB, Little[5]);
}
