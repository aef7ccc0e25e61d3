// What happens when an output file exists already: the user is asked, or a
// run-wide answer given earlier decides, or the run ends.
#ifndef TOLVANE_RUN_POLICY_H_
#define TOLVANE_RUN_POLICY_H_

#include <string>

#include "run/run_state.h"

enum class TPolicyOutcome {
  Write,  // go ahead, replacing what is at the path
  Skip,   // leave the path alone; the writer returns false
  Abort,  // the user ended the run; the summary follows
};

// Decides for the output file at Path. The question and its answers go
// through the run's console streams. When the console input ends while the
// question is pending, the answer is taken to be "skip all": nothing is
// replaced without an answer. On a console (InIsTerminal) that end answers
// this question alone, and the input is read again afterwards.
TPolicyOutcome ApplyExistingFilePolicy(TRunState& Run, const std::string& Path);

#endif  // TOLVANE_RUN_POLICY_H_
