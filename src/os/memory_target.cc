#include "os/memory_target.h"

#include <cerrno>
#include <cstring>

#include "os/path.h"

namespace {

// Path with every run of separators made one separator, and none at the
// end: the key of a file or folder.
std::string Key(std::string_view Path) {
  std::string Made = WithOneSeparator(Path);
  if (Made.size() > 1 && Made.back() == PathSeparator) Made.pop_back();
  return Made;
}

}  // namespace

class TMemoryTarget::TFile : public TTargetFile {
 public:
  explicit TFile(TMemoryTarget& Target) : Target(Target) { ++Target.OpenFiles; }
  ~TFile() override { --Target.OpenFiles; }

  bool Write(const void* Bytes, size_t Count, std::string*) override {
    Data.append(static_cast<const char*>(Bytes), Count);
    return true;
  }
  bool WriteAt(uint64_t Position, const void* Bytes, size_t Count, std::string*) override {
    if (Position + Count > Data.size()) Data.resize(size_t(Position + Count));
    std::memcpy(Data.data() + Position, Bytes, Count);
    return true;
  }
  bool Commit(const std::string& Path, std::string* Error) override {
    const std::string At = Key(Path);
    if (Target.Folders.count(At) != 0) {
      *Error = std::strerror(EISDIR);
      return false;
    }
    Target.Files[At] = std::move(Data);
    return true;
  }

 private:
  TMemoryTarget& Target;
  std::string Data;
};

std::string TMemoryTarget::MakeFolders(const std::string& Path) {
  const std::string Folder = Key(Path);
  for (size_t At = Folder.find(PathSeparator, 1); At != std::string::npos;
       At = Folder.find(PathSeparator, At + 1))
    if (Files.count(Folder.substr(0, At)) == 0) Folders.insert(Folder.substr(0, At));
  if (!Folder.empty() && Files.count(Folder) == 0) Folders.insert(Folder);
  if (Folders.count(Folder) != 0) return "";
  return std::strerror(Files.count(Folder) != 0 ? EEXIST : ENOENT);
}

void TMemoryTarget::RemoveEmptyFolder(const std::string& Path) {
  const std::string Folder = Key(Path);
  const std::string Below = Folder + PathSeparator;
  const auto Holds = [&Below](const std::string& Key) {
    return Key.compare(0, Below.size(), Below) == 0;
  };
  const auto File = Files.lower_bound(Below);
  const auto Inner = Folders.lower_bound(Below);
  if ((File == Files.end() || !Holds(File->first)) && (Inner == Folders.end() || !Holds(*Inner)))
    Folders.erase(Folder);
}

bool TMemoryTarget::Exists(const std::string& Path) {
  const std::string At = Key(Path);
  return Files.count(At) != 0 || Folders.count(At) != 0;
}

std::unique_ptr<TTargetFile> TMemoryTarget::CreateTemporary(const std::string& Path,
                                                            std::string* Error) {
  const std::string Folder = Key(FolderPart(Key(Path)));
  const bool Root = Folder.size() == 1 && Folder[0] == PathSeparator;
  if (!Folder.empty() && !Root && Folders.count(Folder) == 0) {
    *Error = std::strerror(ENOENT);
    return nullptr;
  }
  return std::make_unique<TFile>(*this);
}
