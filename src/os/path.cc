#include "os/path.h"

#include "os/unicode.h"

std::string JoinPath(std::string_view Dir, std::string_view Name) {
  std::string Path;
  Path.reserve(Dir.size() + 1 + Name.size());
  Path.append(Dir);
  Path += PathSeparator;
  Path.append(Name);
  return Path;
}

bool IsDriveRoot(std::string_view Path) {
#ifdef _WIN32
  const bool Letter =
      !Path.empty() && ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'));
  return Letter && Path.size() >= 2 && Path[1] == ':' &&
         (Path.size() == 2 || (Path.size() == 3 && IsPathSeparator(Path[2])));
#else
  (void)Path;
  return false;
#endif
}

size_t NameStart(std::string_view Path) {
  for (size_t I = Path.size(); I > 0; --I)
    if (IsPathSeparator(Path[I - 1])) return I;
  return 0;
}

std::string_view FolderPart(std::string_view Path) { return Path.substr(0, NameStart(Path)); }

std::string_view NamePart(std::string_view Path) { return Path.substr(NameStart(Path)); }

std::string WithOneSeparator(std::string_view Path) {
  std::string Made;
  Made.reserve(Path.size());
  for (char C : Path) {
    if (IsPathSeparator(C)) {
      if (!Made.empty() && Made.back() == PathSeparator) continue;
      C = PathSeparator;
    }
    Made += C;
  }
  return Made;
}

std::string ComparedPath(std::string_view Path) {
  std::string Compared = WithOneSeparator(Path);
  while (!Compared.empty() && Compared.back() == PathSeparator) Compared.pop_back();
#ifdef _WIN32
  return UpperCaseUtf8(Compared);
#else
  return Compared;
#endif
}

bool LiesInside(std::string_view Path, std::string_view Folder) {
  const std::string Inner = ComparedPath(Path), Outer = ComparedPath(Folder) + PathSeparator;
  return Inner.size() > Outer.size() && Inner.compare(0, Outer.size(), Outer) == 0;
}
