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
// directories, an entry of each copy are one only where the evidence says
// so; in doubt they are two entries, not one (a folder listed twice costs
// numbered names, two folders taken for one lose the files of one):
// - Their names agree (name_forms.h): the Joliet name is the Joliet form
//   of the Rock Ridge name, or the primary identifier, where the entry has
//   no Rock Ridge name, an ISO-9660 form of the Joliet name. Names that do
//   not agree are two entries, whatever their data.
// - Files (and entries that are neither file nor directory) are one where
//   their names agree and their first block and size are the same; among
//   the files of one key (hard links, empty files), whose bytes are the
//   same, each pairs in record order with the first whose name agrees,
//   the files with the fewest such names first.
// - Subdirectories whose names agree are one: first where their subtrees
//   hold a file of the same block and size that no other file of either
//   tree has (each directory keeps a sample of the smallest such keys in
//   its subtree, and each key of one tree's sample counts for the
//   directory of the other tree that holds it); then where, of those left,
//   names agree with one directory of the other copy only; then, among
//   the directories whose names agree with several, those whose subtrees
//   hold the same keys, where they are one on each side or are
//   interchangeable (each side's hold the same names, sizes and extents,
//   so that any pairing lists the same files: kit copies of hard links,
//   folders of empty files or of empty folders): these pair in record
//   order. The rest are two entries.
// What one tree holds alone is an entry of its own. A combined directory
// holds the entries of both trees' copies of it, so that where one copy
// cannot be read, the other's stand in.
//
// A Rock Ridge symbolic link (tree_links.h) is a file of no bytes in the
// primary tree, paired as one: genisoimage gives it a Joliet file of no
// bytes at the same block, which is the link, never a file of its own;
// xorriso leaves it out of Joliet. It has the data of the file it leads
// to; one that leads to no file is neither file nor directory.
//
// Names. An entry goes by its Rock Ridge name where its primary record
// has one and the rules read them, else by its Joliet name, else by its
// primary name: a Rock Ridge name as stored, a Joliet name without a
// final ";1", a primary name without its ";1" version and the "." that
// ends a name without extension. The names of the tree that names the
// disc come first; where an entry's name is taken already, or is "." or
// "..", it goes by its identifier as stored (a Rock Ridge name as read),
// then by that, ";" and a number. Entries are listed sorted by these
// names, byte by byte.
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
  // Its name in the tree's Names: its Rock Ridge name where it has one,
  // else its identifier as stored. Where a Rock Ridge name's identifier is
  // kept (for rules that do not read Rock Ridge), its IdentifierLength
  // bytes follow the name there.
  uint32_t NameAt = 0;
  // A file's further extents, in the tree's Extents; an entered
  // directory's place in the tree's Dirs.
  uint32_t Index = 0;
  uint16_t NameLength = 0;
  uint16_t MoreCount = 0;
  TEntryKind Kind = TEntryKind::Other;
  TFileFault Fault = TFileFault::None;
  uint8_t IdentifierLength = 0;
  bool Hidden : 1;     // the existence flag, or the relocation folder
  bool RockRidge : 1;  // the name is its Rock Ridge name
  // A Rock Ridge symbolic link, a file of no bytes: where it leads is in
  // the tree's Links.
  bool Link : 1;

  TTreeEntry() : Hidden(false), RockRidge(false), Link(false) {}

  uint32_t Child() const { return Kind == TEntryKind::Directory ? Index : NoIndex; }
};

// A symbolic link of the primary tree: its entry, the directory that
// holds it, its target as Rock Ridge writes it (in the tree's LinkTexts:
// levels joined by "/", a "/" first from the root) and the file it leads
// to (an entry; NoIndex where it leads to none).
struct TTreeLink {
  uint32_t Entry = 0, Dir = 0;
  uint32_t TextAt = 0, TextLength = 0;
  uint32_t Target = NoIndex;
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
  // the end of its subtree's places; hashes of the keys of its subtree's
  // files (alike for the copies of one folder in the two trees) and of
  // its subtree's names and keys (alike for two directories of one tree
  // that hold the same); the smallest keys of non-empty files that no
  // other file of the tree has.
  uint32_t Pre = 0, End = 0;
  uint64_t KeysHash = 0, TreeHash = 0;
  std::array<TKey, SampleSize> Sample{};
  uint8_t Sampled = 0;
};

// One tree of the volume. A directory's entries lie together in Entries,
// in the order of its records, and a directory comes after its parent in
// Dirs.
struct TTree {
  bool Present = false;
  TTreeKind Kind = PrimaryTree;
  bool RockRidge = false;  // the primary tree of a disc with Rock Ridge
  std::string Names;       // the entries' names, one after the other
  std::vector<TTreeEntry> Entries;
  std::vector<TTreeDir> Dirs;    // the root first
  std::vector<TExtent> Extents;  // further extents of multi-extent files
  std::vector<TTreeLink> Links;  // in the order of their entries
  std::string LinkTexts;
  // Set by IndexTrees: the key of every non-empty file whose key is in a
  // sample of either tree, with the place of its directory, in order of
  // keys.
  std::vector<std::pair<TKey, uint32_t>> Holders;

  std::string_view Name(const TTreeEntry& Entry) const {
    return {Names.data() + Entry.NameAt, Entry.NameLength};
  }
  // Its identifier as stored: its name, or the identifier kept after a
  // Rock Ridge name (empty where it is not kept).
  std::string_view Identifier(const TTreeEntry& Entry) const {
    if (!Entry.RockRidge) return Name(Entry);
    return {Names.data() + Entry.NameAt + Entry.NameLength, Entry.IdentifierLength};
  }
  // The name an entry goes by in its tree: a Rock Ridge name as stored, a
  // Joliet name without a final ";1", a primary name without its version.
  std::string_view TreeName(const TTreeEntry& Entry) const;
  // The link that entry Entry is; null when it is none.
  const TTreeLink* LinkOf(uint32_t Entry) const;
  // Gives Entry, about to be added, its name in Names: RockRidge, its Rock
  // Ridge name as stored, where it has one (followed by Identifier where
  // KeepIdentifier, for rules that show it), else Identifier.
  void AddName(TTreeEntry* Entry, std::string_view Identifier, std::string_view RockRidge,
               bool KeepIdentifier);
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

// Readies two trees for MergeDirectory once both are read (and the
// primary tree's links followed, tree_links.h): the places, hashes and
// samples by which their directories are matched. Nothing to do where the
// volume holds one tree only.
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
// sorted, and what went wrong in reading it. Entries go by their Rock
// Ridge names where RockRidgeNames; a name that begins with "." is Hidden
// where HideDotNames. When both trees are present, IndexTrees has readied
// them.
TMergedDir MergeDirectory(const TTree& P, uint32_t PDir, const TTree& J, uint32_t JDir,
                          bool RockRidgeNames, bool HideDotNames);

// The record whose kind, extents and fault an entry of a combined
// directory has, and in *Tree its tree: the entry's record, or for a
// symbolic link the file it leads to; for a link that leads to no file, a
// record of neither file nor directory.
const TTreeEntry& DataOf(const TTree& P, const TTree& J, const TMergedEntry& Entry,
                         const TTree** Tree);

#endif  // TOLVANE_MEDIA_TREE_PAIRING_H_
