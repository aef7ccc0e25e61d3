// The byte layout of a CD's data sectors, as an image file holds them:
// the bare 2048 bytes of user data (an ISO image, a drive), or the raw
// sector of 2352 bytes with its sync pattern, header and error
// correction, perhaps with subchannel data after it, or a mode 2 sector
// of 2336 bytes without its sync pattern and header.
//
// A raw sector is 2352 bytes. Mode 1 and mode 2 begin alike (sync pattern,
// header); mode 2 then has a subheader, stored twice, that tells form 1
// (2048 bytes of user data with EDC and parity) from form 2 (2324 bytes
// with EDC alone). Offsets below are those of the 2352-byte sector, but
// where they say otherwise.
#ifndef TOLVANE_MEDIA_RAW_FRAME_H_
#define TOLVANE_MEDIA_RAW_FRAME_H_

#include <cstddef>
#include <cstdint>

// The user data of a data sector (mode 1, or mode 2 form 1).
constexpr size_t UserDataSize = 2048;
// The user data of a mode 2 form 2 sector.
constexpr size_t Form2DataSize = 2324;
constexpr size_t RawSectorSize = 2352;

// Bytes 0-11: the sync pattern.
constexpr size_t SyncSize = 12;
inline constexpr uint8_t SyncPattern[SyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Bytes 12-15: the header, the sector's address in minutes, seconds and
// frames (BCD, counted from the two seconds before block 0), then its
// mode.
constexpr size_t HeaderAddressOffset = 12;
constexpr size_t HeaderSize = 4;
constexpr size_t ModeByteOffset = 15;

// Every EDC is four bytes, least significant byte first.
constexpr size_t EdcSize = 4;

// Mode 1, after the header: the user data, then
constexpr size_t Mode1DataOffset = 16;
constexpr size_t Mode1EdcOffset = 2064;   // the EDC of bytes 0-2063
constexpr size_t Mode1ZeroOffset = 2068;  // 8 bytes of zeros
constexpr size_t Mode1ZeroSize = 8;
// Mode 1 and mode 2 form 1 end alike: the P parity, then the Q parity,
// of bytes 12-2075 (mode 2 form 1: with its header taken as zero).
constexpr size_t PParityOffset = 2076;
constexpr size_t PParitySize = 172;
constexpr size_t QParityOffset = 2248;
constexpr size_t QParitySize = 104;

// Mode 2, after the header: the subheader, 4 bytes stored twice (file
// number, channel number, submode, coding information).
constexpr size_t SubheaderOffset = 16;
constexpr size_t SubheaderCopySize = 4;
constexpr size_t SubmodeOffset = 18;
// The bit of the submode that marks form 2.
constexpr uint8_t SubmodeForm2 = 0x20;
// Form 1: the user data, then the EDC of bytes 16-2071, then the P and Q
// parity as in mode 1.
constexpr size_t Mode2DataOffset = 24;
constexpr size_t Form1EdcOffset = 2072;
// Form 2: 2324 bytes of user data, then the EDC of bytes 16-2347; an EDC
// of zero means the sector carries none.
constexpr size_t Form2EdcOffset = 2348;

// A mode 2 sector without its sync pattern and header (2336 bytes): the
// sector from Mode2SectorStart on, its user data at Mode2SectorDataOffset
// of these bytes.
constexpr size_t Mode2SectorSize = 2336;
constexpr size_t Mode2SectorStart = RawSectorSize - Mode2SectorSize;
constexpr size_t Mode2SectorDataOffset = Mode2DataOffset - Mode2SectorStart;

// Subchannel data an image may keep after each sector: the 16 bytes of
// the Q channel, or all 96 bytes of the P to W channels.
constexpr size_t QSubchannelSize = 16;
constexpr size_t FullSubchannelSize = 96;
// A raw sector followed by 96 bytes of subchannel data.
constexpr size_t RawSubchannelSectorSize = RawSectorSize + FullSubchannelSize;

// A CD has 75 sectors to the second; the first track's two seconds of
// pregap come before its sector 0, and a raw image may keep them.
constexpr uint64_t SectorsPerSecond = 75;
constexpr uint64_t PregapSectors = 150;

#endif  // TOLVANE_MEDIA_RAW_FRAME_H_
