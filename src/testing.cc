#include "testing.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <functional>
#include <random>

#include "os/windows_paths.h"
#include "run/run.h"

// The file helpers go through the system's long-path form, as the program
// does: the C++ library's own file functions stop at 260 characters.
namespace {

std::string Utf8(const std::wstring& Text) {
  std::string Out(Text.size() * 3, '\0');
  Out.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), Out.data(),
                                        int(Out.size()), nullptr, nullptr)));
  return Out;
}

// Calls Visit for every entry below Dir (a system path), each folder's
// entries before the folder; links to folders are not entered.
void VisitTree(const std::wstring& Dir, const std::wstring& Relative,
               const std::function<void(const std::wstring&, const std::wstring&, DWORD)>& Visit) {
  WIN32_FIND_DATAW Found;
  const HANDLE Handle = FindFirstFileW((Dir + L"\\*").c_str(), &Found);
  if (Handle == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    const std::wstring Path = Dir + L"\\" + Name, Inner = Relative + Name;
    const DWORD Attributes = Found.dwFileAttributes;
    if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) && !(Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      VisitTree(Path, Inner + L"/", Visit);
    Visit(Path, Inner, Attributes);
  } while (FindNextFileW(Handle, &Found));
  FindClose(Handle);
}

}  // namespace

TScratchDir::TScratchDir() {
  static std::mt19937 Random(std::random_device{}() ^ GetCurrentProcessId());
  std::wstring Temp(MAX_PATH + 1, L'\0');
  Temp.resize(GetTempPathW(DWORD(Temp.size()), Temp.data()));
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::wstring Dir = Temp + L"tolvane-test-" + std::to_wstring(Random());
    if (CreateDirectoryW(Dir.c_str(), nullptr)) {
      Root = Utf8(Dir);
      return;
    }
  }
  abort();
}

TScratchDir::~TScratchDir() {
  // Tests may leave read-only and hidden files behind.
  const std::wstring Top = SystemPath(Root);
  VisitTree(Top, L"", [](const std::wstring& Path, const std::wstring&, DWORD Attributes) {
    SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveDirectoryW(Path.c_str());
    else
      DeleteFileW(Path.c_str());
  });
  RemoveDirectoryW(Top.c_str());
}

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  OpenSystemTarget()->MakeFolders(std::string(FolderPart(Path)));
  const HANDLE Handle = CreateFileW(SystemPath(Path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return;
  DWORD Written = 0;
  ::WriteFile(Handle, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
  CloseHandle(Handle);
}

std::string ReadBytes(const std::string& Path) {
  const HANDLE Handle = CreateFileW(SystemPath(Path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return "";
  std::string Bytes;
  char Buffer[65536];
  for (DWORD Read; ::ReadFile(Handle, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0;)
    Bytes.append(Buffer, Read);
  CloseHandle(Handle);
  return Bytes;
}

bool PathExists(const std::string& Path) {
  return GetFileAttributesW(SystemPath(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListFiles(const std::string& Dir) {
  std::vector<std::string> Files;
  VisitTree(
      SystemPath(Dir), L"",
      [&](const std::wstring&, const std::wstring& Relative, DWORD Attributes) {
        // Links are named as themselves, never by what they point to.
        if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY) || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
          Files.push_back(Utf8(Relative));
      });
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::wstring WideText(const std::string& Utf8) {
  std::wstring Out(Utf8.size(), L'\0');
  Out.resize(size_t(
      MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), Out.data(), int(Out.size()))));
  return Out;
}

bool SetAttributes(const std::string& Path, unsigned long Attributes) {
  return SetFileAttributesW(SystemPath(Path).c_str(), Attributes) != 0;
}

std::string SystemText(unsigned long Code) {
  char Text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0, Text,
                 sizeof Text, nullptr);
  std::string Out = Text;
  while (!Out.empty() && (Out.back() == '\r' || Out.back() == '\n' || Out.back() == ' '))
    Out.pop_back();
  return Out;
}

THeldFile::THeldFile(const std::string& Path, unsigned long Access, unsigned long Share)
    : Handle(CreateFileW(SystemPath(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, 0,
                         nullptr)) {}

bool THeldFile::Held() const { return Handle != INVALID_HANDLE_VALUE; }

void THeldFile::Release() {
  if (Held()) CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
}

#else
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "run/run.h"

namespace fs = std::filesystem;

TScratchDir::TScratchDir() {
  std::string Pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) abort();
  Root = Pattern;
}

TScratchDir::~TScratchDir() {
  std::error_code Ignored;
  // Tests may leave read-only folders behind; open them up first.
  for (auto It = fs::recursive_directory_iterator(Root, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
  }
  fs::remove_all(Root, Ignored);
}

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::error_code Ignored;
  fs::create_directories(fs::path(Path).parent_path(), Ignored);
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& Path) {
  std::error_code Ignored;
  return fs::exists(fs::symlink_status(Path, Ignored));
}

std::vector<std::string> ListFiles(const std::string& Dir) {
  std::vector<std::string> Files;
  std::error_code Ignored;
  for (auto It = fs::recursive_directory_iterator(Dir, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    // Links are named as themselves, never by what they point to.
    if (!fs::is_directory(It->symlink_status(Ignored)))
      Files.push_back(It->path().lexically_relative(Dir).string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string InChild(const std::function<std::string()>& Body, int* Status) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return "no pipe";
  pid_t Child = fork();
  if (Child < 0) return "no child";
  if (Child == 0) {
    close(Pipe[0]);
    const std::string Text = Body();
    const bool Sent = write(Pipe[1], Text.data(), Text.size()) == ssize_t(Text.size());
    _exit(Sent ? 0 : 1);
  }
  close(Pipe[1]);
  std::string Text;
  char Buffer[4096];
  for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, size_t(N));
  close(Pipe[0]);
  waitpid(Child, Status, 0);
  return Text;
}

std::string DropRootRights() {
  if (getuid() != 0) return "";
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
    return "root's rights cannot be given up here (setuid to nobody failed)";
  return "";
}

#endif

std::string NativePath(std::string Path) {
  for (char& C : Path)
    if (C == '/') C = PathSeparator;
  return Path;
}

size_t Occurrences(const std::string& Text, const std::string& Part) {
  size_t Count = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++Count;
  return Count;
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
  return Text;
}

std::vector<std::string> TerminalLines(const std::string& Bytes, size_t* Widest) {
  std::vector<std::string> Lines(1);
  size_t Column = 0, Most = 0;
  for (const char C : Bytes) {
    std::string& Line = Lines.back();
    if (C == '\n') {
      Lines.emplace_back();
      Column = 0;
    } else if (C == '\r') {
      Column = 0;
    } else if (C == '\b') {
      if (Column > 0) --Column;
    } else {
      if (Line.size() <= Column) Line.resize(Column + 1, ' ');
      Line[Column++] = C;
      Most = std::max(Most, Column);
    }
  }
  for (std::string& Line : Lines)
    while (!Line.empty() && Line.back() == ' ') Line.pop_back();
  if (Lines.back().empty()) Lines.pop_back();
  if (Widest) *Widest = Most;
  return Lines;
}

std::string LittleEndian(const std::vector<int16_t>& Samples) {
  std::string Bytes;
  for (int16_t V : Samples) {
    Bytes += char(uint16_t(V) & 0xFF);
    Bytes += char(uint16_t(V) >> 8);
  }
  return Bytes;
}

std::string RandomBytes(size_t Count, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(Count, '\0');
  for (char& Byte : Bytes) Byte = char(Random());
  return Bytes;
}

TCapturedRun& TCapturedRun::Program(const std::vector<std::string>& Args) {
  Status = RunProgram(State, Args);
  return *this;
}
