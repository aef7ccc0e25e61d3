#include "media/memory_media.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "os/path.h"

namespace {

class TMemoryFile : public TSourceFile {
 public:
  TMemoryFile(std::shared_ptr<const std::string> Bytes, uint64_t FailAt)
      : Bytes(std::move(Bytes)), FailAt(FailAt) {}
  uint64_t Size() const override { return Bytes->size(); }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    const uint64_t End = std::min<uint64_t>(Bytes->size(), FailAt);
    const size_t N = Position < End ? size_t(std::min<uint64_t>(Count, End - Position)) : 0;
    if (N > 0) std::memcpy(Buffer, Bytes->data() + Position, N);
    Failed = N < Count && Position + N < Bytes->size();
    return N;
  }
  std::string LastReadError() const override { return Failed ? std::strerror(EIO) : ""; }

 private:
  std::shared_ptr<const std::string> Bytes;
  uint64_t FailAt;
  bool Failed = false;  // the last read met FailAt
};

TDirEntry Entry(const std::string& Name, TEntryKind Kind, uint64_t Size) {
  TDirEntry E;
  E.Name = Name;
  E.Size = Size;
  E.Kind = Kind;
  E.Hidden = !Name.empty() && Name[0] == '.';
  return E;
}

}  // namespace

void TMemoryMedia::AddFile(const std::string& Path, std::string Bytes) {
  Files[Path].Bytes = std::make_shared<const std::string>(std::move(Bytes));
}

void TMemoryMedia::FailReadsAt(const std::string& Path, uint64_t Position) {
  Files[Path].FailAt = Position;
}

bool TMemoryMedia::ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                                 std::string* Error) {
  const std::string Prefix = JoinPath(Dir, "");
  Entries->clear();
  std::set<std::string> Folders;
  for (auto It = Files.lower_bound(Prefix);
       It != Files.end() && It->first.compare(0, Prefix.size(), Prefix) == 0; ++It) {
    if (!It->second.Bytes) continue;
    const std::string Rest = It->first.substr(Prefix.size());
    const size_t Separator = Rest.find(PathSeparator);
    if (Separator == std::string::npos)
      Entries->push_back(Entry(Rest, TEntryKind::File, It->second.Bytes->size()));
    else if (Folders.insert(Rest.substr(0, Separator)).second)
      Entries->push_back(Entry(Rest.substr(0, Separator), TEntryKind::Directory, 0));
  }
  std::sort(Entries->begin(), Entries->end(),
            [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
  if (Entries->empty()) {
    *Error = std::strerror(ENOENT);
    return false;
  }
  return true;
}

std::unique_ptr<TSourceFile> TMemoryMedia::OpenFile(const std::string& Path, TShare,
                                                    std::string* Error) {
  auto It = Files.find(Path);
  if (It == Files.end() || !It->second.Bytes) {
    *Error = std::strerror(ENOENT);
    return nullptr;
  }
  return std::make_unique<TMemoryFile>(It->second.Bytes, It->second.FailAt);
}

bool TMemoryMedia::LookupFile(const std::string& Path, TDirEntry* Found) {
  auto It = Files.find(Path);
  if (It == Files.end() || !It->second.Bytes) return false;
  *Found = Entry(std::string(NamePart(Path)), TEntryKind::File, It->second.Bytes->size());
  return true;
}
