#include "run/drop.h"

#include "media/image_file.h"
#include "os/path.h"
#include "run/target_names.h"

namespace {

// Source without the separators it ends in, but for a drive's root.
std::string WithoutFinalSeparators(std::string Source) {
  while (Source.size() > 1 && IsPathSeparator(Source.back()) && !IsDriveRoot(Source))
    Source.pop_back();
  return Source;
}

// The folder "NAME WAV" in Folder (with its final separator, or empty for
// the current folder), or "NAME 2 WAV", "NAME 3 WAV" where an earlier item
// has claimed it; with its claim key.
std::pair<std::string, std::string> Unclaimed(TTarget& Target, const std::string& Folder,
                                              const std::string& Name,
                                              const std::unordered_set<std::string>& Claimed) {
  const TNameRules Rules = Target.NameRules(Folder.empty() ? "." : Folder);
  for (int Number = 1;; ++Number) {
    const std::string Path =
        Folder +
        OutputNameOfText(Number == 1 ? Name : Name + " " + std::to_string(Number), Rules, " WAV");
    std::string Key = ClaimKey(Path, Rules);
    if (Claimed.count(Key) == 0) return {Path, std::move(Key)};
  }
}

}  // namespace

std::vector<TDroppedItem> PlanDrop(TRunState& State, const std::vector<std::string>& Sources) {
  std::vector<TDroppedItem> Items;
  std::vector<TPathKind> Kinds;
  for (const std::string& Source : Sources) {
    Items.push_back({Source, "", false});
    Kinds.push_back(State.ProbeSource(Source));
  }
  for (size_t I = 0; I < Items.size(); ++I) {
    if (Kinds[I] != TPathKind::Directory) continue;
    // The outermost: a folder inside it lies inside the outer one too.
    for (size_t J = 0; J < Items.size(); ++J)
      if (Kinds[J] == TPathKind::Directory && LiesInside(Sources[I], Sources[J]) &&
          (Items[I].With.empty() ||
           ComparedPath(Sources[J]).size() < ComparedPath(Items[I].With).size()))
        Items[I].With = Sources[J];
  }
  for (size_t J = 0; J < Items.size(); ++J) {
    if (Kinds[J] != TPathKind::File) continue;
    for (const std::string& Named : ImageDataFiles(*State.SystemFiles, Sources[J]))
      for (size_t I = 0; I < Items.size(); ++I)
        if (I != J && Items[I].With.empty() && Items[J].With.empty() &&
            ComparedPath(Named) == ComparedPath(Sources[I]))
          Items[I] = {Sources[I], Sources[J], true};
  }
  return Items;
}

TDropFolder ChooseDropFolder(TRunState& State, const std::string& Dropped,
                             std::unordered_set<std::string>* Claimed) {
  TTarget& Target = *State.Target;
  const std::string Source = WithoutFinalSeparators(Dropped);
  std::string Name;
  if (IsDriveRoot(Source)) {
    Name = State.VolumeLabel(Source.substr(0, 2) + PathSeparator);
    if (Name.empty()) Name = Source.substr(0, 1);
  } else {
    Name = NamePart(Source);
    const size_t Dot = Name.rfind('.');
    if (Dot != std::string::npos && Dot > 0 && State.ProbeSource(Source) == TPathKind::File)
      Name.erase(Dot);
    auto [Beside, Key] = Unclaimed(Target, std::string(FolderPart(Source)), Name, *Claimed);
    // A folder already there counts as made.
    const bool There = Target.Exists(Beside);
    if (!Name.empty() && Target.MakeFolders(Beside).empty()) {
      Claimed->insert(std::move(Key));
      return {Beside, "", !There};
    }
  }
  TDropFolder Folder;
  const std::string Music = State.MusicFolder(&Folder.Error);
  if (Music.empty()) return Folder;
  auto [Path, Key] = Unclaimed(Target, JoinPath(Music, "tolvane") + PathSeparator, Name, *Claimed);
  Claimed->insert(std::move(Key));
  Folder.Made = !Target.Exists(Path);
  Folder.Path = std::move(Path);
  return Folder;
}
