#include "os/byte_order.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ByteOrder, SwapsEveryWordAndLeavesAnOddTail) {
  // The bytes 1, 2, 3... swapped in pairs, at lengths around the 16- and
  // 8-byte strides, odd and even, down to nothing; an odd last byte stays.
  const std::vector<std::vector<uint8_t>> Cases = {
      // clang-format off
      {},
      {1},
      {2, 1},
      {2, 1, 3},
      {2, 1, 4, 3, 6, 5, 7},
      {2, 1, 4, 3, 6, 5, 8, 7},
      {2, 1, 4, 3, 6, 5, 8, 7, 9},
      {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15},
      {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15, 17},
      {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15,
       18, 17, 20, 19, 22, 21, 24, 23, 26, 25, 28, 27, 30, 29, 31},
      // clang-format on
  };
  for (const std::vector<uint8_t>& Expected : Cases) {
    std::vector<uint8_t> Bytes(Expected.size());
    for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = uint8_t(I + 1);
    SwapBytes16(Bytes.data(), Bytes.size());
    EXPECT_EQ(Expected, Bytes) << "length " << Expected.size();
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

// Disc image formats keep 64-bit offsets in either order.
TEST(ByteOrder, ReadsSixtyFourBitsInEitherOrder) {
  const uint8_t Bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(0x0123456789ABCDEFu, ReadBigEndian64(Bytes));
  EXPECT_EQ(0xEFCDAB8967452301u, ReadLittleEndian64(Bytes));
}
