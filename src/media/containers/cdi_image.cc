#include "media/containers/cdi_image.h"

#include <cstring>
#include <iterator>
#include <optional>

#include "os/byte_order.h"

namespace {

// The last 8 bytes: the version, then the header's offset.
constexpr size_t TailSize = 8, HeaderOffsetAt = 4;

struct TVersion {
  uint32_t Code;
  // From version 3 on each track's block and each session's end are
  // longer.
  bool Three;
  // Version 3.5 counts the header's offset back from the file's end.
  bool FromEnd;
};
constexpr TVersion Versions[] = {
    {0x80000004, false, false},  // 2
    {0x80000005, true, false},   // 3
    {0x80000006, true, true},    // 3.5
};

// A track's block, field after field; what is not named is skipped. It
// begins with a 32-bit field, 8 more bytes following where it is not zero
// (DiscJuggler 3.00.780 on), then twice a mark of 10 bytes, 4 bytes, the
// length of the track's file name (one byte) and the name, 19 bytes, a
// 32-bit field (8 more bytes following where it is 0x80000000: DiscJuggler
// 4), 2 bytes, the pregap and the length (32 bits each), 6 bytes, the mode
// (32 bits: 0 audio, 1 mode 1, 2 mode 2), 12 bytes, the start address and
// the total length (pregap and length), 16 bytes, the read mode (32 bits)
// and 29 bytes. From version 3 on, 5 bytes and a 32-bit field follow (78
// more bytes where it is 0xFFFFFFFF).
constexpr size_t ExtraAfterFirst = 8;
constexpr uint8_t TrackMark[] = {0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr size_t AfterMarks = 4, AfterName = 19;
constexpr uint32_t FourthVersionMark = 0x80000000;
constexpr size_t ExtraAfterMark = 8, BeforePregap = 2, BeforeMode = 6, BeforeStart = 12;
constexpr size_t BeforeReadMode = 16, AfterReadMode = 29;
constexpr size_t ThirdVersionSkip = 5;
constexpr uint32_t ThirdVersionMark = 0xFFFFFFFF;
constexpr size_t ExtraAfterThirdMark = 78;
// After a session's tracks: 12 bytes, 13 from version 3 on.
constexpr size_t SessionEnd = 12, ThirdVersionSessionEnd = 13;

constexpr unsigned MaxSessions = 99, MaxTracks = 99;

// The sectors' sizes of the read modes 0 to 4: user data alone, a mode 2
// sector without sync and header, the raw sector, and the raw sector with
// 16 (the Q channel) or 96 bytes of subchannel.
struct TReadMode {
  uint16_t SectorSize;
  uint8_t Subchannel;
};
constexpr TReadMode ReadModes[] = {
    {UserDataSize, 0},
    {Mode2SectorSize, 0},
    {RawSectorSize, 0},
    {RawSectorSize, QSubchannelSize},
    {RawSectorSize, FullSubchannelSize},
};

constexpr uint32_t AudioMode = 0, Mode1 = 1, Mode2 = 2;

// How a track of Mode kept in ReadMode lies; none for sectors that hold
// nothing tolvane reads (audio kept as user data, a mode of no CD).
std::optional<TTrackFormat> FormatOf(uint32_t Mode, const TReadMode& Read, bool* Uncertain) {
  *Uncertain = false;
  if (Mode > Mode2) return std::nullopt;
  if (Read.SectorSize == RawSectorSize) {
    const TTrackFormat Raw = Mode == AudioMode ? RawAudio : Mode == Mode1 ? RawMode1 : RawMode2;
    return WithSubchannel(Raw, Read.Subchannel);
  }
  if (Mode == AudioMode) return std::nullopt;
  if (Read.SectorSize == Mode2SectorSize) {
    *Uncertain = Mode == Mode1;  // a mode 1 track has no such sectors
    return HeaderlessMode2;
  }
  return Mode == Mode1 ? CookedMode1 : CookedMode2;
}

// Reads the header field after field, never past End; once a read would,
// nothing more is read and Ok() is false.
class TCursor {
 public:
  TCursor(TSourceFile& File, uint64_t At, uint64_t End) : File(File), At(At), End(End) {}

  bool Bytes(void* Out, size_t Count) {
    if (!Good || Count > End - At || File.ReadAt(At, Out, Count) != Count) Good = false;
    if (Good) At += Count;
    return Good;
  }
  uint32_t U32() {
    uint8_t Field[4] = {};
    Bytes(Field, sizeof Field);
    return ReadLittleEndian32(Field);
  }
  uint16_t U16() {
    uint8_t Field[2] = {};
    Bytes(Field, sizeof Field);
    return ReadLittleEndian16(Field);
  }
  uint8_t U8() {
    uint8_t Field = 0;
    Bytes(&Field, 1);
    return Field;
  }
  void Skip(size_t Count) {
    if (!Good || Count > End - At) Good = false;
    if (Good) At += Count;
  }
  bool Ok() const { return Good; }

 private:
  TSourceFile& File;
  uint64_t At, End;
  bool Good = true;
};

// A track's block as far as the layout needs it.
struct TCdiTrack {
  uint32_t Pregap = 0, Mode = 0, Start = 0, Total = 0, ReadMode = 0;
  bool Marked = true;
};

TCdiTrack ReadTrack(TCursor& Cursor, const TVersion& Version) {
  TCdiTrack Track;
  if (Cursor.U32() != 0) Cursor.Skip(ExtraAfterFirst);
  for (int I = 0; I < 2; ++I) {
    uint8_t Mark[sizeof TrackMark];
    Track.Marked = Cursor.Bytes(Mark, sizeof Mark) && Track.Marked &&
                   std::memcmp(Mark, TrackMark, sizeof Mark) == 0;
  }
  Cursor.Skip(AfterMarks);
  Cursor.Skip(Cursor.U8());
  Cursor.Skip(AfterName);
  if (Cursor.U32() == FourthVersionMark) Cursor.Skip(ExtraAfterMark);
  Cursor.Skip(BeforePregap);
  Track.Pregap = Cursor.U32();
  Cursor.U32();  // the length: the total less the pregap
  Cursor.Skip(BeforeMode);
  Track.Mode = Cursor.U32();
  Cursor.Skip(BeforeStart);
  Track.Start = Cursor.U32();
  Track.Total = Cursor.U32();
  Cursor.Skip(BeforeReadMode);
  Track.ReadMode = Cursor.U32();
  Cursor.Skip(AfterReadMode);
  if (Version.Three) {
    Cursor.Skip(ThirdVersionSkip);
    if (Cursor.U32() == ThirdVersionMark) Cursor.Skip(ExtraAfterThirdMark);
  }
  return Track;
}

bool Fail(std::string* Error, const std::string& Why) {
  *Error = "the CDI image cannot be read: " + Why;
  return false;
}

}  // namespace

bool ReadCdiImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string* Error) {
  const uint64_t Size = File.Size();
  uint8_t Tail[TailSize];
  if (Size < TailSize || File.ReadAt(Size - TailSize, Tail, TailSize) != TailSize) return false;
  const TVersion* Version = nullptr;
  for (const TVersion& Each : Versions)
    if (ReadLittleEndian32(Tail) == Each.Code) Version = &Each;
  if (!Version) return false;
  const uint64_t HeaderEnd = Size - TailSize;
  const uint32_t Offset = ReadLittleEndian32(Tail + HeaderOffsetAt);
  const uint64_t Header = Version->FromEnd ? Size - Offset : Offset;
  if (Offset == 0 || Offset > Size || Header >= HeaderEnd)
    return Fail(Error, "its header lies outside the file");

  TCursor Cursor(File, Header, HeaderEnd);
  const unsigned Sessions = Cursor.U16();
  if (Sessions == 0 || Sessions > MaxSessions)
    return Fail(Error, "it counts no sessions or too many");
  TDiscLayout Made;
  Made.Files = {{"", true}};
  uint64_t Position = 0;  // where the next track's sectors begin
  unsigned Number = 0;
  for (unsigned S = 1; S <= Sessions; ++S) {
    const unsigned Tracks = Cursor.U16();
    if (Tracks > MaxTracks) return Fail(Error, "a session counts too many tracks");
    TLayoutSession Session{S, {}};
    for (unsigned T = 0; T < Tracks; ++T) {
      const TCdiTrack Read = ReadTrack(Cursor, *Version);
      ++Number;
      const std::string Track = "track " + std::to_string(Number);
      if (!Cursor.Ok()) return Fail(Error, "its header is cut short");
      if (!Read.Marked) return Fail(Error, "the header of " + Track + " has no track marks");
      if (Read.ReadMode >= std::size(ReadModes))
        return Fail(Error, Track + " has an unknown read mode");
      const TReadMode& Mode = ReadModes[Read.ReadMode];
      const uint64_t Frame = uint64_t(Mode.SectorSize) + Mode.Subchannel;
      const uint64_t Bytes = uint64_t(Read.Total) * Frame;
      if (Read.Pregap > Read.Total || Position > Header || Bytes > Header - Position)
        return Fail(Error, Track + " lies outside the image's data");
      bool Uncertain = false;
      if (const std::optional<TTrackFormat> Format = FormatOf(Read.Mode, Mode, &Uncertain)) {
        TLayoutTrack Made1 = TrackInFile(0, *Format, Position, Read.Total);
        Made1.Number = Number;
        Made1.FormatUncertain = Uncertain;
        Made1.PregapHeld = Read.Pregap;
        Made1.Address = Read.Start;
        Session.Tracks.push_back(std::move(Made1));
      }
      Position += Bytes;
    }
    Cursor.Skip(Version->Three ? ThirdVersionSessionEnd : SessionEnd);
    if (!Session.Tracks.empty()) Made.Sessions.push_back(std::move(Session));
  }
  return TakeIfDataTrack(std::move(Made), "the CDI image", Layout, Error);
}
