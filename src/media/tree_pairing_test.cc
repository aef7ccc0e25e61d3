#include "media/tree_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/tree_links.h"
#include "media/tree_testing.h"

namespace {

// The trees of a hand-built disc.
enum class TTrees {
  Iso,                 // a primary tree alone
  IsoAndJoliet,        // genisoimage -J
  RockRidge,           // a primary tree of Rock Ridge names alone (genisoimage -R)
  RockRidgeAndJoliet,  // genisoimage -J -R
  Joliet,              // a Joliet tree alone: the primary root cannot be read
};

// The combined tree of P and J, listed by Linux's rules or by Windows's,
// as lines, a directory's after the line of the directory that holds it:
// first any fault ("PATH/ ! FAULT", and "(not listable)" where nothing of
// it could be read), then its entries in their order, "PATH <- PRIMARY |
// JOLIET" with the name each tree's record stores ("-" where the tree
// holds none; "#2" after the second record of a name in its directory),
// "/" after a directory's path, " -> TARGET" after a symbolic link (the
// path of the file it leads to, or "nothing"), and " other" and " hidden"
// after such entries.
std::vector<std::string> Combined(const TTree& P, const TTree& J, bool Windows) {
  struct TLevel {
    std::string Path;
    uint32_t Primary, Joliet;
  };
  std::vector<std::string> Lines;
  std::vector<TLevel> Pending = {{"", P.Present ? 0 : NoIndex, J.Present ? 0 : NoIndex}};
  while (!Pending.empty()) {
    const TLevel Level = Pending.back();
    Pending.pop_back();
    const TMergedDir Dir = MergeDirectory(P, Level.Primary, J, Level.Joliet, !Windows, !Windows);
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
      const TTree* From = nullptr;
      const TTreeEntry& Record = DataOf(P, J, Entry, &From);
      const bool Directory = Record.Kind == TEntryKind::Directory;
      const TTreeLink* Link =
          Entry.Pair.Primary == NoIndex ? nullptr : P.LinkOf(Entry.Pair.Primary);
      const std::string Target =
          !Link ? "" : " -> " + (Link->Target == NoIndex ? "nothing" : PathOf(P, Link->Target));
      Lines.push_back(Path + (Directory ? "/" : "") + " <- " +
                      Stored(P, Level.Primary, Entry.Pair.Primary) + " | " +
                      Stored(J, Level.Joliet, Entry.Pair.Joliet) + Target +
                      (Record.Kind == TEntryKind::Other && !Link ? " other" : "") +
                      (Entry.Hidden ? " hidden" : ""));
      if (Directory)
        Subdirectories.push_back({Path, P.Child(Entry.Pair.Primary), J.Child(Entry.Pair.Joliet)});
    }
    Pending.insert(Pending.end(), Subdirectories.rbegin(), Subdirectories.rend());
  }
  return Lines;
}

// Each row: the trees a disc holds, the entries of each as the disc
// reader would read them (and its links followed), and the combined tree.
// Blocks and sizes are the files' keys: entries of one key are hard
// links, or empty files, which share one extent. A row with a doubt
// expects two entries, not the folder's listing.
TEST(TreePairing, PairsAndNames) {
  struct TCase {
    const char* Label;
    TTrees Trees;
    std::vector<TPlannedEntry> Primary, Joliet;
    std::vector<std::string> Listing;
    // Linux's rules, or Windows's: no Rock Ridge names, no dot names hidden.
    bool Windows = false;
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
      {"hard links in one folder, one of them on one side only: the other pairs by name, not in "
       "record order",
       TTrees::IsoAndJoliet,
       {{"A.SMP;1", 50, 100}, {"B.SMP;1", 50, 100}},
       {{"B.SMP", 50, 100}},
       {
           "A.SMP <- A.SMP;1 | -",
           "B.SMP <- B.SMP;1 | B.SMP",
       }},
      {"files of one key on both sides pair by the names that agree, not in record order",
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
      {"collision digits leave two candidates: a file of their subtrees that no other has "
       "decides",
       TTrees::IsoAndJoliet,
       {{"KITCO000/SMP_0002.001;1", 61, 200},
        {"KITCOPYO/SMP_0003.001;1", 62, 300},
        {"KITCOPYT/DEEP/SMP_0001.001;1", 60, 100}},
       {{"KitCopyOne/SMP_0003.001", 62, 300},
        {"KitCopyThree/Deep/SMP_0001.001", 60, 100},
        {"KitCopyTwo/SMP_0002.001", 61, 200}},
       {
           "KitCopyOne/ <- KITCOPYO | KitCopyOne",
           "KitCopyThree/ <- KITCOPYT | KitCopyThree",
           "KitCopyTwo/ <- KITCO000 | KitCopyTwo",
           "KitCopyOne/SMP_0003.001 <- SMP_0003.001;1 | SMP_0003.001",
           "KitCopyThree/Deep/ <- DEEP | Deep",
           "KitCopyThree/Deep/SMP_0001.001 <- SMP_0001.001;1 | SMP_0001.001",
           "KitCopyTwo/SMP_0002.001 <- SMP_0002.001;1 | SMP_0002.001",
       }},
      {"genisoimage -J: kit copies of hard links, their ISO names the forms of their Joliet "
       "names, and no file of their own",
       TTrees::IsoAndJoliet,
       {{"KIT/KICK.SMP;1", 50, 3000},
        {"KITCOPYO/KICK.SMP;1", 50, 3000},
        {"KITCOPYT/KICK.SMP;1", 50, 3000}},
       {{"Kit/KICK.SMP", 50, 3000},
        {"KitCopyOne/KICK.SMP", 50, 3000},
        {"KitCopyTwo/KICK.SMP", 50, 3000}},
       {
           "Kit/ <- KIT | Kit",
           "KitCopyOne/ <- KITCOPYO | KitCopyOne",
           "KitCopyTwo/ <- KITCOPYT | KitCopyTwo",
           "Kit/KICK.SMP <- KICK.SMP;1 | KICK.SMP",
           "KitCopyOne/KICK.SMP <- KICK.SMP;1 | KICK.SMP",
           "KitCopyTwo/KICK.SMP <- KICK.SMP;1 | KICK.SMP",
       }},
      {"collision digits among folders of empty files and of an empty folder: they are "
       "interchangeable, and pair in record order",
       TTrees::IsoAndJoliet,
       {{"KITCO000/EMPTY.;1", 40, 0},
        {"KITCO000/SUB/"},
        {"KITCOPYT/EMPTY.;1", 40, 0},
        {"KITCOPYT/SUB/"}},
       {{"KitCopyThree/EMPTY", 40, 0},
        {"KitCopyThree/SUB/"},
        {"KitCopyTwo/EMPTY", 40, 0},
        {"KitCopyTwo/SUB/"}},
       {
           "KitCopyThree/ <- KITCO000 | KitCopyThree",
           "KitCopyTwo/ <- KITCOPYT | KitCopyTwo",
           "KitCopyThree/EMPTY <- EMPTY.;1 | EMPTY",
           "KitCopyThree/SUB/ <- SUB | SUB",
           "KitCopyTwo/EMPTY <- EMPTY.;1 | EMPTY",
           "KitCopyTwo/SUB/ <- SUB | SUB",
       }},
      {"collision digits, and subtrees that hold the same keys under other names: a doubt, two "
       "entries each",
       TTrees::IsoAndJoliet,
       {{"KITCO000/A.;1", 40, 0},
        {"KITCO000/KICK.SMP;1", 50, 3000},
        {"KITCOPYT/B.;1", 40, 0},
        {"KITCOPYT/KICK.SMP;1", 50, 3000}},
       {{"KitCopyThree/A", 40, 0},
        {"KitCopyThree/KICK.SMP", 50, 3000},
        {"KitCopyTwo/B", 40, 0},
        {"KitCopyTwo/KICK.SMP", 50, 3000}},
       {
           "KITCO000/ <- KITCO000 | -",
           "KITCOPYT/ <- KITCOPYT | -",
           "KitCopyThree/ <- - | KitCopyThree",
           "KitCopyTwo/ <- - | KitCopyTwo",
           "KITCO000/A <- A.;1 | -",
           "KITCO000/KICK.SMP <- KICK.SMP;1 | -",
           "KITCOPYT/B <- B.;1 | -",
           "KITCOPYT/KICK.SMP <- KICK.SMP;1 | -",
           "KitCopyThree/A <- - | A",
           "KitCopyThree/KICK.SMP <- - | KICK.SMP",
           "KitCopyTwo/B <- - | B",
           "KitCopyTwo/KICK.SMP <- - | KICK.SMP",
       }},
      {"genisoimage -J -R: a Rock Ridge name longer than Joliet's 64 units is the folder of its "
       "cut Joliet name, which holds only an empty folder",
       TTrees::RockRidgeAndJoliet,
       {{std::string(70, 'L') + "/Empty/"}},
       {{std::string(64, 'L') + "/Empty/"}},
       {
           std::string(70, 'L') + "/ <- " + std::string(70, 'L') + " | " + std::string(64, 'L'),
           std::string(70, 'L') + "/Empty/ <- Empty | Empty",
       }},
      {"genisoimage -J -r -hide KIT1 -hide-joliet KIT3, KIT3 holding hard links of KIT1's files: "
       "two whole names, neither the other's form, are two folders",
       TTrees::RockRidgeAndJoliet,
       {{"Kit3/Kick.smp", 50, 3000}},
       {{"Kit1/Kick.smp", 50, 3000}},
       {
           "Kit1/ <- - | Kit1",
           "Kit3/ <- Kit3 | -",
           "Kit1/Kick.smp <- - | Kick.smp",
           "Kit3/Kick.smp <- Kick.smp | -",
       }},
      {"the same without Rock Ridge: an ISO name that is no form of the Joliet name",
       TTrees::IsoAndJoliet,
       {{"KIT3/KICK.SMP;1", 50, 3000}},
       {{"KIT1/KICK.SMP", 50, 3000}},
       {
           "KIT1/ <- - | KIT1",
           "KIT3/ <- KIT3 | -",
           "KIT1/KICK.SMP <- - | KICK.SMP",
           "KIT3/KICK.SMP <- KICK.SMP;1 | -",
       }},
      {"genisoimage -J -R: Rock Ridge names with characters Joliet replaces, and a file of "
       "another's key whose names do not agree",
       TTrees::RockRidgeAndJoliet,
       {{"a:b?.smp", 30, 100}, {"other.smp", 31, 100}},
       {{"a_b_.smp", 30, 100}, {"Other.smp", 31, 100}},
       {
           "Other.smp <- - | Other.smp",
           "a:b?.smp <- a:b?.smp | a_b_.smp",
           "other.smp <- other.smp | -",
       }},
      {"a folder of no file pairs with the Joliet name its ISO name is the form of",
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
      {"whole names that differ in case only are two names, each paired with its equal",
       TTrees::RockRidgeAndJoliet,
       {{"DRUMS/A", 40, 0}, {"Drums/B", 40, 0}},
       {{"Drums/B", 40, 0}, {"DRUMS/A", 40, 0}},
       {
           "DRUMS/ <- DRUMS | DRUMS",
           "Drums/ <- Drums | Drums",
           "DRUMS/A <- A | A",
           "Drums/B <- B | B",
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
       true},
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
      {"entries that are no file nor directory pair by their extent and names",
       TTrees::IsoAndJoliet,
       {{"LOOP", 80, 2048, Other}, {"RES.SMP;1", 81, 10, Other}},
       {{"LOOP", 80, 2048, Other}, {"RES.SMP", 81, 10, Other}},
       {
           "LOOP <- LOOP | LOOP other",
           "RES.SMP <- RES.SMP;1 | RES.SMP other",
       }},
      {"genisoimage -J -R: a symbolic link and its Joliet file of no bytes at its block are one, "
       "with the data of the file it leads to; one to a folder, or to no file, has none",
       TTrees::RockRidgeAndJoliet,
       {{"abs", 37, 0, 0, "/dir/file.txt"},
        {"dangling", 37, 0, 0, "nowhere"},
        {"dir/file.txt", 37, 6},
        {"dir/rel", 38, 0, 0, "file.txt"},
        {"empty", 37, 0},
        {"other/up", 38, 0, 0, "../dir/file.txt"},
        {"todir", 37, 0, 0, "dir"}},
       {{"abs", 37, 0},
        {"dangling", 37, 0},
        {"dir/file.txt", 37, 6},
        {"dir/rel", 38, 0},
        {"empty", 37, 0},
        {"other/up", 38, 0},
        {"todir", 37, 0}},
       {
           "abs <- abs | abs -> dir/file.txt",
           "dangling <- dangling | dangling -> nothing",
           "dir/ <- dir | dir",
           "empty <- empty | empty",
           "other/ <- other | other",
           "todir <- todir | todir -> nothing",
           "dir/file.txt <- file.txt | file.txt",
           "dir/rel <- rel | rel -> dir/file.txt",
           "other/up <- up | up -> dir/file.txt",
       }},
      {"xorriso: the links are the primary tree's alone, at the empty files' block",
       TTrees::RockRidgeAndJoliet,
       {{"dir/file.txt", 33, 6}, {"empty", 32, 0}, {"rel", 32, 0, 0, "dir/file.txt"}},
       {{"dir/file.txt", 33, 6}, {"empty", 32, 0}},
       {
           "dir/ <- dir | dir",
           "empty <- empty | empty",
           "rel <- rel | - -> dir/file.txt",
           "dir/file.txt <- file.txt | file.txt",
       }},
      {"under Windows's rules a link is followed as on Linux, and shown under its Joliet name, "
       "else its ISO name",
       TTrees::RockRidgeAndJoliet,
       {{"alone|ALONE.;1", 32, 0, 0, "file.txt"},
        {"file.txt|FILE.TXT;1", 33, 6},
        {"paired|PAIRED.;1", 32, 0, 0, "file.txt"}},
       {{"file.txt", 33, 6}, {"paired", 32, 0}},
       {
           "ALONE <- alone | - -> file.txt",
           "file.txt <- file.txt | file.txt",
           "paired <- paired | paired -> file.txt",
       },
       true},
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
    TTree P = Primary ? BuildTree(PrimaryTree, RockRidge, Case.Primary, Case.Windows) : TTree();
    TTree J = Joliet ? BuildTree(JolietTree, false, Case.Joliet) : TTree();
    ResolveLinks(&P);
    IndexTrees(&P, &J);
    EXPECT_EQ(Combined(P, J, Case.Windows), Case.Listing);
  }
}

}  // namespace
