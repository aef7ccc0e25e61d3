#include "media/image_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "media/cue_sheet.h"
#include "media/iso9660.h"
#include "media/raw_sector.h"

namespace {

// A CUE sheet is text of at most this many bytes.
constexpr uint64_t MaxSheetSize = uint64_t(1) << 20;
// How far past its descriptors the root directory of a volume that does
// not start at its track's start is looked for, in blocks: the path
// tables of many thousand directories may lie between. Blocks are read
// this many at a time.
constexpr uint32_t MaxBaseSearch = 16384;
constexpr size_t SearchChunk = 64;

const char NotAnImage[] = "Not an ISO-9660 image, raw BIN or CUE sheet";

// The text of File when it may be a CUE sheet: text of at most
// MaxSheetSize bytes, without a zero byte; else empty.
std::string SheetText(TSourceFile& File) {
  std::string Text;
  if (File.Size() > MaxSheetSize) return Text;
  Text.resize(size_t(File.Size()));
  Text.resize(File.ReadAt(0, Text.data(), Text.size()));
  if (Text.find('\0') != std::string::npos) Text.clear();
  return Text;
}

// Whether the user data of sector 16, as File holds its sectors in
// Layout, begin a volume descriptor.
bool HoldsVolume(TSourceFile& File, const TSectorLayout& Layout) {
  uint8_t Block[IsoBlockSize];
  const uint64_t At =
      Layout.StartByte + uint64_t(FirstDescriptorBlock) * Layout.FrameSize + Layout.DataOffset;
  return File.ReadAt(At, Block, sizeof Block) == sizeof Block && HasStandardId(Block);
}

// Whether the block at Bytes begins with the "." record of the directory
// at Block: a directory's first record names the directory itself.
bool NamesItself(const uint8_t* Bytes, uint32_t Block) {
  bool First = true, Itself = false;
  ForEachRecord(Bytes, IsoBlockSize, [&](const TDirectoryRecord& Record) {
    if (First)
      Itself = Record.IsSelf() && (Record.Flags & DirectoryFlag) && Record.Extent.Block == Block;
    First = false;
  });
  return Itself;
}

bool BlockNamesItself(TSectorSource& Sectors, uint64_t At, uint32_t Block) {
  uint8_t Bytes[IsoBlockSize];
  return Sectors.Read(At * IsoBlockSize, Bytes, sizeof Bytes) == sizeof Bytes &&
         NamesItself(Bytes, Block);
}

// The first block of the root directory that the primary descriptor of
// the volume in Sectors gives, its descriptors from block 16 on.
std::optional<uint32_t> PrimaryRoot(TSectorSource& Sectors) {
  for (uint32_t Block = FirstDescriptorBlock; Block < FirstDescriptorBlock + MaxDescriptors;
       ++Block) {
    uint8_t Bytes[IsoBlockSize];
    if (Sectors.Read(uint64_t(Block) * IsoBlockSize, Bytes, IsoBlockSize) != IsoBlockSize) break;
    const std::optional<TVolumeDescriptor> Descriptor = ParseVolumeDescriptor(Bytes);
    if (!Descriptor || Descriptor->Type == TDescriptorType::Terminator) break;
    if (Descriptor->Type == TDescriptorType::Primary) return Descriptor->Root.Block;
  }
  return std::nullopt;
}

// Layout with the disc address that the volume it holds gives its first
// sector (the track's start when none is found).
TSectorLayout Placed(const std::shared_ptr<TSourceFile>& File, TSectorLayout Layout) {
  Layout.Base = FindVolumeBase(*MakeSectorSource(File, Layout)).value_or(0);
  return Layout;
}

// A data track of a sheet as read from its file: where it lies on the disc,
// whether it holds a volume, and its place in the choice of the volume to
// read (a higher session, else later in the sheet, comes first).
struct TPlacedTrack {
  TTrackSectors Sectors;
  bool Volume = false;
  std::pair<unsigned, size_t> Rank;
};

// The image that the CUE sheet at SheetPath describes in Text, through the
// BINs it names; null sectors with the reason.
TImageFile OpenSheetImage(TSourceMedia& Files, const std::string& SheetPath,
                          const std::string& Text, std::string* Error) {
  TImageFile Image;
  const TCueSheet Sheet = ParseCueSheet(Text);
  switch (Sheet.Status) {
    case TSheetStatus::NotASheet:
      *Error = NotAnImage;
      return Image;
    case TSheetStatus::NoDataTrack:
      *Error = "the CUE sheet has no data track";
      return Image;
    case TSheetStatus::UnreadableMode:
      *Error = "the CUE sheet's data track is " + Sheet.Mode + ", which tolvane cannot read";
      return Image;
    case TSheetStatus::NoFileName:
      *Error = "the CUE sheet's FILE line names no file";
      return Image;
    case TSheetStatus::Found:
      break;
  }
  // Each BIN is opened once, however many tracks it holds.
  std::map<std::string, std::shared_ptr<TSourceFile>> Bins;
  std::map<std::string, std::string> BinErrors;
  std::vector<TPlacedTrack> Tracks;
  // The reason no volume reads: that of the track that comes first in the
  // choice.
  std::pair<unsigned, size_t> FirstRank{0, 0};
  std::string Reason;
  for (size_t Order = 0; Order < Sheet.Tracks.size(); ++Order) {
    const TCueTrack& Track = Sheet.Tracks[Order];
    const std::pair<unsigned, size_t> Rank{Track.Session, Order};
    const std::string BinPath = FindSheetFile(Files, SheetPath, Track.File);
    if (Bins.count(BinPath) == 0 && BinErrors.count(BinPath) == 0) {
      std::string OpenError;
      if (std::unique_ptr<TSourceFile> Bin = Files.OpenFile(BinPath, TShare::Read, &OpenError))
        Bins[BinPath] = std::move(Bin);
      else
        BinErrors[BinPath] = OpenError;
    }
    if (Order == 0 || Rank > FirstRank) {
      FirstRank = Rank;
      Reason = BinPath + ": " +
               (Bins.count(BinPath) ? "No ISO-9660 volume in its data track" : BinErrors[BinPath]);
    }
    if (Bins.count(BinPath) == 0) continue;
    const std::shared_ptr<TSourceFile>& Bin = Bins[BinPath];
    std::vector<TSectorLayout> Layouts = TrackLayouts(Track, Bin->Size());
    // A track at the start of its file may lie there as a BIN alone does,
    // after the two seconds of pregap the sheet does not count.
    if (Track.StartSector == 0)
      if (const std::optional<TSectorLayout> Raw = FindRawLayout(*Bin)) Layouts.push_back(*Raw);
    const auto Found = std::find_if(Layouts.begin(), Layouts.end(),
                                    [&](const TSectorLayout& L) { return HoldsVolume(*Bin, L); });
    TPlacedTrack This;
    This.Rank = Rank;
    This.Volume = Found != Layouts.end();
    TSectorLayout Layout = This.Volume ? Placed(Bin, *Found) : Layouts.front();
    if (!This.Volume) {
      // A data track without a volume of its own lies where the headers
      // of its raw sectors say.
      const std::optional<uint32_t> Address = MakeSectorSource(Bin, Layout)->HeaderAddress(0);
      if (!Address) continue;
      Layout.Base = *Address;
    }
    std::shared_ptr<TSectorSource> Sectors = MakeSectorSource(Bin, Layout);
    // The track ends where the next one of its file begins, or with the
    // file.
    uint64_t End = (Sectors->Size() + IsoBlockSize - 1) / IsoBlockSize;
    if (Track.EndSector != UINT64_MAX)
      End = std::min(
          End, Layout.Base +
                   (Track.EndSector > Track.StartSector ? Track.EndSector - Track.StartSector : 0));
    This.Sectors = {std::move(Sectors), Layout.Base, End};
    Tracks.push_back(std::move(This));
  }

  const TPlacedTrack* Chosen = nullptr;
  for (const TPlacedTrack& Track : Tracks)
    if (Track.Volume && (!Chosen || Track.Rank > Chosen->Rank)) Chosen = &Track;
  if (!Chosen) {
    *Error = Reason;
    return Image;
  }
  Image.VolumeStart = Chosen->Sectors.First;
  // The other tracks hold what the chosen volume takes from earlier
  // sessions; one that overlaps a track already placed is left out.
  std::vector<TTrackSectors> Joined = {Chosen->Sectors};
  for (const TPlacedTrack& Track : Tracks) {
    const auto Overlaps = [&Track](const TTrackSectors& Other) {
      return Track.Sectors.First < Other.End && Other.First < Track.Sectors.End;
    };
    if (&Track != Chosen && std::none_of(Joined.begin(), Joined.end(), Overlaps))
      Joined.push_back(Track.Sectors);
  }
  // A track that runs to the end of its file needs no bounds.
  if (Joined.size() == 1 && Chosen->Sectors.End * IsoBlockSize >= Chosen->Sectors.Sectors->Size()) {
    Image.Sectors = Chosen->Sectors.Sectors;
  } else {
    std::sort(Joined.begin(), Joined.end(),
              [](const TTrackSectors& A, const TTrackSectors& B) { return A.First < B.First; });
    Image.Sectors = JoinTracks(std::move(Joined));
  }
  return Image;
}

}  // namespace

std::optional<TSectorLayout> FindRawLayout(TSourceFile& File) {
  for (const size_t FrameSize : {RawSectorSize, RawSubchannelSectorSize}) {
    for (const uint64_t Start : {uint64_t(0), PregapSectors}) {
      uint8_t Frame[RawSectorSize];
      if (File.ReadAt((Start + FirstDescriptorBlock) * FrameSize, Frame, sizeof Frame) !=
              sizeof Frame ||
          std::memcmp(Frame, SyncPattern, SyncSize) != 0)
        continue;
      const size_t Offset = Frame[ModeByteOffset] == 1   ? Mode1DataOffset
                            : Frame[ModeByteOffset] == 2 ? Mode2DataOffset
                                                         : 0;
      if (Offset != 0 && HasStandardId(Frame + Offset))
        return TSectorLayout{FrameSize, Offset, Start * FrameSize};
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> FindVolumeBase(TSectorSource& Track) {
  const std::optional<uint32_t> Root = PrimaryRoot(Track);
  if (!Root) return std::nullopt;
  // A volume addressed from its track's start, as most are.
  if (BlockNamesItself(Track, *Root, *Root)) return 0;
  // Where the raw headers say the track lies.
  if (const std::optional<uint32_t> Header = Track.HeaderAddress(FirstDescriptorBlock);
      Header && *Header >= FirstDescriptorBlock && *Header - FirstDescriptorBlock <= *Root) {
    const uint32_t Base = *Header - FirstDescriptorBlock;
    if (BlockNamesItself(Track, *Root - Base, *Root)) return Base;
  }
  // The sector after the descriptors that holds the root's "." record.
  const uint64_t Last = std::min<uint64_t>(*Root, FirstDescriptorBlock + MaxBaseSearch);
  std::vector<uint8_t> Chunk(SearchChunk * IsoBlockSize);
  for (uint64_t Sector = FirstDescriptorBlock + 1; Sector <= Last; Sector += SearchChunk) {
    const size_t Blocks =
        Track.Read(Sector * IsoBlockSize, Chunk.data(), Chunk.size()) / IsoBlockSize;
    for (size_t I = 0; I < Blocks && Sector + I <= Last; ++I) {
      if (!NamesItself(Chunk.data() + I * IsoBlockSize, *Root)) continue;
      const std::optional<uint32_t> Header = Track.HeaderAddress(uint32_t(Sector + I));
      if (!Header || *Header == *Root) return uint32_t(*Root - (Sector + I));
    }
    if (Blocks < SearchChunk) break;
  }
  return std::nullopt;
}

TImageFile OpenImageFile(TSourceMedia& Files, const std::string& Path, bool Drive,
                         std::string* Error) {
  TImageFile Image;
  Image.Drive = Drive;
  std::shared_ptr<TSourceFile> File = Files.OpenFile(Path, TShare::Read, Error);
  if (!File) return Image;

  uint8_t Block[IsoBlockSize];
  const size_t Got =
      File->ReadAt(uint64_t(FirstDescriptorBlock) * IsoBlockSize, Block, sizeof Block);
  if (Got < sizeof Block && !File->LastReadError().empty()) {
    *Error = File->LastReadError();
    return Image;
  }
  if (Got == sizeof Block && HasStandardId(Block)) {
    if (!Image.Drive) {
      const TSectorLayout Layout = Placed(File, TSectorLayout());
      Image.Sectors = MakeSectorSource(File, Layout);
      Image.VolumeStart = Layout.Base;
      return Image;
    }
    // A drive reads the disc by its addresses; the volume to read is that
    // of the last session, which the drive knows.
    Image.Sectors = MakeSectorSource(File, TSectorLayout(), true);
    if (const std::optional<uint32_t> Session = Files.LastSessionStart(Path); Session && *Session) {
      const uint64_t At = (uint64_t(*Session) + FirstDescriptorBlock) * IsoBlockSize;
      if (Image.Sectors->Read(At, Block, sizeof Block) == sizeof Block && HasStandardId(Block))
        Image.VolumeStart = *Session;
    }
    return Image;
  }
  if (Image.Drive) {
    *Error = NotAnImage;
    return Image;
  }
  if (const std::optional<TSectorLayout> Layout = FindRawLayout(*File)) {
    const TSectorLayout Base = Placed(File, *Layout);
    Image.Sectors = MakeSectorSource(File, Base);
    Image.VolumeStart = Base.Base;
    return Image;
  }

  const std::string Text = SheetText(*File);
  if (Text.empty()) {
    *Error = NotAnImage;
    return Image;
  }
  return OpenSheetImage(Files, Path, Text, Error);
}

std::vector<std::string> ImageDataFiles(TSourceMedia& Files, const std::string& Path) {
  std::string Error;
  const std::unique_ptr<TSourceFile> File = Files.OpenFile(Path, TShare::Read, &Error);
  std::vector<std::string> Named;
  if (!File) return Named;
  for (const TCueTrack& Track : ParseCueSheet(SheetText(*File)).Tracks) {
    std::string DataFile = FindSheetFile(Files, Path, Track.File);
    if (std::find(Named.begin(), Named.end(), DataFile) == Named.end())
      Named.push_back(std::move(DataFile));
  }
  return Named;
}
