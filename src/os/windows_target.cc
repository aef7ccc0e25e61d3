// The target on Windows: the target file, written hidden under a temporary
// name and renamed onto its path while still open, the folders and the
// target itself, and the console's control handler that removes the
// temporary being written. See windows.cc for the system's forms of paths.
#include <algorithm>
#include <cstring>
#include <vector>

#include "os/source_files.h"
#include "os/target.h"
#include "os/windows_paths.h"
#include "os/windows_system.h"

namespace {

// The named temporary file being written, for the console's control
// handler, which runs on a thread of its own: the lock keeps it from
// looking while a temporary is being created or forgotten, and the handler
// keeps the lock once it has removed the file, so that none is made after.
CRITICAL_SECTION TemporaryLock;
std::wstring InterruptedTemporary;

struct TTemporaryLock {
  TTemporaryLock() { EnterCriticalSection(&TemporaryLock); }
  ~TTemporaryLock() { LeaveCriticalSection(&TemporaryLock); }
  TTemporaryLock(const TTemporaryLock&) = delete;
  TTemporaryLock& operator=(const TTemporaryLock&) = delete;
};

// Made before main, so the lock exists whichever comes first.
struct TTemporaryLockSetUp {
  TTemporaryLockSetUp() { InitializeCriticalSection(&TemporaryLock); }
} TemporaryLockSetUp;

void ForgetTemporary() {
  TTemporaryLock Lock;
  InterruptedTemporary.clear();
}

BOOL WINAPI RemoveTemporaryAndEnd(DWORD Event) { return ConsoleControlHandler(Event); }

// How long a rename is tried again while another program holds the file
// it replaces, and how long it waits between tries.
constexpr DWORD RenameTriesMilliseconds = 2000;
constexpr DWORD RenameWaitMilliseconds = 50;

// A file of the target, created hidden under a temporary name beside its
// path and renamed onto it once complete.
class TWindowsTargetFile : public TTargetFile {
 public:
  TWindowsTargetFile(HANDLE Handle, std::wstring TempPath, TRenameOpenFile Rename)
      : Handle(Handle), TempPath(std::move(TempPath)), Rename(Rename) {}
  ~TWindowsTargetFile() override { Discard(); }
  TWindowsTargetFile(const TWindowsTargetFile&) = delete;
  TWindowsTargetFile& operator=(const TWindowsTargetFile&) = delete;

  bool Write(const void* Bytes, size_t Count, std::string* Error) override {
    if (!WriteAt(End, Bytes, Count, Error)) return false;
    return true;
  }

  // Every write names its position: a positioned write moves the file
  // pointer, so the end of the file is kept here.
  bool WriteAt(uint64_t Position, const void* Bytes, size_t Count, std::string* Error) override {
    const char* P = static_cast<const char*>(Bytes);
    while (Count > 0) {
      OVERLAPPED At{};
      At.Offset = DWORD(Position);
      At.OffsetHigh = DWORD(Position >> 32);
      DWORD Written = 0;
      const DWORD Chunk = DWORD(std::min<size_t>(Count, ChunkBytes));
      if (!WriteFile(Handle, P, Chunk, &Written, &At)) {
        *Error = LastError();
        return false;
      }
      // A write that succeeds without writing anything leaves the last
      // error as an earlier call set it: the disk is full.
      if (Written == 0) {
        *Error = SystemError(ERROR_DISK_FULL);
        return false;
      }
      P += Written;
      Count -= Written;
      Position += Written;
      End = std::max(End, Position);
    }
    return true;
  }

  // Shows the file and renames it onto Path while it is still open, then
  // closes it: no other program (a virus scanner, an indexer, a backup)
  // can open the complete file between its close and its rename and so
  // keep it from its name.
  bool Commit(const std::string& Path, std::string* Error) override {
    const std::wstring Target = SystemPath(Path);
    FILE_BASIC_INFO Shown{};  // times of 0 stay as they are
    Shown.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    DWORD Failure = SetFileInformationByHandle(Handle, FileBasicInfo, &Shown, sizeof Shown)
                        ? ERROR_SUCCESS
                        : GetLastError();
    if (Failure == ERROR_SUCCESS) Failure = RenameOnto(Target);
    if (Failure != ERROR_SUCCESS) {
      *Error = SystemError(Failure);
      Discard();
      return false;
    }
    ForgetTemporary();
    TempPath.clear();
    const HANDLE Closing = Handle;
    Handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(Closing)) {
      *Error = LastError();
      DeleteFileW(Target.c_str());  // its last writes may be lost
      return false;
    }
    return true;
  }

 private:
  // Renames the open file onto Target, the path of a file in its own
  // folder: 0 or the system's error code. A program that holds a file at
  // Target open (a player, a scanner looking at it) makes the rename fail
  // while it does, with a sharing violation or, replacing, access denied:
  // it is tried again for a while. A folder at Target is no such thing.
  DWORD RenameOnto(const std::wstring& Target) {
    // The system's own name of Target, "\\??\\" where the long form has
    // "\\\\?\\". (A bare name renames within the file's folder on Windows,
    // but into the current folder under Wine.)
    const std::wstring Name =
        StartsWith(Target, LongPrefix) ? L"\\??\\" + Target.substr(LongPrefix.size()) : Target;
    for (DWORD Waited = 0;; Waited += RenameWaitMilliseconds) {
      const DWORD Failure = Rename(Handle, Name);
      const DWORD There = Failure == ERROR_ACCESS_DENIED ? GetFileAttributesW(Target.c_str())
                                                         : INVALID_FILE_ATTRIBUTES;
      const bool Held = Failure == ERROR_SHARING_VIOLATION ||
                        (There != INVALID_FILE_ATTRIBUTES && !(There & FILE_ATTRIBUTE_DIRECTORY));
      if (!Held || Waited >= RenameTriesMilliseconds) return Failure;
      Sleep(RenameWaitMilliseconds);
    }
  }

  // Closes the file and removes it.
  void Discard() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    if (!TempPath.empty()) {
      DeleteFileW(TempPath.c_str());
      ForgetTemporary();
      TempPath.clear();
    }
  }

  HANDLE Handle;
  std::wstring TempPath;  // the system path of the temporary
  TRenameOpenFile Rename;
  uint64_t End = 0;
};

bool IsMissing(DWORD Error) {
  return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
         Error == ERROR_INVALID_NAME || Error == ERROR_BAD_NETPATH || Error == ERROR_BAD_PATHNAME ||
         Error == ERROR_INVALID_DRIVE;
}

// Makes the folder Level, whose parent exists: 0 when a folder is there
// then, else the system's reason.
DWORD MakeFolder(const std::wstring& Level) {
  if (CreateDirectoryW(Level.c_str(), nullptr)) return ERROR_SUCCESS;
  const DWORD Failure = GetLastError();
  const DWORD There = GetFileAttributesW(Level.c_str());
  return There != INVALID_FILE_ATTRIBUTES && (There & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS
                                                                                : Failure;
}

class TWindowsTarget : public TTarget {
 public:
  explicit TWindowsTarget(TRenameOpenFile Rename) : Rename(Rename) {}

  std::string MakeFolders(const std::string& Path) override {
    std::wstring Full = SystemPath(Path);
    const size_t Root = RootLength(Full);
    while (Full.size() > Root && Full.back() == L'\\') Full.pop_back();
    // Mostly the folder is there already, or only its last level is new;
    // else every level below the root, from the top, up to the first that
    // cannot be made, which gives the reason.
    const bool Levels = Root != 0 && Full.size() > Root;
    DWORD Failure = Levels ? MakeFolder(Full) : ERROR_PATH_NOT_FOUND;
    if (Levels && Failure != ERROR_SUCCESS) {
      Failure = ERROR_SUCCESS;
      for (size_t At = Full.find(L'\\', Root); At != std::wstring::npos && !Failure;
           At = Full.find(L'\\', At + 1))
        Failure = MakeFolder(Full.substr(0, At));
      if (!Failure) Failure = MakeFolder(Full);
    }
    if (ProbePath(Path) == TPathKind::Directory) return "";
    return SystemError(Failure ? Failure : ERROR_PATH_NOT_FOUND);
  }

  void RemoveEmptyFolder(const std::string& Path) override {
    RemoveDirectoryW(SystemPath(Path).c_str());
  }

  bool Exists(const std::string& Path) override {
    const std::wstring Full = SystemPath(Path);
    if (GetFileAttributesW(Full.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // Something that cannot be looked at (in use, access denied) is there.
    return !IsMissing(GetLastError());
  }

  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    // A read-only file is not replaced: the file cannot be created, as
    // creating it over the read-only one would fail.
    const DWORD Existing = GetFileAttributesW(SystemPath(Path).c_str());
    if (Existing != INVALID_FILE_ATTRIBUTES && (Existing & FILE_ATTRIBUTE_READONLY) &&
        !(Existing & FILE_ATTRIBUTE_DIRECTORY)) {
      *Error = SystemError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // A temporary is renamed or removed before the next file is written,
    // so the first name is free unless another process, or one that was
    // ended, left it; then the next number is tried.
    DWORD Failure = ERROR_FILE_EXISTS;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const std::wstring Name = SystemPath(TemporaryName(Path, GetCurrentProcessId(), Attempt));
      TTemporaryLock Lock;
      // Opened for deletion too, which a rename through the handle needs.
      const HANDLE Handle = CreateFileW(Name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (Handle != INVALID_HANDLE_VALUE) {
        InterruptedTemporary = Name;
        return std::make_unique<TWindowsTargetFile>(Handle, Name, Rename);
      }
      Failure = GetLastError();
      if (Failure != ERROR_FILE_EXISTS && Failure != ERROR_ALREADY_EXISTS) break;
    }
    *Error = SystemError(Failure);
    return nullptr;
  }

  TNameRules NameRules(const std::string&) override { return TNameRules::Windows; }

 private:
  TRenameOpenFile Rename;
};

}  // namespace

int ConsoleControlHandler(unsigned long Event) {
  switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&TemporaryLock);
  // The file is open for writing, with deletion shared: it goes when the
  // process ends and closes it.
  if (!InterruptedTemporary.empty()) DeleteFileW(InterruptedTemporary.c_str());
  // Ends as the system's own handler ends a process at Ctrl+C, without
  // running the program's exit code on this thread.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

unsigned long RenameOpenFile(void* Handle, const std::wstring& Name) {
  std::vector<char> Buffer(sizeof(FILE_RENAME_INFO) + Name.size() * sizeof(wchar_t));
  FILE_RENAME_INFO* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
  Info->ReplaceIfExists = TRUE;
  Info->RootDirectory = nullptr;
  Info->FileNameLength = DWORD(Name.size() * sizeof(wchar_t));
  std::memcpy(Info->FileName, Name.data(), Name.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(Handle, FileRenameInfo, Info, DWORD(Buffer.size()))
             ? ERROR_SUCCESS
             : GetLastError();
}

std::unique_ptr<TTarget> OpenSystemTarget(TRenameOpenFile Rename) {
  return std::make_unique<TWindowsTarget>(Rename);
}

std::unique_ptr<TTarget> OpenSystemTarget() { return OpenSystemTarget(RenameOpenFile); }

void RemoveTemporaryOnInterrupt() { SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE); }
