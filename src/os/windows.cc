// The operating-system layer on Windows: every system call tolvane makes
// is in this file, and it is the only file of the program that includes a
// Windows header.
//
// Paths inside the program are UTF-8 and shown as built; each call turns
// one into the long-path form in UTF-16 ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), so paths of any length work. The source and
// the target arguments are made absolute and canonical once, at the start
// (AnchorArgumentPaths); the names below them reach the system as they
// are, so the system never drops a listed name's trailing dot nor takes
// it for a device.
//
// In this file, in order:
//   texts: UTF-8 and UTF-16, the system's error texts, the long-path form
//     of a whole path and the arguments' forms (SystemPath, RootLength,
//     AnchorArgumentPaths);
//   the source: reading
//     files at a position (past the cache on a CD drive), the volume of a
//     path, listing folders, looking files up, opening files
//     (ClassifyListed: the kind and size of a listed entry, ProbePath,
//     ListFolder, LookupFolderFile, DriveOfFile, OpenSourceFile,
//     IsOpticalFolder);
//   the target: the record of the temporary that the console's control
//     handler removes, the target file and its commit, TWindowsTarget;
//   the control handler, the clock, the console, the arguments, the
//     console writer and the texts of disc names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "os/console.h"
#include "os/path.h"
#include "os/source_files.h"
#include "os/target.h"
#include "os/text.h"
#include "os/windows_paths.h"

namespace {

// The attribute of a volume label, which Win32 no longer names.
constexpr DWORD VolumeLabelAttribute = 0x8;
// What makes an entry hidden from the walk: a file with any of these is
// no file, a folder with any of these is not entered.
constexpr DWORD HidingAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | VolumeLabelAttribute;
// Bytes moved by one ReadFile or WriteFile.
constexpr DWORD ChunkBytes = DWORD(1) << 30;

// Text of CodePage in UTF-16, into *Out; false when the system cannot
// convert it with Flags (MB_ERR_INVALID_CHARS: bytes that form no
// character of the code page).
bool WideInCodePage(std::string_view Text, UINT CodePage, DWORD Flags, std::wstring* Out) {
  Out->clear();
  if (Text.empty()) return true;
  const int Length =
      MultiByteToWideChar(CodePage, Flags, Text.data(), int(Text.size()), nullptr, 0);
  if (Length <= 0) return false;
  Out->resize(size_t(Length));
  return MultiByteToWideChar(CodePage, Flags, Text.data(), int(Text.size()), Out->data(), Length) ==
         Length;
}

// UTF-8 in UTF-16; a byte of no character becomes U+FFFD.
std::wstring Wide(std::string_view Text) {
  std::wstring Out;
  WideInCodePage(Text, CP_UTF8, 0, &Out);
  return Out;
}

std::string Narrow(std::wstring_view Text, UINT CodePage = CP_UTF8) {
  if (Text.empty()) return "";
  const int Length =
      WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string Out(size_t(std::max(Length, 0)), '\0');
  if (Length > 0)
    WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), Out.data(), Length, nullptr,
                        nullptr);
  return Out;
}

// The system's text for an error code, without its line end.
std::string SystemError(DWORD Code) {
  wchar_t* Text = nullptr;
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Out = Length ? Narrow({Text, Length}) : "";
  if (Text) LocalFree(Text);
  while (!Out.empty() && (Out.back() == '\r' || Out.back() == '\n' || Out.back() == ' '))
    Out.pop_back();
  return Out.empty() ? "System error " + std::to_string(Code) : Out;
}

std::string LastError() { return SystemError(GetLastError()); }

bool StartsWith(std::wstring_view Text, std::wstring_view Start) {
  return Text.substr(0, Start.size()) == Start;
}

bool StartsWithIgnoringCase(std::wstring_view Text, std::wstring_view Start) {
  if (Text.size() < Start.size()) return false;
  for (size_t I = 0; I < Start.size(); ++I)
    if (towupper(Text[I]) != towupper(Start[I])) return false;
  return true;
}

// The prefix of the long-path form, and that of the device form.
constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

// Text, then Rest with every "\" or "/" of it a "\" and each run of them
// (with a "\" that Text ends in) made one.
std::wstring JoinedWithOneSeparator(std::wstring Text, std::wstring_view Rest) {
  for (wchar_t C : Rest) {
    if (C == L'/') C = L'\\';
    if (C == L'\\' && !Text.empty() && Text.back() == L'\\') continue;
    Text += C;
  }
  return Text;
}

// The long form of Path taken whole: a path in the long form as it is but
// for runs of "\", which the system would not read as one; any other
// through the system's full path (which resolves "." and "..", the current
// folder and drive, and drops trailing dots and blanks), then the long
// form of that. A bare drive ("D:") is its root.
std::wstring LongForm(const std::string& Path) {
  std::wstring Given = Wide(Path);
  if (Given.empty()) return Given;
  if (StartsWith(Given, LongPrefix)) {
    std::wstring Out(LongPrefix);
    for (wchar_t C : std::wstring_view(Given).substr(LongPrefix.size()))
      if (C != L'\\' || Out.size() == LongPrefix.size() || Out.back() != L'\\') Out += C;
    return Out;
  }
  if (Given.size() == 2 && Given[1] == L':') Given += L'\\';
  const DWORD Length = GetFullPathNameW(Given.c_str(), 0, nullptr, nullptr);
  if (Length == 0) return Given;
  std::wstring Full(Length, L'\0');
  const DWORD Got = GetFullPathNameW(Given.c_str(), Length, Full.data(), nullptr);
  if (Got == 0 || Got >= Length) return Given;
  Full.resize(Got);
  // The device form ("\\.\C:\...", "\\.\Volume{...}\...", or "\\.\CON" for
  // a device's name) names what the long form names; the long form keeps
  // the names after it as they are.
  if (StartsWith(Full, DevicePrefix) || StartsWith(Full, LongPrefix))
    return JoinedWithOneSeparator(std::wstring(LongPrefix), std::wstring_view(Full).substr(4));
  if (StartsWith(Full, L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
  return std::wstring(LongPrefix) + Full;
}

// The system's forms of the source and the target arguments, made once at
// the start of a run (AnchorArgumentPaths); every path the run builds
// begins with one of them. Set before the walk, read by every call.
struct TAnchoredPath {
  std::string Given;    // the argument as the user gave it
  std::wstring System;  // its long form
};
std::vector<TAnchoredPath> AnchoredPaths;

// Whether Path is Given or lies below it.
bool IsAtOrBelow(const std::string& Path, const std::string& Given) {
  if (Given.empty() || Path.compare(0, Given.size(), Given) != 0) return false;
  return Path.size() == Given.size() || IsPathSeparator(Path[Given.size()]) ||
         IsPathSeparator(Given.back());
}

// What the system says about the file or folder at Path, links followed.
bool FollowedInformation(const std::wstring& Path, BY_HANDLE_FILE_INFORMATION* Info) {
  const HANDLE Handle = CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  const bool Ok = GetFileInformationByHandle(Handle, Info) != 0;
  CloseHandle(Handle);
  return Ok;
}

uint64_t SizeOf(DWORD High, DWORD Low) { return uint64_t(High) << 32 | Low; }

// A folder listing being read, closed when it goes.
struct TFindHandle {
  explicit TFindHandle(HANDLE Handle) : Handle(Handle) {}
  ~TFindHandle() {
    if (Handle != INVALID_HANDLE_VALUE) FindClose(Handle);
  }
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  const HANDLE Handle;
};

// A file, read through the system's cache, which reads and fails a page
// at a time; on a CD drive opened a second time without the cache
// (FILE_FLAG_NO_BUFFERING: Unbuffered), which reads in the drive's
// sectors, and read there past the cache.
class TWindowsSourceFile : public TSourceFile {
 public:
  TWindowsSourceFile(HANDLE Handle, uint64_t Size, HANDLE Unbuffered, size_t SectorBytes)
      : Handle(Handle), FileSize(Size), Unbuffered(Unbuffered), SectorBytes(SectorBytes) {}
  ~TWindowsSourceFile() override {
    CloseHandle(Handle);
    if (Unbuffered != INVALID_HANDLE_VALUE) CloseHandle(Unbuffered);
  }
  TWindowsSourceFile(const TWindowsSourceFile&) = delete;
  TWindowsSourceFile& operator=(const TWindowsSourceFile&) = delete;

  uint64_t Size() const override { return FileSize; }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadFrom(Handle, Position, Buffer, Count);
  }
  std::string LastReadError() const override { return ReadError; }
  TFailureUnit FailureUnit() const override {
    if (Unbuffered != INVALID_HANDLE_VALUE) return {SectorBytes, true};
    return {4096, false};
  }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadFrom(Unbuffered != INVALID_HANDLE_VALUE ? Unbuffered : Handle, Position, Buffer,
                    Count);
  }

 private:
  size_t ReadFrom(HANDLE From, uint64_t Position, void* Buffer, size_t Count) {
    char* Out = static_cast<char*>(Buffer);
    size_t Done = 0;
    ReadError.clear();
    while (Done < Count) {
      OVERLAPPED At{};
      At.Offset = DWORD(Position + Done);
      At.OffsetHigh = DWORD((Position + Done) >> 32);
      DWORD Read = 0;
      const DWORD Chunk = DWORD(std::min<size_t>(Count - Done, ChunkBytes));
      if (!ReadFile(From, Out + Done, Chunk, &Read, &At)) {
        // The end of the file is no failure.
        if (GetLastError() != ERROR_HANDLE_EOF) ReadError = LastError();
        break;
      }
      if (Read == 0) break;
      Done += Read;
    }
    return Done;
  }

  HANDLE Handle;
  uint64_t FileSize;
  HANDLE Unbuffered;   // INVALID_HANDLE_VALUE when there is none
  size_t SectorBytes;  // of the drive, for Unbuffered
  std::string ReadError;
};

// The root of the volume that holds Path, by its drive's letter where it
// has one ("D:\"): asked in the long form ("\\?\D:\"), the system takes
// every drive for a fixed one. Empty when the system cannot tell.
std::wstring VolumeRoot(const std::string& Path) {
  const std::wstring Full = SystemPath(Path);
  std::wstring Volume(Full.size() + 2, L'\0');
  if (!GetVolumePathNameW(Full.c_str(), Volume.data(), DWORD(Volume.size()))) return L"";
  Volume.resize(wcslen(Volume.c_str()));
  if (StartsWith(Volume, LongPrefix) && Volume.size() >= 6 && Volume[5] == L':')
    Volume.erase(0, LongPrefix.size());
  return Volume;
}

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

class TWindowsTarget : public TTarget {
 public:
  explicit TWindowsTarget(TRenameOpenFile Rename) : Rename(Rename) {}

  void MakeFolders(const std::string& Path) override {
    std::wstring Full = SystemPath(Path);
    const size_t Root = RootLength(Full);
    if (Root == 0) return;
    while (Full.size() > Root && Full.back() == L'\\') Full.pop_back();
    // Mostly the folder is there already, or only its last level is new.
    if (Full.size() > Root &&
        (CreateDirectoryW(Full.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS))
      return;
    // Every level below the root, from the top; existing ones fail.
    for (size_t At = Full.find(L'\\', Root); At != std::wstring::npos;
         At = Full.find(L'\\', At + 1))
      CreateDirectoryW(Full.substr(0, At).c_str(), nullptr);
    if (Full.size() > Root) CreateDirectoryW(Full.c_str(), nullptr);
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

void ClassifyListed(const std::wstring& Path, unsigned long Attributes, unsigned long ReparseTag,
                    uint64_t ListedSize, TDirEntry* Entry) {
  Entry->Hidden = (Attributes & HidingAttributes) != 0;
  Entry->Size = 0;
  const bool Reparse = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Only a name surrogate stands for another folder: a mount point
    // (junction), a symbolic link, a WSL link. A folder that the cloud
    // fills on demand (OneDrive), a deduplicated or a compressed one holds
    // its own entries.
    Entry->Kind = Reparse && IsReparseTagNameSurrogate(ReparseTag) ? TEntryKind::Other
                                                                   : TEntryKind::Directory;
    return;
  }
  if (!Reparse) {
    Entry->Kind = TEntryKind::File;
    Entry->Size = ListedSize;
    return;
  }
  BY_HANDLE_FILE_INFORMATION Info;
  if (FollowedInformation(Path, &Info) && !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Entry->Kind = TEntryKind::File;
    Entry->Size = SizeOf(Info.nFileSizeHigh, Info.nFileSizeLow);
  } else {
    Entry->Kind = TEntryKind::Other;
  }
}

std::wstring SystemPath(const std::string& Path) {
  // Below an argument: its system form, then the rest of the path as it
  // is, so that no name from a listing or a disc is rewritten.
  const TAnchoredPath* Anchor = nullptr;
  for (const TAnchoredPath& Each : AnchoredPaths)
    if (IsAtOrBelow(Path, Each.Given) && (!Anchor || Each.Given.size() > Anchor->Given.size()))
      Anchor = &Each;
  if (!Anchor) return LongForm(Path);
  return JoinedWithOneSeparator(Anchor->System,
                                Wide(std::string_view(Path).substr(Anchor->Given.size())));
}

size_t RootLength(std::wstring_view Path) {
  if (!StartsWith(Path, LongPrefix)) return 0;
  const std::wstring_view Named = Path.substr(LongPrefix.size());
  // The levels of the root: a drive ("C:") or a volume ("Volume{...}");
  // "UNC", the server and the share; "GLOBALROOT", "Device" and the
  // device.
  const int Levels =
      StartsWithIgnoringCase(Named, L"UNC\\") || StartsWithIgnoringCase(Named, L"GLOBALROOT\\") ? 3
                                                                                                : 1;
  size_t At = LongPrefix.size();
  for (int Level = 0; Level < Levels; ++Level) {
    At = Path.find(L'\\', At);
    if (At == std::wstring_view::npos) return Path.size();
    ++At;
  }
  return At;
}

void AnchorArgumentPaths(const std::vector<std::string>& Arguments) {
  AnchoredPaths.clear();
  for (const std::string& Given : Arguments)
    if (!Given.empty()) AnchoredPaths.push_back({Given, LongForm(Given)});
}

TPathKind ProbePath(const std::string& Path) {
  const std::wstring Full = SystemPath(Path);
  const DWORD Attributes = GetFileAttributesW(Full.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
  DWORD Kind = Attributes;
  if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    BY_HANDLE_FILE_INFORMATION Info;
    if (!FollowedInformation(Full, &Info)) return TPathKind::Missing;
    Kind = Info.dwFileAttributes;
  }
  return (Kind & FILE_ATTRIBUTE_DIRECTORY) ? TPathKind::Directory : TPathKind::File;
}

bool ListFolder(const std::string& Dir, std::vector<TDirEntry>* Entries, std::string* Error) {
  Entries->clear();
  std::wstring Folder = SystemPath(Dir);
  if (Folder.empty()) Folder = SystemPath(".");
  if (Folder.back() != L'\\') Folder += L'\\';
  WIN32_FIND_DATAW Found;
  const TFindHandle Find(FindFirstFileExW((Folder + L"*").c_str(), FindExInfoBasic, &Found,
                                          FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (Find.Handle == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry: an empty one lists nothing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *Error = LastError();
    return false;
  }
  do {
    const std::wstring Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    TDirEntry Entry;
    Entry.Name = Narrow(Name);
    // The reserved field holds the tag of a reparse point.
    ClassifyListed(Folder + Name, Found.dwFileAttributes, Found.dwReserved0,
                   SizeOf(Found.nFileSizeHigh, Found.nFileSizeLow), &Entry);
    Entries->push_back(std::move(Entry));
  } while (FindNextFileW(Find.Handle, &Found));
  const DWORD Ended = GetLastError();
  if (Ended != ERROR_NO_MORE_FILES) {
    *Error = SystemError(Ended);
    Entries->clear();
    return false;
  }
  SortByName(Entries);
  return true;
}

bool LookupFolderFile(const std::string& Path, TDirEntry* Entry) {
  const std::wstring Full = SystemPath(Path);
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExW(Full.c_str(), GetFileExInfoStandard, &Data)) return false;
  TDirEntry Found;
  // A file's reparse point is followed whatever its tag.
  ClassifyListed(Full, Data.dwFileAttributes, 0, SizeOf(Data.nFileSizeHigh, Data.nFileSizeLow),
                 &Found);
  if (Found.Kind != TEntryKind::File) return false;
  Found.Name = std::string(NamePart(Path));
  *Entry = std::move(Found);
  return true;
}

TDriveOfFile DriveOfFile(const std::string& Path) {
  TDriveOfFile Drive;
  const std::wstring Root = VolumeRoot(Path);
  if (Root.empty() || GetDriveTypeW(Root.c_str()) != DRIVE_CDROM) return Drive;
  Drive.CdDrive = true;
  DWORD PerCluster = 0, Bytes = 0, Free = 0, Clusters = 0;
  if (GetDiskFreeSpaceW(Root.c_str(), &PerCluster, &Bytes, &Free, &Clusters))
    Drive.SectorBytes = Bytes;
  return Drive;
}

std::unique_ptr<TSourceFile> OpenSourceFileOn(const std::string& Path, TShare Share,
                                              std::string* Error, const TDriveOfFile& Drive) {
  const std::wstring Full = SystemPath(Path);
  // A CD drive's sectors are read past the cache where the salvage's
  // buffer, on a page, can take them.
  const unsigned long Sector = Drive.SectorBytes;
  const bool PastCache =
      Drive.CdDrive && Sector > 0 && Sector <= 4096 && (Sector & (Sector - 1)) == 0;
  // The sample test takes the file for itself alone; a sample being
  // converted lets others read it, and nothing more. On a CD, which no
  // one writes, the file is shared with readers for the handle past the
  // cache.
  const DWORD ShareMode = Share == TShare::Read || PastCache ? FILE_SHARE_READ : 0;
  const HANDLE Handle = CreateFileW(Full.c_str(), GENERIC_READ, ShareMode, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Failure = GetLastError();
    const DWORD Attributes = GetFileAttributesW(Full.c_str());
    *Error = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)
                 ? "Is a directory"
                 : SystemError(Failure);
    return nullptr;
  }
  // Devices, pipes and consoles are not files.
  BY_HANDLE_FILE_INFORMATION Info;
  if (GetFileType(Handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(Handle, &Info) ||
      (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *Error = "Not a regular file";
    CloseHandle(Handle);
    return nullptr;
  }
  // Where the system refuses the second handle, the file is read through
  // the cache.
  const HANDLE Unbuffered = PastCache
                                ? CreateFileW(Full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr)
                                : INVALID_HANDLE_VALUE;
  return std::make_unique<TWindowsSourceFile>(Handle, SizeOf(Info.nFileSizeHigh, Info.nFileSizeLow),
                                              Unbuffered, size_t(Sector));
}

std::unique_ptr<TSourceFile> OpenSourceFile(const std::string& Path, TShare Share,
                                            std::string* Error, bool) {
  return OpenSourceFileOn(Path, Share, Error, DriveOfFile(Path));
}

bool IsOpticalFolder(const std::string& Path) {
  // A CD or DVD drive, or an image that Windows shows as one.
  const std::wstring Root = VolumeRoot(Path);
  return !Root.empty() && GetDriveTypeW(Root.c_str()) == DRIVE_CDROM;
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

double LocalTimeOfDay() {
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  const double Seconds =
      Now.wHour * 3600.0 + Now.wMinute * 60.0 + Now.wSecond + Now.wMilliseconds / 1000.0;
  return Seconds / 86400.0;
}

bool StandardOutputIsTerminal() {
  DWORD Mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &Mode) != 0;
}

bool StandardInputIsTerminal() {
  DWORD Mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &Mode) != 0;
}

// A process has one console: standard output on a console is on standard
// error's.
TStatusPlace StandardErrorStatusPlace() {
  DWORD Mode;
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &Mode)) return TStatusPlace::None;
  return StandardOutputIsTerminal() ? TStatusPlace::AfterOutput : TStatusPlace::OwnLine;
}

size_t StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &Info)) return 0;
  return size_t(Info.srWindow.Right - Info.srWindow.Left + 1);
}

bool StartedOnOwnConsole() {
  // Explorer starts a console program on a console of its own; a shell's
  // console has the shell on it too.
  DWORD Processes[2];
  return GetConsoleProcessList(Processes, 2) == 1 && StandardInputIsTerminal() &&
         StandardOutputIsTerminal();
}

std::string UserMusicFolder() {
  wchar_t Folder[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, Folder) != S_OK)
    return "";
  return Narrow(Folder);
}

std::string DriveVolumeLabel(const std::string& Root) {
  wchar_t Label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(Wide(Root).c_str(), Label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                             nullptr, 0))
    return "";
  return Narrow(Label);
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> Args;
  int Count = 0;
  wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Wide) return Args;
  for (int I = 1; I < Count; ++I) Args.push_back(Narrow(Wide[I]));
  LocalFree(Wide);
  return Args;
}

struct TConsoleWriter::TState {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool IsConsole = false;
  UINT CodePage = CP_UTF8;  // of a file or a pipe
  std::string Pending;      // the first bytes of a character split between writes
};

TConsoleWriter::TConsoleWriter(TStandardStream Which) : State(new TState) {
  State->Handle =
      GetStdHandle(Which == TStandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD Mode;
  State->IsConsole = State->Handle != nullptr && State->Handle != INVALID_HANDLE_VALUE &&
                     GetConsoleMode(State->Handle, &Mode);
  State->CodePage = GetConsoleOutputCP();
  if (State->CodePage == 0) State->CodePage = CP_UTF8;  // no console at all
}

TConsoleWriter::~TConsoleWriter() = default;

bool TConsoleWriter::Write(std::string_view Text) {
  std::string& Pending = State->Pending;
  Pending.append(Text);
  // Up to the last whole UTF-8 character.
  size_t Whole = Pending.size();
  for (size_t Back = 1; Back <= 3 && Back <= Pending.size(); ++Back) {
    const unsigned char C = static_cast<unsigned char>(Pending[Pending.size() - Back]);
    if ((C & 0xC0) == 0x80) continue;
    const size_t Needed = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC0 ? 2 : 1;
    if (Needed > Back) Whole = Pending.size() - Back;
    break;
  }
  std::wstring Lines;
  for (wchar_t C : Wide(std::string_view(Pending).substr(0, Whole))) {
    if (C == L'\n') Lines += L'\r';
    Lines += C;
  }
  Pending.erase(0, Whole);
  const HANDLE Handle = State->Handle;
  if (Lines.empty() || Handle == nullptr || Handle == INVALID_HANDLE_VALUE) return true;
  DWORD Written = 0;
  if (State->IsConsole)
    return WriteConsoleW(Handle, Lines.data(), DWORD(Lines.size()), &Written, nullptr) != 0;
  const std::string Bytes = Narrow(Lines, State->CodePage);
  return WriteFile(Handle, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr) != 0;
}

std::string TextInCodePage(std::string_view Name, unsigned CodePage) {
  // Bytes that form no character of the code page would each become
  // U+FFFD, and names that differ in them would be one; code page 1252
  // gives every byte a character of its own (the five it leaves undefined
  // as the C1 controls of their numbers), so the whole name is taken in
  // it instead.
  std::wstring Text;
  if (!WideInCodePage(Name, CodePage, MB_ERR_INVALID_CHARS, &Text))
    return Utf8FromCodePage1252(Name);
  return Narrow(Text);
}

std::string TextFromDiscName(std::string_view Name) { return TextInCodePage(Name, GetACP()); }
