#include "media/image_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "media/containers/ccd_file.h"
#include "media/containers/cdi_image.h"
#include "media/containers/cue_sheet.h"
#include "media/containers/mds_file.h"
#include "media/containers/nrg_image.h"
#include "media/containers/raw_image.h"
#include "media/containers/toc_file.h"
#include "media/ecm_file.h"
#include "media/iso9660.h"
#include "media/unread_kinds.h"
#include "media/volume_descriptors.h"
#include "os/path.h"
#include "os/text.h"

namespace {

// How far past its descriptors the root directory of a volume that does
// not start at its track's start is looked for, in blocks: the path
// tables of many thousand directories may lie between. Blocks are read
// this many at a time.
constexpr uint32_t MaxBaseSearch = 16384;
constexpr size_t SearchChunk = 64;

const char NoVolume[] = "No ISO-9660 volume in its data track";

// The kinds of image file, tried in this order: each container reads the
// file into a layout, or says that it is not of its kind (or why a file of
// its kind cannot be read). A new container format is one more line. A
// drive is not told by its content: it is read as ReadDrive reads it. NRG
// and CDI images, told by their last bytes, come first: one written track
// at once in 2048-byte sectors holds its first track where an ISO image
// holds its volume. A TOC comes before a CUE sheet, which its FILE and
// TRACK lines would pass for.
constexpr TContainerReader Containers[] = {
    ReadNrgImage, ReadCdiImage, ReadIsoImage, ReadRawImage,
    ReadTocFile,  ReadCueSheet, ReadMdsFile,  ReadCcdFile,
};

// The descriptors: files that describe a disc whose sectors lie in data
// files beside them, which they name and give every sector of. Each with
// what the error lines call it, and its extension, by which a data file
// given alone finds it beside itself (disc.mdf its disc.mds). A new
// descriptor format is one more line here, besides its line above.
struct TDescriptorKind {
  TContainerReader Read;
  const char* Called;
  const char* Extension;
};
constexpr TDescriptorKind Descriptors[] = {
    {ReadMdsFile, "an MDS descriptor", ".mds"},
    {ReadCcdFile, "a CCD descriptor", ".ccd"},
    {ReadTocFile, "a TOC descriptor", ".toc"},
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

// The file at Path of Files as OpenSalvaged opens it, read through its
// decoder where it is an ECM file: the decoder reads the file through the
// salvage.
std::shared_ptr<TSourceFile> OpenDecoded(TSourceMedia& Files, const std::string& Path,
                                         std::string* Error,
                                         const std::shared_ptr<TSalvage>& Salvage) {
  std::shared_ptr<TSourceFile> File = OpenSalvaged(Files, Path, Error, Salvage);
  if (File && IsEcmFile(*File)) File = OpenEcmFile(std::move(File), Error);
  return File;
}

// The layout of File by the first container that knows its kind, and that
// container's reader; a drive as ReadDrive reads it. Null with the reason,
// or with *Error empty when no container knows the file.
TContainerReader ReadContainer(TSourceFile& File, const std::string& Path, bool Drive,
                               TDiscLayout* Layout, std::string* Error) {
  Error->clear();
  const std::string_view Name = NamePart(Path);
  if (Drive) return ReadDrive(File, Name, Layout, Error) ? ReadDrive : nullptr;
  for (const TContainerReader Read : Containers)
    if (Read(File, Name, Layout, Error) || !Error->empty()) return Error->empty() ? Read : nullptr;
  return nullptr;
}

const TDescriptorKind* DescriptorKind(TContainerReader Read) {
  for (const TDescriptorKind& Kind : Descriptors)
    if (Kind.Read == Read) return &Kind;
  return nullptr;
}

// A descriptor found beside a data file given alone: its path, its kind,
// the file opened and the layout it reads into.
struct TDescriptorBeside {
  std::string Path;
  const TDescriptorKind* Kind = nullptr;
  std::shared_ptr<TSourceFile> File;
  TDiscLayout Layout;
};

// The descriptor beside the file at Path, named as it is (less its ECM
// extension, for an ECM file of a data file) with the descriptor's
// extension, in any case, that reads as one and names that file among its
// data files (as OpenImageFile finds them); none when there is no such
// descriptor.
std::optional<TDescriptorBeside> FindDescriptorBeside(TSourceMedia& Files, const std::string& Path,
                                                      const std::shared_ptr<TSalvage>& Salvage) {
  std::string_view Name = NamePart(Path);
  const std::string_view Packed = EcmExtension;
  if (Name.size() > Packed.size() &&
      EqualIgnoringCase(Name.substr(Name.size() - Packed.size()), Packed))
    Name.remove_suffix(Packed.size());
  const std::string Folder(FolderPart(Path));
  for (const TDescriptorKind& Kind : Descriptors) {
    const std::string Named = Folder + WithExtension(Name, Kind.Extension);
    TDescriptorBeside Beside{FindIgnoringCase(Files, Named), &Kind, {}, {}};
    if (Beside.Path.empty() || EqualIgnoringCase(Beside.Path, Path)) continue;
    std::string Ignored;
    Beside.File = OpenSalvaged(Files, Beside.Path, &Ignored, Salvage);
    if (!Beside.File || !Kind.Read(*Beside.File, NamePart(Beside.Path), &Beside.Layout, &Ignored))
      continue;
    for (const TLayoutFile& Data : Beside.Layout.Files)
      if (!Data.Itself && EqualIgnoringCase(FindDataFile(Files, Beside.Path, Data.Name), Path))
        return Beside;
  }
  return std::nullopt;
}

// A layout's files as opened: the container's own, and those it names,
// found beside it. Only the files of data tracks are opened, each path
// once; the file Given, opened at GivenPath already (a data file given
// alone, read through the descriptor beside it), is not opened again.
struct TOpenedFiles {
  // By their place in the layout's files; null where not opened.
  std::vector<std::shared_ptr<TSourceFile>> Files;
  std::vector<std::string> Paths;   // where each was looked for
  std::vector<std::string> Errors;  // why one could not be opened
};

TOpenedFiles OpenLayoutFiles(TSourceMedia& Media, const std::string& ContainerPath,
                             const std::shared_ptr<TSourceFile>& Container,
                             const TDiscLayout& Layout, const std::shared_ptr<TSalvage>& Salvage,
                             const std::string& GivenPath,
                             const std::shared_ptr<TSourceFile>& Given) {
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
    Opened.Paths[I] = File.Itself ? ContainerPath : FindDataFile(Media, ContainerPath, File.Name);
    if (File.Itself) {
      Opened.Files[I] = Container;
    } else if (const auto Before = ByPath.find(Opened.Paths[I]); Before != ByPath.end()) {
      Opened.Files[I] = Opened.Files[Before->second];
      Opened.Errors[I] = Opened.Errors[Before->second];
    } else if (Given && Opened.Paths[I] == GivenPath) {
      Opened.Files[I] = Given;
    } else {
      Opened.Files[I] = OpenDecoded(Media, Opened.Paths[I], &Opened.Errors[I], Salvage);
      ByPath[Opened.Paths[I]] = I;
    }
  }
  return Opened;
}

// Whether the data files a descriptor names are there and hold every
// sector of its data tracks; else the reason, which names the file looked
// for. A file that is there but cannot be opened says the system's reason.
bool CheckDataFiles(TSourceMedia& Files, const TDescriptorKind& Kind, const TDiscLayout& Layout,
                    const TOpenedFiles& Opened, std::string* Error) {
  const std::string Named = std::string(Kind.Called) + ", but its data file \"";
  for (size_t I = 0; I < Layout.Files.size(); ++I) {
    if (Opened.Paths[I].empty() || Opened.Files[I]) continue;
    TDirEntry Entry;
    *Error = Files.LookupFile(Opened.Paths[I], &Entry) ? Opened.Paths[I] + ": " + Opened.Errors[I]
                                                       : Named + Opened.Paths[I] + "\" is missing";
    return false;
  }
  for (const TLayoutSession& Session : Layout.Sessions)
    for (const TLayoutTrack& Track : Session.Tracks)
      for (const TTrackExtent& Extent : Track.Extents) {
        if (!IsDataTrack(Track.Format) || Extent.File >= Opened.Files.size() ||
            !Opened.Files[Extent.File] || Extent.Sectors == ToFileEnd)
          continue;
        const uint64_t Size = Opened.Files[Extent.File]->Size();
        if (Extent.Offset > Size ||
            Extent.Sectors > (Size - Extent.Offset) / Track.Format.FrameSize()) {
          *Error = Named + Opened.Paths[Extent.File] + "\" is shorter than its descriptor says";
          return false;
        }
      }
  return true;
}

// What the first blocks of Track's descriptor set show, in the user data
// its file holds (unchecked: the check is the volume's).
enum class TDescriptorSight {
  Seen,        // a volume descriptor begins in one of them
  Unreadable,  // none is seen, and a read of one failed
  None,
};

TDescriptorSight SeeDescriptors(const TLayoutTrack& Track,
                                const std::vector<std::shared_ptr<TSourceFile>>& Files) {
  bool Failed = false;
  for (uint32_t Block = FirstDescriptorBlock; Block < FirstDescriptorBlock + ProbedDescriptors;
       ++Block) {
    const std::optional<TSectorPlace> Place = FindSector(Track, Block);
    if (!Place || Place->File >= Files.size() || !Files[Place->File]) break;
    TSourceFile& File = *Files[Place->File];
    uint8_t Bytes[IsoBlockSize];
    if (File.ReadAt(Place->Byte + Track.Format.DataOffset, Bytes, sizeof Bytes) == sizeof Bytes) {
      if (HasStandardId(Bytes)) return TDescriptorSight::Seen;
    } else if (File.LastReadError().empty()) {
      break;  // the file ends
    } else {
      Failed = true;
    }
  }
  return Failed ? TDescriptorSight::Unreadable : TDescriptorSight::None;
}

// Track with its sectors in Format: each extent from the same sector of
// its file, as if the file held sectors of that size from its start.
// Track itself where Format is its own: its extents may begin where
// sectors of other sizes end (data after audio in one file).
TLayoutTrack InFormat(const TLayoutTrack& Track, const TTrackFormat& Format) {
  TLayoutTrack Other = Track;
  if (Format == Track.Format) return Other;
  Other.Format = Format;
  for (TTrackExtent& Extent : Other.Extents)
    Extent.Offset = Extent.Offset / Track.Format.FrameSize() * Format.FrameSize();
  return Other;
}

// A data track as found: its probe, where it lies on the disc (null
// sectors when it cannot be placed), why no volume of it reads, should it
// come first in the choice, and why its descriptors do not read.
struct TProbedTrack {
  TTrackProbe Probe;
  TTrackSectors Placed;
  std::string Reason;
  std::string Unreadable;
};

// Probes Track, in the layout's session S as its track T: the first of
// its formats to try in which a volume descriptor begins is its format;
// without one, the first, which holds a volume that cannot be read where
// its descriptors cannot. It lies where the layout says; else where its
// volume says (FindVolumeBase; at the start of the disc when the volume
// does not say); a track without a volume where the headers of its raw
// sectors say, and without those it is not placed. A placed volume's
// descriptors are read, checked, to learn whether it can be read.
TProbedTrack ProbeTrack(const TDiscLayout& Layout, size_t S, size_t T, const TOpenedFiles& Opened,
                        bool Drive) {
  const TLayoutTrack& Track = Layout.Sessions[S].Tracks[T];
  TProbedTrack Probed;
  Probed.Probe = {S, T, false, false};
  Probed.Reason = NoVolume;
  const auto WithFile = std::find_if(Track.Extents.begin(), Track.Extents.end(),
                                     [](const TTrackExtent& E) { return E.File != NoFile; });
  if (WithFile == Track.Extents.end() || WithFile->File >= Opened.Files.size()) return Probed;
  const size_t File = WithFile->File;
  const std::shared_ptr<TSourceFile>& Opens = Opened.Files[File];
  // A reason of a file the container names says which file it is.
  const std::string Named = Layout.Files[File].Itself ? "" : Opened.Paths[File] + ": ";
  Probed.Reason = Named + (Opens ? NoVolume : Opened.Errors[File]);
  if (!Opens) return Probed;
  const std::vector<TLayoutTrack> Formats = FormatsToTry(Track, *Opens);
  const TLayoutTrack* Placed = &Formats.front();
  for (const TLayoutTrack& Each : Formats) {
    const TDescriptorSight Sight = SeeDescriptors(Each, Opened.Files);
    // Where the first format's descriptors cannot be read, they may be a
    // volume's.
    if (&Each == Placed && Sight == TDescriptorSight::Unreadable) Probed.Probe.Volume = true;
    if (Sight == TDescriptorSight::Seen) {
      Probed.Probe.Volume = true;
      Placed = &Each;
      break;
    }
  }
  std::optional<uint32_t> Base = Placed->Address;
  // The volume's descriptors, read once: where its base is to be found,
  // before it is.
  std::optional<TDescriptorSet> Set;
  if (!Base) {
    const std::unique_ptr<TSectorSource> AtStart = MakeTrackSectors(*Placed, Opened.Files, 0);
    if (Probed.Probe.Volume) {
      Set = ReadDescriptorSet(*AtStart, 0);
      Base = FindVolumeBase(*AtStart, *Set).value_or(0);
      // The same blocks, at the disc addresses the base gives them.
      if (Set->LostBlock) *Set->LostBlock += *Base;
    } else {
      Base = AtStart->HeaderAddress(0);
    }
  }
  if (!Base) return Probed;
  std::shared_ptr<TSectorSource> Sectors = MakeTrackSectors(*Placed, Opened.Files, *Base, Drive);
  if (Probed.Probe.Volume) {
    if (!Set) Set = ReadDescriptorSet(*Sectors, *Base);
    Probed.Probe.Reads = Set->Reads();
    if (!Set->Reads()) {
      Probed.Reason = Named + WhyNoTree(*Set);
      Probed.Unreadable = Set->LostBlock ? Set->LostReason : WhyNoTree(*Set);
    }
  }
  // The track ends with its length, or with its file.
  uint64_t End = (Sectors->Size() + IsoBlockSize - 1) / IsoBlockSize;
  if (const uint64_t Length = Placed->Length(); Length != ToFileEnd)
    End = std::min(End, *Base + Length);
  Probed.Placed = {std::move(Sectors), *Base, End};
  return Probed;
}

// Where a probe stands in the choice: its session's number, then its
// place in the layout.
std::tuple<unsigned, size_t, size_t> Rank(const TDiscLayout& Layout, const TTrackProbe& Probe) {
  return {Layout.Sessions[Probe.Session].Number, Probe.Session, Probe.Track};
}

// That the newest volume, of the track Passed, cannot be read and the one
// of the track Chosen is converted: "session 2 cannot be read (REASON);
// session 1 is converted", or of tracks where both lie in one session of
// the layout (a sheet without REM SESSION lines). A drive says only where
// its last session starts: its sessions are the last one and the first.
std::string SayPassedOver(const TDiscLayout& Layout, const TProbedTrack& Passed,
                          const TTrackProbe& Chosen, bool Drive) {
  const TLayoutSession &Newer = Layout.Sessions[Passed.Probe.Session],
                       &Older = Layout.Sessions[Chosen.Session];
  std::string Read = " cannot be read (" + Passed.Unreadable + "); ";
  if (Drive) return "the last session" + Read + "the first session is converted";
  if (Newer.Number != Older.Number)
    return "session " + std::to_string(Newer.Number) + Read + "session " +
           std::to_string(Older.Number) + " is converted";
  return "track " + std::to_string(Newer.Tracks[Passed.Probe.Track].Number) + Read + "track " +
         std::to_string(Older.Tracks[Chosen.Track].Number) + " is converted";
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
// at Block: a directory's first record names the directory itself. A
// volume descriptor, whose root record names the root too (an enhanced
// descriptor's names the primary root), is no directory.
bool NamesItself(const uint8_t* Bytes, uint32_t Block) {
  if (HasStandardId(Bytes)) return false;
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

// The first block of a root directory of the volume whose descriptors are
// Set: the tree of ISO names', else the Joliet tree's, whose "." record
// names its own block as well.
std::optional<uint32_t> FirstRoot(const TDescriptorSet& Set) {
  if (const std::optional<TVolumeDescriptor>& Iso = Set.IsoTree()) return Iso->Root.Block;
  if (Set.Joliet) return Set.Joliet->Root.Block;
  return std::nullopt;
}

}  // namespace

std::string FindNamedFile(TSourceMedia& Files, const std::string& ContainerPath,
                          const std::string& Named) {
  const std::string Beside(FolderPart(ContainerPath));
  std::string AsWritten;
  // Each text the name may stand for, split into its components after it
  // is read: a byte of a separator may be half a character.
  for (const std::string& Text : WrittenNameTexts(Named)) {
    const bool Absolute = !Text.empty() && IsPathSeparator(Text[0]);
    AsWritten = Absolute ? Text : Beside + Text;
    std::string Found = FindIgnoringCase(Files, AsWritten);
    if (!Found.empty()) return Found;
    // The last component, whichever separator the container's system used.
    const size_t Last = Text.find_last_of("\\/");
    if (Last != std::string::npos && Last + 1 < Text.size()) {
      Found = FindIgnoringCase(Files, Beside + Text.substr(Last + 1));
      if (!Found.empty()) return Found;
    }
  }
  return AsWritten;
}

std::string FindDataFile(TSourceMedia& Files, const std::string& ContainerPath,
                         const std::string& Named) {
  const std::string Found = FindNamedFile(Files, ContainerPath, Named);
  TDirEntry Entry;
  if (Files.LookupFile(Found, &Entry)) return Found;
  const std::string Packed = FindNamedFile(Files, ContainerPath, Named + EcmExtension);
  return Files.LookupFile(Packed, &Entry) ? Packed : Found;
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

TVolumeChoice ChooseVolume(const TDiscLayout& Layout, const std::vector<TTrackProbe>& Probes) {
  // The newest probe of those that Counts takes.
  auto Newest = [&](auto Counts) {
    std::optional<size_t> Found;
    for (size_t I = 0; I < Probes.size(); ++I)
      if (Counts(Probes[I]) && (!Found || Rank(Layout, Probes[I]) > Rank(Layout, Probes[*Found])))
        Found = I;
    return Found;
  };
  TVolumeChoice Choice;
  const std::optional<size_t> Last = Newest([](const TTrackProbe& P) { return P.Volume; });
  Choice.Chosen = Newest([](const TTrackProbe& P) { return P.Volume && P.Reads; });
  if (Choice.Chosen && Choice.Chosen != Last) Choice.PassedOver = Last;
  return Choice;
}

std::optional<uint32_t> FindVolumeBase(TSectorSource& Track, const TDescriptorSet& Set) {
  const std::optional<uint32_t> Root = FirstRoot(Set);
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
  std::shared_ptr<TSourceFile> File =
      Drive ? OpenSalvaged(Files, Path, Error, Salvage) : OpenDecoded(Files, Path, Error, Salvage);
  if (!File) return Image;
  TDiscLayout Layout;
  TContainerReader Read = ReadContainer(*File, Path, Drive, &Layout, Error);
  if (!Read && !Error->empty()) return Image;
  // A file of sectors alone, or of no kind known, may be the data file of
  // a descriptor beside it, which says what the sectors alone cannot: the
  // sessions, the tracks and their formats.
  std::string ContainerPath = Path;
  std::shared_ptr<TSourceFile> Given;  // the file given, where it is a descriptor's data file
  if (!Drive && (!Read || Read == ReadIsoImage || Read == ReadRawImage))
    if (std::optional<TDescriptorBeside> Beside = FindDescriptorBeside(Files, Path, Salvage)) {
      ContainerPath = Image.Descriptor = Beside->Path;
      Given = std::move(File);
      File = std::move(Beside->File);
      Layout = std::move(Beside->Layout);
      Read = Beside->Kind->Read;
    }
  if (!Read) {
    // A file of no kind known that cannot be read where a volume begins
    // says why; one that can, what it is.
    uint8_t Block[IsoBlockSize];
    const size_t Got =
        File->ReadAt(uint64_t(FirstDescriptorBlock) * IsoBlockSize, Block, sizeof Block);
    *Error = Got < sizeof Block && !File->LastReadError().empty() ? File->LastReadError()
                                                                  : UnreadKindReason(*File);
    return Image;
  }

  const TOpenedFiles Opened =
      OpenLayoutFiles(Files, ContainerPath, File, Layout, Salvage, Path, Given);
  if (const TDescriptorKind* Kind = DescriptorKind(Read))
    if (!CheckDataFiles(Files, *Kind, Layout, Opened, Error)) return Image;
  std::vector<TProbedTrack> Probed;
  std::vector<TTrackProbe> Probes;
  for (size_t S = 0; S < Layout.Sessions.size(); ++S)
    for (size_t T = 0; T < Layout.Sessions[S].Tracks.size(); ++T)
      if (IsDataTrack(Layout.Sessions[S].Tracks[T].Format)) {
        Probed.push_back(ProbeTrack(Layout, S, T, Opened, Drive));
        Probes.push_back(Probed.back().Probe);
      }
  const TVolumeChoice Choice = ChooseVolume(Layout, Probes);
  if (Choice.Chosen) {
    const std::string Descriptor = Image.Descriptor;
    Image = JoinChosen(Probed, *Choice.Chosen, Drive);
    Image.Descriptor = Descriptor;
    Image.Salvage = Salvage;
    if (Choice.PassedOver)
      Image.Warning =
          SayPassedOver(Layout, Probed[*Choice.PassedOver], Probed[*Choice.Chosen].Probe, Drive);
    return Image;
  }
  // The reason no volume reads: that of the track that comes first in the
  // choice, one with a volume before one without.
  const auto First =
      std::max_element(Probed.begin(), Probed.end(), [&](const auto& A, const auto& B) {
        return std::make_tuple(A.Probe.Volume, Rank(Layout, A.Probe)) <
               std::make_tuple(B.Probe.Volume, Rank(Layout, B.Probe));
      });
  *Error = First != Probed.end() ? First->Reason : UnreadKindReason(*File);
  return Image;
}

std::vector<std::string> ImageDataFiles(TSourceMedia& Files, const std::string& Path) {
  std::string Error;
  const std::unique_ptr<TSourceFile> File = Files.OpenFile(Path, TShare::Read, &Error);
  TDiscLayout Layout;
  std::vector<std::string> Named;
  if (!File || !ReadContainer(*File, Path, false, &Layout, &Error)) return Named;
  for (const TLayoutFile& Data : Layout.Files) {
    if (Data.Itself) continue;
    std::string Found = FindDataFile(Files, Path, Data.Name);
    if (std::find(Named.begin(), Named.end(), Found) == Named.end())
      Named.push_back(std::move(Found));
  }
  return Named;
}
