#include "media/disc_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/sector.h>
#include <cdio/xa.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "os/source_files.h"

namespace {

// The user data of one sector: the unit of everything ISO-9660 records.
constexpr size_t SectorSize = ISO_BLOCKSIZE;
// A raw sector: sync pattern, header, user data and error correction.
constexpr size_t RawSectorSize = CDIO_CD_FRAMESIZE_RAW;
// Where the user data start in a raw sector: after the sync pattern and
// the header in mode 1, after the subheader as well in mode 2 form 1.
constexpr size_t Mode1DataOffset = CDIO_CD_SYNC_SIZE + CDIO_CD_HEADER_SIZE;
constexpr size_t Mode2DataOffset = CDIO_CD_XA_SYNC_HEADER;
// The position of the mode byte in a raw sector's header.
constexpr size_t ModeByteOffset = CDIO_CD_SYNC_SIZE + 3;
// A BIN may keep the two seconds of pregap before its first sector.
constexpr uint64_t PregapSectors = CDIO_PREGAP_SECTORS;
constexpr uint64_t SectorsPerSecond = CDIO_CD_FRAMES_PER_SEC;

// The volume descriptors start at sector 16; a disc has a handful of them,
// and a run without the terminator stops after this many.
constexpr uint32_t FirstDescriptor = ISO_PVD_SECTOR;
constexpr uint32_t MaxDescriptors = 64;
// A descriptor holds the root directory's record at 156 and, in a
// supplementary descriptor, the escape sequences at 88 that name Joliet.
constexpr size_t RootRecordOffset = 156;
constexpr size_t EscapeSequencesOffset = 88;

// A directory record: its length at 0, the first sector of its extent at 2
// and the extent's data length at 10 (the little-endian halves of
// both-endian numbers), the flags at 25, the interleave unit size and gap
// at 26 and 27, the name length at 32 and the name from 33 on. After the
// name, padded to an even position, comes the system use area, which on a
// CD-XA disc begins with the XA record.
constexpr size_t ExtentOffset = 2;
constexpr size_t DataLengthOffset = 10;
constexpr size_t FlagsOffset = 25;
constexpr size_t UnitSizeOffset = 26;
constexpr size_t InterleaveGapOffset = 27;
constexpr size_t NameLengthOffset = 32;
constexpr size_t NameOffset = 33;
constexpr size_t MinRecordLength = NameOffset + 1;
// The XA record: attributes (big-endian) at 4, the signature "XA" at 6.
constexpr size_t XaRecordSize = 14;
constexpr size_t XaAttributesOffset = 4;
constexpr size_t XaSignatureOffset = 6;

// Limits against damaged images. ISO-9660 allows 8 directory levels (Rock
// Ridge discs go deeper); directories more than MaxDepth levels down are not
// entered. A directory is read up to MaxDirectoryLength bytes, a
// multi-extent file keeps at most MaxExtents parts, and a CUE sheet is text
// of at most MaxSheetSize bytes.
constexpr size_t MaxDepth = 64;
constexpr uint64_t MaxDirectoryLength = uint64_t(32) << 20;
constexpr size_t MaxExtents = 4096;
constexpr uint64_t MaxSheetSize = uint64_t(1) << 20;
// Sectors read in one go by a raw image, and sectors asked of libiso9660
// in one call.
constexpr size_t ChunkSectors = 64;
constexpr long MaxBlocksPerRead = 1 << 14;

const char NotAnImage[] = "Not an ISO-9660 image, raw BIN or CUE sheet";

uint32_t ReadLittle32(const uint8_t* Bytes) {
  return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 |
         uint32_t(Bytes[3]) << 24;
}

bool HasStandardId(const uint8_t* Descriptor) {
  return std::memcmp(Descriptor + 1, ISO_STANDARD_ID, std::strlen(ISO_STANDARD_ID)) == 0;
}

// libcdio reports what it finds odd on standard error. The program reports
// failures itself, so the library's messages are dropped while it works.
class TQuietLibrary {
 public:
  TQuietLibrary() : Previous(cdio_log_set_handler(Drop)) {}
  ~TQuietLibrary() { cdio_log_set_handler(Previous); }
  TQuietLibrary(const TQuietLibrary&) = delete;
  TQuietLibrary& operator=(const TQuietLibrary&) = delete;

 private:
  static void Drop(cdio_log_level_t, const char[]) {}
  cdio_log_handler_t Previous;
};

// The user data of the disc's sectors as one run of bytes: sector N
// starts at N * SectorSize.
class TSectorSource {
 public:
  virtual ~TSectorSource() = default;
  // Reads up to Count bytes at Offset into Buffer; returns how many could
  // be read, which is short only where the image ends or cannot be read.
  virtual size_t Read(uint64_t Offset, void* Buffer, size_t Count) = 0;
};

// An ISO-9660 image: the user data of the sectors back to back, read
// through libiso9660.
class TIsoSectors : public TSectorSource {
 public:
  explicit TIsoSectors(iso9660_t* Iso) : Iso(Iso) {}
  ~TIsoSectors() override { iso9660_close(Iso); }
  TIsoSectors(const TIsoSectors&) = delete;
  TIsoSectors& operator=(const TIsoSectors&) = delete;

  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    TQuietLibrary Quiet;
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    while (Done < Count) {
      const uint64_t Sector = (Offset + Done) / SectorSize;
      const size_t Skip = size_t((Offset + Done) % SectorSize);
      // libiso9660 numbers sectors with 32-bit signed values.
      if (Sector > uint64_t(INT32_MAX)) break;
      if (Skip == 0 && Count - Done >= SectorSize) {
        // Whole sectors go straight into the caller's buffer.
        const long Blocks =
            long(std::min<uint64_t>({(Count - Done) / SectorSize, uint64_t(MaxBlocksPerRead),
                                     uint64_t(INT32_MAX) - Sector + 1}));
        const long Got = iso9660_iso_seek_read(Iso, Out + Done, lsn_t(Sector), Blocks);
        if (Got <= 0) break;
        Done += std::min<size_t>(size_t(Got), size_t(Blocks) * SectorSize);
        if (size_t(Got) < size_t(Blocks) * SectorSize) break;
      } else {
        uint8_t Whole[SectorSize];
        const long Got = iso9660_iso_seek_read(Iso, Whole, lsn_t(Sector), 1);
        const size_t Available =
            Got > long(Skip) ? std::min<size_t>(size_t(Got), SectorSize) - Skip : 0;
        const size_t Wanted = std::min(Count - Done, SectorSize - Skip);
        const size_t Taken = std::min(Wanted, Available);
        std::memcpy(Out + Done, Whole + Skip, Taken);
        Done += Taken;
        if (Taken < Wanted) break;
      }
    }
    return Done;
  }

 private:
  iso9660_t* Iso;
};

// A BIN: sectors of FrameSize bytes from StartByte on, each holding its
// 2048 bytes of user data at DataOffset (FrameSize 2048 and DataOffset 0
// for a track of bare user data).
class TRawSectors : public TSectorSource {
 public:
  TRawSectors(std::unique_ptr<TSourceFile> File, size_t FrameSize, size_t DataOffset,
              uint64_t StartByte)
      : File(std::move(File)), FrameSize(FrameSize), DataOffset(DataOffset), StartByte(StartByte) {}

  size_t Read(uint64_t Offset, void* Buffer, size_t Count) override {
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    if (Frames.empty()) Frames.resize(ChunkSectors * FrameSize);
    while (Done < Count) {
      const uint64_t First = (Offset + Done) / SectorSize;
      size_t Skip = size_t((Offset + Done) % SectorSize);
      // Far beyond any disc; also keeps the file position from overflowing.
      if (First > (uint64_t(1) << 40)) break;
      const size_t Sectors = size_t(
          std::min<uint64_t>(ChunkSectors, (Skip + (Count - Done) + SectorSize - 1) / SectorSize));
      const size_t Got =
          File->ReadAt(StartByte + First * FrameSize, Frames.data(), Sectors * FrameSize);
      for (size_t I = 0; I < Sectors && Done < Count; ++I, Skip = 0) {
        // Only the bytes of a sector that the file holds are user data;
        // the rest of a cut sector is not there.
        const size_t FrameStart = I * FrameSize;
        const size_t InFrame = Got > FrameStart ? std::min(Got - FrameStart, FrameSize) : 0;
        const size_t UserBytes =
            InFrame > DataOffset ? std::min(InFrame - DataOffset, SectorSize) : 0;
        const size_t Wanted = std::min(Count - Done, SectorSize - Skip);
        const size_t Taken = UserBytes > Skip ? std::min(Wanted, UserBytes - Skip) : 0;
        std::memcpy(Out + Done, Frames.data() + FrameStart + DataOffset + Skip, Taken);
        Done += Taken;
        if (Taken < Wanted) return Done;
      }
    }
    return Done;
  }

 private:
  std::unique_ptr<TSourceFile> File;
  size_t FrameSize;
  size_t DataOffset;
  uint64_t StartByte;
  std::vector<uint8_t> Frames;
};

// One extent of a file or directory: its first sector and its length.
struct TExtent {
  uint32_t Lsn = 0;
  uint32_t Length = 0;
};

// A file of the disc: its extents read one after the other.
class TDiscFile : public TSourceFile {
 public:
  TDiscFile(std::shared_ptr<TSectorSource> Sectors, std::vector<TExtent> Extents, uint64_t Size)
      : Sectors(std::move(Sectors)), Extents(std::move(Extents)), FileSize(Size) {}

  uint64_t Size() const override { return FileSize; }

  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    if (Position >= FileSize) return 0;
    Count = size_t(std::min<uint64_t>(Count, FileSize - Position));
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    uint64_t ExtentStart = 0;
    try {
      for (const TExtent& Extent : Extents) {
        if (Done == Count) break;
        const uint64_t At = Position + Done;
        if (At < ExtentStart + Extent.Length) {
          const uint64_t Within = At - ExtentStart;
          const size_t Wanted = size_t(std::min<uint64_t>(Count - Done, Extent.Length - Within));
          const size_t Got =
              Sectors->Read(uint64_t(Extent.Lsn) * SectorSize + Within, Out + Done, Wanted);
          Done += Got;
          if (Got < Wanted) break;
        }
        ExtentStart += Extent.Length;
      }
    } catch (...) {
      // Out of memory for a read buffer: the bytes read so far stand.
    }
    return Done;
  }

 private:
  std::shared_ptr<TSectorSource> Sectors;
  std::vector<TExtent> Extents;
  uint64_t FileSize;
};

// A directory entry as the disc records it: what a listing shows and
// where its bytes are.
struct TDiscEntry {
  TDirEntry Entry;
  std::vector<TExtent> Extents;  // one for a directory
};

// A directory being read: its extent and the extents of the directories
// from the root down to it, itself included.
struct TDirectory {
  TExtent Extent;
  std::vector<uint32_t> Path;
};

// A Joliet name: UCS-2 (with UTF-16 surrogate pairs), big-endian, as UTF-8.
std::string Utf8FromUcs2(const uint8_t* Raw, size_t Length) {
  std::string Text;
  for (size_t I = 0; I + 1 < Length; I += 2) {
    uint32_t Code = uint32_t(Raw[I]) << 8 | Raw[I + 1];
    if (Code >= 0xD800 && Code < 0xDC00 && I + 3 < Length) {
      const uint32_t Low = uint32_t(Raw[I + 2]) << 8 | Raw[I + 3];
      if (Low >= 0xDC00 && Low < 0xE000) {
        Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
        I += 2;
      }
    }
    if (Code >= 0xD800 && Code < 0xE000) Code = 0xFFFD;  // half of a pair
    if (Code < 0x80) {
      Text += char(Code);
    } else if (Code < 0x800) {
      Text += char(0xC0 | Code >> 6);
      Text += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Text += char(0xE0 | Code >> 12);
      Text += char(0x80 | (Code >> 6 & 0x3F));
      Text += char(0x80 | (Code & 0x3F));
    } else {
      Text += char(0xF0 | Code >> 18);
      Text += char(0x80 | (Code >> 12 & 0x3F));
      Text += char(0x80 | (Code >> 6 & 0x3F));
      Text += char(0x80 | (Code & 0x3F));
    }
  }
  return Text;
}

// The name an entry goes by. A primary name is "NAME.EXT;1": the version
// after the ";" is no part of the name, nor is the "." that a name without
// an extension keeps; the case stays as stored. Joliet names follow the
// same rule, as some discs give them versions too.
std::string DiscName(const uint8_t* Raw, size_t Length, bool Joliet) {
  std::string Name =
      Joliet ? Utf8FromUcs2(Raw, Length) : std::string(reinterpret_cast<const char*>(Raw), Length);
  const size_t Semicolon = Name.rfind(';');
  if (Semicolon != std::string::npos && std::all_of(Name.begin() + Semicolon + 1, Name.end(),
                                                    [](char C) { return C >= '0' && C <= '9'; }))
    Name.erase(Semicolon);
  if (!Name.empty() && Name.back() == '.') Name.pop_back();
  // A name is one level of a path, which cannot hold "/" or a zero byte.
  std::replace(Name.begin(), Name.end(), '/', '_');
  std::replace(Name.begin(), Name.end(), '\0', '_');
  return Name;
}

// Files on a CD-XA disc whose sectors are mode 2 form 2 (audio, video) do
// not hold 2048-byte user data.
bool IsXaForm2(const uint8_t* Record, size_t RecordLength, size_t NameLength) {
  const size_t At = NameOffset + NameLength + (NameLength % 2 == 0 ? 1 : 0);
  if (At + XaRecordSize > RecordLength) return false;
  const uint8_t* Xa = Record + At;
  if (Xa[XaSignatureOffset] != 'X' || Xa[XaSignatureOffset + 1] != 'A') return false;
  const unsigned Attributes = unsigned(Xa[XaAttributesOffset]) << 8 | Xa[XaAttributesOffset + 1];
  return (Attributes & (XA_ATTR_MODE2FORM2 | XA_ATTR_INTERLEAVED | XA_ATTR_CDDA)) != 0;
}

// Calls Visit(Record, Length) for each directory record in Bytes. Records
// never cross a sector boundary: a zero length ends a sector's records, and
// a record that cannot be whole in its sector is damage, after which the
// next sector is read.
template <typename TVisit>
void ForEachRecord(const std::vector<uint8_t>& Bytes, TVisit Visit) {
  size_t Offset = 0;
  while (Offset < Bytes.size()) {
    const size_t InSector = Offset % SectorSize;
    const size_t Length = Bytes[Offset];
    if (Length < MinRecordLength || InSector + Length > SectorSize ||
        Offset + Length > Bytes.size()) {
      Offset += SectorSize - InSector;
      continue;
    }
    const uint8_t* Record = Bytes.data() + Offset;
    Offset += Length;
    if (NameOffset + Record[NameLengthOffset] <= Length) Visit(Record, Length);
  }
}

bool IsSelfOrParent(const uint8_t* Record, uint8_t Which) {
  return Record[NameLengthOffset] == 1 && Record[NameOffset] == Which;
}

struct TVolume {
  bool Found = false;
  TExtent Root;
};

TVolume RootOf(const uint8_t* Descriptor) {
  const uint8_t* Record = Descriptor + RootRecordOffset;
  return {true, {ReadLittle32(Record + ExtentOffset), ReadLittle32(Record + DataLengthOffset)}};
}

// The escape sequences of a Joliet supplementary descriptor: "%/@", "%/C"
// or "%/E" for its three levels.
bool IsJoliet(const uint8_t* Descriptor) {
  const uint8_t* Escape = Descriptor + EscapeSequencesOffset;
  return Escape[0] == '%' && Escape[1] == '/' &&
         (Escape[2] == '@' || Escape[2] == 'C' || Escape[2] == 'E');
}

// The data track a CUE sheet names: the BIN as written on the FILE line,
// the track's mode and where its INDEX 01 lies in the BIN, in sectors. The
// disc's sectors are counted from there: a data CD has its data in the
// first track, whose INDEX 01 is the disc's sector 0.
struct TCueTrack {
  std::string File;
  std::string Mode;
  uint64_t StartSector = 0;
};

// The first word of Line, upper-cased, and the rest after it.
std::string TakeWord(std::string* Line) {
  size_t Start = 0;
  while (Start < Line->size() && std::isspace(static_cast<unsigned char>((*Line)[Start]))) ++Start;
  size_t End = Start;
  while (End < Line->size() && !std::isspace(static_cast<unsigned char>((*Line)[End]))) ++End;
  std::string Word = Line->substr(Start, End - Start);
  *Line = Line->substr(End);
  for (char& C : Word) C = char(std::toupper(static_cast<unsigned char>(C)));
  return Word;
}

// "MM:SS:FF" in sectors (75 to the second).
bool ParseTime(const std::string& Text, uint64_t* Sectors) {
  unsigned Minutes = 0, Seconds = 0, Frames = 0;
  char Rest = 0;
  if (std::sscanf(Text.c_str(), "%3u:%2u:%2u%c", &Minutes, &Seconds, &Frames, &Rest) != 3)
    return false;
  if (Seconds >= 60 || Frames >= SectorsPerSecond) return false;
  *Sectors = (uint64_t(Minutes) * 60 + Seconds) * SectorsPerSecond + Frames;
  return true;
}

enum class TSheetResult { NotASheet, NoDataTrack, Found };

// Reads a CUE sheet: text with a FILE and a TRACK command. Finds the first
// track in a data mode this program reads.
TSheetResult ParseCueSheet(const std::string& Text, TCueTrack* Track) {
  bool SawFile = false, SawTrack = false, Found = false;
  std::string File;
  TCueTrack Current;
  const char ByteOrderMark[] = "\xEF\xBB\xBF";
  size_t LineStart = Text.rfind(ByteOrderMark, 0) == 0 ? std::strlen(ByteOrderMark) : 0;
  while (LineStart < Text.size() && !Found) {
    size_t LineEnd = Text.find('\n', LineStart);
    if (LineEnd == std::string::npos) LineEnd = Text.size();
    std::string Line = Text.substr(LineStart, LineEnd - LineStart);
    LineStart = LineEnd + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const std::string Command = TakeWord(&Line);
    if (Command == "FILE") {
      SawFile = true;
      const size_t Start = Line.find_first_not_of(" \t");
      if (Start == std::string::npos) {
        File.clear();
      } else if (Line[Start] == '"') {
        const size_t End = Line.find('"', Start + 1);
        File = End == std::string::npos ? "" : Line.substr(Start + 1, End - Start - 1);
      } else {
        std::string Rest = Line.substr(Start);
        File = Rest.substr(0, Rest.find_first_of(" \t"));
      }
      Current = TCueTrack();
    } else if (Command == "TRACK") {
      SawTrack = true;
      TakeWord(&Line);  // the track number
      Current = TCueTrack();
      Current.File = File;
      Current.Mode = TakeWord(&Line);
    } else if (Command == "INDEX" && !Current.Mode.empty()) {
      const std::string Number = TakeWord(&Line);
      uint64_t Start = 0;
      const bool Data = Current.Mode == "MODE1/2352" || Current.Mode == "MODE2/2352" ||
                        Current.Mode == "MODE1/2048";
      if (Data && !Current.File.empty() && (Number == "01" || Number == "1") &&
          ParseTime(TakeWord(&Line), &Start)) {
        Current.StartSector = Start;
        *Track = Current;
        Found = true;
      }
    }
  }
  if (Found) return TSheetResult::Found;
  return SawFile && SawTrack ? TSheetResult::NoDataTrack : TSheetResult::NotASheet;
}

// The layout of a raw BIN given alone: the mode of sector 16, which holds
// the first volume descriptor, and whether the pregap is kept before it.
bool FindRawLayout(TSourceFile& File, size_t* DataOffset, uint64_t* StartByte) {
  for (const uint64_t Start : {uint64_t(0), PregapSectors}) {
    uint8_t Frame[RawSectorSize];
    if (File.ReadAt((Start + FirstDescriptor) * RawSectorSize, Frame, sizeof Frame) !=
            sizeof Frame ||
        std::memcmp(Frame, CDIO_SECTOR_SYNC_HEADER, CDIO_CD_SYNC_SIZE) != 0)
      continue;
    const size_t Offset = Frame[ModeByteOffset] == 1   ? Mode1DataOffset
                          : Frame[ModeByteOffset] == 2 ? Mode2DataOffset
                                                       : 0;
    if (Offset != 0 && HasStandardId(Frame + Offset)) {
      *DataOffset = Offset;
      *StartByte = Start * RawSectorSize;
      return true;
    }
  }
  return false;
}

// The directory part of Path, with its "/", or empty.
std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "" : Path.substr(0, Slash + 1);
}

// The sectors of the BIN that the CUE sheet Text names, or null with the
// reason.
std::shared_ptr<TSectorSource> OpenSheetImage(const std::string& SheetPath, const std::string& Text,
                                              std::string* Error) {
  TCueTrack Track;
  switch (ParseCueSheet(Text, &Track)) {
    case TSheetResult::NotASheet:
      *Error = NotAnImage;
      return nullptr;
    case TSheetResult::NoDataTrack:
      *Error = "The CUE sheet has no MODE1 or MODE2 data track";
      return nullptr;
    case TSheetResult::Found:
      break;
  }
  // The BIN is named relative to the sheet.
  const std::string BinPath =
      Track.File[0] == '/' ? Track.File : DirectoryOf(SheetPath) + Track.File;
  std::string OpenError;
  std::unique_ptr<TSourceFile> Bin = OpenSourceFile(BinPath, TShare::Read, &OpenError);
  if (!Bin) {
    *Error = BinPath + ": " + OpenError;
    return nullptr;
  }
  const size_t FrameSize = Track.Mode == "MODE1/2048" ? SectorSize : RawSectorSize;
  const size_t DataOffset = Track.Mode == "MODE1/2048"   ? 0
                            : Track.Mode == "MODE1/2352" ? Mode1DataOffset
                                                         : Mode2DataOffset;
  auto Sectors = std::make_shared<TRawSectors>(std::move(Bin), FrameSize, DataOffset,
                                               Track.StartSector * FrameSize);
  uint8_t Descriptor[SectorSize];
  if (Sectors->Read(uint64_t(FirstDescriptor) * SectorSize, Descriptor, SectorSize) != SectorSize ||
      !HasStandardId(Descriptor)) {
    *Error = BinPath + ": No ISO-9660 volume in its data track";
    return nullptr;
  }
  return Sectors;
}

// The sectors of the image Path, recognised by its content: an ISO-9660
// image has the standard identifier of its first volume descriptor at
// sector 16, a raw BIN has it in its raw sector 16, and anything else may
// be a CUE sheet.
std::shared_ptr<TSectorSource> OpenImageSectors(const std::string& Path, std::string* Error) {
  std::unique_ptr<TSourceFile> File = OpenSourceFile(Path, TShare::Read, Error);
  if (!File) return nullptr;

  uint8_t Descriptor[SectorSize];
  const size_t Got =
      File->ReadAt(uint64_t(FirstDescriptor) * SectorSize, Descriptor, sizeof Descriptor);
  if (Got == 0 && File->Size() > uint64_t(FirstDescriptor) * SectorSize) {
    *Error = std::strerror(EIO);
    return nullptr;
  }
  if (Got == sizeof Descriptor && HasStandardId(Descriptor)) {
    File.reset();
    TQuietLibrary Quiet;
    iso9660_t* Iso = iso9660_open_ext(Path.c_str(), ISO_EXTENSION_NONE);
    if (!Iso) {
      *Error = "No ISO-9660 primary volume descriptor at sector 16";
      return nullptr;
    }
    return std::make_shared<TIsoSectors>(Iso);
  }

  size_t DataOffset = 0;
  uint64_t StartByte = 0;
  if (FindRawLayout(*File, &DataOffset, &StartByte))
    return std::make_shared<TRawSectors>(std::move(File), RawSectorSize, DataOffset, StartByte);

  std::string Text;
  if (File->Size() <= MaxSheetSize) {
    Text.resize(size_t(File->Size()));
    Text.resize(File->ReadAt(0, Text.data(), Text.size()));
  }
  if (Text.empty() || Text.find('\0') != std::string::npos) {
    *Error = NotAnImage;
    return nullptr;
  }
  return OpenSheetImage(Path, Text, Error);
}

}  // namespace

struct TDiscImageMedia::TDisc {
  std::string Source;
  std::shared_ptr<TSectorSource> Sectors;
  bool Joliet = false;
  TExtent Root;
  // The ".." record of each directory read, by the directory's first
  // sector.
  std::map<uint32_t, std::optional<uint32_t>> ParentOf;
  // The directory listed last: the walk lists a directory once and then
  // opens and looks up names in it, so one listing serves all of them.
  std::vector<std::string> CachedNames;
  std::optional<std::vector<TDiscEntry>> CachedEntries;

  // The bytes of an extent as far as the image holds them.
  std::vector<uint8_t> ReadExtent(const TExtent& Extent, uint64_t Limit) const {
    const uint64_t Length = std::min<uint64_t>(Extent.Length, Limit);
    std::vector<uint8_t> Bytes;
    while (Bytes.size() < Length) {
      const size_t Chunk =
          size_t(std::min<uint64_t>(Length - Bytes.size(), ChunkSectors * SectorSize));
      const size_t Have = Bytes.size();
      Bytes.resize(Have + Chunk);
      const size_t Got =
          Sectors->Read(uint64_t(Extent.Lsn) * SectorSize + Have, Bytes.data() + Have, Chunk);
      Bytes.resize(Have + Got);
      if (Got < Chunk) break;
    }
    return Bytes;
  }

  // The first sector of the directory at Lsn names its parent in its ".."
  // record.
  std::optional<uint32_t> ParentRecord(uint32_t Lsn) {
    auto Known = ParentOf.find(Lsn);
    if (Known != ParentOf.end()) return Known->second;
    std::optional<uint32_t> Parent;
    ForEachRecord(ReadExtent({Lsn, uint32_t(SectorSize)}, SectorSize),
                  [&Parent](const uint8_t* Record, size_t) {
                    if (!Parent && IsSelfOrParent(Record, 1))
                      Parent = ReadLittle32(Record + ExtentOffset);
                  });
    ParentOf[Lsn] = Parent;
    return Parent;
  }

  // Whether a directory record in Dir leads to a directory the walk may
  // enter. A damaged disc can point a record back at the directory itself
  // or at one above it, which would make the walk endless, or point many
  // records at one directory, which would make it visit that directory
  // over and over; so a subdirectory must be new on the path, not named
  // earlier in the same listing, and must name Dir as its parent.
  bool IsSubdirectory(const TDirectory& Dir, const TExtent& Extent,
                      const std::set<uint32_t>& Listed) {
    if (Dir.Path.size() > MaxDepth) return false;
    if (std::find(Dir.Path.begin(), Dir.Path.end(), Extent.Lsn) != Dir.Path.end()) return false;
    if (Listed.count(Extent.Lsn) != 0) return false;
    return ParentRecord(Extent.Lsn) == Dir.Extent.Lsn;
  }

  std::vector<TDiscEntry> ReadDirectory(const TDirectory& Dir) {
    std::vector<TDiscEntry> Entries;
    std::set<uint32_t> Listed;  // subdirectories so far
    bool Continuing = false;    // the last entry is a file with more extents
    const std::vector<uint8_t> Records = ReadExtent(Dir.Extent, MaxDirectoryLength);
    ForEachRecord(Records, [&](const uint8_t* Record, size_t Length) {
      if (IsSelfOrParent(Record, 0) || IsSelfOrParent(Record, 1)) return;
      const uint8_t Flags = Record[FlagsOffset];
      const size_t NameLength = Record[NameLengthOffset];
      const TExtent Extent{ReadLittle32(Record + ExtentOffset),
                           ReadLittle32(Record + DataLengthOffset)};
      std::string Name = DiscName(Record + NameOffset, NameLength, Joliet);

      // A file larger than one extent allows is recorded as records of one
      // name, all but the last flagged multi-extent.
      if (Continuing && !(Flags & ISO_DIRECTORY) && Entries.back().Entry.Name == Name) {
        TDiscEntry& File = Entries.back();
        if (File.Extents.size() < MaxExtents) {
          File.Extents.push_back(Extent);
          File.Entry.Size += Extent.Length;
        }
        Continuing = (Flags & ISO_MULTIEXTENT) != 0;
        return;
      }
      Continuing = false;
      if (Name.empty() || Name == "." || Name == "..") return;

      TDiscEntry Entry;
      Entry.Entry.Name = std::move(Name);
      Entry.Entry.Hidden = (Flags & ISO_EXISTENCE) != 0;
      Entry.Extents.push_back(Extent);
      if (Flags & ISO_DIRECTORY) {
        if (IsSubdirectory(Dir, Extent, Listed)) {
          Entry.Entry.Kind = TEntryKind::Directory;
          Listed.insert(Extent.Lsn);
        }
      } else if ((Flags & ISO_ASSOCIATED) || Record[UnitSizeOffset] ||
                 Record[InterleaveGapOffset] || IsXaForm2(Record, Length, NameLength)) {
        // Associated files (resource forks) and interleaved or form 2 files
        // are no plain files; they stay Other.
      } else {
        Entry.Entry.Kind = TEntryKind::File;
        Entry.Entry.Size = Extent.Length;
        Continuing = (Flags & ISO_MULTIEXTENT) != 0;
      }
      Entries.push_back(std::move(Entry));
    });
    return Entries;
  }

  // The names of Path below the source argument; false when Path is
  // neither the source argument nor below it.
  bool SplitPath(const std::string& Path, std::vector<std::string>* Names) const {
    Names->clear();
    if (Path.compare(0, Source.size(), Source) != 0) return false;
    if (Path.size() == Source.size()) return true;
    if (Path[Source.size()] != '/') return false;
    size_t Start = Source.size() + 1;
    while (true) {
      const size_t Slash = Path.find('/', Start);
      const size_t End = Slash == std::string::npos ? Path.size() : Slash;
      if (End == Start) return false;
      Names->push_back(Path.substr(Start, End - Start));
      if (Slash == std::string::npos) return true;
      Start = Slash + 1;
    }
  }

  // The entries of the directory that the first Count names lead to, or
  // null when they lead to none.
  const std::vector<TDiscEntry>* FindDirectory(const std::vector<std::string>& Names,
                                               size_t Count) {
    const std::vector<std::string> Wanted(Names.begin(), Names.begin() + Count);
    if (CachedEntries && CachedNames == Wanted) return &*CachedEntries;
    CachedEntries.reset();
    TDirectory Dir{Root, {Root.Lsn}};
    std::vector<TDiscEntry> Entries = ReadDirectory(Dir);
    for (const std::string& Name : Wanted) {
      auto Found = std::find_if(Entries.begin(), Entries.end(), [&Name](const TDiscEntry& E) {
        return E.Entry.Kind == TEntryKind::Directory && E.Entry.Name == Name;
      });
      if (Found == Entries.end()) return nullptr;
      Dir.Extent = Found->Extents[0];
      Dir.Path.push_back(Dir.Extent.Lsn);
      Entries = ReadDirectory(Dir);
    }
    CachedNames = Wanted;
    CachedEntries = std::move(Entries);
    return &*CachedEntries;
  }

  // The entry Path names, a file rather than anything else of that name;
  // null when there is none.
  const TDiscEntry* FindEntry(const std::string& Path) {
    std::vector<std::string> Names;
    if (!SplitPath(Path, &Names) || Names.empty()) return nullptr;
    const std::vector<TDiscEntry>* Entries = FindDirectory(Names, Names.size() - 1);
    if (!Entries) return nullptr;
    const TDiscEntry* Any = nullptr;
    for (const TDiscEntry& Entry : *Entries) {
      if (Entry.Entry.Name != Names.back()) continue;
      if (Entry.Entry.Kind == TEntryKind::File) return &Entry;
      if (!Any) Any = &Entry;
    }
    return Any;
  }
};

TDiscImageMedia::TDiscImageMedia(std::unique_ptr<TDisc> Disc) : Disc(std::move(Disc)) {}

TDiscImageMedia::~TDiscImageMedia() = default;

std::unique_ptr<TDiscImageMedia> TDiscImageMedia::Open(const std::string& Source,
                                                       std::string* Error) {
  try {
    auto Disc = std::make_unique<TDisc>();
    Disc->Source = Source;
    Disc->Sectors = OpenImageSectors(Source, Error);
    if (!Disc->Sectors) return nullptr;

    // The primary volume descriptor and, where the disc has one, the
    // Joliet descriptor, each with the root of its directory tree.
    TVolume Primary, Joliet;
    for (uint32_t Sector = FirstDescriptor; Sector < FirstDescriptor + MaxDescriptors; ++Sector) {
      uint8_t Descriptor[SectorSize];
      if (Disc->Sectors->Read(uint64_t(Sector) * SectorSize, Descriptor, SectorSize) !=
              SectorSize ||
          !HasStandardId(Descriptor) || Descriptor[0] == ISO_VD_END)
        break;
      if (Descriptor[0] == ISO_VD_PRIMARY && !Primary.Found) Primary = RootOf(Descriptor);
      if (Descriptor[0] == ISO_VD_SUPPLEMENTARY && !Joliet.Found && IsJoliet(Descriptor))
        Joliet = RootOf(Descriptor);
    }
    if (!Primary.Found) {
      *Error = "No ISO-9660 primary volume descriptor";
      return nullptr;
    }
    // The Joliet tree where it can be read, else the primary one.
    auto Readable = [&Disc](const TVolume& Volume) {
      uint8_t First[SectorSize];
      return Volume.Found && Volume.Root.Length > 0 &&
             Disc->Sectors->Read(uint64_t(Volume.Root.Lsn) * SectorSize, First, SectorSize) ==
                 SectorSize;
    };
    Disc->Joliet = Readable(Joliet);
    if (!Disc->Joliet && !Readable(Primary)) {
      *Error = "The root directory lies beyond the end of the image";
      return nullptr;
    }
    Disc->Root = Disc->Joliet ? Joliet.Root : Primary.Root;
    return std::unique_ptr<TDiscImageMedia>(new TDiscImageMedia(std::move(Disc)));
  } catch (...) {
    *Error = std::strerror(ENOMEM);
    return nullptr;
  }
}

bool TDiscImageMedia::ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Listing,
                                    std::string* Error) {
  Listing->clear();
  try {
    std::vector<std::string> Names;
    const std::vector<TDiscEntry>* Entries =
        Disc->SplitPath(Dir, &Names) ? Disc->FindDirectory(Names, Names.size()) : nullptr;
    if (!Entries) {
      *Error = std::strerror(ENOENT);
      return false;
    }
    for (const TDiscEntry& Entry : *Entries) Listing->push_back(Entry.Entry);
    return true;
  } catch (...) {
    Listing->clear();
    *Error = std::strerror(ENOMEM);
    return false;
  }
}

std::unique_ptr<TSourceFile> TDiscImageMedia::OpenFile(const std::string& Path, TShare,
                                                       std::string* Error) {
  try {
    const TDiscEntry* Entry = Disc->FindEntry(Path);
    if (!Entry) {
      *Error = std::strerror(ENOENT);
      return nullptr;
    }
    if (Entry->Entry.Kind != TEntryKind::File) {
      *Error =
          Entry->Entry.Kind == TEntryKind::Directory ? std::strerror(EISDIR) : "Not a regular file";
      return nullptr;
    }
    return std::make_unique<TDiscFile>(Disc->Sectors, Entry->Extents, Entry->Entry.Size);
  } catch (...) {
    *Error = std::strerror(ENOMEM);
    return nullptr;
  }
}

bool TDiscImageMedia::LookupFile(const std::string& Path, TDirEntry* Entry) {
  try {
    const TDiscEntry* Found = Disc->FindEntry(Path);
    if (!Found || Found->Entry.Kind != TEntryKind::File) return false;
    *Entry = Found->Entry;
    return true;
  } catch (...) {
    return false;
  }
}
