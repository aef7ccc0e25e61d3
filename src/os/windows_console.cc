// The console, the clock and the user's folders on Windows: the time of
// day, whether the program has a console of its own, where standard error
// shows a status and how wide it is, the arguments in
// Unicode, the Music folder and a drive's label, the console writer and
// reader, and the texts of disc names.
#include "os/windows_system.h"
// After windows.h (in windows_system.h), which they build on.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "os/console.h"
#include "os/text.h"
#include "os/windows_paths.h"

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

std::string UserMusicFolder(std::string* Error) {
  // Asked to, the system makes a Music folder that was deleted again; one
  // redirected to a share that is offline fails.
  wchar_t Folder[MAX_PATH] = {};
  const HRESULT Result = SHGetFolderPathW(nullptr, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr,
                                          SHGFP_TYPE_CURRENT, Folder);
  if (Result == S_OK && Folder[0] != L'\0') return Narrow(Folder);
  *Error = SystemError(Result == S_OK                               ? ERROR_PATH_NOT_FOUND
                       : HRESULT_FACILITY(Result) == FACILITY_WIN32 ? HRESULT_CODE(Result)
                                                                    : DWORD(Result));
  return "";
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

struct TConsoleReader::TState {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool IsConsole = false;
  bool AtLineStart = true;  // of the console's next read
  bool Ended = false;       // a file or a pipe has
  std::string Pending;      // read, not given yet
};

TConsoleReader::TConsoleReader() : State(new TState) {
  State->Handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD Mode;
  State->IsConsole = State->Handle != nullptr && State->Handle != INVALID_HANDLE_VALUE &&
                     GetConsoleMode(State->Handle, &Mode);
}

TConsoleReader::~TConsoleReader() = default;

size_t TConsoleReader::Read(char* Buffer, size_t Count) {
  TState& In = *State;
  if (In.Pending.empty()) {
    if (In.Handle == nullptr || In.Handle == INVALID_HANDLE_VALUE || In.Ended) return 0;
    if (In.IsConsole) {
      // The console gives a line, or as much of it as fits; it is read in
      // Unicode, so that any character typed arrives.
      wchar_t Typed[256];
      DWORD Got = 0;
      if (!ReadConsoleW(In.Handle, Typed, DWORD(std::size(Typed)), &Got, nullptr) || Got == 0)
        return 0;
      const bool LineStart = In.AtLineStart;
      In.AtLineStart = Typed[Got - 1] == L'\n';
      if (LineStart && Typed[0] == L'\x1A') return 0;
      In.Pending = Narrow({Typed, Got});
    } else {
      char Bytes[4096];
      DWORD Got = 0;
      if (!ReadFile(In.Handle, Bytes, sizeof Bytes, &Got, nullptr) || Got == 0) return 0;
      In.Pending.assign(Bytes, Got);
      if (const size_t End = In.Pending.find('\x1A'); End != std::string::npos) {
        In.Pending.resize(End);
        In.Ended = true;
      }
    }
    for (size_t At = In.Pending.find("\r\n"); At != std::string::npos;
         At = In.Pending.find("\r\n", At))
      In.Pending.erase(At, 1);
  }
  const size_t Given = std::min(Count, In.Pending.size());
  std::memcpy(Buffer, In.Pending.data(), Given);
  In.Pending.erase(0, Given);
  return Given;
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
