// Trees of a volume built by hand, as the disc reader would read them
// from a disc of the entries given: for the tests of the pairing and of
// the links, which need no disc.
#ifndef TOLVANE_MEDIA_TREE_TESTING_H_
#define TOLVANE_MEDIA_TREE_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "media/tree_pairing.h"

// How an entry of a hand-built tree is flagged.
enum TPlannedFlag : uint8_t {
  Hidden = 1,      // the existence flag, or the relocation folder
  Other = 2,       // neither file nor directory: an associated file, a record of a
                   // directory already entered
  Unreadable = 4,  // a directory of which a block could not be read: what is
                   // listed of it was read, and it says so
  Outside = 8,     // a directory that lies outside the disc: nothing of it read
};

// An entry of a hand-built tree: the names stored along its path from the
// root, "/" between them, a directory's path ending in "/"; a file's (or
// other entry's) first block and size; its flags; for a Rock Ridge
// symbolic link (a file), its target as Rock Ridge writes it. Every
// directory on a path is an entry of its parent; a level written "NAME#2"
// is a second record named NAME in its directory, as a damaged disc may
// hold. In a tree of Rock Ridge names a level written "NAME|IDENTIFIER"
// has both; one of a name alone has it for its identifier too.
struct TPlannedEntry {
  std::string Path;
  uint32_t Block = 0;
  uint32_t Size = 0;
  uint8_t Flags = 0;
  const char* Link = nullptr;
};

// A tree of Kind of the entries Plan: directories in the order they are
// found, each one's entries together in the order given, as its records
// lie. With RockRidge, the names are Rock Ridge names, their identifiers
// kept after them where KeepIdentifiers (for rules that show those).
TTree BuildTree(TTreeKind Kind, bool RockRidge, const std::vector<TPlannedEntry>& Plan,
                bool KeepIdentifiers = false);

// The path of entry Entry of Tree from its root: the names it goes by in
// the tree, "/" between them.
std::string PathOf(const TTree& Tree, uint32_t Entry);

#endif  // TOLVANE_MEDIA_TREE_TESTING_H_
