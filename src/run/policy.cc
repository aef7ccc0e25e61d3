#include "run/policy.h"

#include <istream>
#include <ostream>

#include "os/text.h"

TPolicyOutcome ApplyExistingFilePolicy(TRunState& Run, const std::string& Path) {
  std::ostream& Out = *Run.Out;
  // Whoever answers at the terminal must see the question, also when the
  // console output goes to a file or a pipe: then it goes to standard
  // error as well, which is meant for the terminal.
  std::ostream* Echo = !Run.OutIsTerminal && Run.InIsTerminal ? Run.Err : nullptr;
  if (!Run.OverwriteAll && !Run.SkipAll && Run.Target->Exists(Path)) {
    Out << " \n"
        << "File already exists: " << Run.Shown(Path) << '\n';
    if (Echo) *Echo << "File already exists: " << ShownOnTerminal(Path) << '\n';
    for (bool Asking = true; Asking;) {
      const char* Question =
          "What to do? - (O)verwrite, Overwrite (A)ll, Abor(T), (S)kip, Ski(P) All :";
      Out << Question << std::flush;
      if (Echo) *Echo << Question << std::flush;
      std::string Line;
      char Answer = 'P';
      if (std::getline(*Run.In, Line)) {
        Answer = Line.empty() ? '\0' : AsciiUpperCase(Line[0]);
      } else {
        Out << '\n';  // no answer will come: end the question's line
        if (Echo) *Echo << '\n';
        // A console's input ends for the one read it is typed at (Ctrl+Z
        // then Enter on Windows): the next question, the next run and the
        // closing wait read the console again.
        if (Run.InIsTerminal) Run.In->clear();
      }
      switch (Answer) {
        case 'O':
          Out << "Overwritten..." << std::flush;
          Asking = false;
          break;
        case 'A':
          Run.OverwriteAll = true;
          Asking = false;
          break;
        case 'P':
          Run.SkipAll = true;
          Asking = false;
          break;
        case 'S':
          return TPolicyOutcome::Skip;
        case 'T':
          Run.EndTime = Run.Now();
          Run.Aborted = true;
          return TPolicyOutcome::Abort;
        default:
          break;  // anything else asks again
      }
    }
  }
  if (Run.SkipAll && Run.Target->Exists(Path)) {
    Out << "Skipped" << std::endl;
    return TPolicyOutcome::Skip;
  }
  return TPolicyOutcome::Write;
}
