// The console and the clock of the operating system.
#ifndef TOLVANE_OS_CONSOLE_H_
#define TOLVANE_OS_CONSOLE_H_

// The current time of day as a fraction of a day.
double LocalTimeOfDay();

// Whether standard output, standard input are a terminal (a console).
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

#endif  // TOLVANE_OS_CONSOLE_H_
