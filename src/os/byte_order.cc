#include "os/byte_order.h"

#include <cstring>

void SwapBytes16(uint8_t* Buffer, size_t Length) {
  // Eight bytes at a time: the masks move the even bytes up and the odd
  // bytes down within every word. Sample buffers run to megabytes, and this
  // keeps the swap far below the cost of reading them.
  size_t I = 0;
  for (; I + 8 <= Length; I += 8) {
    uint64_t Word;
    std::memcpy(&Word, Buffer + I, 8);
    Word = (Word & 0x00FF00FF00FF00FFull) << 8 | (Word >> 8 & 0x00FF00FF00FF00FFull);
    std::memcpy(Buffer + I, &Word, 8);
  }
  for (; I + 2 <= Length; I += 2) {
    uint8_t Low = Buffer[I];
    Buffer[I] = Buffer[I + 1];
    Buffer[I + 1] = Low;
  }
}
