// The console and the clock of the operating system.
#ifndef TOLVANE_OS_CONSOLE_H_
#define TOLVANE_OS_CONSOLE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/unicode.h"

// The current time of day as a fraction of a day.
double LocalTimeOfDay();

// Whether standard output, standard input are a terminal (a console).
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

// Where standard error can show a status that stands while something goes
// on: nowhere when it is no terminal; after the text on the line when
// standard output is the same terminal (or console); else on a line of its
// own.
enum class TStatusPlace { None, AfterOutput, OwnLine };
TStatusPlace StandardErrorStatusPlace();
// The width of standard error's terminal in characters; 0 when it cannot be
// told.
size_t StandardErrorColumns();

// The command-line arguments after the program's name, as the program's
// texts: on Windows read from the system in Unicode, not through argv.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether the program was started as Explorer starts a console program (a
// double-click, something dropped onto it): it is the only process on its
// console, whose window closes when it ends, and its standard input and
// output are that console. Never on Linux.
bool StartedOnOwnConsole();
// The user's Music folder, made again if it was deleted; empty, with the
// system's reason in *Error, where there is none (a folder redirected to a
// share that is offline; always on Linux).
std::string UserMusicFolder(std::string* Error);
// The volume label of the drive whose root is Root ("D:\"); empty when it
// has none, or on Linux.
std::string DriveVolumeLabel(const std::string& Root);

enum class TStandardStream { Output, Error };

// Writes the program's texts to standard output or standard error. On
// Windows it shows them as the console can: in Unicode on a console, in the
// console's code page when redirected, with CR LF line ends; a character
// split between two writes waits for its other bytes. Elsewhere the bytes
// go out as they are.
class TConsoleWriter {
 public:
  explicit TConsoleWriter(TStandardStream Which);
  ~TConsoleWriter();
  TConsoleWriter(const TConsoleWriter&) = delete;
  TConsoleWriter& operator=(const TConsoleWriter&) = delete;
  // False when the text could not be written.
  bool Write(std::string_view Text);

 private:
  struct TState;  // the system's handle, and what waits to be written
  std::unique_ptr<TState> State;
};

// Reads the program's standard input. On a Windows console a line at a
// time, in Unicode, as the program's text; a line that begins with Ctrl+Z
// (then Enter) ends the input for the read it is typed at alone, and the
// next read waits for the console again. A file or a pipe ends at its end,
// on Windows also at a Ctrl+Z in it, and lines end in "\n" there as the C
// library reads text. On Linux the bytes as they come: a terminal's Ctrl+D
// ends one read as well.
class TConsoleReader {
 public:
  TConsoleReader();
  ~TConsoleReader();
  TConsoleReader(const TConsoleReader&) = delete;
  TConsoleReader& operator=(const TConsoleReader&) = delete;
  // Up to Count bytes into Buffer; 0 where the input ends.
  size_t Read(char* Buffer, size_t Count);

 private:
  struct TState;  // the system's handle, and what was read but not given
  std::unique_ptr<TState> State;
};

// Text as a terminal is to show it: every control character becomes "?",
// so that a name from a disc cannot move the cursor, clear the screen or
// retitle the window. Those are codes 0 to 31 and 127, the C1 controls
// U+0080 to U+009F in UTF-8, and bytes 0x80 to 0x9F that are part of no
// UTF-8 sequence, which a terminal in 8-bit mode takes as C1 controls.
inline std::string ShownOnTerminal(std::string_view Text) {
  std::string Shown;
  Shown.reserve(Text.size());
  while (!Text.empty()) {
    char32_t Code;
    size_t Length = Utf8Sequence(Text, &Code);
    if (Length == 0) {  // a byte of no sequence stands for itself
      Code = static_cast<unsigned char>(Text[0]);
      Length = 1;
    }
    if (Code < 32 || (Code >= 127 && Code < 160))
      Shown += '?';
    else
      Shown.append(Text.substr(0, Length));
    Text.remove_prefix(Length);
  }
  return Shown;
}

#endif  // TOLVANE_OS_CONSOLE_H_
