#include "media/image_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "media/containers/cue_sheet.h"
#include "media/containers/raw_image.h"
#include "media/iso9660.h"
#include "os/path.h"

namespace {

// How far past its descriptors the root directory of a volume that does
// not start at its track's start is looked for, in blocks: the path
// tables of many thousand directories may lie between. Blocks are read
// this many at a time.
constexpr uint32_t MaxBaseSearch = 16384;
constexpr size_t SearchChunk = 64;

const char NotAnImage[] = "Not an ISO-9660 image, raw BIN or CUE sheet";
const char NoVolume[] = "No ISO-9660 volume in its data track";

// The kinds of image file, tried in this order: each container reads the
// file into a layout, or says that it is not of its kind (or why a file of
// its kind cannot be read). A new container format is one more line. A
// drive is not told by its content: it is read as ReadDrive reads it.
constexpr TContainerReader Containers[] = {
    ReadIsoImage,
    ReadRawImage,
    ReadCueSheet,
};

// The formats a data track's sectors may lie in, for a container that
// cannot vouch for the one it names.
constexpr TTrackFormat DataFormats[] = {
    CookedMode1,
    RawMode1,
    WithSubchannel(RawMode1, FullSubchannelSize),
    RawMode2,
    WithSubchannel(RawMode2, FullSubchannelSize),
    HeaderlessMode2,
};

bool EqualIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// Path when a file is there, else a file of its folder whose name differs
// from Path's only in case; empty when there is neither.
std::string FindIgnoringCase(TSourceMedia& Files, const std::string& Path) {
  TDirEntry Entry;
  if (Files.LookupFile(Path, &Entry)) return Path;
  const std::string_view Folder = FolderPart(Path);
  const std::string_view Name = NamePart(Path);
  if (Name.empty()) return "";
  std::vector<TDirEntry> Entries;
  std::string Error;
  // The folder without its last separator, as the media lists it.
  std::string Listed(Folder);
  if (Listed.size() > 1) Listed.pop_back();
  if (!Files.ListDirectory(Listed.empty() ? "." : Listed, &Entries, &Error)) return "";
  for (const TDirEntry& Found : Entries)
    if (Found.Kind == TEntryKind::File && EqualIgnoringCase(Found.Name, Name))
      return std::string(Folder) + Found.Name;
  return "";
}

// The file at Path of Media, read through Salvage in the disc's sectors:
// whatever the file's medium (a failing page of an image file costs the
// sectors in it), and past the cache where its own unit divides them, as
// a drive's logical block does.
std::unique_ptr<TSourceFile> OpenSalvaged(TSourceMedia& Media, const std::string& Path,
                                          std::string* Error,
                                          const std::shared_ptr<TSalvage>& Salvage) {
  std::unique_ptr<TSourceFile> File = Media.OpenFile(Path, TShare::Read, Error);
  if (!File) return nullptr;
  const TFailureUnit Unit = TrackFailureUnit(File->FailureUnit(), CookedMode1, 0);
  return SalvagedFile(std::move(File), Unit, Salvage);
}

// The layout of File by the first container that knows its kind; a drive
// as ReadDrive reads it. False with the reason, or with *Error empty when
// no container knows the file.
bool ReadContainer(TSourceFile& File, const std::string& Path, bool Drive, TDiscLayout* Layout,
                   std::string* Error) {
  Error->clear();
  const std::string_view Name = NamePart(Path);
  if (Drive) return ReadDrive(File, Name, Layout, Error);
  for (const TContainerReader Read : Containers)
    if (Read(File, Name, Layout, Error) || !Error->empty()) return Error->empty();
  return false;
}

// A layout's files as opened: the container's own, and those it names,
// found beside it. Only the files of data tracks are opened, each path
// once.
struct TOpenedFiles {
  // By their place in the layout's files; null where not opened.
  std::vector<std::shared_ptr<TSourceFile>> Files;
  std::vector<std::string> Paths;   // where each was looked for
  std::vector<std::string> Errors;  // why one could not be opened
};

TOpenedFiles OpenLayoutFiles(TSourceMedia& Media, const std::string& ContainerPath,
                             const std::shared_ptr<TSourceFile>& Container,
                             const TDiscLayout& Layout, const std::shared_ptr<TSalvage>& Salvage) {
  TOpenedFiles Opened;
  const size_t Count = Layout.Files.size();
  Opened.Files.resize(Count);
  Opened.Paths.resize(Count);
  Opened.Errors.resize(Count);
  std::vector<bool> Wanted(Count);
  for (const TLayoutSession& Session : Layout.Sessions)
    for (const TLayoutTrack& Track : Session.Tracks)
      for (const TTrackExtent& Extent : Track.Extents)
        if (IsDataTrack(Track.Format) && Extent.File < Count) Wanted[Extent.File] = true;
  std::map<std::string, size_t> ByPath;
  for (size_t I = 0; I < Count; ++I) {
    if (!Wanted[I]) continue;
    const TLayoutFile& File = Layout.Files[I];
    Opened.Paths[I] = File.Itself ? ContainerPath : FindNamedFile(Media, ContainerPath, File.Name);
    if (File.Itself) {
      Opened.Files[I] = Container;
    } else if (const auto Before = ByPath.find(Opened.Paths[I]); Before != ByPath.end()) {
      Opened.Files[I] = Opened.Files[Before->second];
      Opened.Errors[I] = Opened.Errors[Before->second];
    } else {
      Opened.Files[I] = OpenSalvaged(Media, Opened.Paths[I], &Opened.Errors[I], Salvage);
      ByPath[Opened.Paths[I]] = I;
    }
  }
  return Opened;
}

// Whether a volume descriptor begins in the user data of Track's sector
// 16, as its file holds them (unchecked: the check is the volume's).
bool HoldsVolume(const TLayoutTrack& Track,
                 const std::vector<std::shared_ptr<TSourceFile>>& Files) {
  const std::optional<TSectorPlace> Place = FindSector(Track, FirstDescriptorBlock);
  if (!Place || Place->File >= Files.size() || !Files[Place->File]) return false;
  uint8_t Block[IsoBlockSize];
  return Files[Place->File]->ReadAt(Place->Byte + Track.Format.DataOffset, Block, sizeof Block) ==
             sizeof Block &&
         HasStandardId(Block);
}

// Track with its sectors in Format: each extent from the same sector of
// its file.
TLayoutTrack InFormat(const TLayoutTrack& Track, const TTrackFormat& Format) {
  TLayoutTrack Other = Track;
  Other.Format = Format;
  for (TTrackExtent& Extent : Other.Extents)
    Extent.Offset = Extent.Offset / Track.Format.FrameSize() * Format.FrameSize();
  return Other;
}

// A data track as found: its probe, where it lies on the disc (null
// sectors when it cannot be placed), and why no volume of it reads,
// should it come first in the choice.
struct TProbedTrack {
  TTrackProbe Probe;
  TTrackSectors Placed;
  std::string Reason;
};

// Probes Track, in the layout's session S as its track T: the first of
// its formats to try in which a volume descriptor begins is its format;
// without one, the first. It lies where the layout says; else where its
// volume says (FindVolumeBase; at the start of the disc when the volume
// does not say); a track without a volume where the headers of its raw
// sectors say, and without those it is not placed.
TProbedTrack ProbeTrack(const TLayoutTrack& Track, size_t S, size_t T, const TOpenedFiles& Opened,
                        bool Drive) {
  TProbedTrack Probed;
  Probed.Probe = {S, T, false};
  Probed.Reason = NoVolume;
  const auto WithFile = std::find_if(Track.Extents.begin(), Track.Extents.end(),
                                     [](const TTrackExtent& E) { return E.File != NoFile; });
  if (WithFile == Track.Extents.end() || WithFile->File >= Opened.Files.size()) return Probed;
  const size_t File = WithFile->File;
  const std::shared_ptr<TSourceFile>& Opens = Opened.Files[File];
  Probed.Reason = Opened.Paths[File] + ": " + (Opens ? NoVolume : Opened.Errors[File]);
  if (!Opens) return Probed;
  const std::vector<TLayoutTrack> Formats = FormatsToTry(Track, *Opens);
  const auto Found = std::find_if(Formats.begin(), Formats.end(), [&](const TLayoutTrack& Each) {
    return HoldsVolume(Each, Opened.Files);
  });
  Probed.Probe.Volume = Found != Formats.end();
  const TLayoutTrack& Placed = Probed.Probe.Volume ? *Found : Formats.front();
  std::optional<uint32_t> Base = Placed.Address;
  if (!Base) {
    const std::unique_ptr<TSectorSource> AtStart = MakeTrackSectors(Placed, Opened.Files, 0);
    Base = Probed.Probe.Volume ? FindVolumeBase(*AtStart).value_or(0) : AtStart->HeaderAddress(0);
  }
  if (!Base) return Probed;
  std::shared_ptr<TSectorSource> Sectors = MakeTrackSectors(Placed, Opened.Files, *Base, Drive);
  // The track ends with its length, or with its file.
  uint64_t End = (Sectors->Size() + IsoBlockSize - 1) / IsoBlockSize;
  if (const uint64_t Length = Placed.Length(); Length != ToFileEnd)
    End = std::min(End, *Base + Length);
  Probed.Placed = {std::move(Sectors), *Base, End};
  return Probed;
}

// Where a probe stands in the choice: its session's number, then its
// place in the layout.
std::tuple<unsigned, size_t, size_t> Rank(const TDiscLayout& Layout, const TTrackProbe& Probe) {
  return {Layout.Sessions[Probe.Session].Number, Probe.Session, Probe.Track};
}

// The disc's sectors: the chosen track's, and beside them the other
// tracks placed, which hold what the chosen volume takes from earlier
// sessions; one that overlaps a track already placed is left out.
TImageFile JoinChosen(const std::vector<TProbedTrack>& Probed, size_t Chosen, bool Drive) {
  TImageFile Image;
  Image.Drive = Drive;
  const TTrackSectors& Volume = Probed[Chosen].Placed;
  Image.VolumeStart = Volume.First;
  std::vector<TTrackSectors> Joined = {Volume};
  for (size_t I = 0; I < Probed.size(); ++I) {
    const TTrackSectors& Track = Probed[I].Placed;
    const auto Overlaps = [&Track](const TTrackSectors& Other) {
      return Track.First < Other.End && Other.First < Track.End;
    };
    if (I != Chosen && Track.Sectors && std::none_of(Joined.begin(), Joined.end(), Overlaps))
      Joined.push_back(Track);
  }
  // A track that runs to the end of its file needs no bounds.
  if (Joined.size() == 1 && Volume.End * IsoBlockSize >= Volume.Sectors->Size()) {
    Image.Sectors = Volume.Sectors;
  } else {
    std::sort(Joined.begin(), Joined.end(),
              [](const TTrackSectors& A, const TTrackSectors& B) { return A.First < B.First; });
    Image.Sectors = JoinTracks(std::move(Joined));
  }
  return Image;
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

}  // namespace

std::string FindNamedFile(TSourceMedia& Files, const std::string& ContainerPath,
                          const std::string& Named) {
  const std::string Beside(FolderPart(ContainerPath));
  const bool Absolute = !Named.empty() && IsPathSeparator(Named[0]);
  const std::string AsWritten = Absolute ? Named : Beside + Named;
  std::string Found = FindIgnoringCase(Files, AsWritten);
  if (!Found.empty()) return Found;
  // The last component, whichever separator the container's system used.
  const size_t Last = Named.find_last_of("\\/");
  if (Last != std::string::npos && Last + 1 < Named.size()) {
    Found = FindIgnoringCase(Files, Beside + Named.substr(Last + 1));
    if (!Found.empty()) return Found;
  }
  return AsWritten;
}

std::vector<TLayoutTrack> FormatsToTry(const TLayoutTrack& Track, TSourceFile& File) {
  if (!Track.FormatUncertain) return {Track};
  std::vector<TLayoutTrack> Tried;
  auto Add = [&](const TTrackFormat& Format) {
    if (std::none_of(Tried.begin(), Tried.end(),
                     [&](const TLayoutTrack& T) { return T.Format == Format; }))
      Tried.push_back(InFormat(Track, Format));
  };
  const bool Raw = Track.Format.SectorSize == RawSectorSize && Track.Format.Subchannel == 0;
  const TTrackFormat WithSubchannelData = WithSubchannel(Track.Format, FullSubchannelSize);
  const uint64_t Size = File.Size();
  if (Raw && Size % RawSubchannelSectorSize == 0 && Size % RawSectorSize != 0)
    Add(WithSubchannelData);
  Add(Track.Format);
  if (Raw) Add(WithSubchannelData);
  for (const TTrackFormat& Other : DataFormats) Add(Other);
  if (!Track.Extents.empty() && Track.Extents[0].Offset == 0 && Track.PregapHeld == 0)
    if (const std::optional<TRawStart> Start = FindRawStart(File)) {
      TLayoutTrack Alone = Track;
      Alone.Format = Start->Format;
      Alone.PregapHeld = Start->PregapHeld;
      uint64_t& Sectors = Alone.Extents[0].Sectors;
      if (Sectors != ToFileEnd) Sectors += Start->PregapHeld;
      Tried.push_back(std::move(Alone));
    }
  return Tried;
}

std::optional<size_t> ChooseVolume(const TDiscLayout& Layout,
                                   const std::vector<TTrackProbe>& Probes) {
  std::optional<size_t> Chosen;
  for (size_t I = 0; I < Probes.size(); ++I)
    if (Probes[I].Volume && (!Chosen || Rank(Layout, Probes[I]) > Rank(Layout, Probes[*Chosen])))
      Chosen = I;
  return Chosen;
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
  const std::shared_ptr<TSalvage> Salvage = std::make_shared<TSalvage>();
  std::shared_ptr<TSourceFile> File = OpenSalvaged(Files, Path, Error, Salvage);
  if (!File) return Image;
  // A file that cannot be read where a volume begins cannot be read.
  uint8_t Block[IsoBlockSize];
  const size_t Got =
      File->ReadAt(uint64_t(FirstDescriptorBlock) * IsoBlockSize, Block, sizeof Block);
  if (Got < sizeof Block && !File->LastReadError().empty()) {
    *Error = File->LastReadError();
    return Image;
  }
  TDiscLayout Layout;
  if (!ReadContainer(*File, Path, Drive, &Layout, Error)) {
    if (Error->empty()) *Error = NotAnImage;
    return Image;
  }

  const TOpenedFiles Opened = OpenLayoutFiles(Files, Path, File, Layout, Salvage);
  std::vector<TProbedTrack> Probed;
  std::vector<TTrackProbe> Probes;
  for (size_t S = 0; S < Layout.Sessions.size(); ++S)
    for (size_t T = 0; T < Layout.Sessions[S].Tracks.size(); ++T)
      if (IsDataTrack(Layout.Sessions[S].Tracks[T].Format)) {
        Probed.push_back(ProbeTrack(Layout.Sessions[S].Tracks[T], S, T, Opened, Drive));
        Probes.push_back(Probed.back().Probe);
      }
  if (const std::optional<size_t> Chosen = ChooseVolume(Layout, Probes)) {
    Image = JoinChosen(Probed, *Chosen, Drive);
    Image.Salvage = Salvage;
    return Image;
  }
  // The reason no volume reads: that of the track that comes first in the
  // choice.
  const auto First = std::max_element(
      Probed.begin(), Probed.end(),
      [&](const auto& A, const auto& B) { return Rank(Layout, A.Probe) < Rank(Layout, B.Probe); });
  *Error = First != Probed.end() ? First->Reason : NotAnImage;
  return Image;
}
