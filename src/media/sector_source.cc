#include "media/sector_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "media/raw_sector.h"
#include "media/salvage.h"

const char DamagedSector[] = "a damaged sector";

namespace {

// Far beyond any disc; keeps every file position from overflowing.
constexpr uint64_t MaxOffset = uint64_t(1) << 44;
// Raw sectors read from the file in one go.
constexpr size_t ChunkSectors = 64;

// How a frame of Format is checked; none for a format that carries no
// check (user data alone, audio, mode 2 without forms).
std::optional<TRawSectorKind> CheckKind(const TTrackFormat& Format) {
  const bool Mode2 = Format.Kind == TTrackKind::Mode2Form1 || Format.Kind == TTrackKind::Mode2Form2;
  if (Format.SectorSize == Mode2SectorSize && Mode2) return TRawSectorKind::Mode2Headerless;
  if (Format.SectorSize != RawSectorSize) return std::nullopt;
  if (Format.Kind == TTrackKind::Mode1) return TRawSectorKind::Mode1;
  if (Mode2) return TRawSectorKind::Mode2;
  return std::nullopt;
}

// Whether the frames of Format begin with a sync pattern and a header.
bool HasHeaders(const TTrackFormat& Format) {
  return Format.SectorSize == RawSectorSize && Format.Kind != TTrackKind::Audio;
}

// Where one extent's sectors lie in their file: from StartByte on, the
// first being the disc's block Base.
struct TExtentPlace {
  TTrackFormat Format;
  uint64_t StartByte = 0;
  uint32_t Base = 0;
};

// Sectors that lie in one file from StartByte on, the first being the
// disc's block Base.
class TFileSectors : public TSectorSource {
 public:
  TFileSectors(std::shared_ptr<TSourceFile> File, const TExtentPlace& Place)
      : File(std::move(File)),
        StartByte(Place.StartByte),
        BaseByte(uint64_t(Place.Base) * UserDataSize),
        SectorUnit(TrackFailureUnit(this->File->FailureUnit(), Place.Format, Place.StartByte)) {}

  uint64_t HeldFrom(uint64_t Offset) const override {
    return Offset >= BaseByte && Offset < Size() ? Size() - Offset : 0;
  }
  std::string LastReadError() const override { return Failure; }
  TFailureUnit Unit() const override { return SectorUnit; }

 protected:
  // The bytes the file holds from the first sector on.
  uint64_t FileBytes() const { return File->Size() > StartByte ? File->Size() - StartByte : 0; }

  std::shared_ptr<TSourceFile> File;
  uint64_t StartByte;
  uint64_t BaseByte;
  TFailureUnit SectorUnit;
  std::string Failure;
};

// Sectors of bare user data, back to back: reads go straight through to
// the file.
class TUserDataSectors : public TFileSectors {
 public:
  using TFileSectors::TFileSectors;

  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    Failure.clear();
    if (Offset > MaxOffset || Offset < BaseByte) return 0;
    const size_t Got = File->ReadAt(StartByte + (Offset - BaseByte), Buffer, Count);
    if (Got < Count) Failure = File->LastReadError();
    return Got;
  }
  uint64_t Size() const override { return BaseByte + FileBytes(); }
};

// The same, on a drive: only whole sectors are read. The sectors wholly
// inside a read go straight into the caller's buffer; a sector the read
// only begins or ends in passes through a buffer of one sector.
class TWholeSectors : public TUserDataSectors {
 public:
  using TUserDataSectors::TUserDataSectors;

  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    Failure.clear();
    if (Offset > MaxOffset || Offset < BaseByte) return 0;
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    while (Done < Count) {
      const uint64_t At = Offset - BaseByte + Done;
      const size_t Skip = size_t(At % UserDataSize);
      const uint64_t SectorStart = StartByte + (At - Skip);
      if (Skip == 0 && Count - Done >= UserDataSize) {
        const size_t Whole = (Count - Done) / UserDataSize * UserDataSize;
        const size_t Got = File->ReadAt(SectorStart, Out + Done, Whole);
        Done += Got;
        if (Got < Whole) break;
        continue;
      }
      const size_t Got = File->ReadAt(SectorStart, Sector, UserDataSize);
      const size_t Wanted = std::min(Count - Done, UserDataSize - Skip);
      const size_t Taken = Got > Skip ? std::min(Wanted, Got - Skip) : 0;
      std::memcpy(Out + Done, Sector + Skip, Taken);
      Done += Taken;
      if (Taken < Wanted) break;
    }
    if (Done < Count) Failure = File->LastReadError();
    return Done;
  }

 private:
  uint8_t Sector[UserDataSize];
};

// Sectors in frames of the format's FrameSize bytes, each holding its
// user data at DataOffset.
class TFramedSectors : public TFileSectors {
 public:
  TFramedSectors(std::shared_ptr<TSourceFile> File, const TExtentPlace& Place)
      : TFileSectors(std::move(File), Place),
        Format(Place.Format),
        FrameSize(Place.Format.FrameSize()),
        Base(Place.Base),
        Reduced(dynamic_cast<TReducedSectorFile*>(this->File.get())) {}

  // Every data sector is checked as it is read: one that its EDC vouches
  // for, or that carries no check, is taken as it is; one that its parity
  // corrects is taken corrected and counted; one that neither can vouch
  // for ends the read there, as a failed read does, with DamagedSector,
  // and so does every later read that reaches it, without reading it. A
  // sector that its file holds reduced is taken as stored.
  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    Failure.clear();
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    if (Offset > MaxOffset || Offset < BaseByte) return 0;
    Offset -= BaseByte;
    if (Frames.empty()) Frames.resize(ChunkSectors * FrameSize);
    while (Done < Count) {
      const uint64_t First = (Offset + Done) / UserDataSize;
      // A sector found damaged is not read again: a read stops before it.
      const uint64_t NextDamaged = Damaged.NextFrom(First);
      if (NextDamaged == First) {
        Failure = DamagedSector;
        return Done;
      }
      size_t Skip = size_t((Offset + Done) % UserDataSize);
      size_t Sectors =
          size_t(std::min<uint64_t>(std::min<uint64_t>(ChunkSectors, NextDamaged - First),
                                    (Skip + (Count - Done) + UserDataSize - 1) / UserDataSize));
      const uint64_t At = StartByte + First * FrameSize;
      TSectorRun Run;
      if (Reduced) Run = Reduced->ReadReduced(At, Format, Sectors, Frames.data());
      if (Run.Sectors > 0) Sectors = Run.Sectors;
      const size_t Asked = Sectors * FrameSize;
      const size_t Got = Run.Reduced ? Asked : File->ReadAt(At, Frames.data(), Asked);
      if (Got < Asked) Failure = File->LastReadError();
      for (size_t I = 0; I < Sectors && Done < Count; ++I, Skip = 0) {
        // Only the bytes of a sector that the file holds are user data;
        // the rest of a cut sector is not there.
        const size_t FrameStart = I * FrameSize;
        const size_t Held = UserBytes(Got > FrameStart ? Got - FrameStart : 0);
        const size_t Wanted = std::min(Count - Done, UserDataSize - Skip);
        // A frame the file holds whole; a cut one has no check to make.
        if (Kind && !Run.Reduced && Got >= FrameStart + RawFrameSize(*Kind)) {
          switch (CheckRawSector(Frames.data() + FrameStart, *Kind)) {
            case TRawSectorCheck::Good:
            case TRawSectorCheck::NoCheck:
              break;
            case TRawSectorCheck::Corrected:
              CountCorrected(First + I);
              break;
            case TRawSectorCheck::Damaged:
              Damaged.Add(First + I, DamagedSector);
              Failure = DamagedSector;
              return Done;
          }
        }
        const size_t Taken = Held > Skip ? std::min(Wanted, Held - Skip) : 0;
        std::memcpy(Out + Done, Frames.data() + FrameStart + Format.DataOffset + Skip, Taken);
        Done += Taken;
        if (Taken < Wanted) return Done;
      }
      Failure.clear();
    }
    return Done;
  }

  uint64_t Size() const override {
    const uint64_t Bytes = FileBytes();
    return BaseByte + Bytes / FrameSize * UserDataSize + UserBytes(size_t(Bytes % FrameSize));
  }

  std::optional<uint32_t> HeaderAddress(uint32_t Block) override {
    // Only a raw data sector, with its sync pattern, carries a header.
    if (!HasHeaders(Format) || Block < Base) return std::nullopt;
    uint8_t Head[SyncSize + HeaderSize];
    const uint64_t At = StartByte + uint64_t(Block - Base) * FrameSize;
    if (File->ReadAt(At, Head, sizeof Head) != sizeof Head) return std::nullopt;
    const std::optional<TRawHeader> Header = ParseRawHeader(Head);
    if (!Header || Header->Time < PregapSectors) return std::nullopt;
    return Header->Time - uint32_t(PregapSectors);
  }

  uint64_t CorrectedSectors() const override { return CorrectedCount; }

 private:
  // Counts Sector once, however often it is read: a bit a sector of the
  // file, as far as the last one corrected.
  void CountCorrected(uint64_t Sector) {
    if (Sector >= Corrected.size()) Corrected.resize(size_t(Sector) + 1);
    if (!Corrected[size_t(Sector)]) ++CorrectedCount;
    Corrected[size_t(Sector)] = true;
  }

  // The user data held by a frame of which the file holds Bytes.
  size_t UserBytes(size_t Bytes) const {
    const size_t InFrame = std::min(Bytes, FrameSize);
    return InFrame > Format.DataOffset ? std::min(InFrame - Format.DataOffset, UserDataSize) : 0;
  }

  TTrackFormat Format;
  size_t FrameSize;
  uint32_t Base;
  // The file, where it holds some sectors reduced.
  TReducedSectorFile* Reduced;
  std::optional<TRawSectorKind> Kind = CheckKind(Format);
  std::vector<uint8_t> Frames;
  std::vector<bool> Corrected;  // by the file's sector numbers
  uint64_t CorrectedCount = 0;
  TDamageMap Damaged;  // the sectors found damaged, by the same numbers
};

// Sectors that no file holds: they read as zeros, and nothing can fail
// in them.
class TZeroSectors : public TSectorSource {
 public:
  // No file's end bounds these: an extent of zeros that would run to it
  // holds none.
  TZeroSectors(uint32_t Base, uint64_t Sectors)
      : BaseByte(uint64_t(Base) * UserDataSize),
        EndByte(BaseByte +
                (Sectors == ToFileEnd ? 0 : std::min(Sectors, MaxOffset / UserDataSize)) *
                    UserDataSize) {}

  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    if (Offset < BaseByte || Offset >= EndByte) return 0;
    const size_t Held = size_t(std::min<uint64_t>(Count, EndByte - Offset));
    std::memset(Buffer, 0, Held);
    return Held;
  }
  uint64_t Size() const override { return EndByte; }
  uint64_t HeldFrom(uint64_t Offset) const override {
    return Offset >= BaseByte && Offset < EndByte ? EndByte - Offset : 0;
  }
  std::string LastReadError() const override { return ""; }
  // As read past the cache as through it.
  TFailureUnit Unit() const override { return {UserDataSize, true}; }

 private:
  uint64_t BaseByte, EndByte;
};

// Tracks joined into the disc's one run of blocks.
class TJoinedTracks : public TSectorSource {
 public:
  explicit TJoinedTracks(std::vector<TTrackSectors> Tracks)
      : Tracks(std::move(Tracks)), JoinedUnit(UnitOf(this->Tracks)) {}

  // Reads from each track in turn.
  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    Failure.clear();
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    while (Done < Count) {
      const TTrackSectors* Track = Holding(Offset + Done);
      if (!Track) break;
      const size_t Wanted = size_t(std::min<uint64_t>(Count - Done, End(*Track) - (Offset + Done)));
      const size_t Got = Track->Sectors->Read(Offset + Done, Out + Done, Wanted);
      Done += Got;
      if (Got < Wanted) {
        Failure = Track->Sectors->LastReadError();
        break;
      }
    }
    return Done;
  }

  TFailureUnit Unit() const override { return JoinedUnit; }

  uint64_t Size() const override {
    uint64_t Last = 0;
    for (const TTrackSectors& Track : Tracks) Last = std::max(Last, End(Track));
    return Last;
  }

  uint64_t HeldFrom(uint64_t Offset) const override {
    uint64_t At = Offset;
    while (const TTrackSectors* Track = Holding(At)) At = End(*Track);
    return At - Offset;
  }

  std::optional<uint32_t> HeaderAddress(uint32_t Block) override {
    const TTrackSectors* Track = Holding(uint64_t(Block) * UserDataSize);
    return Track ? Track->Sectors->HeaderAddress(Block) : std::nullopt;
  }

  std::string LastReadError() const override { return Failure; }
  uint64_t CorrectedSectors() const override {
    uint64_t Count = 0;
    for (const TTrackSectors& Track : Tracks) Count += Track.Sectors->CorrectedSectors();
    return Count;
  }

 private:
  // A disc's sector, read past the cache where every track can be.
  static TFailureUnit UnitOf(const std::vector<TTrackSectors>& Tracks) {
    bool PastCache = !Tracks.empty();
    for (const TTrackSectors& Track : Tracks)
      PastCache = PastCache && Track.Sectors->Unit().PastCache;
    return {UserDataSize, PastCache};
  }

  // Where the bytes a track holds end.
  static uint64_t End(const TTrackSectors& Track) {
    const uint64_t Held = Track.Sectors->Size();
    return Track.End > Held / UserDataSize ? Held : Track.End * UserDataSize;
  }

  // The track that holds the byte at Offset; null when none does.
  const TTrackSectors* Holding(uint64_t Offset) const {
    for (const TTrackSectors& Track : Tracks)
      if (Offset >= uint64_t(Track.First) * UserDataSize && Offset < End(Track)) return &Track;
    return nullptr;
  }

  std::vector<TTrackSectors> Tracks;
  TFailureUnit JoinedUnit;
  std::string Failure;
};

// The sectors of one extent of a track of Format, the first being block
// Base; null where its file was not opened.
std::unique_ptr<TSectorSource> ExtentSectors(const TTrackExtent& Extent, const TTrackFormat& Format,
                                             const std::vector<std::shared_ptr<TSourceFile>>& Files,
                                             uint32_t Base, bool WholeSectors) {
  if (Extent.File == NoFile) return std::make_unique<TZeroSectors>(Base, Extent.Sectors);
  if (Extent.File >= Files.size() || !Files[Extent.File]) return nullptr;
  const std::shared_ptr<TSourceFile>& File = Files[Extent.File];
  const TExtentPlace Place{Format, Extent.Offset, Base};
  if (Format.FrameSize() == UserDataSize && Format.DataOffset == 0) {
    if (WholeSectors) return std::make_unique<TWholeSectors>(File, Place);
    return std::make_unique<TUserDataSectors>(File, Place);
  }
  return std::make_unique<TFramedSectors>(File, Place);
}

}  // namespace

TFailureUnit TrackFailureUnit(const TFailureUnit& File, const TTrackFormat& Format,
                              uint64_t Offset) {
  const bool Divides = File.Bytes > 0 && UserDataSize % File.Bytes == 0 && Offset % File.Bytes == 0;
  const bool UserDataAlone = Format.FrameSize() == UserDataSize && Format.DataOffset == 0;
  return {UserDataSize, File.PastCache && Divides && UserDataAlone};
}

std::unique_ptr<TSectorSource> MakeTrackSectors(
    const TLayoutTrack& Track, const std::vector<std::shared_ptr<TSourceFile>>& Files,
    uint32_t Base, bool WholeSectors) {
  const std::vector<TTrackExtent> Extents = ExtentsFromFirstSector(Track);
  std::vector<TTrackSectors> Parts;
  uint64_t First = Base;
  for (const TTrackExtent& Extent : Extents) {
    if (First > UINT32_MAX) break;  // beyond any disc
    const bool ToEnd = Extent.Sectors == ToFileEnd;
    std::unique_ptr<TSectorSource> Sectors =
        ExtentSectors(Extent, Track.Format, Files, uint32_t(First), WholeSectors);
    // One extent that runs to the end of its file: its sectors alone.
    if (ToEnd && Parts.empty() && Sectors) return Sectors;
    if (ToEnd) {
      if (Sectors) Parts.push_back({std::move(Sectors), uint32_t(First)});
      break;
    }
    // No disc has more blocks than an address counts.
    const uint64_t Held = std::min<uint64_t>(Extent.Sectors, UINT32_MAX);
    if (Sectors) Parts.push_back({std::move(Sectors), uint32_t(First), First + Held});
    First += Held;
  }
  return JoinTracks(std::move(Parts));
}

std::unique_ptr<TSectorSource> JoinTracks(std::vector<TTrackSectors> Tracks) {
  return std::make_unique<TJoinedTracks>(std::move(Tracks));
}
