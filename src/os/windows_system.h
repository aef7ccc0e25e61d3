// Windows only: what the files of the Windows layer (windows.cc,
// windows_target.cc, windows_console.cc) share: the system's header, texts
// in UTF-8 and UTF-16, the system's error texts, the prefix of the
// long-path form and the size of one read or write. Included by those
// files alone, first.
#ifndef TOLVANE_OS_WINDOWS_SYSTEM_H_
#define TOLVANE_OS_WINDOWS_SYSTEM_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

// The prefix of the long-path form.
constexpr std::wstring_view LongPrefix = L"\\\\?\\";
// Bytes moved by one ReadFile or WriteFile.
constexpr unsigned long ChunkBytes = 1ul << 30;

// Text of CodePage in UTF-16, into *Out; false when the system cannot
// convert it with Flags (MB_ERR_INVALID_CHARS: bytes that form no
// character of the code page).
bool WideInCodePage(std::string_view Text, unsigned CodePage, unsigned long Flags,
                    std::wstring* Out);
// UTF-8 in UTF-16; a byte of no character becomes U+FFFD.
std::wstring Wide(std::string_view Text);
// UTF-16 in CodePage, UTF-8 (65001, CP_UTF8) unless given.
std::string Narrow(std::wstring_view Text, unsigned CodePage = 65001);

// The system's text for an error code, without its line end.
std::string SystemError(unsigned long Code);
// That of the calling thread's last error.
std::string LastError();

bool StartsWith(std::wstring_view Text, std::wstring_view Start);

#endif  // TOLVANE_OS_WINDOWS_SYSTEM_H_
