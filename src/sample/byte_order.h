// Byte order. Sample files store every number most significant byte first;
// everything tolvane writes is little-endian.
#ifndef TOLVANE_SAMPLE_BYTE_ORDER_H_
#define TOLVANE_SAMPLE_BYTE_ORDER_H_

#include <cstddef>
#include <cstdint>

inline uint32_t ReadBigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 |
         uint32_t(P[3]);
}

inline void WriteLittleEndian16(uint8_t* P, uint16_t Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
}

inline void WriteLittleEndian32(uint8_t* P, uint32_t Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value >> 16);
  P[3] = uint8_t(Value >> 24);
}

// Exchanges the two bytes of each of the Length / 2 words of Buffer; a
// trailing odd byte stays as it is.
void SwapBytes16(uint8_t* Buffer, size_t Length);

#endif  // TOLVANE_SAMPLE_BYTE_ORDER_H_
