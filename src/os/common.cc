// The parts of the operating-system layer that are the same on every
// system; posix.cc and the windows*.cc files hold the rest.
#include <algorithm>

#include "os/path.h"
#include "os/source_files.h"
#include "os/target.h"

void SortByName(std::vector<TDirEntry>* Entries) {
  std::sort(Entries->begin(), Entries->end(),
            [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
}

namespace {

constexpr std::string_view TemporaryMark = ".tolvane-";

}  // namespace

std::string TemporaryName(std::string_view Path, unsigned long ProcessId, int Attempt) {
  std::string Name(FolderPart(Path));
  Name += '.';
  Name.append(NamePart(Path));
  Name.append(TemporaryMark);
  Name += std::to_string(ProcessId) + "-" + std::to_string(Attempt);
  return Name;
}

bool IsTemporaryName(std::string_view Name) {
  // ".NAME.tolvane-PID-N": the process number and the attempt are digits.
  const size_t At = Name.rfind(TemporaryMark);
  if (Name.empty() || Name[0] != '.' || At == std::string_view::npos) return false;
  const std::string_view Numbers = Name.substr(At + TemporaryMark.size());
  const size_t Dash = Numbers.find('-');
  auto Digits = [](std::string_view Text) {
    return !Text.empty() &&
           std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
  };
  return Dash != std::string_view::npos && Digits(Numbers.substr(0, Dash)) &&
         Digits(Numbers.substr(Dash + 1));
}
