// The status of a long salvage. A scratched sample on a drive can take
// minutes; where standard error is a terminal, a sample whose damaged
// sectors have been read again for more than a second shows there what
// the salvage has done (sectors tried, lost so far, seconds), updated in
// place, and erased before its report line goes on.
//
// Where standard output is the same terminal, the status follows the
// report line's "-> NAME ..." piece and is erased back to it with
// backspace, blank, backspace (a carriage return would wipe the piece off
// the screen), cut short so that it never wraps; where standard output
// goes elsewhere, the status takes a line of its own. This is the one
// text not on standard output, and only on a terminal: nothing of it
// reaches standard output, a file or a pipe, so every console text and
// log stays as it is.
#ifndef TOLVANE_RUN_STATUS_H_
#define TOLVANE_RUN_STATUS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "media/salvage.h"
#include "run/run_state.h"

class TSalvageStatus : public TSalvageWatch {
 public:
  explicit TSalvageStatus(TRunState& State) : State(State) {}
  TSalvageStatus(const TSalvageStatus&) = delete;
  TSalvageStatus& operator=(const TSalvageStatus&) = delete;

  // A sample's data are read from now on, after Column characters of its
  // report line.
  void Begin(size_t Column);
  // The report line goes on: the status, where shown, is erased.
  void End();
  void Salvaging(const TSalvageCounts& SoFar) override;

  // The status after Seconds, with what the salvage did since it began.
  static std::string Text(const TSalvageCounts& Done, long Seconds);

 private:
  // Shows Text in place of what is shown, cut to the room left.
  void Show(std::string Text);

  TRunState& State;
  bool Reading = false;
  size_t Column = 0;
  std::optional<double> Started;  // the time of day of the salvage's first news
  TSalvageCounts AtStart;
  std::string Showing;  // the status on the terminal
};

// The columns a terminal takes to show Text, counted so that they are
// never fewer: a character of the scripts that a terminal may show twice
// as wide (from U+1100 on) counts two.
size_t TerminalColumns(std::string_view Text);

#endif  // TOLVANE_RUN_STATUS_H_
