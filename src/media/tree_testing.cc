#include "media/tree_testing.h"

#include <map>
#include <set>

#include "media/tree_links.h"

TTree BuildTree(TTreeKind Kind, bool RockRidge, const std::vector<TPlannedEntry>& Plan,
                bool KeepIdentifiers) {
  struct TChild {
    std::string Name, Path;  // Path is a directory's, "" for any other entry
    const TPlannedEntry* Planned;
  };
  std::map<std::string, std::vector<TChild>> Children;  // by the directory's path
  std::map<std::string, const TPlannedEntry*> PlannedDirs;
  std::set<std::string> Known = {""};
  for (const TPlannedEntry& Planned : Plan) {
    const bool Directory = Planned.Path.back() == '/';
    const std::string Path =
        Directory ? Planned.Path.substr(0, Planned.Path.size() - 1) : Planned.Path;
    for (size_t End = Path.find('/');; End = Path.find('/', End + 1)) {
      const std::string Level = Path.substr(0, End);
      const size_t Start = Level.rfind('/') + 1;  // 0 at the top
      const std::string Parent = Start == 0 ? "" : Level.substr(0, Start - 1);
      const bool Last = End == std::string::npos;
      const std::string Name = Level.substr(Start, Level.find('#', Start) - Start);
      if (Last && !Directory) {
        Children[Parent].push_back({Name, "", &Planned});
        break;
      }
      if (Known.insert(Level).second) Children[Parent].push_back({Name, Level, nullptr});
      if (Last) {
        PlannedDirs[Level] = &Planned;
        break;
      }
    }
  }
  TTree Tree;
  Tree.Present = true;
  Tree.Kind = Kind;
  Tree.RockRidge = RockRidge;
  Tree.Dirs.emplace_back();
  std::vector<std::string> DirPaths = {""};
  for (uint32_t D = 0; D < Tree.Dirs.size(); ++D) {
    Tree.Dirs[D].First = uint32_t(Tree.Entries.size());
    for (const TChild& Child : Children[DirPaths[D]]) {
      TTreeEntry Entry;
      const size_t Bar = Child.Name.find('|');
      const std::string Name = Child.Name.substr(0, Bar);
      const std::string Identifier = Bar == std::string::npos ? Name : Child.Name.substr(Bar + 1);
      Tree.AddName(&Entry, Identifier, RockRidge ? Name : "", KeepIdentifiers);
      const TPlannedEntry* Planned = Child.Path.empty() ? Child.Planned : PlannedDirs[Child.Path];
      const uint8_t Flags = Planned ? Planned->Flags : 0;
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
        Entry.Extent = {Planned->Block, Planned->Size};
      }
      Tree.Entries.push_back(Entry);
      if (Planned && Planned->Link) AddLink(&Tree, D, Planned->Link);
    }
    Tree.Dirs[D].Count = uint32_t(Tree.Entries.size()) - Tree.Dirs[D].First;
  }
  Tree.Dirs[0].Read = true;
  return Tree;
}

std::string PathOf(const TTree& Tree, uint32_t Entry) {
  std::string Path;
  while (true) {
    const TTreeEntry& E = Tree.Entries[Entry];
    Path = std::string(Tree.TreeName(E)) + (Path.empty() ? "" : "/") + Path;
    // The directory that holds it, and that directory's entry.
    uint32_t Dir = 0;
    for (uint32_t D = 0; D < Tree.Dirs.size(); ++D)
      if (Tree.Dirs[D].First <= Entry && Entry < Tree.Dirs[D].First + Tree.Dirs[D].Count) Dir = D;
    if (Dir == 0) return Path;
    const TTreeDir& Parent = Tree.Dirs[Tree.Dirs[Dir].Parent];
    for (Entry = Parent.First; Tree.Entries[Entry].Child() != Dir; ++Entry) {
    }
  }
}
