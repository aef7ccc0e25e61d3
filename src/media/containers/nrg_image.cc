#include "media/containers/nrg_image.h"

#include <array>
#include <cstring>
#include <optional>

#include "os/byte_order.h"

namespace {

// The footer, at the end of the file: "NER5" and the 64-bit offset of the
// first chunk, or "NERO" and a 32-bit one.
constexpr size_t FooterIdSize = 4;
constexpr size_t NewFooterSize = 12, OldFooterSize = 8;

// A chunk: its id, the length of its body (32 bits), the body.
constexpr size_t ChunkHeadSize = 8;
constexpr size_t ChunkLengthAt = 4;

// A cue sheet's entry: ADR and control, the track (BCD), the index (BCD),
// a zero, then where it lies: in "CUEX" a signed 32-bit LBA; in "CUES" a
// zero, then minutes, seconds and frames in BCD, counted from two seconds
// before LBA 0.
constexpr size_t CueEntrySize = 8;
constexpr size_t CueTrackAt = 1, CueIndexAt = 2, CueLbaAt = 4, CueMinutesAt = 5;

// A disc-at-once table: a head (its length, the UPC, the TOC type, the
// first track's number at 20, the last's at 21), then an entry a track:
// its ISRC (12 bytes), its sector size (16 bits) at 12, its mode code at
// 14, then the offsets in the image of its pregap, its first sector (index
// 1) and its end, from 18: 64-bit in "DAOX", 32-bit in "DAOI".
constexpr size_t DaoHeadSize = 22, DaoFirstTrackAt = 20;
constexpr size_t DaoSectorSizeAt = 12, DaoModeAt = 14, DaoOffsetsAt = 18;
constexpr size_t WideDaoEntrySize = 42, NarrowDaoEntrySize = 30;

// A track-at-once entry: the offset of its first sector in the image and
// its length in bytes, its mode code (the last byte of a 32-bit field),
// its start LBA, then zeros. "ETN2": 64-bit offset and length, 32 bytes;
// "ETNF": 32-bit, 20 bytes.
constexpr size_t WideEtnEntrySize = 32, NarrowEtnEntrySize = 20;
constexpr size_t WideEtnModeAt = 19, NarrowEtnModeAt = 11;

// The largest entry, which is read whole into a buffer of this size.
constexpr size_t MaxEntrySize = WideDaoEntrySize;

// A disc has at most this many sessions, a session this many tracks.
constexpr size_t MaxSessions = 99, MaxTracks = 99;

enum class TChunkKind { Cue, DiscAtOnce, TrackAtOnce, End, Other };

// The chunks read; each but "END!" has a wide form (64-bit offsets, an LBA
// for a cue) and the older narrow one.
struct TChunkId {
  char Id[FooterIdSize + 1];
  TChunkKind Kind;
  bool Wide;
};
constexpr TChunkId ChunkIds[] = {
    {"CUEX", TChunkKind::Cue, true},         {"CUES", TChunkKind::Cue, false},
    {"DAOX", TChunkKind::DiscAtOnce, true},  {"DAOI", TChunkKind::DiscAtOnce, false},
    {"ETN2", TChunkKind::TrackAtOnce, true}, {"ETNF", TChunkKind::TrackAtOnce, false},
    {"END!", TChunkKind::End, false},
};

// What a mode code says of a track's sectors.
struct TNeroMode {
  uint8_t Code;
  TTrackFormat Format;
};
constexpr TNeroMode Modes[] = {
    {0x00, CookedMode1},
    {0x02, CookedMode2},
    {0x03, HeaderlessMode2},
    {0x05, RawMode1},
    {0x06, RawMode2},
    {0x07, RawAudio},
    {0x0F, WithSubchannel(RawMode1, FullSubchannelSize)},
    {0x10, WithSubchannel(RawAudio, FullSubchannelSize)},
    {0x11, WithSubchannel(RawMode2, FullSubchannelSize)},
};
// The format a sector size alone gives, for a track whose code does not
// say (or says otherwise): a data track's.
constexpr TTrackFormat BySize[] = {
    CookedMode1,
    HeaderlessMode2,
    RawMode1,
    WithSubchannel(RawMode1, FullSubchannelSize),
};

const TNeroMode* FindMode(uint8_t Code) {
  for (const TNeroMode& Mode : Modes)
    if (Mode.Code == Code) return &Mode;
  return nullptr;
}

std::optional<unsigned> FromBcd(uint8_t Byte) {
  if ((Byte >> 4) > 9 || (Byte & 0x0F) > 9) return std::nullopt;
  return unsigned(Byte >> 4) * 10 + (Byte & 0x0F);
}

// A chunk's id as the error lines show it: its printable characters.
std::string Shown(const char* Id) {
  std::string Text;
  for (size_t I = 0; I < FooterIdSize; ++I) Text += Id[I] >= 0x20 && Id[I] < 0x7F ? Id[I] : '?';
  return Text;
}

// Reads the chain of chunks into a layout, a session at each track table.
class TChainReader {
 public:
  TChainReader(TSourceFile& File, uint64_t DataEnd, TDiscLayout* Layout, std::string* Error)
      : File(File), DataEnd(DataEnd), Layout(Layout), Error(Error) {}

  // Reads the chunk at Head, its body Length bytes long from Head + 8.
  bool Chunk(const TChunkId& Id, uint64_t Head, uint32_t Length) {
    const uint64_t Body = Head + ChunkHeadSize;
    switch (Id.Kind) {
      case TChunkKind::Cue:
        ReadCue(Body, Length, Id.Wide);
        return true;
      case TChunkKind::DiscAtOnce:
        return ReadDiscAtOnce(Id, Body, Length);
      case TChunkKind::TrackAtOnce:
        return ReadTrackAtOnce(Id, Body, Length);
      case TChunkKind::End:
      case TChunkKind::Other:
        break;
    }
    return true;
  }

 private:
  // The first sector of each track that the cue sheet names, until the
  // track table of its session has taken them.
  void ReadCue(uint64_t Body, uint32_t Length, bool Wide) {
    uint8_t Entry[CueEntrySize];
    for (uint64_t At = Body; At + CueEntrySize <= Body + Length; At += CueEntrySize) {
      if (File.ReadAt(At, Entry, sizeof Entry) != sizeof Entry) return;
      const std::optional<unsigned> Track = FromBcd(Entry[CueTrackAt]);
      if (!Track || *Track < 1 || *Track > MaxTracks || FromBcd(Entry[CueIndexAt]) != 1u) continue;
      if (Wide) {
        const int32_t Lba = int32_t(ReadBigEndian32(Entry + CueLbaAt));
        if (Lba >= 0) Starts[*Track] = uint32_t(Lba);
        continue;
      }
      const std::optional<unsigned> Minutes = FromBcd(Entry[CueMinutesAt]),
                                    Seconds = FromBcd(Entry[CueMinutesAt + 1]),
                                    Frames = FromBcd(Entry[CueMinutesAt + 2]);
      if (!Minutes || !Seconds || !Frames) continue;
      const uint32_t Address = (*Minutes * 60 + *Seconds) * uint32_t(SectorsPerSecond) + *Frames;
      if (Address >= PregapSectors) Starts[*Track] = Address - uint32_t(PregapSectors);
    }
  }

  // Whether the tracks of a table of Length bytes, Entries of them, are
  // more than a session holds; says so.
  bool TooMany(const TChunkId& Id, uint64_t Entries) {
    if (Entries <= MaxTracks) return false;
    *Error = "the NRG image's chunk \"" + std::string(Id.Id) + "\" lists more than 99 tracks";
    return true;
  }

  bool Outside(unsigned Number) {
    *Error = "the NRG image's track " + std::to_string(Number) + " lies outside its data";
    return false;
  }

  bool ReadDiscAtOnce(const TChunkId& Id, uint64_t Body, uint32_t Length) {
    uint8_t Head[DaoHeadSize];
    if (Length < DaoHeadSize || File.ReadAt(Body, Head, sizeof Head) != sizeof Head) {
      *Error = "the NRG image's chunk \"" + std::string(Id.Id) + "\" is too short for its table";
      return false;
    }
    const size_t EntrySize = Id.Wide ? WideDaoEntrySize : NarrowDaoEntrySize;
    const uint64_t Entries = (Length - DaoHeadSize) / EntrySize;
    if (TooMany(Id, Entries)) return false;
    unsigned Number = Head[DaoFirstTrackAt] >= 1 && Head[DaoFirstTrackAt] <= MaxTracks
                          ? Head[DaoFirstTrackAt]
                          : NextTrack;
    TLayoutSession Session{unsigned(Layout->Sessions.size() + 1), {}};
    uint8_t Entry[MaxEntrySize];
    for (uint64_t I = 0; I < Entries; ++I, ++Number) {
      if (File.ReadAt(Body + DaoHeadSize + I * EntrySize, Entry, EntrySize) != EntrySize)
        return Outside(Number);
      const uint8_t* Offsets = Entry + DaoOffsetsAt;
      const size_t Width = Id.Wide ? 8 : 4;
      auto Offset = [&](int Which) {
        return Id.Wide ? ReadBigEndian64(Offsets + Which * Width)
                       : ReadBigEndian32(Offsets + Which * Width);
      };
      const uint64_t Pregap = Offset(0), Start = Offset(1), End = Offset(2);
      if (Pregap > Start || Start > End || End > DataEnd) return Outside(Number);
      std::optional<TTrackFormat> Format;
      bool Uncertain = false;
      const uint16_t SectorSize = ReadBigEndian16(Entry + DaoSectorSizeAt);
      if (const TNeroMode* Mode = FindMode(Entry[DaoModeAt]);
          Mode && Mode->Format.FrameSize() == SectorSize)
        Format = Mode->Format;
      for (const TTrackFormat& Sized : BySize)
        if (!Format && Sized.FrameSize() == SectorSize) {
          Format = Sized;
          Uncertain = true;
        }
      if (!Format) continue;  // a sector size no CD has: no track to read
      TLayoutTrack Track = TrackInFile(0, *Format, Pregap, (End - Pregap) / SectorSize);
      Track.Number = Number;
      Track.FormatUncertain = Uncertain;
      Track.PregapHeld = uint32_t((Start - Pregap) / SectorSize);
      if (Number <= MaxTracks) Track.Address = Starts[Number];
      Session.Tracks.push_back(std::move(Track));
    }
    return AddSession(std::move(Session), Number);
  }

  bool ReadTrackAtOnce(const TChunkId& Id, uint64_t Body, uint32_t Length) {
    const size_t EntrySize = Id.Wide ? WideEtnEntrySize : NarrowEtnEntrySize;
    const uint64_t Entries = Length / EntrySize;
    if (TooMany(Id, Entries)) return false;
    TLayoutSession Session{unsigned(Layout->Sessions.size() + 1), {}};
    unsigned Number = NextTrack;
    uint8_t Entry[MaxEntrySize];
    for (uint64_t I = 0; I < Entries; ++I, ++Number) {
      if (File.ReadAt(Body + I * EntrySize, Entry, EntrySize) != EntrySize) return Outside(Number);
      const uint64_t Offset = Id.Wide ? ReadBigEndian64(Entry) : ReadBigEndian32(Entry);
      const uint64_t Bytes = Id.Wide ? ReadBigEndian64(Entry + 8) : ReadBigEndian32(Entry + 4);
      if (Offset > DataEnd || Bytes > DataEnd - Offset) return Outside(Number);
      const TNeroMode* Mode = FindMode(Entry[Id.Wide ? WideEtnModeAt : NarrowEtnModeAt]);
      if (!Mode) continue;  // its sectors' size unknown: no track to read
      TLayoutTrack Track = TrackInFile(0, Mode->Format, Offset, Bytes / Mode->Format.FrameSize());
      Track.Number = Number;
      Session.Tracks.push_back(std::move(Track));
    }
    return AddSession(std::move(Session), Number);
  }

  // A table read: its session, and the cue sheet's addresses spent.
  bool AddSession(TLayoutSession Session, unsigned Next) {
    if (Layout->Sessions.size() == MaxSessions) {
      *Error = "the NRG image lists more than 99 sessions";
      return false;
    }
    if (!Session.Tracks.empty()) Layout->Sessions.push_back(std::move(Session));
    NextTrack = Next;
    Starts = {};
    return true;
  }

  TSourceFile& File;
  uint64_t DataEnd;
  TDiscLayout* Layout;
  std::string* Error;
  std::array<std::optional<uint32_t>, MaxTracks + 1> Starts;
  unsigned NextTrack = 1;
};

// Where the chain of chunks begins and where it ends (the footer), from
// the footer; none when the file has no NRG footer.
std::optional<std::pair<uint64_t, uint64_t>> FindChain(TSourceFile& File) {
  const uint64_t Size = File.Size();
  uint8_t Footer[NewFooterSize];
  if (Size >= NewFooterSize &&
      File.ReadAt(Size - NewFooterSize, Footer, NewFooterSize) == NewFooterSize &&
      std::memcmp(Footer, "NER5", FooterIdSize) == 0)
    return std::make_pair(ReadBigEndian64(Footer + FooterIdSize), Size - NewFooterSize);
  if (Size >= OldFooterSize &&
      File.ReadAt(Size - OldFooterSize, Footer, OldFooterSize) == OldFooterSize &&
      std::memcmp(Footer, "NERO", FooterIdSize) == 0)
    return std::make_pair(uint64_t(ReadBigEndian32(Footer + FooterIdSize)), Size - OldFooterSize);
  return std::nullopt;
}

}  // namespace

bool ReadNrgImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string* Error) {
  const auto Chain = FindChain(File);
  if (!Chain) return false;
  const auto [First, End] = *Chain;
  if (First >= End) {
    *Error = "the NRG image's chunks begin outside the file";
    return false;
  }
  TDiscLayout Made;
  Made.Files = {{"", true}};
  TChainReader Reader(File, First, &Made, Error);
  // Each chunk ends after its head: the walk goes forward and ends.
  for (uint64_t Head = First; Head + ChunkHeadSize <= End;) {
    uint8_t Bytes[ChunkHeadSize];
    if (File.ReadAt(Head, Bytes, sizeof Bytes) != sizeof Bytes) break;
    const char* Id = reinterpret_cast<const char*>(Bytes);
    const uint32_t Length = ReadBigEndian32(Bytes + ChunkLengthAt);
    if (Length > End - Head - ChunkHeadSize) {
      *Error = "the NRG image's chunk \"" + Shown(Id) + "\" at byte " + std::to_string(Head) +
               " runs past its end";
      return false;
    }
    TChunkId Known{"", TChunkKind::Other, false};
    for (const TChunkId& Each : ChunkIds)
      if (std::memcmp(Each.Id, Id, FooterIdSize) == 0) Known = Each;
    if (!Reader.Chunk(Known, Head, Length)) return false;
    if (Known.Kind == TChunkKind::End) break;
    Head += ChunkHeadSize + Length;
  }
  if (Made.Sessions.empty()) {
    *Error = "the NRG image lists no track";
    return false;
  }
  return TakeIfDataTrack(std::move(Made), "the NRG image", Layout, Error);
}
