#include "media/disk_media.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class TDiskFile : public TSourceFile {
 public:
  TDiskFile(int Fd, uint64_t Size) : Fd(Fd), FileSize(Size) {}
  ~TDiskFile() override { close(Fd); }
  TDiskFile(const TDiskFile&) = delete;
  TDiskFile& operator=(const TDiskFile&) = delete;

  uint64_t Size() const override { return FileSize; }

  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    const ssize_t Read = ReadFileAt(Fd, Position, Buffer, Count);
    return Read > 0 ? size_t(Read) : 0;
  }

 private:
  int Fd;
  uint64_t FileSize;
};

bool IsHiddenName(const std::string& Name) {
  return !Name.empty() && Name[0] == '.';
}

// Kind and size of Path: a link to a regular file is a file, a link to
// anything else is neither file nor directory, so the walk never follows a
// link into a directory and cannot loop.
bool Examine(const std::string& Path, TDirEntry* Entry) {
  struct stat St;
  if (lstat(Path.c_str(), &St) != 0) return false;
  if (S_ISLNK(St.st_mode)) {
    struct stat Target;
    Entry->Kind = (stat(Path.c_str(), &Target) == 0 && S_ISREG(Target.st_mode))
                      ? TEntryKind::File
                      : TEntryKind::Other;
    if (Entry->Kind == TEntryKind::File) St = Target;
  } else if (S_ISREG(St.st_mode)) {
    Entry->Kind = TEntryKind::File;
  } else if (S_ISDIR(St.st_mode)) {
    Entry->Kind = TEntryKind::Directory;
  } else {
    Entry->Kind = TEntryKind::Other;
  }
  Entry->Size = Entry->Kind == TEntryKind::File ? uint64_t(St.st_size) : 0;
  return true;
}

}  // namespace

int OpenRegularFile(const std::string& Path, std::string* Error) {
  // O_NONBLOCK keeps a FIFO that took the file's place from blocking the
  // open; anything but a regular file is then refused.
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) {
    *Error = std::strerror(errno);
    return -1;
  }
  struct stat St {};
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    *Error = S_ISDIR(St.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    close(Fd);
    return -1;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  return Fd;
}

ssize_t ReadFileAt(int Fd, uint64_t Offset, void* Buffer, size_t Count) {
  char* Out = static_cast<char*>(Buffer);
  size_t Done = 0;
  while (Done < Count) {
    // Linux moves at most about 2 GB per call; larger reads take turns.
    const size_t Chunk = std::min<size_t>(Count - Done, size_t(1) << 30);
    const ssize_t N = pread(Fd, Out + Done, Chunk, off_t(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0 && Done == 0) return -1;
    if (N <= 0) break;
    Done += size_t(N);
  }
  return ssize_t(Done);
}

std::vector<TDirEntry> TDiskMedia::ListDirectory(const std::string& Dir) {
  std::vector<TDirEntry> Entries;
  DIR* Handle = opendir(Dir.c_str());
  if (!Handle) return Entries;
  while (struct dirent* Found = readdir(Handle)) {
    TDirEntry Entry;
    Entry.Name = Found->d_name;
    if (Entry.Name == "." || Entry.Name == "..") continue;
    if (!Examine(Dir + "/" + Entry.Name, &Entry)) continue;
    Entry.Hidden = IsHiddenName(Entry.Name);
    Entries.push_back(std::move(Entry));
  }
  closedir(Handle);
  std::sort(Entries.begin(), Entries.end(),
            [](const TDirEntry& A, const TDirEntry& B) { return A.Name < B.Name; });
  return Entries;
}

std::unique_ptr<TSourceFile> TDiskMedia::OpenFile(const std::string& Path,
                                                  std::string* Error) {
  const int Fd = OpenRegularFile(Path, Error);
  if (Fd < 0) return nullptr;
  struct stat St {};
  fstat(Fd, &St);
  return std::make_unique<TDiskFile>(Fd, uint64_t(St.st_size));
}

bool TDiskMedia::LookupFile(const std::string& Path, TDirEntry* Entry) {
  struct stat St;
  if (stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  size_t Slash = Path.find_last_of('/');
  Entry->Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  Entry->Size = uint64_t(St.st_size);
  Entry->Kind = TEntryKind::File;
  Entry->Hidden = IsHiddenName(Entry->Name);
  return true;
}
