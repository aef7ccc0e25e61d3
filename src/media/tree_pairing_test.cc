#include "media/tree_pairing.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// How an entry of a hand-built tree is flagged.
enum TFlag : uint8_t {
  Hidden = 1,      // the existence flag, or the relocation folder
  Other = 2,       // neither file nor directory: an associated file, a record of a
                   // directory already entered
  Unreadable = 4,  // a directory of which a block could not be read: what is
                   // listed of it was read, and it says so
  Outside = 8,     // a directory that lies outside the disc: nothing of it read
};

// An entry of a hand-built tree: the identifiers stored along its path from
// the root, "/" between them, a directory's path ending in "/"; a file's
// (or other entry's) first block and size; its flags. Every directory on a
// path is an entry of its parent; a level written "NAME#2" is a second
// record named NAME in its directory, as a damaged disc may hold.
struct TSpec {
  std::string Path;
  uint32_t Block = 0;
  uint32_t Size = 0;
  uint8_t Flags = 0;
};

// The trees of a hand-built disc.
enum class TTrees {
  Iso,                 // a primary tree alone
  IsoAndJoliet,        // genisoimage -J
  RockRidge,           // a primary tree of Rock Ridge names alone (genisoimage -R)
  RockRidgeAndJoliet,  // genisoimage -J -R
  Joliet,              // a Joliet tree alone: the primary root cannot be read
};

// A tree as the disc reader leaves it, of the entries Specs: directories
// in the order they are found, each one's entries together in the order
// given, as its records lie.
TTree BuildTree(TTreeKind Kind, bool RockRidge, const std::vector<TSpec>& Specs) {
  struct TChild {
    std::string Name, Path;  // Path is a directory's, "" for any other entry
    const TSpec* Spec;
  };
  std::map<std::string, std::vector<TChild>> Children;  // by the directory's path
  std::map<std::string, const TSpec*> DirSpecs;
  std::set<std::string> Known = {""};
  for (const TSpec& Spec : Specs) {
    const bool Directory = Spec.Path.back() == '/';
    const std::string Path = Directory ? Spec.Path.substr(0, Spec.Path.size() - 1) : Spec.Path;
    for (size_t End = Path.find('/');; End = Path.find('/', End + 1)) {
      const std::string Level = Path.substr(0, End);
      const size_t Start = Level.rfind('/') + 1;  // 0 at the top
      const std::string Parent = Start == 0 ? "" : Level.substr(0, Start - 1);
      const bool Last = End == std::string::npos;
      const std::string Name = Level.substr(Start, Level.find('#', Start) - Start);
      if (Last && !Directory) {
        Children[Parent].push_back({Name, "", &Spec});
        break;
      }
      if (Known.insert(Level).second) Children[Parent].push_back({Name, Level, nullptr});
      if (Last) {
        DirSpecs[Level] = &Spec;
        break;
      }
    }
  }
  TTree Tree;
  Tree.Present = true;
  Tree.Kind = Kind;
  Tree.RockRidgeNames = RockRidge;
  Tree.Dirs.emplace_back();
  std::vector<std::string> DirPaths = {""};
  for (uint32_t D = 0; D < Tree.Dirs.size(); ++D) {
    Tree.Dirs[D].First = uint32_t(Tree.Entries.size());
    for (const TChild& Child : Children[DirPaths[D]]) {
      TTreeEntry Entry;
      Entry.NameAt = uint32_t(Tree.Names.size());
      Entry.NameLength = uint16_t(Child.Name.size());
      Tree.Names += Child.Name;
      Entry.RockRidge = RockRidge;
      const TSpec* Spec = Child.Path.empty() ? Child.Spec : DirSpecs[Child.Path];
      const uint8_t Flags = Spec ? Spec->Flags : 0;
      Entry.Hidden = Flags & Hidden;
      if (!Child.Path.empty()) {
        Entry.Kind = TEntryKind::Directory;
        Entry.Index = uint32_t(Tree.Dirs.size());
        TTreeDir Dir;
        Dir.Parent = D;
        Dir.Unreadable = Flags & Unreadable;
        Dir.Fault = Flags & Unreadable ? "unreadable" : Flags & Outside ? "outside" : "";
        Dir.Read = !(Flags & Outside) && (!(Flags & Unreadable) || !Children[Child.Path].empty());
        Tree.Dirs.push_back(Dir);
        DirPaths.push_back(Child.Path);
      } else {
        Entry.Kind = Flags & Other ? TEntryKind::Other : TEntryKind::File;
        Entry.Extent = {Spec->Block, Spec->Size};
      }
      Tree.Entries.push_back(Entry);
    }
    Tree.Dirs[D].Count = uint32_t(Tree.Entries.size()) - Tree.Dirs[D].First;
  }
  Tree.Dirs[0].Read = true;
  return Tree;
}

// The combined tree of P and J as lines, a directory's after the line of
// the directory that holds it: first any fault ("PATH/ ! FAULT", and
// "(not listable)" where nothing of it could be read), then its entries
// in their order, "PATH <- PRIMARY | JOLIET" with the identifier each
// tree's record stores ("-" where the tree holds none; "#2" after the
// second record of an identifier in its directory), "/" after a
// directory's path, and " other" and " hidden" after such entries.
std::vector<std::string> Combined(const TTree& P, const TTree& J, bool HideDotNames) {
  struct TLevel {
    std::string Path;
    uint32_t Primary, Joliet;
  };
  std::vector<std::string> Lines;
  std::vector<TLevel> Pending = {{"", P.Present ? 0 : NoIndex, J.Present ? 0 : NoIndex}};
  while (!Pending.empty()) {
    const TLevel Level = Pending.back();
    Pending.pop_back();
    const TMergedDir Dir = MergeDirectory(P, Level.Primary, J, Level.Joliet, HideDotNames);
    if (!Dir.Fault.empty() || !Dir.Listable)
      Lines.push_back(Level.Path + "/ !" + (Dir.Fault.empty() ? "" : " " + Dir.Fault) +
                      (Dir.Listable ? "" : " (not listable)"));
    std::vector<TLevel> Subdirectories;
    auto Stored = [](const TTree& Tree, uint32_t Dir, uint32_t I) {
      if (I == NoIndex) return std::string("-");
      const std::string_view Name = Tree.Name(Tree.Entries[I]);
      int Same = 1;
      for (uint32_t K = Tree.Dirs[Dir].First; K < I; ++K)
        Same += Tree.Name(Tree.Entries[K]) == Name;
      return std::string(Name) + (Same > 1 ? "#" + std::to_string(Same) : "");
    };
    for (const TMergedEntry& Entry : Dir.Entries) {
      const std::string Path =
          Level.Path + (Level.Path.empty() ? "" : "/") + std::string(Dir.Name(Entry));
      const TTreeEntry& Record = (Entry.From() == JolietTree ? J : P).Entries[Entry.Record()];
      const bool Directory = Record.Kind == TEntryKind::Directory;
      Lines.push_back(
          Path + (Directory ? "/" : "") + " <- " + Stored(P, Level.Primary, Entry.Pair.Primary) +
          " | " + Stored(J, Level.Joliet, Entry.Pair.Joliet) +
          (Record.Kind == TEntryKind::Other ? " other" : "") + (Entry.Hidden ? " hidden" : ""));
      if (Directory)
        Subdirectories.push_back({Path, P.Child(Entry.Pair.Primary), J.Child(Entry.Pair.Joliet)});
    }
    Pending.insert(Pending.end(), Subdirectories.rbegin(), Subdirectories.rend());
  }
  return Lines;
}

// Each row: the trees a disc holds, the entries of each as the disc
// reader would read them, and the combined tree. Blocks and sizes are
// the files' keys: entries of one key are hard links, or empty files,
// which share one extent.
TEST(TreePairing, PairsAndNames) {
  struct TCase {
    const char* Label;
    TTrees Trees;
    std::vector<TSpec> Primary, Joliet;
    std::vector<std::string> Listing;
    bool HideDotNames = true;  // Linux's rules; Windows hides no dot names
  };
  const TCase Cases[] = {
      {"genisoimage -J -hide-joliet HJ -hide HP, each holding a hard link of a file of VOL1, and "
       "-hide-joliet and -hide of files",
       TTrees::IsoAndJoliet,
       {{"HJ/EMPTY2;1", 40, 0},
        {"HJ/F002;1", 22, 16},
        {"HJ/LINK.SMP;1", 21, 1500},
        {"VOL1/EMPTY;1", 40, 0},
        {"VOL1/F001;1", 20, 16},
        {"VOL1/SMP_0001.001;1", 21, 1500},
        {"VOL1/SMP_0004.001;1", 24, 1000}},
       {{"HP/EMPTY3", 40, 0},
        {"HP/F003", 23, 16},
        {"HP/LINK2.SMP", 21, 1500},
        {"VOL1/EMPTY", 40, 0},
        {"VOL1/F001", 20, 16},
        {"VOL1/SMP_0001.001", 21, 1500},
        {"VOL1/SMP_0005.001", 25, 1100}},
       {
           "HJ/ <- HJ | -",
           "HP/ <- - | HP",
           "VOL1/ <- VOL1 | VOL1",
           "HJ/EMPTY2 <- EMPTY2;1 | -",
           "HJ/F002 <- F002;1 | -",
           "HJ/LINK.SMP <- LINK.SMP;1 | -",
           "HP/EMPTY3 <- - | EMPTY3",
           "HP/F003 <- - | F003",
           "HP/LINK2.SMP <- - | LINK2.SMP",
           "VOL1/EMPTY <- EMPTY;1 | EMPTY",
           "VOL1/F001 <- F001;1 | F001",
           "VOL1/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "VOL1/SMP_0004.001 <- SMP_0004.001;1 | -",
           "VOL1/SMP_0005.001 <- - | SMP_0005.001",
       }},
      {"the same with Rock Ridge: the Rock Ridge names",
       TTrees::RockRidgeAndJoliet,
       {{"HJ/Link.smp", 21, 1500},
        {"HJ/f002", 22, 16},
        {"Vol1/f001", 20, 16},
        {"Vol1/smp_0001.001", 21, 1500},
        {"Vol1/smp_0004.001", 24, 1000}},
       {{"HP/Link2.smp", 21, 1500},
        {"HP/f003", 23, 16},
        {"Vol1/f001", 20, 16},
        {"Vol1/smp_0001.001", 21, 1500},
        {"Vol1/smp_0005.001", 25, 1100}},
       {
           "HJ/ <- HJ | -",
           "HP/ <- - | HP",
           "Vol1/ <- Vol1 | Vol1",
           "HJ/Link.smp <- Link.smp | -",
           "HJ/f002 <- f002 | -",
           "HP/Link2.smp <- - | Link2.smp",
           "HP/f003 <- - | f003",
           "Vol1/f001 <- f001 | f001",
           "Vol1/smp_0001.001 <- smp_0001.001 | smp_0001.001",
           "Vol1/smp_0004.001 <- smp_0004.001 | -",
           "Vol1/smp_0005.001 <- - | smp_0005.001",
       }},
      {"hard links in one folder, one of them hidden from Joliet: the others pair by name",
       TTrees::IsoAndJoliet,
       {{"A.SMP;1", 50, 100}, {"B.SMP;1", 50, 100}, {"C.SMP;1", 50, 100}},
       {{"B.SMP", 50, 100}, {"C.SMP", 50, 100}},
       {
           "A.SMP <- A.SMP;1 | -",
           "B.SMP <- B.SMP;1 | B.SMP",
           "C.SMP <- C.SMP;1 | C.SMP",
       }},
      {"files of one key on both sides pair by names equal but for case, not in record order",
       TTrees::IsoAndJoliet,
       {{"A.SMP;1", 40, 0}, {"Z.SMP;1", 40, 0}},
       {{"Z.smp", 40, 0}, {"a.smp", 40, 0}},
       {
           "Z.smp <- Z.SMP;1 | Z.smp",
           "a.smp <- A.SMP;1 | a.smp",
       }},
      {"genisoimage -hidden on a file and a folder, in both trees",
       TTrees::IsoAndJoliet,
       {{"HIDDIR/SMP_0003.001;1", 32, 300},
        {"HIDDIR/", 0, 0, Hidden},
        {"SMP_0001.001;1", 30, 100},
        {"SMP_0002.001;1", 31, 200, Hidden}},
       {{"HIDDIR/SMP_0003.001", 32, 300},
        {"HIDDIR/", 0, 0, Hidden},
        {"SMP_0001.001", 30, 100},
        {"SMP_0002.001", 31, 200, Hidden}},
       {
           "HIDDIR/ <- HIDDIR | HIDDIR hidden",
           "SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "SMP_0002.001 <- SMP_0002.001;1 | SMP_0002.001 hidden",
           "HIDDIR/SMP_0003.001 <- SMP_0003.001;1 | SMP_0003.001",
       }},
      {"kit copies with Rock Ridge: folders of hard links share no key of their own and pair by "
       "name",
       TTrees::RockRidgeAndJoliet,
       {{"Kit1/Kick.smp", 50, 3000},
        {"Kit1/Snare.smp", 51, 2000},
        {"Kit2/Kick.smp", 50, 3000},
        {"Kit2/Snare.smp", 51, 2000}},
       {{"Kit1/Kick.smp", 50, 3000},
        {"Kit1/Snare.smp", 51, 2000},
        {"Kit2/Kick.smp", 50, 3000},
        {"Kit2/Snare.smp", 51, 2000}},
       {
           "Kit1/ <- Kit1 | Kit1",
           "Kit2/ <- Kit2 | Kit2",
           "Kit1/Kick.smp <- Kick.smp | Kick.smp",
           "Kit1/Snare.smp <- Snare.smp | Snare.smp",
           "Kit2/Kick.smp <- Kick.smp | Kick.smp",
           "Kit2/Snare.smp <- Snare.smp | Snare.smp",
       }},
      {"folders found by a file of their subtrees, whatever their names",
       TTrees::IsoAndJoliet,
       {{"KITCO000/SMP_0002.001;1", 61, 200}, {"KITCOPYO/DEEP/SMP_0001.001;1", 60, 100}},
       {{"KitCopyOne/Deep/SMP_0001.001", 60, 100}, {"KitCopyTwo/SMP_0002.001", 61, 200}},
       {
           "KitCopyOne/ <- KITCOPYO | KitCopyOne",
           "KitCopyTwo/ <- KITCO000 | KitCopyTwo",
           "KitCopyOne/Deep/ <- DEEP | Deep",
           "KitCopyOne/Deep/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "KitCopyTwo/SMP_0002.001 <- SMP_0002.001;1 | SMP_0002.001",
       }},
      {"the one folder left on each side, one of them holding no file, pairs whatever its name",
       TTrees::IsoAndJoliet,
       {{"KITCOPYO/EMPTY;1", 40, 0}, {"VOL1/SMP_0001.001;1", 21, 1500}},
       {{"KitCopyOne/EMPTY", 40, 0}, {"VOL1/SMP_0001.001", 21, 1500}},
       {
           "KitCopyOne/ <- KITCOPYO | KitCopyOne",
           "VOL1/ <- VOL1 | VOL1",
           "KitCopyOne/EMPTY <- EMPTY;1 | EMPTY",
           "VOL1/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
       }},
      {"folders of no file pair by names equal but for case",
       TTrees::IsoAndJoliet,
       {{"DRUMS/EMPTY;1", 40, 0}, {"PIANO/EMPTY;1", 40, 0}},
       {{"Drums/EMPTY", 40, 0}, {"Piano/EMPTY", 40, 0}},
       {
           "Drums/ <- DRUMS | Drums",
           "Piano/ <- PIANO | Piano",
           "Drums/EMPTY <- EMPTY;1 | EMPTY",
           "Piano/EMPTY <- EMPTY;1 | EMPTY",
       }},
      {"equal names pair before names equal but for case",
       TTrees::IsoAndJoliet,
       {{"DRUMS/A;1", 40, 0}, {"Drums/B;1", 40, 0}},
       {{"Drums/B", 40, 0}, {"DRUMS/A", 40, 0}},
       {
           "DRUMS/ <- DRUMS | DRUMS",
           "Drums/ <- Drums | Drums",
           "DRUMS/A <- A;1 | A",
           "Drums/B <- B;1 | B",
       }},
      {"an entry one tree holds alone, whose name is taken, goes by its identifier",
       TTrees::IsoAndJoliet,
       {{"SMP_0001.001;1", 30, 2000}, {"SMP_0001.001;1#2", 31, 3000}},
       {{"SMP_0001.001", 30, 2000}},
       {
           "SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "SMP_0001.001;1 <- SMP_0001.001;1#2 | -",
       }},
      {"a name that is its identifier is numbered: a second directory of one name",
       TTrees::Iso,
       {{"VOL1/SMP_0001.001;1", 30, 100}, {"VOL1#2/SMP_0003.001;1", 31, 300}},
       {},
       {
           "VOL1/ <- VOL1 | -",
           "VOL1;2/ <- VOL1#2 | -",
           "VOL1/SMP_0001.001 <- SMP_0001.001;1 | -",
           "VOL1;2/SMP_0003.001 <- SMP_0003.001;1 | -",
       }},
      {"three of one name in Joliet",
       TTrees::Joliet,
       {},
       {{"KIT/"}, {"KIT#2/"}, {"KIT#3/"}},
       {
           "KIT/ <- - | KIT",
           "KIT;2/ <- - | KIT#2",
           "KIT;3/ <- - | KIT#3",
       }},
      {"the tree of the disc's names first: a Joliet entry taking a Rock Ridge name is numbered",
       TTrees::RockRidgeAndJoliet,
       {{"a.smp", 30, 100}},
       {{"a.smp", 31, 200}},
       {
           "a.smp <- a.smp | -",
           "a.smp;2 <- - | a.smp",
       }},
      {"\".\" and \"..\" are no names: numbered, and hidden as dot names",
       TTrees::RockRidge,
       {{".", 60, 10}, {"..", 61, 20}, {".hidden.smp", 62, 30}, {"plain.smp", 63, 40}},
       {},
       {
           "..;2 <- .. | - hidden",
           ".;2 <- . | - hidden",
           ".hidden.smp <- .hidden.smp | - hidden",
           "plain.smp <- plain.smp | -",
       }},
      {"dot names under Linux's rules",
       TTrees::IsoAndJoliet,
       {{"_HIDDEN.SMP;1", 62, 30}, {"_DIR/SMP_0001.001;1", 63, 40}},
       {{".hidden.smp", 62, 30}, {".dir/SMP_0001.001", 63, 40}},
       {
           ".dir/ <- _DIR | .dir hidden",
           ".hidden.smp <- _HIDDEN.SMP;1 | .hidden.smp hidden",
           ".dir/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
       }},
      {"dot names under Windows's rules",
       TTrees::IsoAndJoliet,
       {{"_HIDDEN.SMP;1", 62, 30}, {"_DIR/SMP_0001.001;1", 63, 40}},
       {{".hidden.smp", 62, 30}, {".dir/SMP_0001.001", 63, 40}},
       {
           ".dir/ <- _DIR | .dir",
           ".hidden.smp <- _HIDDEN.SMP;1 | .hidden.smp",
           ".dir/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
       },
       false},
      {"folders Rock Ridge relocated, read in place: the relocation folder is the primary "
       "tree's alone, and hidden",
       TTrees::RockRidgeAndJoliet,
       {{"a/b/c/deep.smp", 70, 100}, {"a/b/near.smp", 71, 200}, {"rr_moved/", 0, 0, Hidden}},
       {{"a/b/c/deep.smp", 70, 100}, {"a/b/near.smp", 71, 200}},
       {
           "a/ <- a | a",
           "rr_moved/ <- rr_moved | - hidden",
           "a/b/ <- b | b",
           "a/b/c/ <- c | c",
           "a/b/near.smp <- near.smp | near.smp",
           "a/b/c/deep.smp <- deep.smp | deep.smp",
       }},
      {"entries that are no file nor directory pair by their extent",
       TTrees::IsoAndJoliet,
       {{"LOOP", 80, 2048, Other}, {"RES.SMP;1", 81, 10, Other}},
       {{"LOOP", 80, 2048, Other}, {"RES.SMP", 81, 10, Other}},
       {
           "LOOP <- LOOP | LOOP other",
           "RES.SMP <- RES.SMP;1 | RES.SMP other",
       }},
      {"a copy of a directory that cannot be read: the other copy's entries stand in, unsaid",
       TTrees::IsoAndJoliet,
       {{"MANY/", 0, 0, Unreadable}, {"MANY/SMP_0001.001;1", 30, 100}, {"VOL1/", 0, 0, Unreadable}},
       {{"MANY/SMP_0001.001", 30, 100}, {"MANY/SMP_0002.001", 31, 100}, {"VOL1/F001", 20, 16}},
       {
           "MANY/ <- MANY | MANY",
           "VOL1/ <- VOL1 | VOL1",
           "MANY/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "MANY/SMP_0002.001 <- - | SMP_0002.001",
           "VOL1/F001 <- - | F001",
       }},
      {"a directory that cannot be read on a disc of one tree says so",
       TTrees::Iso,
       {{"MANY/", 0, 0, Unreadable}, {"MANY/SMP_0001.001;1", 30, 100}, {"VOL1/", 0, 0, Unreadable}},
       {},
       {
           "MANY/ <- MANY | -",
           "VOL1/ <- VOL1 | -",
           "MANY/ ! unreadable",
           "MANY/SMP_0001.001 <- SMP_0001.001;1 | -",
           "VOL1/ ! unreadable (not listable)",
       }},
      {"a copy wrong in itself is said, though the other copy lists the directory",
       TTrees::IsoAndJoliet,
       {{"VOL1/F001;1", 20, 16}, {"VOL1/SMP_0001.001;1", 21, 1500}},
       {{"VOL1/", 0, 0, Outside}},
       {
           "VOL1/ <- VOL1 | VOL1",
           "VOL1/ ! outside",
           "VOL1/F001 <- F001;1 | -",
           "VOL1/SMP_0001.001 <- SMP_0001.001;1 | -",
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const bool Primary = Case.Trees != TTrees::Joliet;
    const bool RockRidge =
        Case.Trees == TTrees::RockRidge || Case.Trees == TTrees::RockRidgeAndJoliet;
    const bool Joliet = Case.Trees == TTrees::IsoAndJoliet ||
                        Case.Trees == TTrees::RockRidgeAndJoliet || Case.Trees == TTrees::Joliet;
    TTree P = Primary ? BuildTree(PrimaryTree, RockRidge, Case.Primary) : TTree();
    TTree J = Joliet ? BuildTree(JolietTree, false, Case.Joliet) : TTree();
    IndexTrees(&P, &J);
    EXPECT_EQ(Combined(P, J, Case.HideDotNames), Case.Listing);
  }
}

}  // namespace
