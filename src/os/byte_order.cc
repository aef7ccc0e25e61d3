#include "os/byte_order.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void SwapBytes16(uint8_t* Buffer, size_t Length) {
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64),
  // else eight: the shifts move the even bytes up and the odd bytes down
  // within every word. Every byte of a sample passes through here, so the
  // swap must stay far below the cost of reading and writing it.
  size_t I = 0;
#if defined(__SSE2__)
  for (; I + 16 <= Length; I += 16) {
    __m128i Words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Buffer + I));
    Words = _mm_or_si128(_mm_slli_epi16(Words, 8), _mm_srli_epi16(Words, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Buffer + I), Words);
  }
#endif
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
