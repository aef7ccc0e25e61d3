// The check of a raw data sector of a CD: its error detection code (EDC),
// and for the sectors that carry them the P and Q parity of the
// Reed-Solomon product code that can correct it.
//
// The sector's bytes are laid out as raw_frame.h says.
#ifndef TOLVANE_MEDIA_RAW_SECTOR_H_
#define TOLVANE_MEDIA_RAW_SECTOR_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "media/raw_frame.h"

// The frame a raw track holds each sector in.
enum class TRawSectorKind {
  Mode1,            // 2352 bytes: a mode 1 sector
  Mode2,            // 2352 bytes: a mode 2 sector, form 1 or 2
  Mode2Headerless,  // 2336 bytes: a mode 2 sector without sync and header
};

// The bytes of a frame of Kind. A 2448-byte frame (subchannel after the
// sector) is checked as its first 2352 bytes.
constexpr size_t RawFrameSize(TRawSectorKind Kind) {
  return Kind == TRawSectorKind::Mode2Headerless ? Mode2SectorSize : RawSectorSize;
}

enum class TRawSectorCheck {
  Good,       // the EDC holds
  NoCheck,    // no EDC to check: all zero with the parity, or form 2's zero
  Corrected,  // the EDC failed, and the parity restored the sector in place
  Damaged,    // no sync, or the EDC fails and the parity cannot restore it
};

// The EDC of Length bytes: the CRC of ECMA-130 with the polynomial
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), least significant bit first.
uint32_t ComputeEdc(const uint8_t* Bytes, size_t Length);

// The ways ComputeEdc takes: the one the processor allows that takes the
// longest steps, and the table where Length is shorter than a step.
enum class TEdcMethod {
  Table,     // 16 bytes a step by tables
  Fold,      // 64 bytes a step by the carry-less multiply
  WideFold,  // 128 bytes a step by the 256-bit carry-less multiply
};

// The EDC of Length bytes by Method alone, so that each is checked where
// ComputeEdc takes another; false where the processor lacks it or Length
// is shorter than its step.
bool ComputeEdcBy(TEdcMethod Method, const uint8_t* Bytes, size_t Length, uint32_t* Edc);

// Checks the sector in Frame, of RawFrameSize(Kind) bytes, and corrects
// what its parity can correct in place; Frame changes only when the result
// is Corrected. The kind, not the mode byte, says how the sector is laid
// out; in mode 2 the subheader tells the form.
TRawSectorCheck CheckRawSector(uint8_t* Frame, TRawSectorKind Kind);

// Fills the EDC of the sector in Frame (and in mode 1 and mode 2 form 1
// its parity; in mode 1 the 8 zero bytes too) from what it holds: sync,
// header, subheader and user data, as a disc would carry them.
void EncodeRawSector(uint8_t* Frame, TRawSectorKind Kind);

// What the sync pattern and header of a raw data sector say: its address
// in sectors counted from 00:00:00, the two seconds before block 0
// included (block N is at N + 150), and its mode.
struct TRawHeader {
  uint32_t Time = 0;
  uint8_t Mode = 0;
};

// The header of the raw sector whose first 16 bytes are at Frame; none
// without the sync pattern, or where the address is no BCD time (seconds
// below 60, frames below 75).
std::optional<TRawHeader> ParseRawHeader(const uint8_t* Frame);

#endif  // TOLVANE_MEDIA_RAW_SECTOR_H_
