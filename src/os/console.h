// The console and the clock of the operating system.
#ifndef TOLVANE_OS_CONSOLE_H_
#define TOLVANE_OS_CONSOLE_H_

#include <string>
#include <string_view>

// The current time of day as a fraction of a day.
double LocalTimeOfDay();

// Whether standard output, standard input are a terminal (a console).
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

// Text as a terminal is to show it: every control character (codes 0 to
// 31 and 127) becomes "?", so that a name from a disc cannot move the
// cursor, clear the screen or retitle the window.
inline std::string ShownOnTerminal(std::string_view Text) {
  std::string Shown(Text);
  for (char& C : Shown)
    if (static_cast<unsigned char>(C) < 32 || C == 127) C = '?';
  return Shown;
}

#endif  // TOLVANE_OS_CONSOLE_H_
