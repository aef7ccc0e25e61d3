// The user data of a disc's sectors, read from the extents of one track of
// a disc layout in whatever format the sectors lie in their files: the
// bare 2048 bytes of user data of each sector (an ISO image, a drive), or
// whole raw sectors with their sync pattern, header and error correction
// (a BIN), each checked as it is read.
#ifndef TOLVANE_MEDIA_SECTOR_SOURCE_H_
#define TOLVANE_MEDIA_SECTOR_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/disc_layout.h"
#include "os/source_files.h"

// The user data of the disc's sectors as one run of bytes: block N's data
// start at N * UserDataSize, N being the block's address on the disc.
class TSectorSource {
 public:
  virtual ~TSectorSource() = default;
  // Reads up to Count bytes at Offset into Buffer; returns how many could
  // be read, which is short only where the held data end or a read fails.
  virtual size_t Read(uint64_t Offset, void* Buffer, size_t Count) = 0;
  // Where the user data the file holds end: a file cut inside a sector
  // holds the part of its user data that is there.
  virtual uint64_t Size() const = 0;
  // The bytes held from Offset on without a gap: from the track's start up
  // to Size() for one track, up to the end of its track for tracks joined.
  virtual uint64_t HeldFrom(uint64_t Offset) const { return Offset < Size() ? Size() - Offset : 0; }
  // The disc address that the header of block Block's raw sector names
  // (its minutes, seconds and frames less the two seconds before block 0);
  // none where the file holds no raw headers or this sector has none.
  virtual std::optional<uint32_t> HeaderAddress(uint32_t Block) {
    (void)Block;
    return std::nullopt;
  }
  // The system's reason when the last Read stopped short because a read
  // failed; empty when it stopped at the end of the held data.
  virtual std::string LastReadError() const = 0;
  // What one failure costs in these sectors, derived once from their
  // files' units when the source is made (TrackFailureUnit).
  virtual TFailureUnit Unit() const = 0;
  // The sectors whose EDC failed and whose parity corrected them, so far,
  // each counted once: only raw sectors carry a check.
  virtual uint64_t CorrectedSectors() const { return 0; }
};

// A run of a track's sectors as a file that holds some of them reduced
// holds them (TReducedSectorFile): its sectors alike from the first on.
struct TSectorRun {
  size_t Sectors = 0;
  // Held reduced, their user data copied out; else to be read whole.
  bool Reduced = false;
};

// A source file decoded from another that holds some sectors reduced to
// their user data and what else cannot be rebuilt (an ECM image): ReadAt
// gives the decoded bytes, such a sector rebuilt whole. A track's sectors
// take the user data of those straight from it instead, unchecked: the
// check of a sector rebuilt from its own user data would pass whatever
// they hold. Every other sector is read whole and checked as any.
class TReducedSectorFile : public TSourceFile {
 public:
  // Of Count sectors of Format whose frames lie back to back from byte
  // Byte of the decoded file, the run from the first: at least one sector
  // when Count is not 0. For a run held reduced, each sector's user data
  // are copied into Frames at their place in its frame (the sector I's at
  // I * FrameSize() + DataOffset).
  virtual TSectorRun ReadReduced(uint64_t Byte, const TTrackFormat& Format, size_t Count,
                                 uint8_t* Frames) = 0;
};

// Why a read stops at a raw sector that neither its EDC nor its parity
// can vouch for (or that has no sync pattern): it is as a sector that
// cannot be read, and it is damaged for good: it is never read again.
extern const char DamagedSector[];

// What one failure costs in a track whose sectors lie in Format from byte
// Offset of a file that fails in File: inside a disc image or on a drive,
// the disc's sector of 2048 bytes, whatever the file's medium (a failing
// page of 4096 bytes of an image file costs the two sectors in it). The
// sectors have a read past the cache where the file has one and its unit
// divides them as they lie in it: user data alone, each sector on a
// multiple of the unit.
TFailureUnit TrackFailureUnit(const TFailureUnit& File, const TTrackFormat& Format,
                              uint64_t Offset);

// The sectors of Track, whose first sector (INDEX 01) is the disc's block
// Base; the pregap it holds is passed over. Files are the layout's files
// as opened, by their place: an extent whose file is null (not opened)
// holds nothing, one without a file reads as zeros. With WholeSectors (a
// drive), a file is only ever read in whole sectors on sector boundaries;
// a read of part of a sector reads that sector whole and takes the part.
// Several sources may share one file.
std::unique_ptr<TSectorSource> MakeTrackSectors(
    const TLayoutTrack& Track, const std::vector<std::shared_ptr<TSourceFile>>& Files,
    uint32_t Base, bool WholeSectors = false);

// One track of a disc: its sectors, of which it holds the blocks from
// First up to End.
struct TTrackSectors {
  std::shared_ptr<TSectorSource> Sectors;
  uint32_t First = 0;
  uint64_t End = UINT64_MAX;
};

// The tracks' sectors as the disc's one run of blocks: a block is read
// from the track that holds it; where no track does (the gaps between
// sessions, audio tracks), nothing is held. Tracks are given in order of
// their first blocks and do not overlap. They have a read past the cache
// where every track has one.
std::unique_ptr<TSectorSource> JoinTracks(std::vector<TTrackSectors> Tracks);

#endif  // TOLVANE_MEDIA_SECTOR_SOURCE_H_
