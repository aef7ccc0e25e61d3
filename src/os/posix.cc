// The operating-system layer on Linux: every system call tolvane makes
// there is in this file. Besides POSIX it uses what Linux adds: statfs for
// the file system under a folder, fallocate, O_TMPFILE with /proc/self/fd
// for files that have no name until they are complete, BLKGETSIZE64, and
// CDROMMULTISESSION for a CD drive's last session.
//
// In this file, in order:
//   the source: reading files at a position, listing folders (Examine),
//     looking files up, opening files and block devices with a drive's
//     last session (ProbePath, ListFolder, LookupFolderFile,
//     OpenSourceFile, IsOpticalFolder);
//   the target: writing (WriteAll), the record of a named temporary that
//     the signal handler removes, the target file and its commit, the
//     name rules by file system, TPosixTarget;
//   signals (RemoveTemporaryOnInterrupt), the clock, the terminals, the
//     arguments, the console writer and the texts of disc names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/cdrom.h>
#include <linux/fs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include "os/console.h"
#include "os/fuse_mounts.h"
#include "os/path.h"
#include "os/source_files.h"
#include "os/target.h"
#include "os/text.h"

namespace {

// File-system types, as statfs reports them in f_type.
constexpr long IsoFsMagic = 0x9660;
constexpr long UdfMagic = 0x15013346;
constexpr long MsdosMagic = 0x4d44;  // FAT12, FAT16, FAT32 (vfat)
constexpr long ExfatMagic = 0x2011BAB0;
constexpr long NtfsMagic = 0x5346544e;   // the old ntfs driver
constexpr long Ntfs3Magic = 0x7366746e;  // the ntfs3 driver
constexpr long FuseMagic = 0x65735546;   // every FUSE mount: ntfs-3g, sshfs, ...

std::string SystemError(int Number) { return std::strerror(Number); }

// The name /proc gives the open file Fd, by which it can be opened again or
// linked into a folder.
std::string OpenFilePath(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// Reads Count bytes at Offset as far as they go; -1 when the first read
// fails. A read that fails puts the system's error number into *Failure.
ssize_t ReadFileAt(int Fd, uint64_t Offset, void* Buffer, size_t Count, int* Failure) {
  char* Out = static_cast<char*>(Buffer);
  size_t Done = 0;
  while (Done < Count) {
    // Linux moves at most about 2 GB per call; larger reads take turns.
    const size_t Chunk = std::min<size_t>(Count - Done, size_t(1) << 30);
    const ssize_t N = pread(Fd, Out + Done, Chunk, off_t(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) *Failure = errno;
    if (N < 0 && Done == 0) return -1;
    if (N <= 0) break;
    Done += size_t(N);
  }
  return ssize_t(Done);
}

// A file, or with a sector size a block device. A file is read through
// the page cache, which reads and fails a page at a time. A device is
// opened a second time past the page cache where the system allows it
// (DirectFd), where the salvage reads it from its first read (a failing
// read is then one failed request); without that it has no read past it.
class TPosixSourceFile : public TSourceFile {
 public:
  TPosixSourceFile(int Fd, uint64_t Size, size_t SectorSize, int DirectFd)
      : Fd(Fd), FileSize(Size), SectorSize(SectorSize), DirectFd(DirectFd) {}
  ~TPosixSourceFile() override {
    close(Fd);
    if (DirectFd >= 0) close(DirectFd);
  }
  TPosixSourceFile(const TPosixSourceFile&) = delete;
  TPosixSourceFile& operator=(const TPosixSourceFile&) = delete;

  uint64_t Size() const override { return FileSize; }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadFrom(Fd, Position, Buffer, Count);
  }
  std::string LastReadError() const override { return Failure ? SystemError(Failure) : ""; }
  TFailureUnit FailureUnit() const override {
    if (DirectFd >= 0) return {SectorSize, true};
    const long Page = sysconf(_SC_PAGESIZE);
    return {Page > 0 ? size_t(Page) : 4096, false};
  }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadFrom(DirectFd >= 0 ? DirectFd : Fd, Position, Buffer, Count);
  }
  std::optional<uint32_t> LastSessionStart() const override {
#ifdef CDROMMULTISESSION
    if (!SectorSize) return std::nullopt;
    // The drive's answer as a block address; xa_flag says the disc has
    // sessions after its first. A device that is no CD drive does not
    // answer.
    cdrom_multisession Session{};
    Session.addr_format = CDROM_LBA;
    if (ioctl(Fd, CDROMMULTISESSION, &Session) != 0) return std::nullopt;
    if (!Session.xa_flag || Session.addr.lba < 0) return 0;
    return uint32_t(Session.addr.lba);
#else
    return std::nullopt;
#endif
  }

 private:
  size_t ReadFrom(int From, uint64_t Position, void* Buffer, size_t Count) {
    Failure = 0;
    const ssize_t Read = ReadFileAt(From, Position, Buffer, Count, &Failure);
    return Read > 0 ? size_t(Read) : 0;
  }

  int Fd;
  uint64_t FileSize;
  size_t SectorSize;  // of a block device; 0 for a file
  int DirectFd;       // the device past the cache; -1 when there is none
  int Failure = 0;    // of the last read
};

bool IsHiddenName(const std::string& Name) { return !Name.empty() && Name[0] == '.'; }

// An open folder listing, closed when it goes.
struct TOpenFolder {
  explicit TOpenFolder(DIR* Handle) : Handle(Handle) {}
  ~TOpenFolder() {
    if (Handle) closedir(Handle);
  }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;
  DIR* const Handle;
};

// Kind and size of the entry Name of the open directory DirFd: a link to
// a regular file is a file, a link to anything else is neither file nor
// directory, so the walk never follows a link into a directory and cannot
// loop. Looked up from the directory itself, so an entry whose whole path
// is too long for the system is still listed (and reports that when it is
// opened).
bool Examine(int DirFd, const char* Name, TDirEntry* Entry) {
  struct stat St;
  if (fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(St.st_mode)) {
    struct stat Target;
    Entry->Kind = (fstatat(DirFd, Name, &Target, 0) == 0 && S_ISREG(Target.st_mode))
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

// Writes all Count bytes: appended, or at *Position when it is given.
bool WriteAll(int Fd, const void* Bytes, size_t Count, std::string* Error,
              const uint64_t* Position = nullptr) {
  const char* P = static_cast<const char*>(Bytes);
  uint64_t At = Position ? *Position : 0;
  while (Count > 0) {
    const ssize_t N = Position ? pwrite(Fd, P, Count, off_t(At)) : write(Fd, P, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      *Error = SystemError(N < 0 ? errno : ENOSPC);
      return false;
    }
    P += N;
    Count -= size_t(N);
    At += uint64_t(N);
  }
  return true;
}

// The named temporary file being written, for the signal handler: it is
// the one thing the handler needs to know. Set only while such a file
// exists; a path too long for the buffer is not kept (it could not have
// been created either).
char InterruptedTemporary[8192];
std::atomic<bool> HasInterruptedTemporary{false};

void RegisterTemporary(const std::string& Path) {
  if (Path.size() >= sizeof InterruptedTemporary) return;
  HasInterruptedTemporary = false;
  std::memcpy(InterruptedTemporary, Path.c_str(), Path.size() + 1);
  HasInterruptedTemporary = true;
}

void ForgetTemporary() { HasInterruptedTemporary = false; }

// The signals after which a named temporary is removed: Ctrl+C, kill,
// a closed terminal, and Ctrl+\ (which also ends the process with a core
// dump where those are made).
constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RemoveTemporaryAndEnd(int Signal) {
  if (HasInterruptedTemporary) unlink(InterruptedTemporary);
  std::signal(Signal, SIG_DFL);
  raise(Signal);
}

// Holds back those signals while a named temporary comes into being or
// goes, and while the handler's record of it changes: the handler then
// never meets a file of this process that it does not know of, nor a name
// it knows that is not (or no longer) this process's file. A signal that
// arrives meanwhile is handled when the object goes. errno is kept.
class TInterruptsHeld {
 public:
  TInterruptsHeld() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : InterruptSignals) sigaddset(&Set, Signal);
    sigprocmask(SIG_BLOCK, &Set, &Saved);
  }
  ~TInterruptsHeld() {
    const int Kept = errno;
    sigprocmask(SIG_SETMASK, &Saved, nullptr);
    errno = Kept;
  }
  TInterruptsHeld(const TInterruptsHeld&) = delete;
  TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;

 private:
  sigset_t Saved;
};

// A file of the target. With O_TMPFILE it has no name until Replace gives
// it one, so no kill can leave a partial file; otherwise it is created
// under a temporary name that a signal handler removes.
class TPosixTargetFile : public TTargetFile {
 public:
  TPosixTargetFile(int Fd, std::string TempPath, bool Anonymous)
      : Fd(Fd), TempPath(std::move(TempPath)), Anonymous(Anonymous) {}
  ~TPosixTargetFile() override { Discard(); }
  TPosixTargetFile(const TPosixTargetFile&) = delete;
  TPosixTargetFile& operator=(const TPosixTargetFile&) = delete;

  bool Write(const void* Bytes, size_t Count, std::string* Error) override {
    if (!WriteAll(Fd, Bytes, Count, Error)) return false;
    End += Count;
    return true;
  }

  void Reserve(uint64_t Bytes) override {
    // The blocks in one extent up front cost the file system far less than
    // a reservation for every page written; where that cannot be had, the
    // writes find their space as they go.
    if (fallocate(Fd, 0, 0, off_t(Bytes)) == 0) Reserved = std::max(Reserved, Bytes);
  }

  bool WriteAt(uint64_t Position, const void* Bytes, size_t Count, std::string* Error) override {
    return WriteAll(Fd, Bytes, Count, Error, &Position);
  }

  bool Commit(const std::string& Path, std::string* Error) override {
    const bool Committed = MoveOnto(Path, Error);
    if (!Committed) Discard();
    return Committed;
  }

 private:
  // Closes the file and moves it onto Path.
  bool MoveOnto(const std::string& Path, std::string* Error) {
    // Space reserved beyond the last write is no part of the file.
    if (Reserved > End && ftruncate(Fd, off_t(End)) != 0) {
      *Error = SystemError(errno);
      return false;
    }
    if (Anonymous) {
      // Where nothing is at Path yet, the complete file is given its name
      // there in one step; otherwise it replaces what is there through a
      // temporary name and a rename.
      const std::string Proc = OpenFilePath(Fd);
      if (linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        const int Closing = Fd;
        Fd = -1;
        if (close(Closing) == 0) return true;
        *Error = SystemError(errno);
        unlink(Path.c_str());  // ours: the link above made it
        return false;
      }
      if (errno != EEXIST) {
        *Error = SystemError(errno);
        return false;
      }
      if (!NameAnonymous(Proc, Path, Error)) return false;
    }
    const int Closing = Fd;
    Fd = -1;
    if (close(Closing) != 0) {
      *Error = SystemError(errno);
      return false;
    }
    TInterruptsHeld Held;
    if (rename(TempPath.c_str(), Path.c_str()) != 0) {
      *Error = SystemError(errno);
      return false;
    }
    ForgetTemporary();
    TempPath.clear();
    return true;
  }

  // Closes the file and removes it.
  void Discard() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
    if (!TempPath.empty()) {
      TInterruptsHeld Held;
      unlink(TempPath.c_str());
      ForgetTemporary();
      TempPath.clear();
    }
  }

  // Gives the complete anonymous file, Proc in /proc, a temporary name
  // beside Path, from which a rename replaces Path in one step.
  bool NameAnonymous(const std::string& Proc, const std::string& Path, std::string* Error) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const std::string Name = TemporaryName(Path, getpid(), Attempt);
      TInterruptsHeld Held;
      if (linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        TempPath = Name;
        Anonymous = false;
        RegisterTemporary(Name);
        return true;
      }
      if (errno != EEXIST) break;
    }
    *Error = SystemError(errno);
    return false;
  }

  int Fd;
  std::string TempPath;  // empty while anonymous
  bool Anonymous;
  uint64_t End = 0;       // bytes appended
  uint64_t Reserved = 0;  // the length fallocate gave the file
};

// Makes *Path the folder one level up, after a look at Path that failed:
// trailing separators dropped, then the last name ("a/b/" and "a/b" give
// "a", "a" gives "", the current folder; "/a" gives "/"). False where there
// is no going on: the look failed for another reason than a missing level,
// or Path is the current folder or the root.
bool UpAfterMissing(std::string* Path) {
  if (errno != ENOENT && errno != ENOTDIR) return false;
  while (!Path->empty() && IsPathSeparator(Path->back())) Path->pop_back();
  if (Path->empty()) return false;
  Path->resize(NameStart(*Path));
  if (Path->size() > 1) Path->pop_back();
  return true;
}

// The file-system type of Path or, when it does not exist yet, of the
// nearest folder above it; 0 when none can be told.
long FileSystemType(std::string Path) {
  struct statfs Fs;
  while (statfs(Path.empty() ? "." : Path.c_str(), &Fs) != 0)
    if (!UpAfterMissing(&Path)) return 0;
  return long(Fs.f_type);
}

// All of a file that stat cannot size, such as one of /proc; empty when
// it cannot be read.
std::string ReadWholeFile(const char* Path) {
  std::string Text;
  const int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Text;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Text.append(Buffer, size_t(N));
  }
  close(Fd);
  return Text;
}

// The first bytes of Source when it is a regular file or a block device;
// empty for anything else, which is not opened at all.
std::string ReadSourceStart(const std::string& Source) {
  struct stat St;
  if (stat(Source.c_str(), &St) != 0 || !(S_ISREG(St.st_mode) || S_ISBLK(St.st_mode))) return "";
  const int Fd = open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) return "";
  std::string Start(SourceStartBytes, '\0');
  int Failure = 0;
  const ssize_t Read = ReadFileAt(Fd, 0, Start.data(), Start.size(), &Failure);
  close(Fd);
  Start.resize(Read > 0 ? size_t(Read) : 0);
  return Start;
}

// The rules for names on the FUSE mount that holds Path or, when it does not
// exist yet, the nearest folder above it: what the mount's entry in
// /proc/self/mountinfo says. Where the entry cannot be found the Windows
// rules hold, which every file system takes.
TNameRules FuseNameRules(std::string Path) {
  struct stat St;
  while (stat(Path.empty() ? "." : Path.c_str(), &St) != 0)
    if (!UpAfterMissing(&Path)) return TNameRules::Windows;
  TMountEntry Entry;
  if (!FindMount(ReadWholeFile("/proc/self/mountinfo"), major(St.st_dev), minor(St.st_dev), &Entry))
    return TNameRules::Windows;
  return FuseMountRules(Entry, ReadSourceStart);
}

class TPosixTarget : public TTarget {
 public:
  // NamedOnly: named temporaries from the start, as where the file system
  // cannot create a file without a name. An anonymous file needs /proc to
  // be given a name at the end.
  explicit TPosixTarget(bool NamedOnly = false)
      : NamedOnly(NamedOnly || access("/proc/self/fd", X_OK) != 0) {}

  std::string MakeFolders(const std::string& Path) override {
    // Mostly the folder is there already, or only its last level is new;
    // else every prefix that ends before a "/", then the whole path
    // (existing levels and empty components, "a//b", mkdir passes over).
    // The first level that cannot be made gives the reason.
    int Failure = 0;
    if (mkdir(Path.c_str(), 0777) != 0 && errno != EEXIST)
      for (size_t End = Path.find('/', 1);; End = Path.find('/', End + 1)) {
        if (mkdir(Path.substr(0, End).c_str(), 0777) != 0 && errno != EEXIST && !Failure)
          Failure = errno;
        if (End == std::string::npos) break;
      }
    return ProbePath(Path) == TPathKind::Directory ? "" : SystemError(Failure ? Failure : EEXIST);
  }

  void RemoveEmptyFolder(const std::string& Path) override { rmdir(Path.c_str()); }

  bool Exists(const std::string& Path) override {
    struct stat St;
    return lstat(Path.c_str(), &St) == 0;
  }

  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    std::string Folder(FolderPart(Path));
    if (Folder.empty()) Folder = ".";
#ifdef O_TMPFILE
    if (!NamedOnly) {
      const int Fd = open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (Fd >= 0) return std::make_unique<TPosixTargetFile>(Fd, "", true);
      // File systems without O_TMPFILE fall back to a named temporary;
      // a missing or read-only folder fails that way as well.
    }
#endif
    // A temporary is renamed or removed before the next file is written,
    // so the first name is free unless another process, or one that was
    // killed, left it; then the next number is tried.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const std::string Name = TemporaryName(Path, getpid(), Attempt);
      TInterruptsHeld Held;
      const int Fd = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (Fd >= 0) {
        RegisterTemporary(Name);
        return std::make_unique<TPosixTargetFile>(Fd, Name, false);
      }
      if (errno != EEXIST) break;
    }
    *Error = SystemError(errno);
    return nullptr;
  }

  TNameRules NameRules(const std::string& Path) override {
    // Every sample asks about its folders; the file system under a folder
    // does not change in the course of a run.
    auto Known = Rules.find(Path);
    if (Known != Rules.end()) return Known->second;
    TNameRules Found = TNameRules::Posix;
    switch (FileSystemType(Path)) {
      case MsdosMagic:
      case ExfatMagic:
      case NtfsMagic:
      case Ntfs3Magic:
        Found = TNameRules::Windows;
        break;
      case FuseMagic:
        Found = FuseNameRules(Path);
        break;
      default:
        break;
    }
    return Rules[Path] = Found;
  }

 private:
  bool NamedOnly;
  std::map<std::string, TNameRules> Rules;  // by the path asked about
};

}  // namespace

TPathKind ProbePath(const std::string& Path) {
  struct stat St;
  if (stat(Path.c_str(), &St) != 0) return TPathKind::Missing;
  if (S_ISREG(St.st_mode)) return TPathKind::File;
  if (S_ISBLK(St.st_mode)) return TPathKind::BlockDevice;
  if (S_ISDIR(St.st_mode)) return TPathKind::Directory;
  return TPathKind::Other;
}

bool ListFolder(const std::string& Dir, std::vector<TDirEntry>* Entries, std::string* Error) {
  Entries->clear();
  const TOpenFolder Folder(opendir(Dir.c_str()));
  if (!Folder.Handle) {
    *Error = SystemError(errno);
    return false;
  }
  errno = 0;
  while (struct dirent* Found = readdir(Folder.Handle)) {
    TDirEntry Entry;
    Entry.Name = Found->d_name;
    if (Entry.Name == "." || Entry.Name == "..") continue;
    if (!Examine(dirfd(Folder.Handle), Found->d_name, &Entry)) continue;
    Entry.Hidden = IsHiddenName(Entry.Name);
    Entries->push_back(std::move(Entry));
    errno = 0;
  }
  if (errno != 0) {
    *Error = SystemError(errno);
    Entries->clear();
    return false;
  }
  SortByName(Entries);
  return true;
}

bool LookupFolderFile(const std::string& Path, TDirEntry* Entry) {
  struct stat St;
  if (stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  Entry->Name = std::string(NamePart(Path));
  Entry->Size = uint64_t(St.st_size);
  Entry->Kind = TEntryKind::File;
  Entry->Hidden = IsHiddenName(Entry->Name);
  return true;
}

std::unique_ptr<TSourceFile> OpenSourceFile(const std::string& Path, TShare, std::string* Error,
                                            bool AllowDevice) {
  // O_NONBLOCK keeps a FIFO that took the file's place from blocking the
  // open; anything but a regular file (or an allowed block device) is
  // then refused.
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) {
    *Error = SystemError(errno);
    return nullptr;
  }
  struct stat St {};
  uint64_t Size = 0;
  size_t SectorSize = 0;
  bool Accepted = false;
  if (fstat(Fd, &St) == 0 && S_ISREG(St.st_mode)) {
    Size = uint64_t(St.st_size);
    Accepted = true;
  } else if (AllowDevice && S_ISBLK(St.st_mode)) {
#ifdef BLKGETSIZE64
    // fstat says 0 for a device; the device knows its size, and the size
    // of the sectors it reads (2048 on a CD drive).
    uint64_t DeviceSize = 0;
    Accepted = ioctl(Fd, BLKGETSIZE64, &DeviceSize) == 0;
    Size = DeviceSize;
    int LogicalBlock = 0;
    SectorSize =
        ioctl(Fd, BLKSSZGET, &LogicalBlock) == 0 && LogicalBlock > 0 ? size_t(LogicalBlock) : 2048;
#endif
  }
  if (!Accepted) {
    *Error = S_ISDIR(St.st_mode) ? SystemError(EISDIR) : "Not a regular file";
    close(Fd);
    return nullptr;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  // A device opened again past the page cache, where a drive is read;
  // where the system refuses, it is read through the cache.
  int DirectFd = -1;
#ifdef O_DIRECT
  if (SectorSize) DirectFd = open(OpenFilePath(Fd).c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
#endif
  return std::make_unique<TPosixSourceFile>(Fd, Size, SectorSize, DirectFd);
}

bool IsOpticalFolder(const std::string& Path) {
  struct statfs Fs;
  if (statfs(Path.c_str(), &Fs) != 0) return false;
  return long(Fs.f_type) == IsoFsMagic || long(Fs.f_type) == UdfMagic;
}

std::unique_ptr<TTarget> OpenSystemTarget() { return std::make_unique<TPosixTarget>(); }

std::unique_ptr<TTarget> OpenSystemTargetWithNamedTemporaries() {
  return std::make_unique<TPosixTarget>(true);
}

void RemoveTemporaryOnInterrupt() {
  for (int Signal : InterruptSignals) {
    // A signal the process was started to ignore (nohup, a background
    // job) stays ignored: the run must not end at it.
    struct sigaction Current {};
    if (sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN) continue;
    struct sigaction Action {};
    Action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&Action.sa_mask);
    for (int Other : InterruptSignals) sigaddset(&Action.sa_mask, Other);
    sigaction(Signal, &Action, nullptr);
  }
}

double LocalTimeOfDay() {
  timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  tm Local;
  localtime_r(&Now.tv_sec, &Local);
  const double Seconds =
      Local.tm_hour * 3600.0 + Local.tm_min * 60.0 + Local.tm_sec + Now.tv_nsec / 1e9;
  return Seconds / 86400.0;
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

TStatusPlace StandardErrorStatusPlace() {
  struct stat Err, Out;
  if (isatty(STDERR_FILENO) != 1 || fstat(STDERR_FILENO, &Err) != 0) return TStatusPlace::None;
  const bool Same =
      isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &Out) == 0 && Out.st_rdev == Err.st_rdev;
  return Same ? TStatusPlace::AfterOutput : TStatusPlace::OwnLine;
}

size_t StandardErrorColumns() {
  winsize Size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &Size) == 0 ? Size.ws_col : 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A Linux terminal stays open after a program ends.
bool StartedOnOwnConsole() { return false; }

std::string UserMusicFolder(std::string* Error) {
  *Error = "Linux has none";
  return "";
}

std::string DriveVolumeLabel(const std::string&) { return ""; }

struct TConsoleWriter::TState {
  int Fd;
};

TConsoleWriter::TConsoleWriter(TStandardStream Which)
    : State(new TState{Which == TStandardStream::Output ? STDOUT_FILENO : STDERR_FILENO}) {}

TConsoleWriter::~TConsoleWriter() = default;

bool TConsoleWriter::Write(std::string_view Text) {
  std::string Ignored;
  return WriteAll(State->Fd, Text.data(), Text.size(), &Ignored);
}

struct TConsoleReader::TState {};
TConsoleReader::TConsoleReader() {}
TConsoleReader::~TConsoleReader() = default;

size_t TConsoleReader::Read(char* Buffer, size_t Count) {
  const ssize_t Got = read(STDIN_FILENO, Buffer, Count);
  return Got > 0 ? size_t(Got) : 0;
}

std::string TextFromDiscName(std::string_view Name) { return std::string(Name); }

void AnchorArgumentPaths(const std::vector<std::string>&) {}
