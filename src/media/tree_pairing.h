// The two trees of an ISO-9660 volume, combined into one.
//
// A volume holds up to two trees of the same files: the primary tree (with
// Rock Ridge names where the disc carries them) and the Joliet tree, which
// mastering tools fill differently (xorriso leaves long paths out of
// Joliet, genisoimage hides chosen entries from either tree). The disc
// reader reads each tree as it stands into a TTree; here the two become
// the directories of one tree, one directory at a time, without the disc.
//
// Which entries are one. The roots correspond. In two corresponding
// directories, files correspond by their first block and size, as a
// multiset (hard links and empty files share extents), those of alike
// names first. Subdirectories correspond where their subtrees hold a file
// of the same block and size that no other file of either tree has (each
// directory keeps a sample of the smallest such keys in its subtree, and
// each key of one tree's sample counts for the directory of the other
// tree that holds it); the rest pair by elimination (the one left on each
// side, when one of the two holds no file), then by name. What
// corresponds is one entry; what one tree holds alone is an entry of its
// own. A combined directory holds the entries of both trees' copies of
// it, so that where one copy cannot be read, the other's stand in.
//
// Names. An entry goes by its Rock Ridge name where its primary record
// has one that is read, else by its Joliet name, else by its primary
// name: a Rock Ridge name as stored, a Joliet name without a final ";1",
// a primary name without its ";1" version and the "." that ends a name
// without extension. The names of the tree that names the disc come
// first; where an entry's name is taken already, or is "." or "..", it
// goes by its identifier as stored, then by that, ";" and a number.
// Entries are listed sorted by these names, byte by byte.
#ifndef TOLVANE_MEDIA_TREE_PAIRING_H_
#define TOLVANE_MEDIA_TREE_PAIRING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/iso9660.h"
#include "os/source_files.h"

// No entry or directory of a tree.
constexpr uint32_t NoIndex = UINT32_MAX;
// The keys that a directory keeps of the files of its subtree, to find its
// counterpart in the other tree.
constexpr size_t SampleSize = 4;

// Why a file of the disc cannot be opened, found as its tree is read.
enum class TFileFault : uint8_t { None, BeyondImage, BeyondVolume, Overlap };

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

  uint32_t Child() const { return Kind == TEntryKind::Directory ? Index : NoIndex; }
};

// A directory of one tree: its extent, its entries and what was wrong.
struct TTreeDir {
  TExtent Extent;
  uint32_t Parent = NoIndex;
  uint32_t First = 0, Count = 0;  // its entries, in the tree's Entries
  std::string Fault;              // why it was not read whole; empty when it was
  bool Unreadable = false;        // the fault is a sector that could not be read
  bool Read = false;              // it could be read, if only in part
  // Set by IndexTrees: its place in a depth-first order of the tree and
  // the end of its subtree's places; whether its subtree holds a non-empty
  // file, and the smallest keys of such files that no other file of the
  // tree has.
  uint32_t Pre = 0, End = 0;
  bool HoldsFiles = false;
  std::array<TKey, SampleSize> Sample{};
  uint8_t Sampled = 0;
};

// One tree of the volume. A directory's entries lie together in Entries,
// in the order of its records, and a directory comes after its parent in
// Dirs.
struct TTree {
  bool Present = false;
  TTreeKind Kind = PrimaryTree;
  // The entries' names are their Rock Ridge names where they have one
  // (the primary tree of a disc with Rock Ridge, where its names are read).
  bool RockRidgeNames = false;
  std::string Names;  // the entries' names, one after the other
  std::vector<TTreeEntry> Entries;
  std::vector<TTreeDir> Dirs;    // the root first
  std::vector<TExtent> Extents;  // further extents of multi-extent files
  // Set by IndexTrees: the key of every non-empty file whose key is in a
  // sample of either tree, with the place of its directory, in order of
  // keys.
  std::vector<std::pair<TKey, uint32_t>> Holders;

  std::string_view Name(const TTreeEntry& Entry) const {
    return {Names.data() + Entry.NameAt, Entry.NameLength};
  }
  // A file's extents, and its bytes as they claim them.
  std::vector<TExtent> FileExtents(const TTreeEntry& Entry) const;
  uint64_t Claimed(const TTreeEntry& Entry) const;
  TKey Key(const TTreeEntry& Entry) const { return {Entry.Extent.Block, Claimed(Entry)}; }
  // The directory that entry Entry is, in Dirs; NoIndex when it is none,
  // or when Entry is NoIndex.
  uint32_t Child(uint32_t Entry) const {
    return Entry == NoIndex ? NoIndex : Entries[Entry].Child();
  }
};

// Readies two trees for MergeDirectory once both are read: the places
// and samples by which their directories are matched. Nothing to do where
// the volume holds one tree only.
void IndexTrees(TTree* Primary, TTree* Joliet);

// An entry of each tree's copy of a directory that are one entry, or an
// entry that one tree holds alone (NoIndex for the other).
struct TPair {
  uint32_t Primary = NoIndex, Joliet = NoIndex;
};

// Where the name of an entry of the combined tree comes from.
enum class TNameSource : uint8_t { RockRidge, Joliet, Iso };

// An entry of a combined directory.
struct TMergedEntry {
  TPair Pair;           // its entries in the trees, in their Entries
  uint32_t NameAt = 0;  // its name, in its directory's Names
  // How it is named: 0 by its name, 1 by its identifier as stored, more
  // by that, ";" and this number.
  uint32_t Stage = 0;
  uint16_t NameLength = 0;
  // Its name's source, whose tree's record is the entry's (its kind,
  // extents and flags).
  TNameSource Source = TNameSource::Iso;
  bool Hidden = false;  // its record's flag, or a name the rules hide

  TTreeKind From() const { return Source == TNameSource::Joliet ? JolietTree : PrimaryTree; }
  // Its record's place in the Entries of the tree From.
  uint32_t Record() const { return From() == JolietTree ? Pair.Joliet : Pair.Primary; }
};

// A directory of the combined tree.
struct TMergedDir {
  std::string Names;
  std::vector<TMergedEntry> Entries;  // sorted by name, byte by byte
  // Why it was not read whole (empty when it was), and whether any of it
  // could be read.
  std::string Fault;
  bool Listable = false;

  std::string_view Name(const TMergedEntry& Entry) const {
    return {Names.data() + Entry.NameAt, Entry.NameLength};
  }
};

// The combined directory of directory PDir of P and directory JDir of J
// (NoIndex where a tree does not hold it): its entries paired, named and
// sorted, and what went wrong in reading it. A name that begins with "."
// is Hidden when HideDotNames. When both trees are present, IndexTrees has
// readied them.
TMergedDir MergeDirectory(const TTree& P, uint32_t PDir, const TTree& J, uint32_t JDir,
                          bool HideDotNames);

#endif  // TOLVANE_MEDIA_TREE_PAIRING_H_
