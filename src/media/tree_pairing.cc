// How the trees combine, step by step: IndexTrees readies both trees,
// then each combined directory is made from its copies by MergeDirectory:
// what its copies' faults say (CopiesFault), which entries are one
// (PairEntries: the names that agree, TNameMatch; PairFiles,
// PairDirectories), and the names and order (NameEntries). Nothing here
// recurses over a tree: the index walks it from a list of its own, and
// the merge makes one directory at a time.
#include "media/tree_pairing.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

#include "media/name_forms.h"
#include "os/text.h"

void TTree::AddName(TTreeEntry* Entry, std::string_view Identifier, std::string_view RockRidge,
                    bool KeepIdentifier) {
  Entry->NameAt = uint32_t(Names.size());
  if (RockRidge.empty()) {
    Entry->NameLength = uint16_t(std::min<size_t>(Identifier.size(), UINT16_MAX));
    Names.append(Identifier, 0, Entry->NameLength);
    return;
  }
  Entry->RockRidge = true;
  const std::string Name = RockRidgeName(RockRidge.substr(0, UINT16_MAX));
  Entry->NameLength = uint16_t(Name.size());
  Entry->IdentifierLength =
      KeepIdentifier ? uint8_t(std::min<size_t>(Identifier.size(), UINT8_MAX)) : 0;
  Names.append(Name).append(Identifier, 0, Entry->IdentifierLength);
}

std::vector<TExtent> TTree::FileExtents(const TTreeEntry& Entry) const {
  std::vector<TExtent> All = {Entry.Extent};
  All.insert(All.end(), Extents.begin() + Entry.Index,
             Extents.begin() + Entry.Index + Entry.MoreCount);
  return All;
}

uint64_t TTree::Claimed(const TTreeEntry& Entry) const {
  uint64_t Bytes = Entry.Extent.Length;
  for (uint32_t I = Entry.Index; I < Entry.Index + Entry.MoreCount; ++I) Bytes += Extents[I].Length;
  return Bytes;
}

std::string_view TTree::TreeName(const TTreeEntry& Entry) const {
  const std::string_view Stored = Name(Entry);
  if (Kind == JolietTree) return JolietName(Stored);
  return Entry.RockRidge ? Stored : IsoName(Stored);
}

const TTreeLink* TTree::LinkOf(uint32_t Entry) const {
  auto It = std::lower_bound(Links.begin(), Links.end(), Entry,
                             [](const TTreeLink& Link, uint32_t E) { return Link.Entry < E; });
  return It != Links.end() && It->Entry == Entry ? &*It : nullptr;
}

namespace {

// A well-mixed 64 bits of Value (splitmix64's finish).
uint64_t Mix(uint64_t Value) {
  Value = (Value ^ (Value >> 30)) * 0xBF58476D1CE4E5B9u;
  Value = (Value ^ (Value >> 27)) * 0x94D049BB133111EBu;
  return Value ^ (Value >> 31);
}

uint64_t KeyHash(const TKey& Key) { return Mix(uint64_t(Key.Block) << 40 ^ Key.Size); }

// The places, hashes and samples by which the directories of two trees
// are matched. A sample holds only keys that one file of the tree has: a
// key that hard links or a deduplicating tool give several files says
// nothing about which directory is which. A link counts in no hash of
// keys: the other tree may leave it out.
void IndexTree(TTree* Tree) {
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
    if (Child == NoIndex) continue;
    Dirs[Child].Pre = Place++;
    Stack.emplace_back(Child, 0);
  }
  std::vector<TKey> All;
  for (const TTreeEntry& Entry : Tree->Entries)
    if (Entry.Kind == TEntryKind::File && Tree->Claimed(Entry) > 0) All.push_back(Tree->Key(Entry));
  std::sort(All.begin(), All.end());
  auto Once = [&All](const TKey& Key) {
    const auto Range = std::equal_range(All.begin(), All.end(), Key);
    return Range.second - Range.first == 1;
  };
  // Hashes and samples from the leaves up: a directory comes after its
  // parent in the list. The hashes of a directory's entries add up, as
  // their order says nothing.
  std::vector<TKey> Keys;
  const std::hash<std::string_view> NameHash;
  for (uint32_t D = uint32_t(Dirs.size()); D-- > 0;) {
    Keys.clear();
    uint64_t KeysSum = 0, TreeSum = 0;
    for (uint32_t I = Dirs[D].First; I < Dirs[D].First + Dirs[D].Count; ++I) {
      const TTreeEntry& Entry = Tree->Entries[I];
      const uint64_t Named = Mix(NameHash(Tree->Name(Entry)));
      if (Entry.Kind == TEntryKind::File) {
        const TKey Key = Tree->Key(Entry);
        if (!Entry.Link) KeysSum += KeyHash(Key);
        TreeSum += Mix(Named ^ KeyHash(Key));
        if (Key.Size > 0 && Once(Key)) Keys.push_back(Key);
      }
      if (Entry.Child() == NoIndex) continue;
      const TTreeDir& Child = Dirs[Entry.Child()];
      KeysSum += Mix(Child.KeysHash + 1);
      TreeSum += Mix(Named + Child.TreeHash);
      Keys.insert(Keys.end(), Child.Sample.begin(), Child.Sample.begin() + Child.Sampled);
    }
    Dirs[D].KeysHash = Mix(KeysSum);
    Dirs[D].TreeHash = Mix(TreeSum);
    std::sort(Keys.begin(), Keys.end());
    Keys.erase(std::unique(Keys.begin(), Keys.end()), Keys.end());
    Dirs[D].Sampled = uint8_t(std::min(Keys.size(), SampleSize));
    std::copy_n(Keys.begin(), Dirs[D].Sampled, Dirs[D].Sample.begin());
  }
}

// The holders in Tree of the keys in Sampled (sorted): the files that
// have them, with the places of their directories.
void HoldSampled(TTree* Tree, const std::vector<TKey>& Sampled) {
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
bool HeldOnce(const TTree& Tree, const TKey& Key,
              std::vector<std::pair<TKey, uint32_t>>::const_iterator* Found = nullptr) {
  auto It =
      std::lower_bound(Tree.Holders.begin(), Tree.Holders.end(), std::make_pair(Key, uint32_t(0)));
  if (Found) *Found = It;
  return It != Tree.Holders.end() && It->first == Key &&
         (It + 1 == Tree.Holders.end() || !((It + 1)->first == Key));
}

// Whether the names of an entry of each copy of a directory agree: the
// Joliet name is the form of the Rock Ridge name, or the identifier,
// where there is no Rock Ridge name, the ISO-9660 form of the Joliet
// name. The names of the Joliet copy whose forms collide are found when a
// form with collision digits first asks.
class TNameMatch {
 public:
  TNameMatch(const TTree& P, const TTree& J, const TTreeDir& JDir) : P(P), J(J), JDir(JDir) {}

  bool Agree(uint32_t PI, uint32_t JI) {
    const TTreeEntry& Primary = P.Entries[PI];
    const std::string_view Joliet = J.TreeName(J.Entries[JI]);
    if (Primary.RockRidge) return IsJolietFormOf(Joliet, P.Name(Primary));
    const bool Whole = IsWholeJolietName(Joliet);
    if (IsIsoFormOf(P.Name(Primary), Joliet, Whole, false)) return true;
    if (!Collisions) {
      std::vector<std::string_view> Names;
      for (uint32_t I = JDir.First; I < JDir.First + JDir.Count; ++I)
        Names.push_back(J.TreeName(J.Entries[I]));
      Collisions.emplace(Names);
    }
    return Collisions->Collided(Joliet) && IsIsoFormOf(P.Name(Primary), Joliet, Whole, true);
  }

  // A form of each name that agreeing names share where nothing is cut or
  // collided: the Joliet form of a Rock Ridge name, the identifier's name
  // in upper case, or the level 1 form of a Joliet name for it.
  std::string PlainKey(uint32_t PI) const {
    const TTreeEntry& Primary = P.Entries[PI];
    if (Primary.RockRidge) return "r" + JolietForm(P.Name(Primary));
    std::string Upper(IsoName(P.Name(Primary)));
    for (char& C : Upper) C = AsciiUpperCase(C);
    return "i" + Upper;
  }
  std::vector<std::string> PlainKeys(uint32_t JI) const {
    const std::string_view Joliet = J.TreeName(J.Entries[JI]);
    return {"r" + std::string(Joliet), "i" + PlainIsoForm(Joliet)};
  }

  // Whether Count more comparisons of each against each fit the
  // directory's share, which bounds the time a damaged directory takes.
  bool Spend(size_t Count) {
    if (Count > Budget) return false;
    Budget -= Count;
    return true;
  }

 private:
  size_t Budget = size_t(1) << 18;
  const TTree& P;
  const TTree& J;
  const TTreeDir& JDir;
  std::optional<TIsoCollisions> Collisions;
};

// The entries of two copies of a directory that may be one (by place in
// PGroup and JGroup), sorted.
using TEdges = std::vector<std::pair<uint32_t, uint32_t>>;

// Where each entry of a group stands paired: the place of its mate in the
// other group, NoIndex while it has none.
struct TMates {
  std::vector<uint32_t> P, J;
  TMates(size_t PCount, size_t JCount) : P(PCount, NoIndex), J(JCount, NoIndex) {}
  void Mate(uint32_t PI, uint32_t JI) {
    P[PI] = JI;
    J[JI] = PI;
  }
  bool Free(const std::pair<uint32_t, uint32_t>& Edge) const {
    return P[Edge.first] == NoIndex && J[Edge.second] == NoIndex;
  }
};

// More candidates than this in a group are found by their plain forms
// alone, each against the few of the same form.
constexpr size_t FewCandidates = 1 << 14;

// The entries of PGroup and JGroup whose names agree: each against each
// in a small group (while the directory's share of comparisons lasts),
// else those of one plain form.
TEdges Candidates(const std::vector<uint32_t>& PGroup, const std::vector<uint32_t>& JGroup,
                  TNameMatch* Names) {
  TEdges Edges;
  const size_t Each = PGroup.size() * JGroup.size();
  if (Each <= FewCandidates && Names->Spend(Each)) {
    for (uint32_t A = 0; A < PGroup.size(); ++A)
      for (uint32_t B = 0; B < JGroup.size(); ++B)
        if (Names->Agree(PGroup[A], JGroup[B])) Edges.emplace_back(A, B);
    return Edges;
  }
  std::vector<std::pair<std::string, uint32_t>> PKeys, JKeys;
  for (uint32_t A = 0; A < PGroup.size(); ++A) PKeys.emplace_back(Names->PlainKey(PGroup[A]), A);
  for (uint32_t B = 0; B < JGroup.size(); ++B)
    for (std::string& Key : Names->PlainKeys(JGroup[B])) JKeys.emplace_back(std::move(Key), B);
  std::sort(PKeys.begin(), PKeys.end());
  std::sort(JKeys.begin(), JKeys.end());
  auto B = JKeys.begin();
  for (const auto& [Key, A] : PKeys) {
    while (B != JKeys.end() && B->first < Key) ++B;
    for (auto Same = B; Same != JKeys.end() && Same->first == Key; ++Same)
      if (Names->Agree(PGroup[A], JGroup[Same->second])) Edges.emplace_back(A, Same->second);
  }
  std::sort(Edges.begin(), Edges.end());
  Edges.erase(std::unique(Edges.begin(), Edges.end()), Edges.end());
  return Edges;
}

// Mates, among the Edges between entries not yet mated, each entry of the
// primary copy with its first candidate left, in record order, those with
// the fewest candidates first.
void MateInOrder(const TEdges& Edges, TMates* Mates) {
  std::vector<std::pair<uint32_t, uint32_t>> Order;  // candidates, place in P
  for (size_t I = 0; I < Edges.size();) {
    size_t End = I, Count = 0;
    for (; End < Edges.size() && Edges[End].first == Edges[I].first; ++End)
      Count += Mates->Free(Edges[End]);
    if (Count > 0) Order.emplace_back(uint32_t(Count), Edges[I].first);
    I = End;
  }
  std::sort(Order.begin(), Order.end());
  for (const auto& [Count, PI] : Order) {
    auto It = std::lower_bound(Edges.begin(), Edges.end(), std::make_pair(PI, uint32_t(0)));
    for (; It != Edges.end() && It->first == PI; ++It)
      if (Mates->Free(*It)) {
        Mates->Mate(It->first, It->second);
        break;
      }
  }
}

// The pairs of two groups as Mates pair them, each entry left alone on
// its own.
void PutPairs(const std::vector<uint32_t>& PGroup, const std::vector<uint32_t>& JGroup,
              const TMates& Mates, std::vector<TPair>* Pairs) {
  for (uint32_t A = 0; A < PGroup.size(); ++A)
    Pairs->push_back({PGroup[A], Mates.P[A] == NoIndex ? NoIndex : JGroup[Mates.P[A]]});
  for (uint32_t B = 0; B < JGroup.size(); ++B)
    if (Mates.J[B] == NoIndex) Pairs->push_back({NoIndex, JGroup[B]});
}

// Pairs the files (and other entries that are no directories) of two
// corresponding directories: those of one key whose names agree, in the
// order of the records. A link is a file of no bytes of its own.
void PairFiles(const TTree& P, const TTreeDir& PDir, const TTree& J, const TTreeDir& JDir,
               bool Others, TNameMatch* Names, std::vector<TPair>* Pairs) {
  // An entry's key and its place in its tree's entries (the key's parts
  // kept apart, which packs an item in 16 bytes).
  struct TItem {
    uint64_t Size;
    uint32_t Block;
    uint32_t Entry;
    TKey Key() const { return {Block, Size}; }
    bool operator<(const TItem& Other) const { return Key() < Other.Key(); }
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
  std::vector<uint32_t> PGroup, JGroup;
  size_t A = 0, B = 0;
  while (A < PItems.size() || B < JItems.size()) {
    // The entries of the least key left, on either side.
    const TItem& Least =
        B == JItems.size() || (A < PItems.size() && PItems[A] < JItems[B]) ? PItems[A] : JItems[B];
    const size_t AStart = A, BStart = B;
    while (A < PItems.size() && PItems[A].Key() == Least.Key()) ++A;
    while (B < JItems.size() && JItems[B].Key() == Least.Key()) ++B;
    if (A - AStart == 1 && B - BStart == 1) {  // most files: one of a key on each side
      const uint32_t PI = PItems[AStart].Entry, JI = JItems[BStart].Entry;
      if (Names->Agree(PI, JI)) {
        Pairs->push_back({PI, JI});
      } else {
        Pairs->push_back({PI, NoIndex});
        Pairs->push_back({NoIndex, JI});
      }
      continue;
    }
    PGroup.clear();
    JGroup.clear();
    for (size_t I = AStart; I < A; ++I) PGroup.push_back(PItems[I].Entry);
    for (size_t I = BStart; I < B; ++I) JGroup.push_back(JItems[I].Entry);
    TMates Mates(PGroup.size(), JGroup.size());
    if (!PGroup.empty() && !JGroup.empty()) MateInOrder(Candidates(PGroup, JGroup, Names), &Mates);
    PutPairs(PGroup, JGroup, Mates, Pairs);
  }
}

// Pairs the subdirectories of two corresponding directories whose names
// agree: by the files their subtrees hold alike, then those of one
// candidate each, then by what their subtrees hold.
void PairDirectories(const TTree& P, const TTreeDir& PDir, const TTree& J, const TTreeDir& JDir,
                     TNameMatch* Names, std::vector<TPair>* Pairs) {
  // In depth-first order, which is that of the entries.
  auto Collect = [](const TTree& Tree, const TTreeDir& Dir) {
    std::vector<uint32_t> Found;
    for (uint32_t I = Dir.First; I < Dir.First + Dir.Count; ++I)
      if (Tree.Entries[I].Kind == TEntryKind::Directory) Found.push_back(I);
    return Found;
  };
  const std::vector<uint32_t> PSubs = Collect(P, PDir), JSubs = Collect(J, JDir);
  TMates Mates(PSubs.size(), JSubs.size());
  auto Sub = [](const TTree& Tree, const std::vector<uint32_t>& Subs, uint32_t I) -> auto& {
    return Tree.Dirs[Tree.Entries[Subs[I]].Child()];
  };
  // The subdirectory (in Subs) whose subtree holds the directory at Place.
  auto Holding = [&Sub](const TTree& Tree, const std::vector<uint32_t>& Subs, uint32_t Place) {
    auto It = std::upper_bound(Subs.begin(), Subs.end(), Place, [&](uint32_t At, uint32_t I) {
      return At < Tree.Dirs[Tree.Entries[I].Child()].Pre;
    });
    if (It == Subs.begin()) return NoIndex;
    const uint32_t Found = uint32_t(It - 1 - Subs.begin());
    return Place < Sub(Tree, Subs, Found).End ? Found : NoIndex;
  };
  // Each key of one side's samples that one file of the other tree has
  // counts for the pair of its directory and the one holding that file.
  TEdges Votes;  // (in PSubs, in JSubs)
  auto Vote = [&](const TTree& From, const std::vector<uint32_t>& FromSubs, const TTree& To,
                  const std::vector<uint32_t>& ToSubs, bool FromPrimary) {
    for (uint32_t S = 0; S < FromSubs.size(); ++S) {
      const TTreeDir& Dir = Sub(From, FromSubs, S);
      for (uint8_t K = 0; K < Dir.Sampled; ++K) {
        std::vector<std::pair<TKey, uint32_t>>::const_iterator It;
        if (!HeldOnce(To, Dir.Sample[K], &It)) continue;
        const uint32_t Other = Holding(To, ToSubs, It->second);
        if (Other != NoIndex)
          Votes.push_back(FromPrimary ? std::make_pair(S, Other) : std::make_pair(Other, S));
      }
    }
  };
  Vote(P, PSubs, J, JSubs, true);
  Vote(J, JSubs, P, PSubs, false);
  std::sort(Votes.begin(), Votes.end());
  // The pairs whose names agree, those that votes name among them where
  // not all names were compared.
  TEdges Edges = Candidates(PSubs, JSubs, Names), Named;
  for (size_t I = 0; I < Votes.size(); ++I)
    if ((I == 0 || Votes[I] != Votes[I - 1]) &&
        !std::binary_search(Edges.begin(), Edges.end(), Votes[I]) &&
        Names->Agree(PSubs[Votes[I].first], JSubs[Votes[I].second]))
      Named.push_back(Votes[I]);
  Edges.insert(Edges.end(), Named.begin(), Named.end());
  std::inplace_merge(Edges.begin(), Edges.end() - Named.size(), Edges.end());
  // The pairs of most votes first, then in record order.
  struct TScore {
    uint32_t Count, PI, JI;
  };
  std::vector<TScore> Scores;
  for (size_t I = 0; I < Votes.size();) {
    size_t End = I;
    while (End < Votes.size() && Votes[End] == Votes[I]) ++End;
    if (std::binary_search(Edges.begin(), Edges.end(), Votes[I]))
      Scores.push_back({uint32_t(End - I), Votes[I].first, Votes[I].second});
    I = End;
  }
  std::stable_sort(Scores.begin(), Scores.end(),
                   [](const TScore& A, const TScore& B) { return A.Count > B.Count; });
  for (const TScore& Score : Scores)
    if (Mates.Free({Score.PI, Score.JI})) Mates.Mate(Score.PI, Score.JI);
  // The rest by the candidates they have among those left: the groups of
  // directories joined by candidates, each side's places after the other.
  const uint32_t NP = uint32_t(PSubs.size());
  std::vector<uint32_t> Group(NP + JSubs.size());
  std::iota(Group.begin(), Group.end(), 0);
  auto Root = [&Group](uint32_t I) {
    while (Group[I] != I) I = Group[I] = Group[Group[I]];
    return I;
  };
  TEdges Left;
  for (const auto& Edge : Edges)
    if (Mates.Free(Edge)) {
      Left.push_back(Edge);
      Group[Root(Edge.first)] = Root(NP + Edge.second);
    }
  // A group of one on each side is one directory.
  std::vector<uint32_t> PCount(Group.size()), JCount(Group.size());
  for (uint32_t I = 0; I < Group.size(); ++I)
    if (I < NP ? Mates.P[I] == NoIndex : Mates.J[I - NP] == NoIndex)
      ++(I < NP ? PCount : JCount)[Root(I)];
  TEdges SameKeys;  // pairs of a larger group whose subtrees hold the same keys
  for (const auto& Edge : Left) {
    const uint32_t R = Root(Edge.first);
    if (PCount[R] == 1 && JCount[R] == 1)
      Mates.Mate(Edge.first, Edge.second);
    else if (Sub(P, PSubs, Edge.first).KeysHash == Sub(J, JSubs, Edge.second).KeysHash)
      SameKeys.push_back(Edge);
  }
  // Of those, the directories of a group that hold the same keys pair in
  // order where each side's hold the same names too (one on each side
  // does): any pairing lists the same files. Any other pairing would
  // change what a folder holds, and they stay two.
  struct TClass {
    uint64_t PTree = 0, JTree = 0;
    bool PSeen = false, JSeen = false, Alike = true;
  };
  std::map<std::pair<uint32_t, uint64_t>, TClass> Classes;  // by group and keys' hash
  auto ClassOf = [&](const std::pair<uint32_t, uint32_t>& Edge) -> TClass& {
    return Classes[{Root(Edge.first), Sub(P, PSubs, Edge.first).KeysHash}];
  };
  auto See = [](uint64_t Hash, uint64_t* Tree, bool* Seen, bool* Alike) {
    *Alike = *Alike && (!*Seen || *Tree == Hash);
    *Tree = Hash;
    *Seen = true;
  };
  for (const auto& Edge : SameKeys) {
    TClass& Class = ClassOf(Edge);
    See(Sub(P, PSubs, Edge.first).TreeHash, &Class.PTree, &Class.PSeen, &Class.Alike);
    See(Sub(J, JSubs, Edge.second).TreeHash, &Class.JTree, &Class.JSeen, &Class.Alike);
  }
  TEdges InOrder;
  for (const auto& Edge : SameKeys)
    if (ClassOf(Edge).Alike) InOrder.push_back(Edge);
  MateInOrder(InOrder, &Mates);
  PutPairs(PSubs, JSubs, Mates, Pairs);
}

// A copy's faults: a directory whose sectors one tree's copy cannot read
// is read from the other tree's copy, and the sectors lost cost nothing
// then; only when no copy is whole is that said. A copy that is wrong in
// itself (outside the disc, a damaged record) is said whatever the other
// holds. The directory can be listed when any copy could be read.
void CopiesFault(const TTreeDir* Copies[2], TMergedDir* Merged) {
  std::string Unread;
  bool Whole = false;
  for (int T = 0; T < 2; ++T) {
    if (!Copies[T]) continue;
    const TTreeDir& Copy = *Copies[T];
    if (Copy.Unreadable) {
      if (Unread.empty()) Unread = Copy.Fault;
    } else if (Merged->Fault.empty()) {
      Merged->Fault = Copy.Fault;
    }
    Merged->Listable = Merged->Listable || Copy.Read;
    Whole = Whole || (Copy.Read && Copy.Fault.empty());
  }
  if (Merged->Fault.empty() && !Whole) Merged->Fault = Unread;
}

// The entries of the two copies of a directory: paired where both trees
// hold it, else each entry of the one copy alone.
std::vector<TPair> PairEntries(const TTree& P, uint32_t PDir, const TTree& J, uint32_t JDir) {
  std::vector<TPair> Pairs;
  if (PDir != NoIndex && JDir != NoIndex) {
    TNameMatch Names(P, J, J.Dirs[JDir]);
    for (const bool Others : {false, true})
      PairFiles(P, P.Dirs[PDir], J, J.Dirs[JDir], Others, &Names, &Pairs);
    PairDirectories(P, P.Dirs[PDir], J, J.Dirs[JDir], &Names, &Pairs);
  } else if (PDir != NoIndex || JDir != NoIndex) {
    const TTreeDir& Copy = PDir != NoIndex ? P.Dirs[PDir] : J.Dirs[JDir];
    for (uint32_t I = Copy.First; I < Copy.First + Copy.Count; ++I)
      Pairs.push_back(PDir != NoIndex ? TPair{I, NoIndex} : TPair{NoIndex, I});
  }
  return Pairs;
}

// The source of the name of the entry Pair: its Rock Ridge name where
// the rules read them, else its Joliet name, else its primary name.
TNameSource SourceOf(const TTree& P, const TPair& Pair, bool RockRidgeNames) {
  if (RockRidgeNames && Pair.Primary != NoIndex && P.Entries[Pair.Primary].RockRidge)
    return TNameSource::RockRidge;
  return Pair.Joliet != NoIndex ? TNameSource::Joliet : TNameSource::Iso;
}

// The record of an entry of a combined directory.
const TTreeEntry& RecordOf(const TTree& P, const TTree& J, const TMergedEntry& Entry) {
  return (Entry.From() == JolietTree ? J : P).Entries[Entry.Record()];
}

// The identifier as stored (a Rock Ridge name as read) of the record
// whose name an entry goes by.
std::string_view StoredName(const TTree& P, const TTree& J, const TMergedEntry& Entry) {
  const TTreeEntry& Record = RecordOf(P, J, Entry);
  if (Entry.Source == TNameSource::Joliet) return J.Name(Record);
  return Entry.Source == TNameSource::RockRidge ? P.Name(Record) : P.Identifier(Record);
}

// The name an entry shows by its source's rules; its identifier where
// those leave nothing.
std::string_view ShownName(const TTree& P, const TTree& J, const TMergedEntry& Entry) {
  const std::string_view Identifier = StoredName(P, J, Entry);
  const std::string_view Name = Entry.Source == TNameSource::Joliet ? JolietName(Identifier)
                                : Entry.Source == TNameSource::Iso  ? IsoName(Identifier)
                                                                    : Identifier;
  return Name.empty() ? Identifier : Name;
}

// Gives Entry the name Name (its first UINT16_MAX bytes), put after the
// names of Merged.
void PutName(std::string_view Name, TMergedEntry* Entry, TMergedDir* Merged) {
  Name = Name.substr(0, UINT16_MAX);
  Entry->NameAt = uint32_t(Merged->Names.size());
  Entry->NameLength = uint16_t(Name.size());
  Merged->Names.append(Name);
}

// Names the entries of Pairs and puts them into Merged in the order of
// their names. Names from the tree that names the disc come first; a
// later entry whose name is taken goes by its identifier as stored, then
// by that and a number, until no name is left twice.
void NameEntries(const TTree& P, const TTree& J, std::vector<TPair> Pairs, bool RockRidgeNames,
                 bool HideDotNames, TMergedDir* Merged) {
  const TNameSource DiscSource = P.RockRidge && RockRidgeNames ? TNameSource::RockRidge
                                 : J.Present                   ? TNameSource::Joliet
                                                               : TNameSource::Iso;
  std::vector<TMergedEntry> Named;
  Named.reserve(Pairs.size());
  size_t Bytes = 0;
  for (const TPair& Pair : Pairs) {
    TMergedEntry Entry;
    Entry.Pair = Pair;
    Entry.Source = SourceOf(P, Pair, RockRidgeNames);
    Bytes += ShownName(P, J, Entry).size();
    Named.push_back(Entry);
  }
  std::vector<TPair>().swap(Pairs);
  Merged->Names.reserve(Bytes);
  for (TMergedEntry& Entry : Named) PutName(ShownName(P, J, Entry), &Entry, Merged);
  std::vector<uint32_t> Order(Named.size());
  for (uint32_t I = 0; I < Order.size(); ++I) Order[I] = I;
  for (bool Renamed = true; Renamed;) {
    Renamed = false;
    std::sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
      const std::string_view NA = Merged->Name(Named[A]), NB = Merged->Name(Named[B]);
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
      const std::string_view Name = Merged->Name(Named[Order[I]]);
      Place = I > 0 && Name == Merged->Name(Named[Order[I - 1]]) ? Place + 1 : 0;
      if (Place > 0 || Name == "." || Name == "..") Renames.emplace_back(Order[I], Place);
    }
    for (const auto& [Index, Place] : Renames) {
      TMergedEntry& Entry = Named[Index];
      const std::string_view Identifier = StoredName(P, J, Entry);
      if (Entry.Stage == 0 && Identifier != Merged->Name(Entry)) {
        Entry.Stage = 1;
        PutName(Identifier, &Entry, Merged);
      } else {
        Entry.Stage = std::max<uint32_t>(Entry.Stage, 1) + std::max<uint32_t>(Place, 1);
        PutName(std::string(Identifier) + ";" + std::to_string(Entry.Stage), &Entry, Merged);
      }
    }
    Renamed = !Renames.empty();
  }
  // The order of names is settled: the sort above put equal names
  // together, and none is left twice.
  Merged->Names.shrink_to_fit();
  for (TMergedEntry& Entry : Named) {
    const std::string_view Name = Merged->Name(Entry);
    Entry.Hidden =
        RecordOf(P, J, Entry).Hidden || (HideDotNames && !Name.empty() && Name[0] == '.');
  }
  // The entries put in that order where they are: each cycle of the order
  // moved round, and each place done marked as its own.
  for (uint32_t Start = 0; Start < Order.size(); ++Start) {
    if (Order[Start] == Start) continue;
    const TMergedEntry First = Named[Start];
    uint32_t At = Start;
    for (; Order[At] != Start; At = std::exchange(Order[At], At)) Named[At] = Named[Order[At]];
    Named[At] = First;
    Order[At] = At;
  }
  Merged->Entries = std::move(Named);
}

}  // namespace

void IndexTrees(TTree* Primary, TTree* Joliet) {
  if (!Primary->Present || !Joliet->Present) return;
  IndexTree(Primary);
  IndexTree(Joliet);
  std::vector<TKey> Sampled;
  for (const TTree* Tree : {Primary, Joliet})
    for (const TTreeDir& Dir : Tree->Dirs)
      Sampled.insert(Sampled.end(), Dir.Sample.begin(), Dir.Sample.begin() + Dir.Sampled);
  std::sort(Sampled.begin(), Sampled.end());
  Sampled.erase(std::unique(Sampled.begin(), Sampled.end()), Sampled.end());
  HoldSampled(Primary, Sampled);
  HoldSampled(Joliet, Sampled);
}

TMergedDir MergeDirectory(const TTree& P, uint32_t PDir, const TTree& J, uint32_t JDir,
                          bool RockRidgeNames, bool HideDotNames) {
  TMergedDir Merged;
  const TTreeDir* Copies[2] = {PDir == NoIndex ? nullptr : &P.Dirs[PDir],
                               JDir == NoIndex ? nullptr : &J.Dirs[JDir]};
  CopiesFault(Copies, &Merged);
  NameEntries(P, J, PairEntries(P, PDir, J, JDir), RockRidgeNames, HideDotNames, &Merged);
  return Merged;
}

const TTreeEntry& DataOf(const TTree& P, const TTree& J, const TMergedEntry& Entry,
                         const TTree** Tree) {
  static const TTreeEntry NoFile;
  const TTreeLink* Link = Entry.Pair.Primary == NoIndex ? nullptr : P.LinkOf(Entry.Pair.Primary);
  *Tree = Link ? &P : Entry.From() == JolietTree ? &J : &P;
  if (!Link) return RecordOf(P, J, Entry);
  return Link->Target == NoIndex ? NoFile : P.Entries[Link->Target];
}
