// The operating-system layer on Windows: paths as the system calls get
// them, the attribute filter of listings, sharing modes, large files, the
// target's folders, and the console's control handler. The other Windows
// cases sit beside the modules they test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "media/disc_image.h"
#include "media/folder_media.h"
#include "os/buffer.h"
#include "os/console.h"
#include "os/path.h"
#include "os/source_files.h"
#include "os/target.h"
#include "os/text.h"
#include "os/windows_paths.h"
#include "run/convert.h"
#include "sample/synth.h"
#include "testing.h"
#include "wav/wav.h"

namespace {

std::wstring CurrentFolder() {
  std::wstring Folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  Folder.resize(GetCurrentDirectoryW(DWORD(Folder.size()), Folder.data()));
  return Folder;
}

void PutSample(const std::string& Path, const TSynthSample& S) {
  WriteBytes(Path, BuildSampleFile(S));
}

TEST(WindowsPaths, SystemCallsGetTheLongFormOfTheFullPath) {
  const std::wstring Long(300, L'a');
  struct {
    std::string Given;
    std::wstring System;
  } Cases[] = {
      {"C:\\Samples\\KIT", L"\\\\?\\C:\\Samples\\KIT"},
      {"C:/Samples/KIT", L"\\\\?\\C:\\Samples\\KIT"},  // "/" separates levels too
      {"C:\\Samples\\.\\x\\..\\KIT", L"\\\\?\\C:\\Samples\\KIT"},
      {"C:\\Samples\\\\KIT", L"\\\\?\\C:\\Samples\\KIT"},  // as built after an empty name
      {"D:", L"\\\\?\\D:\\"},                              // a bare drive is its root
      {"D:\\", L"\\\\?\\D:\\"},
      {"\\\\server\\share\\disc", L"\\\\?\\UNC\\server\\share\\disc"},
      {"//server/share/disc", L"\\\\?\\UNC\\server\\share\\disc"},
      {"\\\\?\\C:\\kept/as given", L"\\\\?\\C:\\kept/as given"},
      // The long and the device form: runs of separators count as one.
      {"\\\\?\\C:\\t\\\\x", L"\\\\?\\C:\\t\\x"},
      {"\\\\?\\C:\\t\\\\\\x.", L"\\\\?\\C:\\t\\x."},
      {"\\\\.\\C:\\t\\\\x", L"\\\\?\\C:\\t\\x"},
      {"\\\\?\\UNC\\server\\share\\\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000001}\\t\\\\x",
       L"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000001}\\t\\x"},
      {"C:\\" + std::string(300, 'a') + "\\x.wav", L"\\\\?\\C:\\" + Long + L"\\x.wav"},
      {"C:\\\xc3\xa9t\xc3\xa9 \xe6\x97\xa5", L"\\\\?\\C:\\\u00e9t\u00e9 \u65e5"},  // UTF-8 inside
      {"sub\\x", L"\\\\?\\" + CurrentFolder() + L"\\sub\\x"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.System, SystemPath(Case.Given)) << Case.Given;
}

// Below an argument, the argument's canonical form, made once, then the
// names as they are: a trailing dot or blank, or a device's name, is no
// part of the argument's text but a name of the listing or the disc.
TEST(WindowsPaths, NamesBelowAnArgumentReachTheSystemAsTheyAre) {
  AnchorArgumentPaths({"C:\\src\\.\\disc.", "sub", "\\\\?\\C:\\t\\", "D:"});
  struct {
    std::string Given;
    std::wstring System;
  } Cases[] = {
      {"C:\\src\\.\\disc.", L"\\\\?\\C:\\src\\disc"},  // the argument: canonical
      {"C:\\src\\.\\disc.\\F001.", L"\\\\?\\C:\\src\\disc\\F001."},
      {"C:\\src\\.\\disc.\\KIT.\\F002 ", L"\\\\?\\C:\\src\\disc\\KIT.\\F002 "},
      {"C:\\src\\.\\disc.\\CON", L"\\\\?\\C:\\src\\disc\\CON"},
      {"C:\\src\\.\\disc.\\\\aux.x", L"\\\\?\\C:\\src\\disc\\aux.x"},
      {"sub\\NUL", L"\\\\?\\" + CurrentFolder() + L"\\sub\\NUL"},
      {"\\\\?\\C:\\t\\\\X.wav", L"\\\\?\\C:\\t\\X.wav"},
      {"D:\\\\X.", L"\\\\?\\D:\\X."},
      // Not below an argument: the whole path's full path.
      {"C:\\src\\.\\disc.bin", L"\\\\?\\C:\\src\\disc.bin"},
      {"C:\\other\\F001.", L"\\\\?\\C:\\other\\F001"},
      {"subway\\x", L"\\\\?\\" + CurrentFolder() + L"\\subway\\x"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.System, SystemPath(Case.Given)) << Case.Given;
  AnchorArgumentPaths({});
}

TEST(WindowsPaths, WhereTheFoldersOfEveryFormBegin) {
  const std::wstring Volume = L"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000001}\\";
  const std::wstring Shadow = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\";
  struct {
    std::wstring Path, Root;
  } Cases[] = {
      {L"\\\\?\\C:\\t\\x", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:", L"\\\\?\\C:"},
      {L"\\\\?\\UNC\\server\\share\\t", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\unc\\server\\share", L"\\\\?\\unc\\server\\share"},
      {Volume + L"t", Volume},
      {Shadow + L"t", Shadow},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Root.size(), RootLength(Case.Path)) << Case.Path.size();
  EXPECT_EQ(0u, RootLength(L"C:\\t"));
}

TEST(WindowsPaths, ADeepTreeConvertsWhole) {
  // Far beyond the 260 characters of a path that the system takes without
  // the long form; the console shows the path as built.
  TScratchDir Source, Target;
  std::string Deep = Source.Path();
  for (int I = 0; I < 6; ++I) Deep += "\\" + std::string(60, char('a' + I));
  TSynthSample S = Tone("DEEP", 100);
  S.FolderName = std::string(16, 'k');
  PutSample(Deep + "\\SMP_1", S);
  const std::string DeepTarget = Target.Path() + "\\" + std::string(250, 't');
  TCapturedRun Run;
  Run.Program({Deep, DeepTarget});
  EXPECT_NE(std::string::npos, Run.Text().find("...entering " + Deep + "\n-> DEEP ")) << Run.Text();
  EXPECT_NE(std::string::npos, Run.Text().find("Mono...DONE\n")) << Run.Text();
  EXPECT_EQ(std::vector<std::string>{std::string(250, 't') + "/kkkkkkkkkkkkkkkk/DEEP.wav"},
            ListFiles(Target.Path()));
}

// A target in the long form, the device form or a UNC share's long form,
// with and without a separator at its end: a sample with a folder name and
// one without (whose path holds two separators in a row) reach it, and the
// console shows each path as built.
TEST(WindowsPaths, LongFormTargetsTakeEverySample) {
  TScratchDir Source, Scratch;
  PutSample(Source / "SMP_1", Tone("ROOT", 100));
  TSynthSample Inner = Tone("INNER", 200);
  Inner.FolderName = "KIT";
  PutSample(Source / "SMP_2", Inner);
  // scripts/windows.sh shares Wine's drive C: as \\localhost\tolvane.
  const std::string Share = "\\\\localhost\\tolvane";
  const bool Shared = Scratch.Path().compare(0, 3, "C:\\") == 0 &&
                      ProbePath(Share + Scratch.Path().substr(2)) == TPathKind::Directory;
  struct {
    std::string Target, Folder;
  } Cases[] = {
      {"\\\\?\\" + Scratch.Path() + "\\a", "a"},
      {"\\\\?\\" + Scratch.Path() + "\\b\\", "b"},
      {"\\\\.\\" + Scratch.Path() + "\\c", "c"},
      {"\\\\?\\UNC\\localhost\\tolvane" + Scratch.Path().substr(2) + "\\d", "d"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Target);
    if (Case.Folder == "d" && !Shared)
      GTEST_SKIP() << "no share " << Share << " of drive C: (scripts/windows.sh makes it)";
    TCapturedRun Run;
    Run.Program({Source.Path(), Case.Target});
    EXPECT_EQ(2, Run.State.WrittenFiles);
    EXPECT_EQ(0, Run.State.ErrorFiles) << Run.Text();
    EXPECT_EQ((std::vector<std::string>{"KIT/INNER.wav", "ROOT.wav"}),
              ListFiles(Scratch / Case.Folder));
    TCapturedRun Again("s\ns\n");
    Again.Program({Source.Path(), Case.Target});
    EXPECT_NE(std::string::npos,
              Again.Text().find("File already exists: " + Case.Target + "\\\\ROOT.wav\n"))
        << Again.Text();
    EXPECT_NE(std::string::npos,
              Again.Text().find("File already exists: " + Case.Target + "\\KIT\\INNER.wav\n"))
        << Again.Text();
  }
}

// Names that the full path of a whole path would rewrite (a trailing dot
// or blank dropped, a device's name taken for the device), as NTFS written
// from Linux, a share or a disc holds them: each is listed, opened and
// converted.
TEST(WindowsNames, ListedNamesReachTheSystemUntouched) {
  TScratchDir Source, Target;
  // Made below the source's own form, as the run makes its paths.
  AnchorArgumentPaths({Source.Path()});
  const char* Files[] = {"F001.", "F002 ", "CON", "NUL", "aux.x", "KIT.\\PRN", "KIT.\\X."};
  std::vector<std::string> Converted;
  for (const char* File : Files) {
    Converted.push_back("S" + std::to_string(Converted.size() + 1));
    PutSample(Source / File, Tone(Converted.back(), 100));
    Converted.back() += ".wav";
  }
  TCapturedRun Run;
  Run.Program({Source.Path(), Target.Path(), "-r"});
  EXPECT_EQ(Converted, ListFiles(Target.Path())) << Run.Text();
  EXPECT_EQ(0, Run.State.ErrorFiles);
  EXPECT_NE(std::string::npos, Run.Text().find("...entering " + Source.Path() + "\\KIT.\n"))
      << Run.Text();
}

// What a listed entry is, by its find data: a folder that is a reparse
// point is a link only when its tag is a name surrogate.
TEST(WindowsListing, FoldersThatAreReparsePoints) {
  TScratchDir Dir;
  WriteBytes(Dir / "placeholder", "12345");
  const std::wstring Real = SystemPath(Dir / "placeholder"), Missing = SystemPath(Dir / "none");
  constexpr DWORD Folder = FILE_ATTRIBUTE_DIRECTORY, Reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD WslLink = 0xA000001D;  // IO_REPARSE_TAG_LX_SYMLINK
  struct {
    const char* What;
    std::wstring Path;
    DWORD Attributes, Tag;
    TEntryKind Kind;
    uint64_t Size;
    bool Hidden;
  } Cases[] = {
      {"a folder", Missing, Folder, 0, TEntryKind::Directory, 0, false},
      {"a junction", Missing, Folder | Reparse, IO_REPARSE_TAG_MOUNT_POINT, TEntryKind::Other, 0,
       false},
      {"a symbolic link", Missing, Folder | Reparse, IO_REPARSE_TAG_SYMLINK, TEntryKind::Other, 0,
       false},
      {"a WSL link", Missing, Folder | Reparse, WslLink, TEntryKind::Other, 0, false},
      {"OneDrive on demand", Missing, Folder | Reparse, IO_REPARSE_TAG_CLOUD_6,
       TEntryKind::Directory, 0, false},
      {"a cloud folder", Missing, Folder | Reparse, IO_REPARSE_TAG_CLOUD, TEntryKind::Directory, 0,
       false},
      {"deduplicated", Missing, Folder | Reparse, IO_REPARSE_TAG_DEDUP, TEntryKind::Directory, 0,
       false},
      {"compressed (WOF)", Missing, Folder | Reparse, IO_REPARSE_TAG_WOF, TEntryKind::Directory, 0,
       false},
      {"a hidden cloud folder", Missing, Folder | Reparse | FILE_ATTRIBUTE_HIDDEN,
       IO_REPARSE_TAG_CLOUD, TEntryKind::Directory, 0, true},
      {"a file", Missing, FILE_ATTRIBUTE_ARCHIVE, 0, TEntryKind::File, 77, false},
      // A file's reparse point is followed: its own size, or nothing there.
      {"a cloud file", Real, FILE_ATTRIBUTE_ARCHIVE | Reparse, IO_REPARSE_TAG_CLOUD,
       TEntryKind::File, 5, false},
      {"a dangling link", Missing, Reparse, IO_REPARSE_TAG_SYMLINK, TEntryKind::Other, 0, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TDirEntry Entry;
    ClassifyListed(Case.Path, Case.Attributes, Case.Tag, 77, &Entry);
    EXPECT_EQ(Case.Kind, Entry.Kind);
    EXPECT_EQ(Case.Size, Entry.Size);
    EXPECT_EQ(Case.Hidden, Entry.Hidden);
  }
}

TEST(WindowsSharing, WhatAnotherProgramsOpenFileAllows) {
  // The sample test opens with no sharing, a sample being converted with
  // read sharing only.
  TScratchDir Dir;
  const std::string Path = Dir / "SMP_1";
  WriteBytes(Path, "sample bytes");
  struct {
    const char* What;
    DWORD Access, Share;
    bool TestOpens, LoadOpens;
  } Cases[] = {
      {"nobody", 0, 0, true, true},
      {"a reader that shares reading", GENERIC_READ, FILE_SHARE_READ, false, true},
      {"a reader that shares everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, true},
      {"a writer that shares everything", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, false},
      {"a reader that shares nothing", GENERIC_READ, 0, false, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::unique_ptr<THeldFile> Held;
    if (Case.Access) {
      Held = std::make_unique<THeldFile>(Path, Case.Access, Case.Share);
      ASSERT_TRUE(Held->Held());
    }
    std::string Error;
    EXPECT_EQ(Case.TestOpens, OpenSourceFile(Path, TShare::None, &Error) != nullptr);
    if (!Case.TestOpens) {
      EXPECT_EQ(SystemText(ERROR_SHARING_VIOLATION), Error);
    }
    std::unique_ptr<TSourceFile> Load = OpenSourceFile(Path, TShare::Read, &Error);
    EXPECT_EQ(Case.LoadOpens, Load != nullptr);
    // While a sample is being converted, a writer cannot open the file.
    if (Load && !Held) {
      EXPECT_FALSE(THeldFile(Path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).Held());
      EXPECT_TRUE(THeldFile(Path, GENERIC_READ, FILE_SHARE_READ).Held());
    }
  }
}

TEST(WindowsFiles, SizesAndPositionsBeyondFourGigabytes) {
  // A sparse file of 5 GiB (a DVD image is larger than 4 GiB) with a mark
  // at 4.5 GiB: the source reads it there, and the target writes there.
  constexpr uint64_t Size = uint64_t(5) << 30, At = uint64_t(9) << 29;
  TScratchDir Dir;
  const std::string Path = Dir / "large.iso";
  {
    const HANDLE File = CreateFileW(SystemPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, File);
    DWORD Ignored = 0;
    // On NTFS the file takes no room for its zeros (Wine's files are sparse anyway).
    DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Ignored, nullptr);
    LARGE_INTEGER End;
    End.QuadPart = LONGLONG(Size);
    ASSERT_TRUE(SetFilePointerEx(File, End, nullptr, FILE_BEGIN) && SetEndOfFile(File));
    CloseHandle(File);
  }
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  std::string Error;
  std::unique_ptr<TTargetFile> Written = Target->CreateTemporary(Dir / "big.wav", &Error);
  ASSERT_TRUE(Written) << Error;
  ASSERT_TRUE(Written->WriteAt(At, "MARK", 4, &Error)) << Error;
  ASSERT_TRUE(Written->Write("END", 3, &Error)) << Error;  // appends after the mark
  ASSERT_TRUE(Written->Commit(Dir / "big.wav", &Error)) << Error;
  Written.reset();
  for (const std::string& File : {Path, Dir / "big.wav"}) {
    SCOPED_TRACE(File);
    std::unique_ptr<TSourceFile> Source = OpenSourceFile(File, TShare::Read, &Error);
    ASSERT_TRUE(Source) << Error;
    char Bytes[8] = {};
    if (File == Path) {
      EXPECT_EQ(Size, Source->Size());
      EXPECT_EQ(4u, Source->ReadAt(Size - 4, Bytes, sizeof Bytes));  // short at the end
      EXPECT_EQ("", Source->LastReadError());
    } else {
      EXPECT_EQ(At + 7, Source->Size());
      ASSERT_EQ(7u, Source->ReadAt(At, Bytes, 7));
      EXPECT_EQ("MARKEND", std::string(Bytes, 7));
    }
  }
}

TEST(WindowsTarget, FoldersExistenceAndNameRules) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  Target->MakeFolders(Dir / "a/b\\\\c\\");
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY,
            GetFileAttributesW(SystemPath(Dir / "a\\b\\c").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(Target->Exists(Dir / "a\\b"));
  EXPECT_FALSE(Target->Exists(Dir / "none"));
  EXPECT_FALSE(Target->Exists(Dir / "none\\deeper"));
  EXPECT_EQ(TNameRules::Windows, Target->NameRules(Dir.Path()));
}

// A value of the user's shell folders, set for a test and put back as it
// was when the test ends.
class TShellFolderValue {
 public:
  TShellFolderValue(const wchar_t* Key, const wchar_t* Name) : Name(Name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                    &Handle, nullptr);
    DWORD Bytes = 0;
    Had = RegQueryValueExW(Handle, Name, nullptr, &Type, nullptr, &Bytes) == ERROR_SUCCESS;
    Earlier.resize(Bytes);
    if (Had) RegQueryValueExW(Handle, Name, nullptr, &Type, Earlier.data(), &Bytes);
  }
  ~TShellFolderValue() {
    if (Had)
      RegSetValueExW(Handle, Name, 0, Type, Earlier.data(), DWORD(Earlier.size()));
    else
      RegDeleteValueW(Handle, Name);
    RegCloseKey(Handle);
  }
  void Set(const std::string& Folder) {
    const std::wstring Value = WideText(Folder);
    RegSetValueExW(Handle, Name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                   DWORD((Value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  const wchar_t* Name;
  HKEY Handle = nullptr;
  bool Had = false;
  DWORD Type = REG_EXPAND_SZ;
  std::vector<BYTE> Earlier;
};

// The Music folder, as the shell keeps it: one that was deleted is made
// again; one redirected to a network drive that is offline (a drive
// letter that names nothing) is none, with the system's reason, never an
// empty path.
TEST(WindowsFolders, AMusicFolderMadeAgainOrNone) {
  TScratchDir Dir;
  const wchar_t* Explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
  TShellFolderValue Redirected((std::wstring(Explorer) + L"User Shell Folders").c_str(),
                               L"My Music");
  TShellFolderValue Found((std::wstring(Explorer) + L"Shell Folders").c_str(), L"My Music");
  Redirected.Set(Dir / "Music");
  std::string Error;
  EXPECT_EQ(Dir / "Music", UserMusicFolder(&Error)) << Error;
  EXPECT_EQ(TPathKind::Directory, ProbePath(Dir / "Music"));
  Redirected.Set("Q:\\Music");
  EXPECT_EQ("", UserMusicFolder(&Error));
  EXPECT_NE("", Error);
}

// The program on a console: C1 controls, which a console may act on as it
// does on ESC, show as "?" there, whether they come from an argument or
// from a disc's name (a byte that code page 1252 leaves undefined is one).
TEST(WindowsConsole, ControlCharactersShowAsQuestionMarks) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "the cases are those of code page 1252; this system's is " << GetACP();
  TScratchDir Scratch;
  const std::string Source = Scratch /
                             "disc\xc2\x9b"
                             "2J\xc3\xa9";  // U+009B CSI, then é
  WriteBytes(Source + "\\SMP_1", BuildSampleFile(Tone("CLS\x1b[2J\x9d"
                                                      "1m\xe9",
                                                      100)));
  // A console of this process's own, which the program writes to.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
  const HANDLE Screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &Inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE NoInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &Inherited, OPEN_EXISTING, 0, nullptr);
  DWORD Mode;
  ASSERT_TRUE(GetConsoleMode(Screen, &Mode)) << "no console: " << GetLastError();
  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  std::wstring Program = Self;
  Program = Program.substr(0, Program.rfind(L'\\') + 1) + L"tolvane.exe";
  std::wstring Line =
      L"\"" + Program + L"\" \"" + WideText(Source) + L"\" \"" + WideText(Scratch / "out") + L"\"";
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdInput = NoInput;
  Start.hStdOutput = Start.hStdError = Screen;
  PROCESS_INFORMATION Child{};
  ASSERT_TRUE(CreateProcessW(Program.c_str(), Line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &Start, &Child));
  WaitForSingleObject(Child.hProcess, 60000);
  CloseHandle(Child.hProcess);
  CloseHandle(Child.hThread);

  // What the console shows, row after row.
  CONSOLE_SCREEN_BUFFER_INFO Info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(Screen, &Info));
  std::wstring Shown(size_t(Info.dwSize.X) * size_t(Info.dwSize.Y), L' ');
  DWORD Read = 0;
  ASSERT_TRUE(
      ReadConsoleOutputCharacterW(Screen, Shown.data(), DWORD(Shown.size()), COORD{0, 0}, &Read));
  Shown.resize(Read);
  CloseHandle(Screen);
  CloseHandle(NoInput);
  FreeConsole();
  const std::string Text = Utf8FromUtf16(std::u16string(Shown.begin(), Shown.end()));
  EXPECT_NE(std::string::npos, Text.find("...entering ")) << Text;
  EXPECT_NE(std::string::npos, Text.find("\\disc?2J\xc3\xa9")) << Text;
  EXPECT_NE(std::string::npos, Text.find("-> CLS?[2J?1m\xc3\xa9 ")) << Text;
  for (wchar_t C : Shown) EXPECT_FALSE(C < 32 || (C >= 127 && C < 160)) << unsigned(C);
}

// Ctrl+Z then Enter typed at a console ends the input for the one read it
// meets; the next read waits for the console again, and takes what is
// typed there in Unicode.
TEST(WindowsConsole, CtrlZEndsOneReadAlone) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE Keyboard =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE Before = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, Keyboard);
  std::vector<INPUT_RECORD> Keys;
  const auto Type = [&Keys](wchar_t Char, WORD Key, DWORD Control = 0) {
    for (BOOL Down : {TRUE, FALSE}) {
      INPUT_RECORD Record{};
      Record.EventType = KEY_EVENT;
      Record.Event.KeyEvent = {Down, 1, Key, 0, {Char}, Control};
      Keys.push_back(Record);
    }
  };
  Type(L'\x1A', 'Z', LEFT_CTRL_PRESSED);
  Type(L'\r', VK_RETURN);
  Type(L'\u00e9', 0);
  Type(L'o', 'O');
  Type(L'\r', VK_RETURN);
  DWORD Written = 0;
  ASSERT_TRUE(WriteConsoleInputW(Keyboard, Keys.data(), DWORD(Keys.size()), &Written));
  std::string Typed;
  {
    TConsoleReader Reader;
    char Buffer[16];
    EXPECT_EQ(0u, Reader.Read(Buffer, sizeof Buffer));
    // A piece of the line, then the rest.
    for (size_t Count : {2, 16}) Typed.append(Buffer, Reader.Read(Buffer, Count));
  }
  SetStdHandle(STD_INPUT_HANDLE, Before);
  CloseHandle(Keyboard);
  FreeConsole();
  EXPECT_EQ("\xc3\xa9o\n", Typed);
}

// A CD drive reads in long pieces, whichever form names it: Wine's drive
// D:, which scripts/windows.sh makes a CD-ROM drive holding the demo disc,
// says DRIVE_CDROM for "D:\" and DRIVE_FIXED for "\\?\D:\".
TEST(WindowsOptical, ACdDriveReadsInLongPiecesInEveryForm) {
  if (GetDriveTypeW(L"D:\\") != DRIVE_CDROM)
    GTEST_SKIP() << "no CD-ROM drive D: (scripts/windows.sh makes one)";
  for (const char* Source : {"D:\\", "D:", "\\\\?\\D:\\", "\\\\?\\D:\\BONUS"}) {
    SCOPED_TRACE(Source);
    EXPECT_TRUE(IsOpticalFolder(Source));
    TScratchDir Target;
    TCapturedRun Run;
    Run.Program({Source, Target.Path()});
    EXPECT_EQ(size_t(8) << 20, Run.State.PieceBytes);
    EXPECT_FALSE(ListFiles(Target.Path()).empty()) << Run.Text();
  }
  TScratchDir Disk;
  EXPECT_FALSE(IsOpticalFolder("\\\\?\\" + Disk.Path()));
}

// A file on a CD drive is read past the system's cache in the drive's
// sectors, through a second handle without its buffering, so that a
// scratch costs the sectors that fail and no more (what a real scratched
// CD costs, only a real drive shows); any other file through the cache,
// in pages. Wine has no scratched CD, so a file of a disk is opened as if
// on a CD drive; Wine's drive D: is a CD-ROM drive (scripts/windows.sh).
TEST(WindowsFiles, FilesOnACdDriveAreReadPastTheCache) {
  TScratchDir Dir;
  const std::string Path = Dir / "SMP_0001.001";
  const std::string Bytes = RandomBytes(5 * 2048 + 100, 5);
  WriteBytes(Path, Bytes);
  std::string Error;
  {
    const std::unique_ptr<TSourceFile> OnDisk = OpenSourceFile(Path, TShare::None, &Error);
    ASSERT_TRUE(OnDisk) << Error;
    EXPECT_EQ(OnDisk->FailureUnit(), (TFailureUnit{4096, false}));
    EXPECT_FALSE(DriveOfFile(Path).CdDrive);
  }

  // The sample test's handle lets others read a file of a CD: the handle
  // past the cache, and the load's.
  const std::unique_ptr<TSourceFile> OnCd =
      OpenSourceFileOn(Path, TShare::None, &Error, {true, 2048});
  ASSERT_TRUE(OnCd) << Error;
  EXPECT_EQ(OnCd->FailureUnit(), (TFailureUnit{2048, true}));
  EXPECT_TRUE(OpenSourceFileOn(Path, TShare::Read, &Error, {true, 2048})) << Error;
  TAlignedBuffer Buffer(4 * 2048);
  const char* Read = reinterpret_cast<const char*>(Buffer.Data());
  ASSERT_EQ(OnCd->ReadPastCache(2048, Buffer.Data(), 2 * 2048), 2u * 2048);
  EXPECT_EQ(std::string(Read, 2 * 2048), Bytes.substr(2048, 2 * 2048));
  // The last sector, which the file ends in.
  ASSERT_EQ(OnCd->ReadPastCache(4 * 2048, Buffer.Data(), 2 * 2048), 2048u + 100);
  EXPECT_EQ(std::string(Read, 2048 + 100), Bytes.substr(4 * 2048));
  EXPECT_EQ(OnCd->LastReadError(), "");
  // Reads through the cache stay as they are.
  char Some[10];
  ASSERT_EQ(OnCd->ReadAt(5, Some, sizeof Some), sizeof Some);
  EXPECT_EQ(std::string(Some, sizeof Some), Bytes.substr(5, sizeof Some));
  // A drive that does not say its sectors' size, or one of a size the
  // salvage's buffer cannot take: through the cache.
  for (const unsigned long Sector : {0ul, 8192ul, 2000ul})
    EXPECT_EQ(OpenSourceFileOn(Path, TShare::Read, &Error, {true, Sector})->FailureUnit(),
              (TFailureUnit{4096, false}))
        << Sector;

  if (GetDriveTypeW(L"D:\\") != DRIVE_CDROM)
    GTEST_SKIP() << "no CD-ROM drive D: (scripts/windows.sh makes one)";
  const TDriveOfFile Drive = DriveOfFile("D:\\F001");
  EXPECT_TRUE(Drive.CdDrive);
  const std::unique_ptr<TSourceFile> OnD = OpenSourceFile("D:\\F001", TShare::None, &Error);
  ASSERT_TRUE(OnD) << Error;
  EXPECT_EQ(OnD->FailureUnit().PastCache, Drive.SectorBytes > 0 && Drive.SectorBytes <= 4096)
      << Drive.SectorBytes;
}

// How many more renames the target below makes fail, as a virus scanner
// or an indexer that opens the file makes them fail.
int RenamesToFail = 0;

unsigned long RenameFailingWhileHeld(void* Handle, const std::wstring& Name) {
  if (RenamesToFail > 0) {
    --RenamesToFail;
    return ERROR_SHARING_VIOLATION;
  }
  return RenameOpenFile(Handle, Name);
}

// A rename that fails with a sharing violation is tried again; one that
// fails for good gives its reason, and leaves the earlier file and no
// temporary.
TEST(WindowsTarget, ARenameThatFailsWhileAnotherProgramHoldsTheFile) {
  TScratchDir Source;
  PutSample(Source / "SMP_1", Tone("TONE", 100));
  struct {
    int Failures;
    bool Written;
  } Cases[] = {{1, true}, {3, true}, {1000, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Failures);
    TScratchDir Target;
    WriteBytes(Target / "TONE.wav", "earlier");
    RenamesToFail = Case.Failures;
    TCapturedRun Run("o\n");
    Run.State.Target = OpenSystemTarget(RenameFailingWhileHeld);
    Run.Program({Source.Path(), Target.Path()});
    const std::string Failed = "ERROR writing file: " + Target.Path() +
                               "\\\\TONE.wav: " + SystemText(ERROR_SHARING_VIOLATION) +
                               "\nSkipped\n";
    EXPECT_NE(std::string::npos, Run.Text().find(Case.Written ? "DONE\n" : Failed)) << Run.Text();
    EXPECT_EQ(Case.Written ? WavHeaderSize + 100 : 7, ReadBytes(Target / "TONE.wav").size());
    EXPECT_EQ(std::vector<std::string>{"TONE.wav"}, ListFiles(Target.Path()));
    // Shown once it has its name.
    EXPECT_EQ(0u, GetFileAttributesW(SystemPath(Target / "TONE.wav").c_str()) &
                      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }
  RenamesToFail = 0;
}

// Set for the copy of this test binary that the interrupt test starts.
const char ChildTarget[] = "TOLVANE_TEST_INTERRUPTED_TARGET";

TEST(WindowsInterrupt, CtrlCRemovesTheTemporaryBeingWritten) {
  // Wine has no console to send Ctrl+C to, so the child calls the handler
  // that the console would call, in the middle of writing a file.
  if (const char* Folder = std::getenv(ChildTarget)) {
    RemoveTemporaryOnInterrupt();
    std::unique_ptr<TTarget> Target = OpenSystemTarget();
    std::string Error;
    std::unique_ptr<TTargetFile> File =
        Target->CreateTemporary(std::string(Folder) + "\\TONE.wav", &Error);
    if (!File || !File->Write("half a file", 11, &Error)) std::exit(3);
    ConsoleControlHandler(CTRL_C_EVENT);
    std::exit(4);  // not reached: the handler ends the process
  }
  for (bool Earlier : {false, true}) {
    SCOPED_TRACE(Earlier ? "over an earlier file" : "a new file");
    TScratchDir Target;
    if (Earlier) WriteBytes(Target / "TONE.wav", "the earlier conversion");
    SetEnvironmentVariableW(WideText(ChildTarget).c_str(), WideText(Target.Path()).c_str());
    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Line = L"\"" + std::wstring(Self) +
                        L"\" --gtest_filter=WindowsInterrupt.CtrlCRemovesTheTemporaryBeingWritten";
    STARTUPINFOW Start{};
    Start.cb = sizeof Start;
    PROCESS_INFORMATION Child{};
    ASSERT_TRUE(CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &Start, &Child));
    SetEnvironmentVariableW(WideText(ChildTarget).c_str(), nullptr);
    WaitForSingleObject(Child.hProcess, 60000);
    DWORD Status = 0;
    GetExitCodeProcess(Child.hProcess, &Status);
    CloseHandle(Child.hProcess);
    CloseHandle(Child.hThread);
    EXPECT_EQ(DWORD(STATUS_CONTROL_C_EXIT), Status);
    EXPECT_EQ(Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(Target.Path()));
    EXPECT_EQ(Earlier ? "the earlier conversion" : "", ReadBytes(Target / "TONE.wav"));
  }
}

}  // namespace
