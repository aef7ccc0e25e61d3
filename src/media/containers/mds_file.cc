#include "media/containers/mds_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "os/byte_order.h"
#include "os/unicode.h"

namespace {

// The header: the signature, the version (major, minor), the medium type
// (16 bits) at 18, the number of sessions (16 bits) at 20, and at 80 the
// offset of the session blocks.
constexpr char Signature[] = "MEDIA DESCRIPTOR";
constexpr size_t SignatureSize = sizeof Signature - 1;
constexpr size_t HeaderSize = 88;
constexpr size_t VersionAt = 16, MediumAt = 18, SessionCountAt = 20, SessionsAt = 80;
constexpr uint8_t ReadVersion = 1;
// Media from this type on are DVDs, whose tracks have no extra block.
constexpr uint16_t FirstDvdMedium = 0x10;

// A session block: its start and end sectors, its number (16 bits) at 8,
// the number of its blocks at 10 (lead-in points and tracks), the number
// of lead-in points at 11, its first and last track, and at 20 the offset
// of its blocks.
constexpr size_t SessionBlockSize = 24;
constexpr size_t SessionNumberAt = 8, BlockCountAt = 10, BlocksAt = 20;

// A track block: the mode at 0 (its low nibble), the subchannel at 1,
// ADR and control at 2, the track number field at 3, the point at 4 (the
// track's number, or A0 to A2 for a lead-in entry), the MSF and PMSF; at
// 12 the offset of its extra block, at 16 the sector size (16 bits, the
// subchannel included), at 36 its first sector's address (PLBA), at 40
// its offset in the data file (64 bits), at 48 the number of its files,
// at 52 the offset of their footers.
constexpr size_t TrackBlockSize = 80;
constexpr size_t ModeAt = 0, SubchannelAt = 1, PointAt = 4, ExtraAt = 12, SectorSizeAt = 16;
constexpr size_t StartSectorAt = 36, StartOffsetAt = 40, FileCountAt = 48, FootersAt = 52;
// The subchannel byte of sectors followed by 96 bytes of it, interleaved.
constexpr uint8_t FullSubchannel = 0x08;

// An extra block: the pregap (not in the data file), then the track's
// length in sectors.
constexpr size_t ExtraBlockSize = 8, LengthAt = 4;

// A footer: the offset of the data file's name, and whether it is in
// 16-bit characters (UTF-16, little-endian).
constexpr size_t FooterSize = 16, WideAt = 4;
// A name is read up to its end (a zero) or this many characters.
constexpr size_t MaxNameLength = 1024;

constexpr unsigned MaxSessions = 99, MaxTrack = 99;

// The kinds of track the mode's low nibble names: 9 (and 1) audio, A (2)
// mode 1, C (4) mode 2 form 1, D (5) form 2; the other codes mode 2.
enum class TMdsKind { Audio, Mode1, Mode2, Form1, Form2 };
constexpr TMdsKind KindByNibble[16] = {
    TMdsKind::Mode2, TMdsKind::Audio, TMdsKind::Mode1, TMdsKind::Mode2,
    TMdsKind::Form1, TMdsKind::Form2, TMdsKind::Mode2, TMdsKind::Mode2,
    TMdsKind::Mode2, TMdsKind::Audio, TMdsKind::Mode1, TMdsKind::Mode2,
    TMdsKind::Form1, TMdsKind::Form2, TMdsKind::Mode2, TMdsKind::Mode2,
};

// How a track of Kind lies in sectors of Size bytes (the subchannel not
// counted); none where a CD's sectors are not so kept or hold no volume.
std::optional<TTrackFormat> FormatOf(TMdsKind Kind, size_t Size) {
  if (Kind == TMdsKind::Form2) return std::nullopt;
  if (Kind == TMdsKind::Audio)
    return Size == RawSectorSize ? std::optional<TTrackFormat>(RawAudio) : std::nullopt;
  if (Size == UserDataSize) return Kind == TMdsKind::Mode1 ? CookedMode1 : CookedMode2;
  if (Size == Mode2SectorSize) return HeaderlessMode2;
  if (Size == RawSectorSize) return Kind == TMdsKind::Mode1 ? RawMode1 : RawMode2;
  return std::nullopt;
}

// Reads blocks of the descriptor, each wholly inside it.
class TBlockReader {
 public:
  explicit TBlockReader(TSourceFile& File) : File(File) {}
  bool Read(uint64_t At, uint8_t* Block, size_t Size) {
    return At <= File.Size() && Size <= File.Size() - At && File.ReadAt(At, Block, Size) == Size;
  }
  uint64_t Size() const { return File.Size(); }

 private:
  TSourceFile& File;
};

// The data file's name at At: 8-bit characters up to a zero, or UTF-16
// ones made UTF-8; none when it does not end inside the file and its
// length.
std::optional<std::string> ReadName(TBlockReader& Reader, uint64_t At, bool Wide) {
  const size_t Width = Wide ? 2 : 1;
  uint8_t Units[MaxNameLength * 2];
  const uint64_t Held = At < Reader.Size() ? Reader.Size() - At : 0;
  const size_t Count = size_t(std::min<uint64_t>(Held / Width, MaxNameLength));
  if (!Reader.Read(At, Units, Count * Width)) return std::nullopt;
  std::string Name;
  for (size_t I = 0; I < Count; ++I) {
    const char32_t Code = Wide ? ReadLittleEndian16(Units + 2 * I) : Units[I];
    if (Code == 0) return Name;
    // A surrogate is no character of its own: the name's part stays out.
    if (Wide && Code >= 0xD800 && Code <= 0xDFFF) continue;
    if (Wide)
      AppendUtf8(Code, &Name);
    else
      Name += char(Code);
  }
  return std::nullopt;
}

// The data file's name as the opener finds it: "*.mdf" (any "*.EXT") is
// the descriptor's own name with that extension.
std::string DataFileName(const std::string& Named, std::string_view Own) {
  if (Named.size() < 2 || Named.compare(0, 2, "*.") != 0) return Named;
  return WithExtension(Own, std::string_view(Named).substr(1));
}

// Reads the descriptor into a layout.
class TMdsReader {
 public:
  TMdsReader(TSourceFile& File, std::string_view Name, std::string* Error)
      : Reader(File), Own(Name), Error(Error) {}

  bool Read(TDiscLayout* Layout) {
    uint8_t Header[HeaderSize];
    if (!Reader.Read(0, Header, sizeof Header)) return Fail("its header is cut short");
    if (Header[VersionAt] != ReadVersion) {
      *Error = "the MDS file is of version " + std::to_string(Header[VersionAt]) +
               ", which tolvane does not read";
      return false;
    }
    Dvd = ReadLittleEndian16(Header + MediumAt) >= FirstDvdMedium;
    const unsigned Sessions = ReadLittleEndian16(Header + SessionCountAt);
    if (Sessions == 0 || Sessions > MaxSessions) return Fail("it counts no sessions or too many");
    const uint64_t At = ReadLittleEndian32(Header + SessionsAt);
    for (unsigned S = 0; S < Sessions; ++S) {
      uint8_t Block[SessionBlockSize];
      if (!Reader.Read(At + uint64_t(S) * SessionBlockSize, Block, sizeof Block))
        return Fail("its session blocks lie outside the file");
      if (!ReadSession(Block, Layout)) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& Why) {
    *Error = "the MDS file cannot be read: " + Why;
    return false;
  }

  bool ReadSession(const uint8_t* Block, TDiscLayout* Layout) {
    TLayoutSession Session{ReadLittleEndian16(Block + SessionNumberAt), {}};
    const uint64_t At = ReadLittleEndian32(Block + BlocksAt);
    for (unsigned B = 0; B < Block[BlockCountAt]; ++B) {
      uint8_t Track[TrackBlockSize];
      if (!Reader.Read(At + uint64_t(B) * TrackBlockSize, Track, sizeof Track))
        return Fail("the track blocks of session " + std::to_string(Session.Number) +
                    " lie outside the file");
      const unsigned Point = Track[PointAt];
      if (Point < 1 || Point > MaxTrack) continue;  // a lead-in point
      std::optional<TLayoutTrack> Made;
      if (!ReadTrack(Track, Layout, &Made)) return false;
      if (Made) Session.Tracks.push_back(std::move(*Made));
    }
    if (!Session.Tracks.empty()) Layout->Sessions.push_back(std::move(Session));
    return true;
  }

  // The track of a block, where its sectors are a CD's that tolvane reads.
  bool ReadTrack(const uint8_t* Block, TDiscLayout* Layout, std::optional<TLayoutTrack>* Made) {
    const unsigned Number = Block[PointAt];
    const std::string Track = "track " + std::to_string(Number);
    const size_t Subchannel = Block[SubchannelAt] == FullSubchannel ? FullSubchannelSize : 0;
    const size_t Size = ReadLittleEndian16(Block + SectorSizeAt);
    const std::optional<TTrackFormat> Format =
        Size > Subchannel ? FormatOf(KindByNibble[Block[ModeAt] & 0x0F], Size - Subchannel)
                          : std::nullopt;
    if (!Format) return true;
    uint64_t Sectors = ToFileEnd;
    if (!Dvd) {
      uint8_t Extra[ExtraBlockSize];
      if (!Reader.Read(ReadLittleEndian32(Block + ExtraAt), Extra, sizeof Extra))
        return Fail("the extra block of " + Track + " lies outside the file");
      Sectors = ReadLittleEndian32(Extra + LengthAt);
    }
    // The first file holds the track (a DVD's may go on in more).
    if (ReadLittleEndian32(Block + FileCountAt) == 0) return Fail(Track + " names no data file");
    uint8_t Footer[FooterSize];
    if (!Reader.Read(ReadLittleEndian32(Block + FootersAt), Footer, sizeof Footer))
      return Fail("the footer of " + Track + " lies outside the file");
    const std::optional<std::string> Named =
        ReadName(Reader, ReadLittleEndian32(Footer), ReadLittleEndian32(Footer + WideAt) != 0);
    if (!Named || Named->empty()) return Fail("the data file's name of " + Track + " is damaged");
    TLayoutTrack Made1 = TrackInFile(FileIndex(Layout, DataFileName(*Named, Own)),
                                     WithSubchannel(*Format, Subchannel),
                                     ReadLittleEndian64(Block + StartOffsetAt), Sectors);
    Made1.Number = Number;
    Made1.Address = ReadLittleEndian32(Block + StartSectorAt);
    *Made = std::move(Made1);
    return true;
  }

  TBlockReader Reader;
  std::string_view Own;
  std::string* Error;
  bool Dvd = false;
};

}  // namespace

bool ReadMdsFile(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                 std::string* Error) {
  uint8_t Start[SignatureSize];
  if (File.ReadAt(0, Start, sizeof Start) != sizeof Start ||
      std::memcmp(Start, Signature, SignatureSize) != 0)
    return false;
  TDiscLayout Made;
  if (!TMdsReader(File, Name, Error).Read(&Made)) return false;
  return TakeIfDataTrack(std::move(Made), "the MDS file", Layout, Error);
}
