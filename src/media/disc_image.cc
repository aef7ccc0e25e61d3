// How the disc is read.
//
// Open reads the descriptors of the volume that the image file chose (a
// later session's on a disc of several, at the address its track has on
// the disc), then the whole tree, once: every directory of the primary
// tree (with Rock Ridge where its root's "." record announces it) and of
// the Joliet tree, each directory's blocks read once and parsed as they
// come, the listings kept. Only first blocks are read before: the primary
// root's by the search for where an image's volume starts, each root's on
// a drive to learn whether its tree can be read, and that of a directory
// Rock Ridge moved where its link is found, for the directory's length.
// After Open no directory is read again: a path is found level by level
// by a binary search of each sorted listing.
//
// The two trees combine into one. Their roots correspond. In two
// corresponding directories, files correspond by their first block and
// size, as a multiset (hard links and empty files share extents), those
// of alike names first. Subdirectories correspond where their subtrees
// hold a file of the same block and size that no other file of either
// tree has (each directory keeps a sample of the smallest such pairs in
// its subtree, and each pair of one tree's sample counts for the directory
// of the other tree that holds it); the rest pair by elimination (the one
// left on each side, when one of the two holds no file), then by name.
// What corresponds is one entry; what one tree holds alone is an entry of
// its own, named as its tree names it. A directory of the combined tree
// holds the entries of both trees' copies of it, so that where one copy
// cannot be read, the other's stand in.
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
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "media/image_file.h"
#include "media/iso9660.h"
#include "media/sector_source.h"
#include "os/path.h"
#include "os/text.h"

namespace {

// Limits against damaged images: a multi-extent file keeps at most
// MaxExtents parts, and a record's SUSP entries are followed through at
// most MaxContinuations areas.
constexpr size_t MaxExtents = 4096;
constexpr int MaxContinuations = 8;
// Bytes of a directory read and parsed in one go: a listing grows with
// the records that parse, never with a length the disc claims.
constexpr size_t DirectoryChunk = 64 * IsoBlockSize;
// The pairs of first block and size that a directory keeps of the files
// of its subtree, to find its counterpart in the other tree.
constexpr size_t SampleSize = 4;
constexpr uint32_t None = UINT32_MAX;

// Why a file cannot be opened.
const char BeyondTheImage[] = "The file lies beyond the end of the image";
const char BeyondTheVolume[] = "The file lies beyond the end of its volume";
const char ExtentsOverlap[] = "Its extents overlap";
// Why a directory cannot be listed, or not whole.
const char OutsideTheDisc[] = "the directory lies outside the disc";
const char DirectoryBeyondTheImage[] = "the directory lies beyond the end of the image";
const char RecordDamaged[] = "a directory record is damaged";

enum class TFileFault : uint8_t { None, BeyondImage, BeyondVolume, Overlap };

// A file of the disc: its extents read one after the other, as far as the
// image holds them.
class TDiscFile : public TSourceFile {
 public:
  TDiscFile(std::shared_ptr<TSectorSource> Sectors, std::vector<TExtent> Extents, uint64_t Size)
      : Sectors(std::move(Sectors)), Extents(std::move(Extents)), FileSize(Size) {}

  uint64_t Size() const override { return FileSize; }

  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    return Read(Position, Buffer, Count, false);
  }
  // Reads the file's extents, past the cache when asked to. A unit that
  // an extent's end cuts inside a sector (only a damaged disc's extents
  // end there) has no whole sectors to read past the cache, and is read
  // through it.
  size_t Read(uint64_t Position, void* Buffer, size_t Count, bool PastCache) {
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
          const bool Whole = OnDisc % IsoBlockSize == 0 && Wanted % IsoBlockSize == 0 &&
                             reinterpret_cast<uintptr_t>(Out + Done) % IsoBlockSize == 0;
          const size_t Got = PastCache && Whole ? Sectors->ReadPastCache(OnDisc, Out + Done, Wanted)
                                                : Sectors->Read(OnDisc, Out + Done, Wanted);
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
  // cache where the image has such a read.
  TFailureUnit FailureUnit() const override { return Sectors->Unit(); }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return Read(Position, Buffer, Count, true);
  }

 private:
  std::shared_ptr<TSectorSource> Sectors;
  std::vector<TExtent> Extents;
  uint64_t FileSize;
  std::string Failure;
};

// A file's data as one key: its first block and its size.
struct TKey {
  uint32_t Block = 0;
  uint64_t Size = 0;
  bool operator<(const TKey& Other) const {
    return Block != Other.Block ? Block < Other.Block : Size < Other.Size;
  }
  bool operator==(const TKey& Other) const { return Block == Other.Block && Size == Other.Size; }
};

enum TTreeKind { PrimaryTree = 0, JolietTree = 1 };

// An entry of one tree's directory, as its records give it.
struct TTreeEntry {
  TExtent Extent;  // a file's first extent, a directory's extent
  uint32_t NameAt = 0;
  // A file's further extents, in the tree's Extents; an entered
  // directory's place in the tree's Dirs.
  uint32_t Index = 0;
  uint16_t NameLength = 0;
  uint16_t MoreCount = 0;
  TEntryKind Kind = TEntryKind::Other;
  bool Hidden = false;     // the existence flag, or the relocation folder
  bool RockRidge = false;  // the name is its Rock Ridge name
  TFileFault Fault = TFileFault::None;

  uint32_t Child() const { return Kind == TEntryKind::Directory ? Index : None; }
};

// A directory of one tree: its extent, its entries and what was wrong.
struct TTreeDir {
  TExtent Extent;
  uint32_t Parent = None;
  uint32_t First = 0, Count = 0;  // its entries, in the tree's Entries
  std::string Fault;              // why it was not read whole; empty when it was
  bool Unreadable = false;        // the fault is a sector that could not be read
  bool Read = false;              // it could be read, if only in part
  // Its place in a depth-first order of the tree and the end of its
  // subtree's places; whether its subtree holds a non-empty file, and the
  // smallest keys of such files that no other file of the tree has.
  uint32_t Pre = 0, End = 0;
  bool HoldsFiles = false;
  std::array<TKey, SampleSize> Sample{};
  uint8_t Sampled = 0;
};

struct TTree {
  bool Present = false;
  TTreeKind Kind = PrimaryTree;
  std::string Names;  // the entries' names, one after the other
  std::vector<TTreeEntry> Entries;
  std::vector<TTreeDir> Dirs;    // the root first
  std::vector<TExtent> Extents;  // further extents of multi-extent files
  // The key of every non-empty file whose key is in a sample of either
  // tree, with the place of its directory, in order of keys.
  std::vector<std::pair<TKey, uint32_t>> Holders;

  std::string_view Name(const TTreeEntry& Entry) const {
    return {Names.data() + Entry.NameAt, Entry.NameLength};
  }
  // A file's extents, and its bytes as they claim them.
  std::vector<TExtent> FileExtents(const TTreeEntry& Entry) const {
    std::vector<TExtent> All = {Entry.Extent};
    All.insert(All.end(), Extents.begin() + Entry.Index,
               Extents.begin() + Entry.Index + Entry.MoreCount);
    return All;
  }
  uint64_t Claimed(const TTreeEntry& Entry) const {
    uint64_t Bytes = Entry.Extent.Length;
    for (uint32_t I = Entry.Index; I < Entry.Index + Entry.MoreCount; ++I)
      Bytes += Extents[I].Length;
    return Bytes;
  }
  TKey Key(const TTreeEntry& Entry) const { return {Entry.Extent.Block, Claimed(Entry)}; }
};

// An entry of the combined tree.
struct TNode {
  TExtent Extent;  // a file's first extent
  uint64_t Size = 0;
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

bool EqualIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return AsciiUpperCase(X) == AsciiUpperCase(Y);
         });
}

bool LessIgnoringCase(std::string_view A, std::string_view B) {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return uint8_t(AsciiUpperCase(X)) < uint8_t(AsciiUpperCase(Y));
  });
}

}  // namespace

struct TDiscImageMedia::TDisc {
  std::string Source;
  std::shared_ptr<TSectorSource> Sectors;
  bool Drive = false;
  // Where the volume's blocks end on the disc, in bytes.
  uint64_t VolumeEnd = 0;
  std::string Warning;
  // The raw sectors corrected while the trees were read.
  uint64_t CorrectedAtOpen = 0;
  // Where a record's SUSP entries begin in its system use area, when the
  // primary tree carries them (Rock Ridge), and whether its names are read.
  std::optional<size_t> SuspOffset;
  bool RockRidgeNames = false;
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
  uint32_t CachedDir = None;

  // The bytes the image holds from Offset on, up to Length; all of them on
  // a drive, whose size says nothing about the disc in it (its reads say
  // where the disc ends).
  uint64_t Held(uint64_t Offset, uint64_t Length) const {
    return Drive ? Length : std::min(Length, Sectors->HeldFrom(Offset));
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
    for (const TExtent& Extent : Extents) {
      if (Extent.Length == 0) continue;
      const uint64_t Start = uint64_t(Extent.Block) * IsoBlockSize;
      if (Start + Extent.Length > VolumeEnd) return TFileFault::BeyondVolume;
      Spans.emplace_back(Start, Start + Extent.Length);
    }
    std::sort(Spans.begin(), Spans.end());
    for (size_t I = 1; I < Spans.size(); ++I)
      if (Spans[I].first < Spans[I - 1].second) return TFileFault::Overlap;
    if (HeldSize(Extents) < ClaimedSize(Extents)) Cut = true;
    if (!Spans.empty() && Held(FirstStart(Extents), 1) == 0) return TFileFault::BeyondImage;
    return TFileFault::None;
  }

  static uint64_t ClaimedSize(const std::vector<TExtent>& Extents) {
    uint64_t Bytes = 0;
    for (const TExtent& Extent : Extents) Bytes += Extent.Length;
    return Bytes;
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
      Fault = DirectoryBeyondTheImage;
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
        RockRidgeNames = SuspOffset && RockRidgeNamesAreRead;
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
      // A Joliet name of one odd byte holds no character.
      std::string Name = Identifier.empty() ? "_" : std::move(Identifier);
      if (RockRidgeNames && Susp.Name && !Susp.Name->empty()) {
        Name = RockRidgeName(*Susp.Name);
        Entry.RockRidge = true;
      }
      Entry.NameAt = uint32_t(Tree->Names.size());
      Entry.NameLength = uint16_t(std::min<size_t>(Name.size(), UINT16_MAX));
      Tree->Names.append(Name, 0, Entry.NameLength);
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
        Continuing = (Record.Flags & MultiExtentFlag) != 0;
      }
      Tree->Entries.push_back(Entry);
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

  // The places and samples by which the directories of two trees are
  // matched. A sample holds only keys that one file of the tree has: a key
  // that hard links or a deduplicating tool give several files says
  // nothing about which directory is which.
  static void IndexTree(TTree* Tree) {
    std::vector<TTreeDir>& Dirs = Tree->Dirs;
    // Places in depth-first order, the subtree's places following.
    uint32_t Place = 0;
    std::vector<std::pair<uint32_t, uint32_t>> Stack = {{0, 0}};  // directory, next entry
    Dirs[0].Pre = Place++;
    while (!Stack.empty()) {
      const uint32_t D = Stack.back().first;
      if (Stack.back().second == Dirs[D].Count) {
        Dirs[D].End = Place;
        Stack.pop_back();
        continue;
      }
      const uint32_t Child = Tree->Entries[Dirs[D].First + Stack.back().second++].Child();
      if (Child == None) continue;
      Dirs[Child].Pre = Place++;
      Stack.emplace_back(Child, 0);
    }
    std::vector<TKey> All;
    for (const TTreeEntry& Entry : Tree->Entries)
      if (Entry.Kind == TEntryKind::File && Tree->Claimed(Entry) > 0)
        All.push_back(Tree->Key(Entry));
    std::sort(All.begin(), All.end());
    auto Once = [&All](const TKey& Key) {
      const auto Range = std::equal_range(All.begin(), All.end(), Key);
      return Range.second - Range.first == 1;
    };
    // Samples from the leaves up: a directory comes after its parent in
    // the list.
    std::vector<TKey> Keys;
    for (uint32_t D = uint32_t(Dirs.size()); D-- > 0;) {
      Keys.clear();
      for (uint32_t I = Dirs[D].First; I < Dirs[D].First + Dirs[D].Count; ++I) {
        const TTreeEntry& Entry = Tree->Entries[I];
        if (Entry.Kind == TEntryKind::File && Tree->Claimed(Entry) > 0) {
          Dirs[D].HoldsFiles = true;
          if (Once(Tree->Key(Entry))) Keys.push_back(Tree->Key(Entry));
        }
        if (Entry.Child() == None) continue;
        const TTreeDir& Child = Dirs[Entry.Child()];
        Dirs[D].HoldsFiles = Dirs[D].HoldsFiles || Child.HoldsFiles;
        Keys.insert(Keys.end(), Child.Sample.begin(), Child.Sample.begin() + Child.Sampled);
      }
      std::sort(Keys.begin(), Keys.end());
      Keys.erase(std::unique(Keys.begin(), Keys.end()), Keys.end());
      Dirs[D].Sampled = uint8_t(std::min(Keys.size(), SampleSize));
      std::copy_n(Keys.begin(), Dirs[D].Sampled, Dirs[D].Sample.begin());
    }
  }

  // The holders in Tree of the keys in Sampled (sorted): the files that
  // have them, with the places of their directories.
  static void HoldSampled(TTree* Tree, const std::vector<TKey>& Sampled) {
    for (const TTreeDir& Dir : Tree->Dirs)
      for (uint32_t I = Dir.First; I < Dir.First + Dir.Count; ++I) {
        const TTreeEntry& Entry = Tree->Entries[I];
        if (Entry.Kind != TEntryKind::File || Tree->Claimed(Entry) == 0) continue;
        const TKey Key = Tree->Key(Entry);
        if (std::binary_search(Sampled.begin(), Sampled.end(), Key))
          Tree->Holders.emplace_back(Key, Dir.Pre);
      }
    std::sort(Tree->Holders.begin(), Tree->Holders.end());
  }

  // Whether one file of Tree, and no other, has Key; *Found is then its
  // place in Holders.
  static bool HeldOnce(const TTree& Tree, const TKey& Key,
                       std::vector<std::pair<TKey, uint32_t>>::const_iterator* Found = nullptr) {
    auto It = std::lower_bound(Tree.Holders.begin(), Tree.Holders.end(),
                               std::make_pair(Key, uint32_t(0)));
    if (Found) *Found = It;
    return It != Tree.Holders.end() && It->first == Key &&
           (It + 1 == Tree.Holders.end() || !((It + 1)->first == Key));
  }

  // How a name of the primary tree and one of the Joliet tree are alike:
  // 2 equal, 1 equal but for case, 0 not.
  static int Likeness(std::string_view A, std::string_view B) {
    return A == B ? 2 : EqualIgnoringCase(A, B) ? 1 : 0;
  }

  // The name an entry of one tree goes by in that tree.
  static std::string_view TreeName(const TTree& Tree, const TTreeEntry& Entry) {
    const std::string_view Stored = Tree.Name(Entry);
    if (Tree.Kind == JolietTree) return JolietName(Stored);
    return Entry.RockRidge ? Stored : IsoName(Stored);
  }

  // A pair of entries, one of each tree's directory, or one alone.
  struct TPair {
    uint32_t Primary = None, Joliet = None;
  };

  // Pairs the files (and other entries that are no directories) of two
  // corresponding directories by key, as a multiset. Among the entries of
  // one key (hard links, empty files), those of names alike pair first
  // where the key has few; the rest pair in the order of the records,
  // which each tree keeps sorted by its names. Entries of one key hold the
  // same bytes, so how they pair changes names only.
  static void PairFiles(const TTree& P, const TTreeDir& PDir, const TTree& J, const TTreeDir& JDir,
                        bool Others, std::vector<TPair>* Pairs) {
    // An entry's key and its place in its tree's entries.
    struct TItem {
      uint64_t Size;
      uint32_t Block;
      uint32_t Entry;
      bool operator<(const TItem& Other) const {
        return Block != Other.Block ? Block < Other.Block : Size < Other.Size;
      }
      bool SameKey(const TItem& Other) const { return Block == Other.Block && Size == Other.Size; }
    };
    // Files, or the other entries, in order of keys.
    auto Collect = [Others](const TTree& Tree, const TTreeDir& Dir) {
      std::vector<TItem> Found;
      for (uint32_t I = Dir.First; I < Dir.First + Dir.Count; ++I) {
        const TTreeEntry& E = Tree.Entries[I];
        if (E.Kind == TEntryKind::File && !Others)
          Found.push_back({Tree.Claimed(E), E.Extent.Block, I});
        else if (E.Kind == TEntryKind::Other && Others)
          Found.push_back({E.Extent.Length, E.Extent.Block, I});
      }
      std::stable_sort(Found.begin(), Found.end());
      return Found;
    };
    const std::vector<TItem> PItems = Collect(P, PDir), JItems = Collect(J, JDir);
    // Few enough entries of one key to pair by name.
    constexpr size_t FewOfAKey = 64;
    size_t A = 0, B = 0;
    while (A < PItems.size() || B < JItems.size()) {
      if (B == JItems.size() || (A < PItems.size() && PItems[A] < JItems[B])) {
        Pairs->push_back({PItems[A++].Entry, None});
        continue;
      }
      if (A == PItems.size() || JItems[B] < PItems[A]) {
        Pairs->push_back({None, JItems[B++].Entry});
        continue;
      }
      // The entries of one key on both sides.
      size_t AEnd = A, BEnd = B;
      while (AEnd < PItems.size() && PItems[AEnd].SameKey(PItems[A])) ++AEnd;
      while (BEnd < JItems.size() && JItems[BEnd].SameKey(JItems[B])) ++BEnd;
      if (AEnd - A == 1 && BEnd - B == 1) {
        Pairs->push_back({PItems[A++].Entry, JItems[B++].Entry});
        continue;
      }
      std::vector<uint32_t> PLeft, JLeft;
      for (size_t I = A; I < AEnd; ++I) PLeft.push_back(PItems[I].Entry);
      for (size_t I = B; I < BEnd; ++I) JLeft.push_back(JItems[I].Entry);
      if (PLeft.size() > 1 && JLeft.size() > 1 && PLeft.size() <= FewOfAKey &&
          JLeft.size() <= FewOfAKey) {
        for (uint32_t& PI : PLeft) {
          const std::string_view Name = TreeName(P, P.Entries[PI]);
          for (uint32_t& JI : JLeft) {
            if (JI == None || !EqualIgnoringCase(Name, TreeName(J, J.Entries[JI]))) continue;
            Pairs->push_back({PI, JI});
            PI = JI = None;
            break;
          }
        }
      }
      std::vector<uint32_t> PRest, JRest;
      for (const uint32_t PI : PLeft)
        if (PI != None) PRest.push_back(PI);
      for (const uint32_t JI : JLeft)
        if (JI != None) JRest.push_back(JI);
      for (size_t I = 0; I < std::max(PRest.size(), JRest.size()); ++I)
        Pairs->push_back({I < PRest.size() ? PRest[I] : None, I < JRest.size() ? JRest[I] : None});
      A = AEnd;
      B = BEnd;
    }
  }

  // Pairs the subdirectories of two corresponding directories: by the
  // files their subtrees hold alike, then the one left on each side when
  // one of the two holds no file at all, then by name.
  static void PairDirectories(const TTree& P, const TTreeDir& PDir, const TTree& J,
                              const TTreeDir& JDir, std::vector<TPair>* Pairs) {
    // In depth-first order, which is that of the entries.
    auto Collect = [](const TTree& Tree, const TTreeDir& Dir) {
      std::vector<uint32_t> Found;
      for (uint32_t I = Dir.First; I < Dir.First + Dir.Count; ++I)
        if (Tree.Entries[I].Kind == TEntryKind::Directory) Found.push_back(I);
      return Found;
    };
    const std::vector<uint32_t> PSubs = Collect(P, PDir), JSubs = Collect(J, JDir);
    std::vector<uint32_t> PMate(PSubs.size(), None), JMate(JSubs.size(), None);
    auto Sub = [](const TTree& Tree, const std::vector<uint32_t>& Subs, uint32_t I) -> auto& {
      return Tree.Dirs[Tree.Entries[Subs[I]].Child()];
    };
    // The subdirectory (in Subs) whose subtree holds the directory at Place.
    auto Holding = [&Sub](const TTree& Tree, const std::vector<uint32_t>& Subs, uint32_t Place) {
      auto It = std::upper_bound(Subs.begin(), Subs.end(), Place, [&](uint32_t At, uint32_t I) {
        return At < Tree.Dirs[Tree.Entries[I].Child()].Pre;
      });
      if (It == Subs.begin()) return None;
      const uint32_t Found = uint32_t(It - 1 - Subs.begin());
      return Place < Sub(Tree, Subs, Found).End ? Found : None;
    };
    // Each key of one side's samples that one file of the other tree has
    // counts for the pair of its directory and the one holding that file.
    std::vector<std::pair<uint32_t, uint32_t>> Votes;  // (in PSubs, in JSubs)
    auto Vote = [&](const TTree& From, const std::vector<uint32_t>& FromSubs, const TTree& To,
                    const std::vector<uint32_t>& ToSubs, bool FromPrimary) {
      for (uint32_t S = 0; S < FromSubs.size(); ++S) {
        const TTreeDir& Dir = Sub(From, FromSubs, S);
        for (uint8_t K = 0; K < Dir.Sampled; ++K) {
          std::vector<std::pair<TKey, uint32_t>>::const_iterator It;
          if (!HeldOnce(To, Dir.Sample[K], &It)) continue;
          const uint32_t Other = Holding(To, ToSubs, It->second);
          if (Other != None)
            Votes.push_back(FromPrimary ? std::make_pair(S, Other) : std::make_pair(Other, S));
        }
      }
    };
    Vote(P, PSubs, J, JSubs, true);
    Vote(J, JSubs, P, PSubs, false);
    std::sort(Votes.begin(), Votes.end());
    auto NameOf = [&](bool Primary, uint32_t I) {
      return Primary ? TreeName(P, P.Entries[PSubs[I]]) : TreeName(J, J.Entries[JSubs[I]]);
    };
    struct TScore {
      uint32_t PI, JI, Count;
      int Alike;
    };
    std::vector<TScore> Scores;
    for (size_t I = 0; I < Votes.size();) {
      size_t End = I;
      while (End < Votes.size() && Votes[End] == Votes[I]) ++End;
      const auto [PI, JI] = Votes[I];
      Scores.push_back({PI, JI, uint32_t(End - I), Likeness(NameOf(true, PI), NameOf(false, JI))});
      I = End;
    }
    std::stable_sort(Scores.begin(), Scores.end(), [](const TScore& A, const TScore& B) {
      return A.Count != B.Count ? A.Count > B.Count : A.Alike > B.Alike;
    });
    auto Mate = [&](uint32_t PI, uint32_t JI) {
      PMate[PI] = JI;
      JMate[JI] = PI;
    };
    for (const TScore& Score : Scores)
      if (PMate[Score.PI] == None && JMate[Score.JI] == None) Mate(Score.PI, Score.JI);
    std::vector<uint32_t> PLeft, JLeft;
    for (uint32_t I = 0; I < PSubs.size(); ++I)
      if (PMate[I] == None) PLeft.push_back(I);
    for (uint32_t I = 0; I < JSubs.size(); ++I)
      if (JMate[I] == None) JLeft.push_back(I);
    // Two that both hold files, none alike, are two directories.
    if (PLeft.size() == 1 && JLeft.size() == 1 &&
        (!Sub(P, PSubs, PLeft[0]).HoldsFiles || !Sub(J, JSubs, JLeft[0]).HoldsFiles)) {
      Mate(PLeft[0], JLeft[0]);
    } else if (!PLeft.empty() && !JLeft.empty()) {
      // By name: equal names first, then names equal but for case.
      std::sort(JLeft.begin(), JLeft.end(), [&](uint32_t A, uint32_t B) {
        return LessIgnoringCase(NameOf(false, A), NameOf(false, B));
      });
      for (const int Wanted : {2, 1}) {
        for (const uint32_t PI : PLeft) {
          if (PMate[PI] != None) continue;
          const std::string_view Name = NameOf(true, PI);
          auto It = std::lower_bound(JLeft.begin(), JLeft.end(), Name,
                                     [&](uint32_t JI, std::string_view N) {
                                       return LessIgnoringCase(NameOf(false, JI), N);
                                     });
          for (; It != JLeft.end() && EqualIgnoringCase(NameOf(false, *It), Name); ++It) {
            if (JMate[*It] == None && Likeness(Name, NameOf(false, *It)) >= Wanted) {
              Mate(PI, *It);
              break;
            }
          }
        }
      }
    }
    for (uint32_t I = 0; I < PSubs.size(); ++I)
      Pairs->push_back({PSubs[I], PMate[I] == None ? None : JSubs[PMate[I]]});
    for (uint32_t I = 0; I < JSubs.size(); ++I)
      if (JMate[I] == None) Pairs->push_back({None, JSubs[I]});
  }

  // A directory of the combined tree to make, and the directory of each
  // tree it is made from (None where a tree does not hold it).
  struct TWork {
    uint32_t Merged, Primary, Joliet;
  };
  // Makes the combined directory Work.Merged from directory Work.Primary
  // of P and Work.Joliet of J: its entries named and sorted, its
  // subdirectories added to the disc's list and to Pending.
  void MergeDirectory(const TTree& P, const TTree& J, const TWork& Work,
                      std::vector<TWork>* Pending) {
    const TTree* Trees[2] = {&P, &J};
    const uint32_t Copies[2] = {Work.Primary, Work.Joliet};
    // A damaged disc: a directory whose sectors one tree's copy cannot
    // read is read from the other tree's copy, and the sectors lost cost
    // nothing then; only when no copy is whole is that said. A copy that
    // is wrong in itself (outside the disc, a damaged record) is said
    // whatever the other holds.
    std::string Fault, Unread;
    bool Readable = false, Whole = false;
    for (int T = 0; T < 2; ++T) {
      if (Copies[T] == None) continue;
      const TTreeDir& Copy = Trees[T]->Dirs[Copies[T]];
      if (Copy.Unreadable) {
        if (Unread.empty()) Unread = Copy.Fault;
      } else if (Fault.empty()) {
        Fault = Copy.Fault;
      }
      Readable = Readable || Copy.Read;
      Whole = Whole || (Copy.Read && Copy.Fault.empty());
    }
    if (Fault.empty() && !Whole) Fault = Unread;
    Dirs[Work.Merged].Fault = std::move(Fault);
    Dirs[Work.Merged].Listable = Readable;

    std::vector<TPair> Pairs;
    if (Work.Primary != None && Work.Joliet != None) {
      for (const bool Others : {false, true})
        PairFiles(P, P.Dirs[Work.Primary], J, J.Dirs[Work.Joliet], Others, &Pairs);
      PairDirectories(P, P.Dirs[Work.Primary], J, J.Dirs[Work.Joliet], &Pairs);
    } else {
      for (int T = 0; T < 2; ++T) {
        if (Copies[T] == None) continue;
        const TTreeDir& Copy = Trees[T]->Dirs[Copies[T]];
        for (uint32_t I = Copy.First; I < Copy.First + Copy.Count; ++I)
          Pairs.push_back(T == PrimaryTree ? TPair{I, None} : TPair{None, I});
      }
    }

    // Each entry's name: on Linux its Rock Ridge name, else its Joliet
    // name, else its primary name. Names from the tree that names the disc
    // come first; a later entry whose name is taken goes by its identifier
    // as stored, then by that and a number.
    enum TSource : uint8_t { RockRidge, Joliet, Iso };
    const TSource DiscSource = RockRidgeNames ? RockRidge : J.Present ? Joliet : Iso;
    struct TNamed {
      TPair Pair;
      uint32_t NameAt = 0;
      uint32_t Stage = 0;  // 0 its name, 1 its identifier, then numbered
      uint16_t NameLength = 0;
      TSource Source;
    };
    std::string Names;
    std::vector<TNamed> Named;
    Named.reserve(Pairs.size());
    auto Put = [&Names](std::string_view Name, TNamed* Entry) {
      Name = Name.substr(0, UINT16_MAX);
      Entry->NameAt = uint32_t(Names.size());
      Entry->NameLength = uint16_t(Name.size());
      Names.append(Name);
    };
    auto Stored = [&](const TNamed& Entry) {
      return Entry.Source == Joliet ? J.Name(J.Entries[Entry.Pair.Joliet])
                                    : P.Name(P.Entries[Entry.Pair.Primary]);
    };
    auto ShownName = [&](const TNamed& Entry) {
      const std::string_view Identifier = Stored(Entry);
      const std::string_view Name = Entry.Source == Joliet ? JolietName(Identifier)
                                    : Entry.Source == Iso  ? IsoName(Identifier)
                                                           : Identifier;
      return Name.empty() ? Identifier : Name;
    };
    size_t Bytes = 0;
    for (const TPair& Pair : Pairs) {
      TNamed Entry;
      Entry.Pair = Pair;
      Entry.Source = Iso;
      if (Pair.Primary != None && P.Entries[Pair.Primary].RockRidge)
        Entry.Source = RockRidge;
      else if (Pair.Joliet != None)
        Entry.Source = Joliet;
      Bytes += ShownName(Entry).size();
      Named.push_back(Entry);
    }
    std::vector<TPair>().swap(Pairs);
    Names.reserve(Bytes);
    for (TNamed& Entry : Named) Put(ShownName(Entry), &Entry);
    auto NameOf = [&Names](const TNamed& Entry) {
      return std::string_view(Names.data() + Entry.NameAt, Entry.NameLength);
    };
    std::vector<uint32_t> Order(Named.size());
    for (uint32_t I = 0; I < Order.size(); ++I) Order[I] = I;
    for (bool Renamed = true; Renamed;) {
      Renamed = false;
      std::sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
        const std::string_view NA = NameOf(Named[A]), NB = NameOf(Named[B]);
        if (NA != NB) return NA < NB;
        if (Named[A].Stage != Named[B].Stage) return Named[A].Stage < Named[B].Stage;
        const bool FirstA = Named[A].Source == DiscSource, FirstB = Named[B].Source == DiscSource;
        if (FirstA != FirstB) return FirstA;
        return A < B;
      });
      // The entries to rename: all but the first of equal names, each with
      // its place among them, and any named "." or "..", which are no
      // names of an entry.
      std::vector<std::pair<uint32_t, uint32_t>> Renames;
      for (uint32_t I = 0, Place = 0; I < Order.size(); ++I) {
        const std::string_view Name = NameOf(Named[Order[I]]);
        Place = I > 0 && Name == NameOf(Named[Order[I - 1]]) ? Place + 1 : 0;
        if (Place > 0 || Name == "." || Name == "..") Renames.emplace_back(Order[I], Place);
      }
      for (const auto& [Index, Place] : Renames) {
        TNamed& Entry = Named[Index];
        const std::string_view Identifier = Stored(Entry);
        if (Entry.Stage == 0 && Identifier != NameOf(Entry)) {
          Entry.Stage = 1;
          Put(Identifier, &Entry);
        } else {
          Entry.Stage = std::max<uint32_t>(Entry.Stage, 1) + std::max<uint32_t>(Place, 1);
          Put(std::string(Identifier) + ";" + std::to_string(Entry.Stage), &Entry);
        }
      }
      Renamed = !Renames.empty();
    }

    std::vector<TNode> Nodes;
    Nodes.reserve(Named.size());
    for (const uint32_t I : Order) {
      const TNamed& Entry = Named[I];
      const bool FromJoliet = Entry.Source == Joliet;
      const TTree& Tree = FromJoliet ? J : P;
      const TTreeEntry& Record = Tree.Entries[FromJoliet ? Entry.Pair.Joliet : Entry.Pair.Primary];
      TNode Node;
      Node.NameAt = Entry.NameAt;
      Node.NameLength = Entry.NameLength;
      Node.Kind = Record.Kind;
      Node.Hidden = Record.Hidden || (DotNamesAreHidden && Names[Entry.NameAt] == '.');
      Node.Fault = Record.Fault;
      Node.Extent = Record.Extent;
      if (Record.Kind == TEntryKind::File) {
        const std::vector<TExtent> All = Tree.FileExtents(Record);
        Node.Size = Record.Fault == TFileFault::None ? HeldSize(All) : ClaimedSize(All);
      }
      if (Record.MoreCount > 0) {
        Node.Index = uint32_t(Extents.size());
        Node.MoreCount = Record.MoreCount;
        Extents.insert(Extents.end(), Tree.Extents.begin() + Record.Index,
                       Tree.Extents.begin() + Record.Index + Record.MoreCount);
      }
      if (Node.Kind == TEntryKind::Directory) {
        Node.Index = uint32_t(Dirs.size());
        Dirs.emplace_back();
        Pending->push_back(
            {Node.Index, Entry.Pair.Primary == None ? None : P.Entries[Entry.Pair.Primary].Child(),
             Entry.Pair.Joliet == None ? None : J.Entries[Entry.Pair.Joliet].Child()});
      }
      Nodes.push_back(Node);
    }
    // The order of names is settled: the sort above put equal names
    // together, and none is left twice.
    Names.shrink_to_fit();
    Dirs[Work.Merged].Names = std::move(Names);
    Dirs[Work.Merged].Nodes = std::move(Nodes);
  }

  // The combined tree of P and J.
  void Merge(const TTree& P, const TTree& J) {
    Dirs.clear();
    Dirs.emplace_back();
    std::vector<TWork> Pending = {{0, P.Present ? 0 : None, J.Present ? 0 : None}};
    while (!Pending.empty()) {
      const TWork Work = Pending.back();
      Pending.pop_back();
      MergeDirectory(P, J, Work, &Pending);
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

  // The directory that Path leads to; None when it leads to none.
  uint32_t FindDirectory(const std::string& Path) {
    if (CachedDir != None && Path == CachedPath) return CachedDir;
    std::vector<std::string_view> Names;
    if (!SplitPath(Path, &Names)) return None;
    uint32_t Dir = 0;
    for (const std::string_view Name : Names) {
      const TNode* Node = FindNode(Dir, Name);
      if (!Node || Node->Kind != TEntryKind::Directory) return None;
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
    if (Dir == None || Start == Path.size()) return nullptr;
    return FindNode(Dir, std::string_view(Path).substr(Start));
  }

  // Reads the volume descriptors and the whole tree. False, with the
  // reason, when the volume has no tree that can be read.
  bool ReadVolume(uint32_t StartBlock, std::string* Error) {
    std::optional<TVolumeDescriptor> Primary, Supplementary;
    for (uint32_t I = 0; I < MaxDescriptors; ++I) {
      uint8_t Bytes[IsoBlockSize];
      const uint64_t At = (uint64_t(StartBlock) + FirstDescriptorBlock + I) * IsoBlockSize;
      if (Sectors->Read(At, Bytes, IsoBlockSize) != IsoBlockSize) break;
      const std::optional<TVolumeDescriptor> Descriptor = ParseVolumeDescriptor(Bytes);
      if (!Descriptor || Descriptor->Type == TDescriptorType::Terminator) break;
      if (Descriptor->Type == TDescriptorType::Primary && !Primary) Primary = Descriptor;
      if (Descriptor->Joliet && !Supplementary) Supplementary = Descriptor;
    }
    if (!Primary) {
      *Error = "No ISO-9660 primary volume descriptor";
      return false;
    }
    const uint64_t VolumeStart = uint64_t(StartBlock) * IsoBlockSize;
    VolumeEnd = VolumeStart + Primary->VolumeBytes;
    // A tree is read when the image holds its root's first block; a drive
    // is asked.
    auto Readable = [this](const std::optional<TVolumeDescriptor>& Volume) {
      if (!Volume || Volume->Root.Length == 0) return false;
      const uint64_t At = uint64_t(Volume->Root.Block) * IsoBlockSize;
      if (!Drive) return Held(At, IsoBlockSize) == IsoBlockSize;
      uint8_t First[IsoBlockSize];
      return Sectors->Read(At, First, IsoBlockSize) == IsoBlockSize;
    };
    const bool Joliet = Readable(Supplementary), Plain = Readable(Primary);
    if (!Joliet && !Plain) {
      *Error = "The root directory lies beyond the end of the image";
      return false;
    }
    TTree P, J;
    if (Plain) ReadTree(&P, PrimaryTree, Primary->Root);
    if (Joliet) ReadTree(&J, JolietTree, Supplementary->Root);
    if (Plain && Joliet) {
      IndexTree(&P);
      IndexTree(&J);
      std::vector<TKey> Sampled;
      for (const TTree* Tree : {&P, &J})
        for (const TTreeDir& Dir : Tree->Dirs)
          Sampled.insert(Sampled.end(), Dir.Sample.begin(), Dir.Sample.begin() + Dir.Sampled);
      std::sort(Sampled.begin(), Sampled.end());
      Sampled.erase(std::unique(Sampled.begin(), Sampled.end()), Sampled.end());
      HoldSampled(&P, Sampled);
      HoldSampled(&J, Sampled);
    }
    Merge(P, J);
    if (!Drive && Cut) {
      const uint64_t Volume = VolumeEnd - VolumeStart, ImageEnd = Sectors->Size();
      const uint64_t Have = std::min(Volume, ImageEnd > VolumeStart ? ImageEnd - VolumeStart : 0);
      Warning = "the image is cut short: it holds " + std::to_string(Have) + " of the " +
                std::to_string(Volume) + " bytes of its volume";
    }
    return true;
  }
};

TDiscImageMedia::TDiscImageMedia(std::unique_ptr<TDisc> Disc) : Disc(std::move(Disc)) {}

TDiscImageMedia::~TDiscImageMedia() = default;

std::unique_ptr<TDiscImageMedia> TDiscImageMedia::Open(TSourceMedia& Files,
                                                       const std::string& Source,
                                                       std::string* Error, bool Drive) {
  try {
    auto Disc = std::make_unique<TDisc>();
    Disc->Source = Source;
    TImageFile Image = OpenImageFile(Files, Source, Drive, Error);
    if (!Image.Sectors) return nullptr;
    Disc->Sectors = std::move(Image.Sectors);
    Disc->Drive = Image.Drive;
    if (!Disc->ReadVolume(Image.VolumeStart, Error)) return nullptr;
    Disc->CorrectedAtOpen = Disc->Sectors->CorrectedSectors();
    return std::unique_ptr<TDiscImageMedia>(new TDiscImageMedia(std::move(Disc)));
  } catch (...) {
    *Error = std::strerror(ENOMEM);
    return nullptr;
  }
}

TSourceKind TDiscImageMedia::Kind() const {
  return Disc->Drive ? TSourceKind::Optical : TSourceKind::Disk;
}

std::string TDiscImageMedia::Warning() const { return Disc->Warning; }

uint64_t TDiscImageMedia::CorrectedSectors() const {
  return Disc->Sectors->CorrectedSectors() - Disc->CorrectedAtOpen;
}

bool TDiscImageMedia::ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Listing,
                                    std::string* Error) {
  Listing->clear();
  Error->clear();
  try {
    const uint32_t Found = Disc->FindDirectory(Dir);
    if (Found == None) {
      *Error = std::strerror(ENOENT);
      return false;
    }
    const TDir& Listed = Disc->Dirs[Found];
    *Error = Listed.Fault;
    if (!Listed.Listable) return false;
    Listing->reserve(Listed.Nodes.size());
    for (const TNode& Node : Listed.Nodes) {
      TDirEntry Entry;
      Entry.Name = std::string(Listed.Name(Node));
      Entry.Size = Node.Kind == TEntryKind::File ? Node.Size : 0;
      Entry.Kind = Node.Kind;
      Entry.Hidden = Node.Hidden;
      Listing->push_back(std::move(Entry));
    }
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
        *Error = BeyondTheImage;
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
    Entry->Name = std::string(NamePart(Path));
    Entry->Size = Node->Size;
    Entry->Kind = Node->Kind;
    Entry->Hidden = Node->Hidden;
    return true;
  } catch (...) {
    return false;
  }
}
