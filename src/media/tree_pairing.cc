// How the trees combine, step by step: IndexTrees readies both trees,
// then each combined directory is made from its copies by MergeDirectory:
// what its copies' faults say (CopiesFault), which entries are one
// (PairEntries: PairFiles, PairDirectories), and the names and order
// (NameEntries). Nothing here recurses over a tree: the index walks it
// from a list of its own, and the merge makes one directory at a time.
#include "media/tree_pairing.h"

#include <algorithm>
#include <utility>

#include "os/text.h"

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

namespace {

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

// The places and samples by which the directories of two trees are
// matched. A sample holds only keys that one file of the tree has: a key
// that hard links or a deduplicating tool give several files says
// nothing about which directory is which.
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
      if (Entry.Child() == NoIndex) continue;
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

// How a name of the primary tree and one of the Joliet tree are alike:
// 2 equal, 1 equal but for case, 0 not.
int Likeness(std::string_view A, std::string_view B) {
  return A == B ? 2 : EqualIgnoringCase(A, B) ? 1 : 0;
}

// The name an entry of one tree goes by in that tree.
std::string_view TreeName(const TTree& Tree, const TTreeEntry& Entry) {
  const std::string_view Stored = Tree.Name(Entry);
  if (Tree.Kind == JolietTree) return JolietName(Stored);
  return Entry.RockRidge ? Stored : IsoName(Stored);
}

// Pairs the files (and other entries that are no directories) of two
// corresponding directories by key, as a multiset. Among the entries of
// one key (hard links, empty files), those of names alike pair first
// where the key has few; the rest pair in the order of the records,
// which each tree keeps sorted by its names. Entries of one key hold the
// same bytes, so how they pair changes names only.
void PairFiles(const TTree& P, const TTreeDir& PDir, const TTree& J, const TTreeDir& JDir,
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
      Pairs->push_back({PItems[A++].Entry, NoIndex});
      continue;
    }
    if (A == PItems.size() || JItems[B] < PItems[A]) {
      Pairs->push_back({NoIndex, JItems[B++].Entry});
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
          if (JI == NoIndex || !EqualIgnoringCase(Name, TreeName(J, J.Entries[JI]))) continue;
          Pairs->push_back({PI, JI});
          PI = JI = NoIndex;
          break;
        }
      }
    }
    std::vector<uint32_t> PRest, JRest;
    for (const uint32_t PI : PLeft)
      if (PI != NoIndex) PRest.push_back(PI);
    for (const uint32_t JI : JLeft)
      if (JI != NoIndex) JRest.push_back(JI);
    for (size_t I = 0; I < std::max(PRest.size(), JRest.size()); ++I)
      Pairs->push_back(
          {I < PRest.size() ? PRest[I] : NoIndex, I < JRest.size() ? JRest[I] : NoIndex});
    A = AEnd;
    B = BEnd;
  }
}

// Pairs the subdirectories of two corresponding directories: by the
// files their subtrees hold alike, then the one left on each side when
// one of the two holds no file at all, then by name.
void PairDirectories(const TTree& P, const TTreeDir& PDir, const TTree& J, const TTreeDir& JDir,
                     std::vector<TPair>* Pairs) {
  // In depth-first order, which is that of the entries.
  auto Collect = [](const TTree& Tree, const TTreeDir& Dir) {
    std::vector<uint32_t> Found;
    for (uint32_t I = Dir.First; I < Dir.First + Dir.Count; ++I)
      if (Tree.Entries[I].Kind == TEntryKind::Directory) Found.push_back(I);
    return Found;
  };
  const std::vector<uint32_t> PSubs = Collect(P, PDir), JSubs = Collect(J, JDir);
  std::vector<uint32_t> PMate(PSubs.size(), NoIndex), JMate(JSubs.size(), NoIndex);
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
  std::vector<std::pair<uint32_t, uint32_t>> Votes;  // (in PSubs, in JSubs)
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
    if (PMate[Score.PI] == NoIndex && JMate[Score.JI] == NoIndex) Mate(Score.PI, Score.JI);
  std::vector<uint32_t> PLeft, JLeft;
  for (uint32_t I = 0; I < PSubs.size(); ++I)
    if (PMate[I] == NoIndex) PLeft.push_back(I);
  for (uint32_t I = 0; I < JSubs.size(); ++I)
    if (JMate[I] == NoIndex) JLeft.push_back(I);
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
        if (PMate[PI] != NoIndex) continue;
        const std::string_view Name = NameOf(true, PI);
        auto It = std::lower_bound(JLeft.begin(), JLeft.end(), Name,
                                   [&](uint32_t JI, std::string_view N) {
                                     return LessIgnoringCase(NameOf(false, JI), N);
                                   });
        for (; It != JLeft.end() && EqualIgnoringCase(NameOf(false, *It), Name); ++It) {
          if (JMate[*It] == NoIndex && Likeness(Name, NameOf(false, *It)) >= Wanted) {
            Mate(PI, *It);
            break;
          }
        }
      }
    }
  }
  for (uint32_t I = 0; I < PSubs.size(); ++I)
    Pairs->push_back({PSubs[I], PMate[I] == NoIndex ? NoIndex : JSubs[PMate[I]]});
  for (uint32_t I = 0; I < JSubs.size(); ++I)
    if (JMate[I] == NoIndex) Pairs->push_back({NoIndex, JSubs[I]});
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
    for (const bool Others : {false, true})
      PairFiles(P, P.Dirs[PDir], J, J.Dirs[JDir], Others, &Pairs);
    PairDirectories(P, P.Dirs[PDir], J, J.Dirs[JDir], &Pairs);
  } else if (PDir != NoIndex || JDir != NoIndex) {
    const TTreeDir& Copy = PDir != NoIndex ? P.Dirs[PDir] : J.Dirs[JDir];
    for (uint32_t I = Copy.First; I < Copy.First + Copy.Count; ++I)
      Pairs.push_back(PDir != NoIndex ? TPair{I, NoIndex} : TPair{NoIndex, I});
  }
  return Pairs;
}

// The source of the name of the entry Pair: its Rock Ridge name, else its
// Joliet name, else its primary name.
TNameSource SourceOf(const TTree& P, const TPair& Pair) {
  if (Pair.Primary != NoIndex && P.Entries[Pair.Primary].RockRidge) return TNameSource::RockRidge;
  return Pair.Joliet != NoIndex ? TNameSource::Joliet : TNameSource::Iso;
}

// The record of an entry of a combined directory.
const TTreeEntry& RecordOf(const TTree& P, const TTree& J, const TMergedEntry& Entry) {
  return (Entry.From() == JolietTree ? J : P).Entries[Entry.Record()];
}

// The identifier as stored (a Rock Ridge name as read) of the record
// whose name an entry goes by.
std::string_view StoredName(const TTree& P, const TTree& J, const TMergedEntry& Entry) {
  return (Entry.From() == JolietTree ? J : P).Name(RecordOf(P, J, Entry));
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
void NameEntries(const TTree& P, const TTree& J, std::vector<TPair> Pairs, bool HideDotNames,
                 TMergedDir* Merged) {
  const TNameSource DiscSource = P.RockRidgeNames ? TNameSource::RockRidge
                                 : J.Present      ? TNameSource::Joliet
                                                  : TNameSource::Iso;
  std::vector<TMergedEntry> Named;
  Named.reserve(Pairs.size());
  size_t Bytes = 0;
  for (const TPair& Pair : Pairs) {
    TMergedEntry Entry;
    Entry.Pair = Pair;
    Entry.Source = SourceOf(P, Pair);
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
                          bool HideDotNames) {
  TMergedDir Merged;
  const TTreeDir* Copies[2] = {PDir == NoIndex ? nullptr : &P.Dirs[PDir],
                               JDir == NoIndex ? nullptr : &J.Dirs[JDir]};
  CopiesFault(Copies, &Merged);
  NameEntries(P, J, PairEntries(P, PDir, J, JDir), HideDotNames, &Merged);
  return Merged;
}
