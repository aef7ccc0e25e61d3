// The texts of names and paths. Inside tolvane a path is one kind of text:
// on Linux the bytes the system takes; on Windows UTF-8, which the
// operating-system layer turns into the system's UTF-16 at every call, so
// that an argument with any characters names its file. Names read from a
// disc are 8-bit texts and become that text where they join a path.
#ifndef TOLVANE_OS_TEXT_H_
#define TOLVANE_OS_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

// An 8-bit name read from a disc (a sample's, a folder's or a volume's
// name) as the program's text. On Windows its characters are those of the
// system's ANSI code page, as the narrow Windows calls take them; elsewhere
// the bytes stay as they are.
std::string TextFromDiscName(std::string_view Name);

// The texts that an 8-bit file name written by another program (the data
// file a CUE sheet names) may stand for on this system, in the order to
// look for them. A name in UTF-8 is that text alone. Any other is first
// the system's own reading of its bytes (on Windows the ANSI code page's
// where they are text of it, as TextFromDiscName gives it; elsewhere the
// bytes as they are), then its text in code page 1252, in which Windows
// programs of the West write such files; each text once, so the last is
// always the code page 1252 one. A sheet in code page 1252 read on a
// system of code page 932 is valid text of both, so only a file of one of
// the names tells them apart.
std::vector<std::string> WrittenNameTexts(std::string_view Name);

// UTF-16 as UTF-8, a lone surrogate becoming U+FFFD. A name stored in
// UTF-16 (a Joliet name of a disc image) is the program's text in this way
// on every system: whole, as the system's own listing of the disc gives it.
std::string Utf8FromUtf16(std::u16string_view Text);

// 8-bit text of code page 1252 (Western European) as UTF-8. The five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// C1 controls of their numbers, as Windows converts them.
std::string Utf8FromCodePage1252(std::string_view Text);

// C with a to z made A to Z; every other byte as it is.
constexpr char AsciiUpperCase(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

#endif  // TOLVANE_OS_TEXT_H_
