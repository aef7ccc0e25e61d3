// What a container says of a disc: its sessions, their tracks, and where
// each track's sectors lie in the files the container names.
//
// A container format (a CUE sheet, a raw BIN, an ISO image) is read by a
// module of media/containers that parses the bytes or text it is handed
// into a TDiscLayout, as an image reader's parser fills a description of
// the disc. A container never opens a file: its layout names the files as
// the container names them, and the opener of images (image_file) opens
// them through the media it is given, chooses the track whose volume to
// read, and makes the sectors of the tracks from their extents
// (sector_source). Nothing here reads a file.
#ifndef TOLVANE_MEDIA_DISC_LAYOUT_H_
#define TOLVANE_MEDIA_DISC_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/raw_frame.h"

// What a track's sectors hold.
enum class TTrackKind : uint8_t {
  Audio,          // 2352 bytes of sound, no header and no check
  Mode1,          // 2048 bytes of user data, with EDC and parity
  Mode2Form1,     // mode 2 form 1: 2048 bytes of user data, with EDC and parity
  Mode2Form2,     // mode 2 form 2: 2324 bytes of user data, with an EDC
  Mode2Formless,  // mode 2 without forms: 2336 bytes of user data, no check
};

// How a track's sectors lie in its files: each sector's SectorSize bytes,
// its user data DataOffset bytes into them, then Subchannel bytes of
// subchannel data before the next sector.
struct TTrackFormat {
  TTrackKind Kind = TTrackKind::Mode1;
  // 2048: the user data alone; 2336: a mode 2 sector without its sync
  // pattern and header; 2352: the raw sector.
  uint16_t SectorSize = UserDataSize;
  uint16_t DataOffset = 0;
  uint8_t Subchannel = 0;  // 0, 16 (the Q channel) or 96 (P to W)

  // From one sector to the next in the file.
  constexpr size_t FrameSize() const { return size_t(SectorSize) + Subchannel; }
};

bool operator==(const TTrackFormat& A, const TTrackFormat& B);
inline bool operator!=(const TTrackFormat& A, const TTrackFormat& B) { return !(A == B); }

// The formats data tracks are kept in.
// MODE1/2048: the user data alone (an ISO image, a drive).
constexpr TTrackFormat CookedMode1{TTrackKind::Mode1, UserDataSize, 0, 0};
// The user data alone of mode 2 form 1 sectors (cdrdao's MODE2_FORM1).
constexpr TTrackFormat CookedMode2{TTrackKind::Mode2Form1, UserDataSize, 0, 0};
// MODE1/2352: raw mode 1 sectors.
constexpr TTrackFormat RawMode1{TTrackKind::Mode1, RawSectorSize, Mode1DataOffset, 0};
// MODE2/2352: raw mode 2 sectors, read as form 1, where a volume keeps its
// data; each sector's subheader tells its form when it is checked.
constexpr TTrackFormat RawMode2{TTrackKind::Mode2Form1, RawSectorSize, Mode2DataOffset, 0};
// MODE2/2336: mode 2 sectors without sync pattern and header, as form 1.
constexpr TTrackFormat HeaderlessMode2{TTrackKind::Mode2Form1, Mode2SectorSize,
                                       Mode2SectorDataOffset, 0};
// An audio track's raw sectors.
constexpr TTrackFormat RawAudio{TTrackKind::Audio, RawSectorSize, 0, 0};

// Format with Bytes of subchannel after each sector.
constexpr TTrackFormat WithSubchannel(TTrackFormat Format, size_t Bytes) {
  Format.Subchannel = uint8_t(Bytes);
  return Format;
}

// Whether a track of Format holds 2048-byte user data, where a volume
// lies: mode 1, or mode 2 form 1.
bool IsDataTrack(const TTrackFormat& Format);

// An extent without a file, and one that runs to the end of its file.
constexpr size_t NoFile = SIZE_MAX;
constexpr uint64_t ToFileEnd = UINT64_MAX;

// A run of a track's sectors, back to back in one file.
struct TTrackExtent {
  // The file, by its place in the layout's Files; NoFile for sectors that
  // no file holds and that read as zeros (a pregap or gap left out of the
  // image, cdrdao's ZERO).
  size_t File = NoFile;
  // The byte of the file at which the extent's first sector begins.
  uint64_t Offset = 0;
  // Its sectors; ToFileEnd runs to the end of its file (a file cut inside
  // a sector holds the part of its user data that is there). Only the
  // last extent of a track may run to the end of its file: sectors after
  // it would have no place.
  uint64_t Sectors = ToFileEnd;
};

bool operator==(const TTrackExtent& A, const TTrackExtent& B);

struct TLayoutTrack {
  // As the container numbers it (1 to 99); 0 when it does not say.
  unsigned Number = 1;
  TTrackFormat Format;
  // The container names a mode it cannot vouch for: a CUE sheet may name
  // another mode than its BIN's, and says nothing of subchannel data. The
  // opener then tries the other formats a file of sectors can have.
  bool FormatUncertain = false;
  // The disc address of the track's first sector (its INDEX 01), where
  // the container says it. None where it cannot: a CUE sheet counts the
  // sectors of its files, not of the disc, and a raw image or an ISO image
  // holds a track taken from anywhere on a disc (the gaps between
  // sessions lie in no file); the volume in the track then says where it
  // lies.
  std::optional<uint32_t> Address;
  // The pregap (INDEX 00 up to INDEX 01) is in the extents or not: the
  // sectors of it that they hold before the track's first sector, 0 when
  // they begin with that sector.
  uint32_t PregapHeld = 0;
  std::vector<TTrackExtent> Extents;

  // The track's sectors from its first on, the pregap held not counted;
  // ToFileEnd when its last extent runs to the end of its file.
  uint64_t Length() const;
};

bool operator==(const TLayoutTrack& A, const TLayoutTrack& B);

// A track of Format whose Sectors sectors (to the end of the file unless
// given) lie in the layout's file File from byte Offset on, from its first
// sector: no pregap held, address not known.
TLayoutTrack TrackInFile(size_t File, const TTrackFormat& Format, uint64_t Offset,
                         uint64_t Sectors = ToFileEnd);

struct TLayoutSession {
  unsigned Number = 1;
  // In the container's order.
  std::vector<TLayoutTrack> Tracks;
};

bool operator==(const TLayoutSession& A, const TLayoutSession& B);

// A file the layout's extents name.
struct TLayoutFile {
  // The name as the container writes it (a CUE sheet's FILE line), which
  // the opener finds beside the container; empty for the container's own
  // file.
  std::string Name;
  // The container's own file, which holds the data itself (an ISO image,
  // a raw BIN).
  bool Itself = false;
};

bool operator==(const TLayoutFile& A, const TLayoutFile& B);

struct TDiscLayout {
  std::vector<TLayoutFile> Files;
  // In the container's order, which is the disc's as far as the container
  // knows it.
  std::vector<TLayoutSession> Sessions;
};

bool operator==(const TDiscLayout& A, const TDiscLayout& B);

// The place in Layout's files of the file the container names Name, which
// is added when it is new.
size_t FileIndex(TDiscLayout* Layout, const std::string& Name);

// Whether any track of Layout is a data track, where a volume may lie.
bool HasDataTrack(const TDiscLayout& Layout);

// Made into *Layout, where it has a data track, as a container's reader
// ends; else false, with *Error saying that the container Called ("the
// MDS file") has none.
bool TakeIfDataTrack(TDiscLayout Made, std::string_view Called, TDiscLayout* Layout,
                     std::string* Error);

// Track's extents from its first sector on: those of the pregap it holds
// left out, and the one the pregap ends in begun after it.
std::vector<TTrackExtent> ExtentsFromFirstSector(const TLayoutTrack& Track);

class TSourceFile;

// A container's reader: makes the layout of the file it is handed, which
// it reads, and never opens another. Name is that file's own name (the
// last part of its path), for a format that names its data files after
// it (an MDS names "*.mdf", a CCD's IMG is its name with ".img"). False
// with *Error empty when the file is not of the container's kind; false
// with the reason when it is but cannot be read.
using TContainerReader = bool (*)(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                                  std::string* Error);

// The name of a file named after the file Name (a container's own name,
// the last part of its path): Name with Extension (".img") in place of
// its own, what follows its last dot but for a dot that begins it, or
// after it where it has none.
std::string WithExtension(std::string_view Name, std::string_view Extension);

// Where a sector of a track lies: the file (NoFile: the sector reads as
// zeros) and the byte its frame begins at.
struct TSectorPlace {
  size_t File = NoFile;
  uint64_t Byte = 0;
};

// Where Track's sector Sector (counted from its first, the pregap held
// not counted) lies; none beyond its extents.
std::optional<TSectorPlace> FindSector(const TLayoutTrack& Track, uint64_t Sector);

#endif  // TOLVANE_MEDIA_DISC_LAYOUT_H_
