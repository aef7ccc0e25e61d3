// tolvane_path: adds a folder to the current user's PATH or takes it out
// again, for tolvane's installer and uninstaller:
//   tolvane_path add FOLDER
//   tolvane_path remove FOLDER
// The value HKCU\Environment\Path is read and written whole, whatever its
// length, and keeps its type (REG_EXPAND_SZ, or REG_SZ where it is that);
// a value that does not exist yet is made REG_EXPAND_SZ, and one that
// becomes empty is deleted. An entry names FOLDER as the system reads it,
// its variables expanded where the value is REG_EXPAND_SZ: so
// "%LOCALAPPDATA%\Programs\tolvane" is the folder it stands for, added by
// no one twice and removed in that form too. Running programs are told of
// a change with WM_SETTINGCHANGE. Exit status 0 when the PATH was changed,
// 2 when it was as asked already, 1 with a line on standard error
// otherwise.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "packaging/windows/path_list.h"

namespace {

constexpr const wchar_t* EnvironmentKey = L"Environment";
constexpr const wchar_t* PathName = L"Path";
// How long a program that does not answer WM_SETTINGCHANGE is waited for.
constexpr UINT BroadcastTimeoutMs = 5000;
// The exit status when the PATH was as asked already.
constexpr int Unchanged = 2;

// Entry with its variables expanded, as the system reads an entry of a
// REG_EXPAND_SZ value; as it stands where one cannot be.
std::wstring Expanded(std::wstring_view Entry) {
  const std::wstring Given(Entry);
  const DWORD Length = ExpandEnvironmentStringsW(Given.c_str(), nullptr, 0);
  if (Length == 0) return Given;
  std::wstring Out(Length, L'\0');
  if (ExpandEnvironmentStringsW(Given.c_str(), Out.data(), Length) != Length) return Given;
  Out.resize(Length - 1);
  return Out;
}

int Fail(const wchar_t* What, LONG Code) {
  wchar_t* Text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(Code), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::fwprintf(stderr, L"tolvane_path: %ls: %ls\n", What, Text ? Text : L"error");
  if (Text) LocalFree(Text);
  return 1;
}

// Reads the value whole: its size is asked first, and again if it grew
// in between.
LONG ReadPath(HKEY Key, std::wstring* Value, DWORD* Type) {
  for (;;) {
    DWORD Bytes = 0;
    LONG Result = RegQueryValueExW(Key, PathName, nullptr, Type, nullptr, &Bytes);
    if (Result != ERROR_SUCCESS) return Result;
    std::vector<wchar_t> Data(Bytes / sizeof(wchar_t) + 1, L'\0');
    Result = RegQueryValueExW(Key, PathName, nullptr, Type, reinterpret_cast<BYTE*>(Data.data()),
                              &Bytes);
    if (Result == ERROR_MORE_DATA) continue;
    if (Result != ERROR_SUCCESS) return Result;
    // The stored string may or may not end in its terminating zero.
    Value->assign(Data.data(), Bytes / sizeof(wchar_t));
    while (!Value->empty() && Value->back() == L'\0') Value->pop_back();
    return ERROR_SUCCESS;
  }
}

}  // namespace

int wmain(int Argc, wchar_t** Argv) {
  const std::wstring Command = Argc == 3 ? Argv[1] : L"";
  // A folder that is empty, or only "", names no folder: SameFolder says
  // so by not even matching it with itself.
  if ((Command != L"add" && Command != L"remove") || !SameFolder(Argv[2], Argv[2])) {
    std::fwprintf(stderr, L"usage: tolvane_path add|remove FOLDER\n");
    return 1;
  }
  const std::wstring Folder = Argv[2];

  HKEY Key;
  LONG Result = RegCreateKeyExW(HKEY_CURRENT_USER, EnvironmentKey, 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &Key, nullptr);
  if (Result != ERROR_SUCCESS) return Fail(L"cannot open HKCU\\Environment", Result);
  std::wstring Value;
  DWORD Type = REG_EXPAND_SZ;
  Result = ReadPath(Key, &Value, &Type);
  if (Result == ERROR_FILE_NOT_FOUND) {
    Value.clear();
    Type = REG_EXPAND_SZ;
  } else if (Result != ERROR_SUCCESS) {
    RegCloseKey(Key);
    return Fail(L"cannot read the user's PATH", Result);
  } else if (Type != REG_EXPAND_SZ && Type != REG_SZ) {
    RegCloseKey(Key);
    return Fail(L"the user's PATH is not a string", ERROR_INVALID_DATA);
  }

  const TExpandEntry Expand = [Type](std::wstring_view Entry) {
    return Type == REG_EXPAND_SZ ? Expanded(Entry) : std::wstring(Entry);
  };
  const bool Changed =
      Command == L"add" ? AddToPath(Value, Folder, Expand) : RemoveFromPath(Value, Folder, Expand);
  if (Changed) {
    if (Value.empty())
      Result = RegDeleteValueW(Key, PathName);
    else
      Result = RegSetValueExW(Key, PathName, 0, Type, reinterpret_cast<const BYTE*>(Value.c_str()),
                              DWORD((Value.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS) return Fail(L"cannot write the user's PATH", Result);
  if (!Changed) return Unchanged;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(EnvironmentKey),
                      SMTO_ABORTIFHUNG, BroadcastTimeoutMs, nullptr);
  return 0;
}
