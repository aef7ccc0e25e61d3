// Byte order. Sample files and the volume descriptors' big-endian halves
// store numbers most significant byte first; ISO-9660 directory records
// and everything tolvane writes are little-endian. Disc image formats
// keep their numbers in either order, offsets in 64 bits.
#ifndef TOLVANE_OS_BYTE_ORDER_H_
#define TOLVANE_OS_BYTE_ORDER_H_

#include <cstddef>
#include <cstdint>

inline uint16_t ReadBigEndian16(const uint8_t* P) { return uint16_t(P[0] << 8 | P[1]); }

inline uint32_t ReadBigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

inline uint64_t ReadBigEndian64(const uint8_t* P) {
  return uint64_t(ReadBigEndian32(P)) << 32 | ReadBigEndian32(P + 4);
}

inline uint16_t ReadLittleEndian16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

inline uint32_t ReadLittleEndian32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

inline uint64_t ReadLittleEndian64(const uint8_t* P) {
  return uint64_t(ReadLittleEndian32(P + 4)) << 32 | ReadLittleEndian32(P);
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

#endif  // TOLVANE_OS_BYTE_ORDER_H_
