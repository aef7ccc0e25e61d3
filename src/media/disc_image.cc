// How the disc is read.
//
// Open reads the descriptors of the volume that the image file chose (a
// later session's on a disc of several, at the address its track has on
// the disc; volume_descriptors.h), then the whole tree, once: every
// directory of the primary tree (through the primary descriptor, else the
// enhanced one; with Rock Ridge where its root's "." record announces it)
// and of the Joliet tree, each directory's blocks read once and parsed as
// they come, the listings kept. Only first blocks are read before: a
// root's by the search for where an image's volume starts, each root's on
// a drive to learn whether its tree can be read, and that of a directory
// Rock Ridge moved where its link is found, for the directory's length.
// After Open no directory is read again: a path is found level by level
// by a binary search of each sorted listing.
//
// The primary tree's Rock Ridge symbolic links are followed once it is
// read (tree_links.h). The two trees combine into one (tree_pairing.h):
// after both are read, the combined directories are made from their
// copies in each tree, the root first, each entry's name chosen by the
// listing rules Open is given.
//
// Loops and depth: each tree's directories are read from a list that grows
// as subdirectories are found, and merged from a list of work, never by
// recursion, so no depth of tree can exhaust the stack, and none is
// refused here (this reader once entered no folder below level 64, and
// said nothing). A directory is entered from one record only, the first
// that names its first block: a record that points back at a directory
// above it, or a second record of a directory already found, is listed as
// Other and never entered, so every tree is finite, its directories at
// most its volume's blocks. ".." records are never followed. How deep the
// run walks is the run's to limit.
#include "media/disc_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "media/image_file.h"
#include "media/iso9660.h"
#include "media/salvage.h"
#include "media/sector_source.h"
#include "media/tree_links.h"
#include "media/tree_pairing.h"
#include "media/volume_descriptors.h"
#include "os/path.h"

namespace {

// Limits against damaged images: a multi-extent file keeps at most
// MaxExtents parts, and a record's SUSP entries are followed through at
// most MaxContinuations areas.
constexpr size_t MaxExtents = 4096;
constexpr int MaxContinuations = 8;
// Bytes of a directory read and parsed in one go: a listing grows with
// the records that parse, never with a length the disc claims.
constexpr size_t DirectoryChunk = 64 * IsoBlockSize;

// Why a file cannot be opened; of a drive, "the disc" for "the image".
const char BeyondTheImage[] = "The file lies beyond the end of the image";
const char BeyondTheDisc[] = "The file lies beyond the end of the disc";
const char BeyondTheVolume[] = "The file lies beyond the end of its volume";
const char ExtentsOverlap[] = "Its extents overlap";
// Why a directory cannot be listed, or not whole.
const char OutsideTheDisc[] = "the directory lies outside the disc";
const char DirectoryBeyondTheImage[] = "the directory lies beyond the end of the image";
const char DirectoryBeyondTheDisc[] = "the directory lies beyond the end of the disc";
const char RecordDamaged[] = "a directory record is damaged";

// A file of the disc: its extents read one after the other, as far as the
// image holds them.
class TDiscFile : public TSourceFile {
 public:
  TDiscFile(std::shared_ptr<TSectorSource> Sectors, std::vector<TExtent> Extents, uint64_t Size)
      : Sectors(std::move(Sectors)), Extents(std::move(Extents)), FileSize(Size) {}

  uint64_t Size() const override { return FileSize; }

  // Reads the file's extents one after the other.
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    Failure.clear();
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
          const uint64_t OnDisc = uint64_t(Extent.Block) * IsoBlockSize + Within;
          const size_t Got = Sectors->Read(OnDisc, Out + Done, Wanted);
          Done += Got;
          if (Got < Wanted) {
            Failure = Sectors->LastReadError();
            break;
          }
        }
        ExtentStart += Extent.Length;
      }
    } catch (...) {
      // Out of memory for a read buffer: the bytes read so far stand.
    }
    return Done;
  }
  std::string LastReadError() const override { return Failure; }
  // That of the disc's sectors: a sector of 2048 bytes, read past the
  // cache where the image has such a read, as every read of it then is.
  TFailureUnit FailureUnit() const override { return Sectors->Unit(); }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadAt(Position, Buffer, Count);
  }

 private:
  std::shared_ptr<TSectorSource> Sectors;
  std::vector<TExtent> Extents;
  uint64_t FileSize;
  std::string Failure;
};

// An entry of the combined tree.
struct TNode {
  TExtent Extent;       // a file's first extent
  uint64_t Size = 0;    // a file's (of a sound one, what the image holds); 0 of others
  uint32_t NameAt = 0;  // in its directory's Names
  uint32_t NameLength = 0;
  // A file's further extents, in the disc's Extents; a directory's place
  // in the disc's Dirs.
  uint32_t Index = 0;
  uint16_t MoreCount = 0;
  TEntryKind Kind = TEntryKind::Other;
  bool Hidden = false;
  TFileFault Fault = TFileFault::None;
};

// A directory of the combined tree.
struct TDir {
  std::string Names;
  std::vector<TNode> Nodes;  // sorted by name, byte by byte
  std::string Fault;         // why it was not read whole; empty when it was
  bool Listable = true;

  std::string_view Name(const TNode& Node) const {
    return {Names.data() + Node.NameAt, Node.NameLength};
  }
};

// The entry Node named Name, as a listing gives it.
TDirEntry ListingEntry(std::string_view Name, const TNode& Node) {
  return {std::string(Name), Node.Size, Node.Kind, Node.Hidden};
}

}  // namespace

struct TDiscImageMedia::TDisc {
  std::string Source;
  std::shared_ptr<TSectorSource> Sectors;
  bool Drive = false;
  // Where the volume's blocks end on the disc, in bytes.
  uint64_t VolumeEnd = 0;
  std::vector<std::string> Warnings;
  // The descriptor the disc was read through, for a data file given alone.
  std::string Descriptor;
  // How the image's files are read again where a read fails.
  std::shared_ptr<TSalvage> Salvage;
  // How the disc is listed: whether Rock Ridge names are read, whether dot
  // names are hidden.
  TListingRules Rules;
  // Where a record's SUSP entries begin in its system use area, when the
  // primary tree carries them (Rock Ridge).
  std::optional<size_t> SuspOffset;
  // The block a SUSP continuation area was last read from.
  std::optional<uint32_t> ContinuationBlock;
  std::vector<uint8_t> ContinuationBytes;
  // The end of the image cuts a file or directory of the volume.
  bool Cut = false;

  // The combined tree, its root first, and the further extents of its
  // multi-extent files.
  std::vector<TDir> Dirs;
  std::vector<TExtent> Extents;
  // The directory a path led to last: the walk lists a directory, then
  // opens and looks up the names in it.
  std::string CachedPath;
  uint32_t CachedDir = NoIndex;

  // The bytes the image holds from Offset on, up to Length: a drive's
  // disc ends where its device ends, as its size at the opening says.
  uint64_t Held(uint64_t Offset, uint64_t Length) const {
    return std::min(Length, Sectors->HeldFrom(Offset));
  }

  // The bytes of one block, as far as the image holds them.
  std::vector<uint8_t> ReadBlock(uint32_t Block) const {
    std::vector<uint8_t> Bytes(IsoBlockSize);
    Bytes.resize(Sectors->Read(uint64_t(Block) * IsoBlockSize, Bytes.data(), Bytes.size()));
    return Bytes;
  }

  // The SUSP entries of a record, continuation areas included.
  TSuspEntries SuspEntries(const TDirectoryRecord& Record) {
    TSuspEntries Entries;
    if (!SuspOffset || Record.SystemUseLength <= *SuspOffset) return Entries;
    ParseSuspEntries(Record.SystemUse + *SuspOffset, Record.SystemUseLength - *SuspOffset,
                     &Entries);
    for (int Hop = 0; Hop < MaxContinuations && Entries.Continuation; ++Hop) {
      const TSuspContinuation Area = *Entries.Continuation;
      Entries.Continuation.reset();
      // A continuation area lies within one block.
      if (Area.Offset >= IsoBlockSize || Area.Length > IsoBlockSize - Area.Offset) break;
      if (ContinuationBlock != Area.Block) {
        ContinuationBytes = ReadBlock(Area.Block);
        ContinuationBlock = Area.Block;
      }
      if (Area.Offset + Area.Length > ContinuationBytes.size()) break;
      ParseSuspEntries(ContinuationBytes.data() + Area.Offset, Area.Length, &Entries);
    }
    return Entries;
  }

  // The extent of a directory that Rock Ridge moved to Block: its length
  // is that of its own "." record, the first in its first block; one block
  // when that cannot be read, for the directory's reading to say why.
  TExtent MovedDirectory(uint32_t Block) const {
    const std::vector<uint8_t> First = ReadBlock(Block);
    TExtent Moved{Block, uint32_t(IsoBlockSize)};
    bool Seen = false;
    ForEachRecord(First.data(), First.size(), [&](const TDirectoryRecord& Record) {
      if (!Seen && Record.IsSelf()) Moved.Length = Record.Extent.Length;
      Seen = true;
    });
    return Moved;
  }

  // A file's fault: unsound when an extent lies past the volume or two
  // overlap, which would let a small image claim a file of any size;
  // beyond the image when its first extent is. Such a file is listed as a
  // file and cannot be opened, with the reason (this reader once listed
  // an unsound file as no file, and the walk passed over it unsaid). A
  // sound file that the end of the image cuts marks the disc Cut.
  TFileFault FileFault(const std::vector<TExtent>& Extents) {
    std::vector<std::pair<uint64_t, uint64_t>> Spans;
    uint64_t Claimed = 0;
    for (const TExtent& Extent : Extents) {
      if (Extent.Length == 0) continue;
      const uint64_t Start = uint64_t(Extent.Block) * IsoBlockSize;
      if (Start + Extent.Length > VolumeEnd) return TFileFault::BeyondVolume;
      Spans.emplace_back(Start, Start + Extent.Length);
      Claimed += Extent.Length;
    }
    std::sort(Spans.begin(), Spans.end());
    for (size_t I = 1; I < Spans.size(); ++I)
      if (Spans[I].first < Spans[I - 1].second) return TFileFault::Overlap;
    if (HeldSize(Extents) < Claimed) Cut = true;
    if (!Spans.empty() && Held(FirstStart(Extents), 1) == 0) return TFileFault::BeyondImage;
    return TFileFault::None;
  }

  // Where the first extent that holds bytes starts.
  static uint64_t FirstStart(const std::vector<TExtent>& Extents) {
    for (const TExtent& Extent : Extents)
      if (Extent.Length > 0) return uint64_t(Extent.Block) * IsoBlockSize;
    return 0;
  }

  // The bytes the image holds of a sound file, up to the first extent
  // that the end of the image cuts.
  uint64_t HeldSize(const std::vector<TExtent>& Extents) const {
    uint64_t Have = 0;
    for (const TExtent& Extent : Extents) {
      if (Extent.Length == 0) continue;
      const uint64_t Got = Held(uint64_t(Extent.Block) * IsoBlockSize, Extent.Length);
      Have += Got;
      if (Got < Extent.Length) break;
    }
    return Have;
  }

  // Reads directory D of Tree: its records become entries of the tree,
  // and the directories they name are added to the tree's list, each the
  // first time its first block is named (Entered).
  void ReadDirectory(TTree* Tree, uint32_t D, std::unordered_set<uint32_t>* Entered) {
    const TExtent Extent = Tree->Dirs[D].Extent;
    const uint32_t First = uint32_t(Tree->Entries.size());
    Tree->Dirs[D].First = First;
    std::string Fault;
    const uint64_t Start = uint64_t(Extent.Block) * IsoBlockSize;
    if (Start + Extent.Length > VolumeEnd) {
      Tree->Dirs[D].Fault = OutsideTheDisc;
      return;
    }
    const uint64_t Have = Held(Start, Extent.Length);
    if (Have < Extent.Length) {
      Cut = true;
      Fault = Drive ? DirectoryBeyondTheDisc : DirectoryBeyondTheImage;
    }
    const bool Joliet = Tree->Kind == JolietTree;
    bool Continuing = false;  // the last entry is a file with more extents
    std::string Last;         // the identifier of the last record
    size_t Moved = 0, Others = 0;
    bool Parsed = true;
    bool FirstRecord = true;
    auto Visit = [&](const TDirectoryRecord& Record) {
      // Rock Ridge announces itself in the primary root's "." record, the
      // first of the root.
      if (std::exchange(FirstRecord, false) && D == 0 && !Joliet && Record.IsSelf()) {
        SuspOffset = SuspStart(Record);
        Tree->RockRidge = SuspOffset.has_value();
      }
      if (Record.IsSelf() || Record.IsParent()) return;
      const TSuspEntries Susp = Joliet ? TSuspEntries() : SuspEntries(Record);
      std::string Identifier = StoredIdentifier(Record, Joliet);
      // A file larger than one extent allows is recorded as records of one
      // name, all but the last flagged multi-extent.
      if (Continuing && !(Record.Flags & DirectoryFlag) && Identifier == Last) {
        TTreeEntry& File = Tree->Entries.back();
        if (File.MoreCount < MaxExtents) {
          Tree->Extents.push_back(Record.Extent);
          ++File.MoreCount;
        }
        Continuing = (Record.Flags & MultiExtentFlag) != 0;
        return;
      }
      Continuing = false;
      // A moved directory is listed where its link is, not where it lies.
      if (Susp.Relocated) {
        ++Moved;
        return;
      }
      ++Others;
      TTreeEntry Entry;
      Last = Identifier;
      // A Joliet name of one odd byte holds no character. A Rock Ridge name
      // is kept whatever the rules: the pairing and the links read it.
      Tree->AddName(&Entry, Identifier.empty() ? "_" : Identifier,
                    Susp.Name ? *Susp.Name : std::string(), !Rules.RockRidgeNames);
      Entry.Hidden = (Record.Flags & HiddenFlag) != 0;
      std::optional<TExtent> Directory;
      if (Susp.ChildLink)
        Directory = MovedDirectory(*Susp.ChildLink);
      else if (Record.Flags & DirectoryFlag)
        Directory = Record.Extent;
      if (Directory) {
        Entry.Extent = *Directory;
        if (Entered->insert(Directory->Block).second) {
          Entry.Kind = TEntryKind::Directory;
          Entry.Index = uint32_t(Tree->Dirs.size());
          TTreeDir Child;
          Child.Extent = *Directory;
          Child.Parent = D;
          Tree->Dirs.push_back(std::move(Child));
        }
      } else if (!Susp.ChildLink && !(Record.Flags & AssociatedFlag) && !Record.Interleaved &&
                 !IsXaForm2(Record)) {
        // Associated files (resource forks) and interleaved or form 2
        // files are no plain files; they stay Other.
        Entry.Kind = TEntryKind::File;
        Entry.Extent = Record.Extent;
        Entry.Index = uint32_t(Tree->Extents.size());
        Continuing = !Susp.Link && (Record.Flags & MultiExtentFlag) != 0;
      }
      Tree->Entries.push_back(Entry);
      if (Susp.Link && Entry.Kind == TEntryKind::File) AddLink(Tree, D, *Susp.Link);
    };
    // Records never cross a block, so a block that cannot be read costs
    // its own records alone: the reading goes on after it.
    std::vector<uint8_t> Chunk;
    uint64_t Done = 0;
    bool AnyRead = Extent.Length == 0;
    while (Done < Have) {
      const size_t Wanted = size_t(std::min<uint64_t>(DirectoryChunk, Have - Done));
      Chunk.resize(Wanted);
      const size_t Got = Sectors->Read(Start + Done, Chunk.data(), Wanted);
      const bool Failed = Got < Wanted && !Sectors->LastReadError().empty();
      if (Failed && Fault.empty()) {
        Fault = Sectors->LastReadError();
        Tree->Dirs[D].Unreadable = true;
      }
      // Only whole blocks are parsed where a read failed inside one.
      const size_t Whole = Failed ? Got / IsoBlockSize * IsoBlockSize : Got;
      if (Whole > 0) {
        AnyRead = true;
        if (!ForEachRecord(Chunk.data(), Whole, Visit)) Parsed = false;
      }
      if (Failed) {
        Done += Whole + IsoBlockSize;  // past the block that failed
        continue;
      }
      Done += Got;
      if (Got < Wanted) break;  // the held data end
    }
    if (!Parsed && Fault.empty()) Fault = RecordDamaged;
    Tree->Dirs[D].Read = AnyRead;
    Tree->Dirs[D].Fault = std::move(Fault);
    Tree->Dirs[D].Count = uint32_t(Tree->Entries.size()) - First;
    for (uint32_t I = First; I < Tree->Entries.size(); ++I)
      if (Tree->Entries[I].Kind == TEntryKind::File)
        Tree->Entries[I].Fault = FileFault(Tree->FileExtents(Tree->Entries[I]));
    // A directory of the root that holds directories Rock Ridge moved
    // there and nothing else is the mastering tool's relocation folder,
    // which the original tree does not have.
    if (Tree->Dirs[D].Parent == 0 && SuspOffset && Moved > 0 && Others == 0) {
      const TTreeDir& Root = Tree->Dirs[0];
      for (uint32_t I = Root.First; I < Root.First + Root.Count; ++I)
        if (Tree->Entries[I].Child() == D) Tree->Entries[I].Hidden = true;
    }
  }

  // Reads the tree whose root is Root: every directory in the order found.
  void ReadTree(TTree* Tree, TTreeKind Kind, const TExtent& Root) {
    Tree->Present = true;
    Tree->Kind = Kind;
    TTreeDir First;
    First.Extent = Root;
    Tree->Dirs.push_back(First);
    std::unordered_set<uint32_t> Entered = {Root.Block};
    for (uint32_t D = 0; D < Tree->Dirs.size(); ++D) ReadDirectory(Tree, D, &Entered);
    Tree->Entries.shrink_to_fit();
    Tree->Names.shrink_to_fit();
  }

  // The combined tree of P and J, made from the root down: each combined
  // directory from its copies, its subdirectories added to the list.
  void Merge(const TTree& P, const TTree& J) {
    // A directory of the combined tree to make, and the directory of each
    // tree it is made from (NoIndex where a tree does not hold it).
    struct TWork {
      uint32_t Merged, Primary, Joliet;
    };
    Dirs.clear();
    Dirs.emplace_back();
    std::vector<TWork> Pending = {{0, P.Present ? 0 : NoIndex, J.Present ? 0 : NoIndex}};
    while (!Pending.empty()) {
      const TWork Work = Pending.back();
      Pending.pop_back();
      TMergedDir Merged =
          MergeDirectory(P, Work.Primary, J, Work.Joliet, Rules.RockRidgeNames, Rules.HideDotNames);
      std::vector<TNode> Nodes;
      Nodes.reserve(Merged.Entries.size());
      for (const TMergedEntry& Entry : Merged.Entries) {
        const TTree* Tree = nullptr;
        const TTreeEntry& Record = DataOf(P, J, Entry, &Tree);
        TNode Node;
        Node.NameAt = Entry.NameAt;
        Node.NameLength = Entry.NameLength;
        Node.Kind = Record.Kind;
        Node.Hidden = Entry.Hidden;
        Node.Fault = Record.Fault;
        Node.Extent = Record.Extent;
        if (Record.Kind == TEntryKind::File) {
          const std::vector<TExtent> All = Tree->FileExtents(Record);
          Node.Size = Record.Fault == TFileFault::None ? HeldSize(All) : Tree->Claimed(Record);
        }
        if (Record.MoreCount > 0) {
          Node.Index = uint32_t(Extents.size());
          Node.MoreCount = Record.MoreCount;
          Extents.insert(Extents.end(), Tree->Extents.begin() + Record.Index,
                         Tree->Extents.begin() + Record.Index + Record.MoreCount);
        }
        if (Node.Kind == TEntryKind::Directory) {
          Node.Index = uint32_t(Dirs.size());
          Dirs.emplace_back();
          Pending.push_back({Node.Index, P.Child(Entry.Pair.Primary), J.Child(Entry.Pair.Joliet)});
        }
        Nodes.push_back(Node);
      }
      Dirs[Work.Merged] = {std::move(Merged.Names), std::move(Nodes), std::move(Merged.Fault),
                           Merged.Listable};
    }
  }

  // The names of Path below the source argument; false when Path is
  // neither the source argument nor below it.
  bool SplitPath(const std::string& Path, std::vector<std::string_view>* Names) const {
    Names->clear();
    if (Path.compare(0, Source.size(), Source) != 0) return false;
    if (Path.size() == Source.size()) return true;
    if (!IsPathSeparator(Path[Source.size()])) return false;
    size_t Start = Source.size() + 1;
    while (true) {
      size_t End = Start;
      while (End < Path.size() && !IsPathSeparator(Path[End])) ++End;
      if (End == Start) return false;
      Names->push_back(std::string_view(Path).substr(Start, End - Start));
      if (End == Path.size()) return true;
      Start = End + 1;
    }
  }

  // The entry Name of directory Dir; null when it has none.
  const TNode* FindNode(uint32_t Dir, std::string_view Name) const {
    const TDir& In = Dirs[Dir];
    auto It = std::lower_bound(
        In.Nodes.begin(), In.Nodes.end(), Name,
        [&In](const TNode& Node, std::string_view N) { return In.Name(Node) < N; });
    return It != In.Nodes.end() && In.Name(*It) == Name ? &*It : nullptr;
  }

  // The directory that Path leads to; NoIndex when it leads to none.
  uint32_t FindDirectory(const std::string& Path) {
    if (CachedDir != NoIndex && Path == CachedPath) return CachedDir;
    std::vector<std::string_view> Names;
    if (!SplitPath(Path, &Names)) return NoIndex;
    uint32_t Dir = 0;
    for (const std::string_view Name : Names) {
      const TNode* Node = FindNode(Dir, Name);
      if (!Node || Node->Kind != TEntryKind::Directory) return NoIndex;
      Dir = Node->Index;
    }
    CachedPath = Path;
    CachedDir = Dir;
    return Dir;
  }

  // The entry Path names; null when there is none.
  const TNode* FindEntry(const std::string& Path) {
    const size_t Start = NameStart(Path);
    if (Start <= Source.size()) return nullptr;
    const uint32_t Dir = FindDirectory(Path.substr(0, Start - 1));
    if (Dir == NoIndex || Start == Path.size()) return nullptr;
    return FindNode(Dir, std::string_view(Path).substr(Start));
  }

  // Reads the volume through the descriptors of its set that read, and the
  // whole tree. False, with the reason, when no descriptor of the volume
  // reads or it has no tree that can be read.
  bool ReadVolume(uint32_t StartBlock, std::string* Error) {
    const TDescriptorSet Set = ReadDescriptorSet(*Sectors, StartBlock);
    if (!Set.Reads()) {
      *Error = WhyNoTree(Set);
      return false;
    }
    const std::optional<TVolumeDescriptor>& Iso = Set.IsoTree();
    const uint64_t VolumeStart = uint64_t(StartBlock) * IsoBlockSize;
    VolumeEnd = VolumeStart + (Iso ? Iso->VolumeBytes : Set.Joliet->VolumeBytes);
    // A tree is read when the image holds its root's first block; a drive
    // is asked.
    auto Readable = [this](const std::optional<TVolumeDescriptor>& Volume) {
      if (!Volume || Volume->Root.Length == 0) return false;
      const uint64_t At = uint64_t(Volume->Root.Block) * IsoBlockSize;
      if (Held(At, IsoBlockSize) != IsoBlockSize) return false;
      // A drive is read; a read that fails keeps its reason: the tree is
      // read, and its root directory says why it cannot be listed.
      uint8_t First[IsoBlockSize];
      return !Drive || Sectors->Read(At, First, IsoBlockSize) == IsoBlockSize ||
             !Sectors->LastReadError().empty();
    };
    const bool Joliet = Readable(Set.Joliet), Plain = Readable(Iso);
    if (!Joliet && !Plain) {
      *Error = std::string("The root directory lies beyond the end of the ") +
               (Drive ? "disc" : "image");
      return false;
    }
    if (Set.LostBlock)
      Warnings.push_back(DescribeLoss(Set) + "; " + DescribeTreesRead(Set, Plain, Joliet));
    TTree P, J;
    if (Plain) ReadTree(&P, PrimaryTree, Iso->Root);
    ResolveLinks(&P);
    if (Joliet) ReadTree(&J, JolietTree, Set.Joliet->Root);
    IndexTrees(&P, &J);
    Merge(P, J);
    if (Cut) {
      const uint64_t Volume = VolumeEnd - VolumeStart, ImageEnd = Sectors->Size();
      const uint64_t Have = std::min(Volume, ImageEnd > VolumeStart ? ImageEnd - VolumeStart : 0);
      Warnings.push_back(std::string(Drive ? "the disc" : "the image") +
                         " is cut short: it holds " + std::to_string(Have) + " of the " +
                         std::to_string(Volume) + " bytes of its volume");
    }
    return true;
  }
};

TDiscImageMedia::TDiscImageMedia(std::unique_ptr<TDisc> Disc) : Disc(std::move(Disc)) {}

TDiscImageMedia::~TDiscImageMedia() = default;

std::unique_ptr<TDiscImageMedia> TDiscImageMedia::Open(TSourceMedia& Files,
                                                       const std::string& Source,
                                                       std::string* Error, bool Drive,
                                                       const TListingRules& Rules) {
  try {
    auto Disc = std::make_unique<TDisc>();
    Disc->Source = Source;
    Disc->Rules = Rules;
    TImageFile Image = OpenImageFile(Files, Source, Drive, Error);
    if (!Image.Sectors) return nullptr;
    Disc->Sectors = std::move(Image.Sectors);
    Disc->Drive = Image.Drive;
    Disc->Descriptor = std::move(Image.Descriptor);
    Disc->Salvage = std::move(Image.Salvage);
    if (!Image.Warning.empty()) Disc->Warnings.push_back(std::move(Image.Warning));
    if (!Disc->ReadVolume(Image.VolumeStart, Error)) return nullptr;
    return std::unique_ptr<TDiscImageMedia>(new TDiscImageMedia(std::move(Disc)));
  } catch (...) {
    *Error = std::strerror(ENOMEM);
    return nullptr;
  }
}

TSourceKind TDiscImageMedia::Kind() const {
  return Disc->Drive ? TSourceKind::Optical : TSourceKind::Disk;
}

std::vector<std::string> TDiscImageMedia::Warnings() const { return Disc->Warnings; }

std::string TDiscImageMedia::Descriptor() const { return Disc->Descriptor; }

uint64_t TDiscImageMedia::CorrectedSectors() const { return Disc->Sectors->CorrectedSectors(); }

void TDiscImageMedia::WatchSalvage(TSalvageWatch* Watch) { Disc->Salvage->Watch(Watch); }

bool TDiscImageMedia::ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Listing,
                                    std::string* Error) {
  Listing->clear();
  Error->clear();
  try {
    const uint32_t Found = Disc->FindDirectory(Dir);
    if (Found == NoIndex) {
      *Error = std::strerror(ENOENT);
      return false;
    }
    const TDir& Listed = Disc->Dirs[Found];
    *Error = Listed.Fault;
    if (!Listed.Listable) return false;
    Listing->reserve(Listed.Nodes.size());
    for (const TNode& Node : Listed.Nodes)
      Listing->push_back(ListingEntry(Listed.Name(Node), Node));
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
    const TNode* Node = Disc->FindEntry(Path);
    if (!Node) {
      *Error = std::strerror(ENOENT);
      return nullptr;
    }
    if (Node->Kind != TEntryKind::File) {
      *Error = Node->Kind == TEntryKind::Directory ? std::strerror(EISDIR) : "Not a regular file";
      return nullptr;
    }
    switch (Node->Fault) {
      case TFileFault::BeyondImage:
        *Error = Disc->Drive ? BeyondTheDisc : BeyondTheImage;
        return nullptr;
      case TFileFault::BeyondVolume:
        *Error = BeyondTheVolume;
        return nullptr;
      case TFileFault::Overlap:
        *Error = ExtentsOverlap;
        return nullptr;
      case TFileFault::None:
        break;
    }
    std::vector<TExtent> Extents = {Node->Extent};
    Extents.insert(Extents.end(), Disc->Extents.begin() + Node->Index,
                   Disc->Extents.begin() + Node->Index + Node->MoreCount);
    return std::make_unique<TDiscFile>(Disc->Sectors, std::move(Extents), Node->Size);
  } catch (...) {
    *Error = std::strerror(ENOMEM);
    return nullptr;
  }
}

bool TDiscImageMedia::LookupFile(const std::string& Path, TDirEntry* Entry) {
  try {
    const TNode* Node = Disc->FindEntry(Path);
    if (!Node || Node->Kind != TEntryKind::File) return false;
    *Entry = ListingEntry(NamePart(Path), *Node);
    return true;
  } catch (...) {
    return false;
  }
}
