// How links are followed: each link once, its result kept, so that a
// link that others lead through is followed only the first time. A link
// being followed waits on a stack, never in a recursion, while a link on
// its path is followed; meeting a link that waits is a loop. What a link
// leads to does not depend on the path that reached it (its levels are
// relative to the directory that holds it), so that a kept result holds
// wherever it is met, with the links it followed counting against the
// path that meets it.
#include "media/tree_links.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "media/iso9660.h"

void AddLink(TTree* Tree, uint32_t Dir, std::string_view Text) {
  Tree->Entries.back().Link = true;
  TTreeLink Link;
  Link.Entry = uint32_t(Tree->Entries.size() - 1);
  Link.Dir = Dir;
  Link.TextAt = uint32_t(Tree->LinkTexts.size());
  Link.TextLength = uint32_t(Text.size());
  Tree->LinkTexts.append(Text);
  Tree->Links.push_back(Link);
}

namespace {

// What a link leads to: a file, a directory, or nothing.
struct TLead {
  uint32_t File = NoIndex, Dir = NoIndex;
  bool Nothing() const { return File == NoIndex && Dir == NoIndex; }
};

enum class TState : uint8_t { Unread, Waiting, Done };

// A link being followed: the next byte of its text, where its levels have
// led so far, and the links followed for it, itself included.
struct TFrame {
  uint32_t Link;
  size_t At = 0;
  TLead Lead;
  uint32_t Followed = 1;
};

class TFollower {
 public:
  explicit TFollower(TTree* Tree)
      : Tree(*Tree),
        Leads(Tree->Links.size()),
        Followed(Tree->Links.size()),
        States(Tree->Links.size(), TState::Unread),
        ByName(Tree->Entries.size()) {
    // Each directory's entries by the names its links use.
    std::iota(ByName.begin(), ByName.end(), 0);
    for (const TTreeDir& Dir : Tree->Dirs)
      std::sort(ByName.begin() + Dir.First, ByName.begin() + Dir.First + Dir.Count,
                [this](uint32_t A, uint32_t B) { return Name(A) < Name(B); });
  }

  void Follow(uint32_t First) {
    if (States[First] != TState::Unread) return;
    Start(First);
    while (!Stack.empty()) Step();
  }

 private:
  std::string_view Name(uint32_t Entry) const { return Tree.TreeName(Tree.Entries[Entry]); }

  std::string_view Text(uint32_t Link) const {
    const TTreeLink& L = Tree.Links[Link];
    return std::string_view(Tree.LinkTexts).substr(L.TextAt, L.TextLength);
  }

  void Start(uint32_t Link) {
    States[Link] = TState::Waiting;
    TFrame Frame;
    Frame.Link = Link;
    const std::string_view Target = Text(Link);
    Frame.Lead.Dir = !Target.empty() && Target[0] == '/' ? 0 : Tree.Links[Link].Dir;
    Stack.push_back(Frame);
    if (Target.empty()) Fail();
  }

  void Finish(uint32_t Link, const TLead& Lead, uint32_t Count) {
    Leads[Link] = Lead;
    Followed[Link] = Count;
    States[Link] = TState::Done;
    Tree.Links[Link].Target = Lead.File;
  }

  // Every link on the stack leads nowhere: each waits on the one after it.
  void Fail() {
    for (const TFrame& Frame : Stack) Finish(Frame.Link, TLead(), Frame.Followed);
    Stack.clear();
  }

  // The frame on top goes on by the result of the link Done it met.
  void Take(uint32_t Done) {
    TFrame& Frame = Stack.back();
    Frame.Followed += Followed[Done];
    if (Leads[Done].Nothing() || Frame.Followed > MaxLinksFollowed) return Fail();
    Frame.Lead = Leads[Done];
  }

  // Follows the next level of the link on top of the stack.
  void Step() {
    TFrame& Frame = Stack.back();
    const std::string_view Target = Text(Frame.Link);
    while (Frame.At < Target.size() && Target[Frame.At] == '/') ++Frame.At;
    if (Frame.At == Target.size()) {
      // A final "/" asks for a directory.
      if (Target.back() == '/' && Frame.Lead.Dir == NoIndex) return Fail();
      const TFrame Finished = Frame;
      Stack.pop_back();
      Finish(Finished.Link, Finished.Lead, Finished.Followed);
      if (!Stack.empty()) Take(Finished.Link);
      return;
    }
    const size_t End = std::min(Target.find('/', Frame.At), Target.size());
    const std::string Level = RockRidgeName(Target.substr(Frame.At, End - Frame.At));
    Frame.At = End;
    // A level after a file, or above the root, leads nowhere.
    if (Frame.Lead.Dir == NoIndex) return Fail();
    if (Level == ".") return;
    if (Level == "..") {
      if (Frame.Lead.Dir == 0) return Fail();
      Frame.Lead.Dir = Tree.Dirs[Frame.Lead.Dir].Parent;
      return;
    }
    const TTreeDir& Dir = Tree.Dirs[Frame.Lead.Dir];
    const auto Begin = ByName.begin() + Dir.First, Last = Begin + Dir.Count;
    const auto It = std::lower_bound(
        Begin, Last, Level, [this](uint32_t E, const std::string& N) { return Name(E) < N; });
    if (It == Last || Name(*It) != Level) return Fail();
    const TTreeEntry& Entry = Tree.Entries[*It];
    if (Entry.Link) {
      const uint32_t Met = uint32_t(Tree.LinkOf(*It) - Tree.Links.data());
      if (States[Met] == TState::Waiting) return Fail();  // a loop
      if (States[Met] == TState::Done) return Take(Met);
      return Start(Met);
    }
    if (Entry.Kind == TEntryKind::Directory)
      Frame.Lead = {NoIndex, Entry.Child()};
    else if (Entry.Kind == TEntryKind::File)
      Frame.Lead = {*It, NoIndex};
    else
      Fail();
  }

  TTree& Tree;
  std::vector<TLead> Leads;
  std::vector<uint32_t> Followed;
  std::vector<TState> States;
  std::vector<uint32_t> ByName;
  std::vector<TFrame> Stack;
};

}  // namespace

void ResolveLinks(TTree* Tree) {
  if (Tree->Links.empty()) return;
  TFollower Follower(Tree);
  for (uint32_t L = 0; L < Tree->Links.size(); ++L) Follower.Follow(L);
}
