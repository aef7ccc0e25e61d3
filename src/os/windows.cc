// The operating-system layer on Windows: every system call tolvane makes
// is in this file and the two beside it, windows_target.cc and
// windows_console.cc, the only files of the program that include a Windows
// header (through windows_system.h, which they share).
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
//   texts: UTF-8 and UTF-16 and the system's error texts, which the other
//     two files share (windows_system.h); the long-path form of a whole
//     path and the arguments' forms (SystemPath, RootLength,
//     AnchorArgumentPaths);
//   the source: reading
//     files at a position (past the cache on a CD drive), the volume of a
//     path, listing folders, looking files up, opening files
//     (ClassifyListed: the kind and size of a listed entry, ProbePath,
//     ListFolder, LookupFolderFile, DriveOfFile, OpenSourceFile,
//     IsOpticalFolder).
// In windows_target.cc: the target (the record of the temporary that the
// console's control handler removes, the target file and its commit,
// TWindowsTarget) and the control handler. In windows_console.cc: the
// clock, the console, the arguments, the user's folders, the console
// writer and reader, and the texts of disc names.
#include <algorithm>
#include <cwctype>
#include <vector>

#include "os/path.h"
#include "os/source_files.h"
#include "os/windows_paths.h"
#include "os/windows_system.h"

bool WideInCodePage(std::string_view Text, unsigned CodePage, unsigned long Flags,
                    std::wstring* Out) {
  Out->clear();
  if (Text.empty()) return true;
  const int Length =
      MultiByteToWideChar(CodePage, Flags, Text.data(), int(Text.size()), nullptr, 0);
  if (Length <= 0) return false;
  Out->resize(size_t(Length));
  return MultiByteToWideChar(CodePage, Flags, Text.data(), int(Text.size()), Out->data(), Length) ==
         Length;
}

std::wstring Wide(std::string_view Text) {
  std::wstring Out;
  WideInCodePage(Text, CP_UTF8, 0, &Out);
  return Out;
}

std::string Narrow(std::wstring_view Text, unsigned CodePage) {
  if (Text.empty()) return "";
  const int Length =
      WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string Out(size_t(std::max(Length, 0)), '\0');
  if (Length > 0)
    WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), Out.data(), Length, nullptr,
                        nullptr);
  return Out;
}

std::string SystemError(unsigned long Code) {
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

namespace {

// The attribute of a volume label, which Win32 no longer names.
constexpr DWORD VolumeLabelAttribute = 0x8;
// What makes an entry hidden from the walk: a file with any of these is
// no file, a folder with any of these is not entered.
constexpr DWORD HidingAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | VolumeLabelAttribute;

bool StartsWithIgnoringCase(std::wstring_view Text, std::wstring_view Start) {
  if (Text.size() < Start.size()) return false;
  for (size_t I = 0; I < Start.size(); ++I)
    if (towupper(Text[I]) != towupper(Start[I])) return false;
  return true;
}

// The prefix of the device form.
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

}  // namespace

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
