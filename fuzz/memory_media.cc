#include "memory_media.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

class TMemoryFile : public TSourceFile {
 public:
  explicit TMemoryFile(std::shared_ptr<const std::string> Bytes) : Bytes(std::move(Bytes)) {}
  uint64_t Size() const override { return Bytes->size(); }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    if (Position >= Bytes->size()) return 0;
    const size_t N = std::min<uint64_t>(Count, Bytes->size() - Position);
    std::memcpy(Buffer, Bytes->data() + Position, N);
    return N;
  }

 private:
  std::shared_ptr<const std::string> Bytes;
};

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

TDirEntry FileEntry(const std::string& Name, uint64_t Size) {
  TDirEntry Entry;
  Entry.Name = Name;
  Entry.Size = Size;
  Entry.Kind = TEntryKind::File;
  Entry.Hidden = !Name.empty() && Name[0] == '.';
  return Entry;
}

}  // namespace

void TMemoryMedia::AddFile(const std::string& Path, std::string Bytes) {
  Files[Path] = std::make_shared<const std::string>(std::move(Bytes));
}

std::vector<TDirEntry> TMemoryMedia::ListDirectory(const std::string& Dir) {
  const std::string Prefix = Dir + "/";
  std::vector<TDirEntry> Entries;
  std::set<std::string> Folders;
  for (auto It = Files.lower_bound(Prefix);
       It != Files.end() && It->first.compare(0, Prefix.size(), Prefix) == 0; ++It) {
    const std::string Rest = It->first.substr(Prefix.size());
    const size_t Slash = Rest.find('/');
    if (Slash == std::string::npos) {
      Entries.push_back(FileEntry(Rest, It->second->size()));
    } else if (Folders.insert(Rest.substr(0, Slash)).second) {
      TDirEntry Entry;
      Entry.Name = Rest.substr(0, Slash);
      Entry.Kind = TEntryKind::Directory;
      Entry.Hidden = Entry.Name[0] == '.';
      Entries.push_back(Entry);
    }
  }
  std::sort(Entries.begin(), Entries.end(),
            [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
  return Entries;
}

std::unique_ptr<TSourceFile> TMemoryMedia::OpenFile(const std::string& Path,
                                                    std::string* Error) {
  auto It = Files.find(Path);
  if (It == Files.end()) {
    *Error = std::strerror(ENOENT);
    return nullptr;
  }
  return std::make_unique<TMemoryFile>(It->second);
}

bool TMemoryMedia::LookupFile(const std::string& Path, TDirEntry* Entry) {
  auto It = Files.find(Path);
  if (It == Files.end()) return false;
  *Entry = FileEntry(BaseName(Path), It->second->size());
  return true;
}
