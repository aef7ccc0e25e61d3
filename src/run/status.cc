#include "run/status.h"

#include <algorithm>
#include <ostream>

#include "os/unicode.h"

namespace {

// How long a salvage runs before its status shows, in seconds.
constexpr double QuietSeconds = 1.0;
// The width of a terminal that does not say.
constexpr size_t UsualColumns = 80;

}  // namespace

void TSalvageStatus::Begin(size_t At) {
  End();
  Reading = true;
  Column = At;
}

void TSalvageStatus::End() {
  if (!Showing.empty()) {
    const std::string Blanks(Showing.size(), ' ');
    if (State.StatusPlace == TStatusPlace::AfterOutput) {
      const std::string Back(Showing.size(), '\b');
      *State.Err << Back << Blanks << Back << std::flush;
    } else {
      *State.Err << '\r' << Blanks << '\r' << std::flush;
    }
  }
  Showing.clear();
  Reading = false;
  Started.reset();
}

void TSalvageStatus::Salvaging(const TSalvageCounts& SoFar) {
  if (!Reading || State.StatusPlace == TStatusPlace::None || !State.Err) return;
  const double Now = State.Now();
  if (!Started) {
    Started = Now;
    AtStart = SoFar;
    return;
  }
  double Seconds = (Now - *Started) * 86400;
  if (Seconds < 0) Seconds += 86400;  // across midnight
  if (Seconds <= QuietSeconds) return;
  Show(Text({SoFar.Tried - AtStart.Tried, SoFar.Lost - AtStart.Lost}, long(Seconds)));
}

std::string TSalvageStatus::Text(const TSalvageCounts& Done, long Seconds) {
  return "(reading damaged sectors: " + std::to_string(Done.Tried) + " tried, " +
         std::to_string(Done.Lost) + " lost, " + std::to_string(Seconds) + " s)";
}

void TSalvageStatus::Show(std::string Text) {
  const size_t Told = State.StatusColumns ? State.StatusColumns() : 0;
  const size_t Width = Told > 0 ? Told : UsualColumns;
  // The last column is left free: a terminal may wrap once it is written.
  const size_t Before = State.StatusPlace == TStatusPlace::AfterOutput ? Column : 0;
  Text.resize(std::min(Text.size(), Width > Before + 1 ? Width - Before - 1 : 0));
  if (Text == Showing) return;
  std::string Out =
      State.StatusPlace == TStatusPlace::AfterOutput ? std::string(Showing.size(), '\b') : "\r";
  Out += Text;
  if (Text.size() < Showing.size()) {
    const size_t Left = Showing.size() - Text.size();
    Out += std::string(Left, ' ') + std::string(Left, '\b');
  }
  *State.Err << Out << std::flush;
  Showing = std::move(Text);
}

size_t TerminalColumns(std::string_view Text) {
  size_t Columns = 0;
  while (!Text.empty()) {
    char32_t Code = 0;
    size_t Length = Utf8Sequence(Text, &Code);
    if (Length == 0) {
      Code = static_cast<unsigned char>(Text[0]);
      Length = 1;
    }
    Columns += Code >= 0x1100 ? 2 : 1;
    Text.remove_prefix(Length);
  }
  return Columns;
}
