#include "packaging/windows/path_list.h"

#include <vector>

namespace {

constexpr wchar_t Separator = L';';

std::wstring_view WithoutTrailingSlashes(std::wstring_view Entry) {
  while (!Entry.empty() && (Entry.back() == L'\\' || Entry.back() == L'/')) Entry.remove_suffix(1);
  return Entry;
}

wchar_t FoldAscii(wchar_t C) { return C >= L'a' && C <= L'z' ? wchar_t(C - L'a' + L'A') : C; }

std::vector<std::wstring_view> Entries(std::wstring_view PathValue) {
  std::vector<std::wstring_view> Out;
  size_t Start = 0;
  for (;;) {
    const size_t End = PathValue.find(Separator, Start);
    Out.push_back(PathValue.substr(Start, End == std::wstring_view::npos ? End : End - Start));
    if (End == std::wstring_view::npos) return Out;
    Start = End + 1;
  }
}

}  // namespace

bool SameFolder(std::wstring_view A, std::wstring_view B) {
  A = WithoutTrailingSlashes(A);
  B = WithoutTrailingSlashes(B);
  // An empty entry (";;", or a value ending in ";") names no folder.
  if (A.empty() || A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (FoldAscii(A[I]) != FoldAscii(B[I])) return false;
  return true;
}

bool AddToPath(std::wstring& PathValue, std::wstring_view Folder, const TExpandEntry& Expand) {
  for (std::wstring_view Entry : Entries(PathValue))
    if (SameFolder(Expand(Entry), Folder)) return false;
  // A value that ends in ";" keeps that empty entry, so that taking the
  // folder out again gives back the value as it was.
  if (!PathValue.empty()) PathValue += Separator;
  PathValue += Folder;
  return true;
}

bool RemoveFromPath(std::wstring& PathValue, std::wstring_view Folder, const TExpandEntry& Expand) {
  // Joining the entries that stay takes each one out with a separator:
  // the one before it, or after it when it is the first.
  std::wstring Kept;
  bool Removed = false, First = true;
  for (std::wstring_view Entry : Entries(PathValue)) {
    if (SameFolder(Expand(Entry), Folder)) {
      Removed = true;
      continue;
    }
    if (!First) Kept += Separator;
    Kept += Entry;
    First = false;
  }
  if (Removed) PathValue = std::move(Kept);
  return Removed;
}
