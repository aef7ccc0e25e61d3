// The user data of a disc's sectors, read from a file in whatever layout
// the sectors lie in it: the bare 2048 bytes of user data of each sector
// (an ISO image, a drive), or whole raw sectors with their sync pattern,
// header and error correction (a BIN).
#ifndef TOLVANE_MEDIA_SECTOR_SOURCE_H_
#define TOLVANE_MEDIA_SECTOR_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/raw_frame.h"
#include "os/source_files.h"

// How a disc's sectors lie in a file: one sector every FrameSize bytes
// from StartByte on, each with its user data at DataOffset. The sector at
// StartByte is the disc's block Base: a track after audio tracks or in a
// later session starts at the address it has on the disc, which neither
// the file nor its CUE sheet says (the gaps between sessions are not in
// the file), but the volume in it does.
struct TSectorLayout {
  size_t FrameSize = UserDataSize;
  size_t DataOffset = 0;
  uint64_t StartByte = 0;
  uint32_t Base = 0;
};

bool operator==(const TSectorLayout& A, const TSectorLayout& B);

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
  // Reads whole sectors (Offset and Count multiples of UserDataSize) past
  // the system's cache where the file has one, as a salvage of a damaged
  // disc asks.
  virtual size_t ReadPastCache(uint64_t Offset, void* Buffer, size_t Count) {
    return Read(Offset, Buffer, Count);
  }
  // The sectors whose EDC failed and whose parity corrected them, so far,
  // each counted once: only raw sectors carry a check.
  virtual uint64_t CorrectedSectors() const { return 0; }
};

// Why a read stops at a raw sector that neither its EDC nor its parity
// can vouch for (or that has no sync pattern): it is as a sector that
// cannot be read.
extern const char DamagedSector[];

// The sectors of File in Layout. With WholeSectors (a drive), the file is
// only ever read in whole sectors on sector boundaries; a read of part of
// a sector reads that sector whole and takes the part. Several sources
// may share one file.
std::unique_ptr<TSectorSource> MakeSectorSource(std::shared_ptr<TSourceFile> File,
                                                const TSectorLayout& Layout,
                                                bool WholeSectors = false);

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
// their first blocks and do not overlap.
std::unique_ptr<TSectorSource> JoinTracks(std::vector<TTrackSectors> Tracks);

#endif  // TOLVANE_MEDIA_SECTOR_SOURCE_H_
