#include "run/status.h"

#include <gtest/gtest.h>

#include "media/memory_media.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// A memory media whose files are read through a salvage, as a folder's
// are.
struct TSalvagedMemory : TForwardingMedia {
  explicit TSalvagedMemory(std::unique_ptr<TMemoryMedia> Files)
      : TForwardingMedia(std::move(Files)) {}
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    std::unique_ptr<TSourceFile> File = Inner->OpenFile(Path, Share, Error);
    if (!File) return File;
    const TFailureUnit Unit = File->FailureUnit();
    return SalvagedFile(std::move(File), Unit, Salvage);
  }
  void WatchSalvage(TSalvageWatch* Watch) override { Salvage->Watch(Watch); }
  std::shared_ptr<TSalvage> Salvage = std::make_shared<TSalvage>();
};

// The console text, its processing time left out: the status's clock
// reads make it another.
std::string WithoutTime(std::string Text) {
  const size_t At = Text.find("Processing time : ");
  if (At != std::string::npos) Text.erase(At, Text.find('\n', At) - At);
  return Text;
}

// A sample with a run of bad sectors, read on a clock that moves on 0.3 s
// at every reading: its status shows after a second of salvage, on the
// line after the report line's piece or on a line of its own, never
// wider than the terminal, and is erased before the report line goes on;
// standard output is the same as without a terminal.
TEST(SalvageStatus, ShownAndErasedOnATerminalOnly) {
  const std::string Piece = "-> SCRATCHED        Size: 100000      22050 Hz Mono...";
  struct {
    const char* What;
    TStatusPlace Place;
    size_t Columns;  // of the terminal; 0 when it does not say
    size_t Widest;   // the columns the status reaches when it is cut short
  } Cases[] = {
      {"after the piece", TStatusPlace::AfterOutput, 200, 0},
      {"after the piece, cut short", TStatusPlace::AfterOutput, Piece.size() + 12,
       Piece.size() + 11},
      {"after the piece, on a terminal that does not say its width", TStatusPlace::AfterOutput, 0,
       79},
      {"on a line of its own, cut short", TStatusPlace::OwnLine, 40, 39},
      {"on a line of its own", TStatusPlace::OwnLine, 100, 0},
      {"no terminal", TStatusPlace::None, 80, 0},
  };
  std::string Plain;  // standard output without a terminal
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    auto Files = std::make_unique<TMemoryMedia>();
    Files->AddFile("/disc/SMP_1", BuildSampleFile(Tone("SCRATCHED", 100000)));
    Files->FailReads("/disc/SMP_1", 10 * 2048, 30 * 2048);
    TScratchDir Target;
    TCapturedRun Run;
    Run.State.Media = std::make_unique<TSalvagedMemory>(std::move(Files));
    Run.State.StatusPlace = Case.Place;
    Run.State.StatusColumns = [&Case] { return Case.Columns; };
    double Time = 0.5;
    Run.State.Now = [&Time] { return Time += 0.3 / 86400; };
    Run.Program({"/disc", Target.Path()});
    const std::string Err = Run.Error.str();
    if (Plain.empty()) Plain = WithoutTime(Run.Text());
    EXPECT_EQ(WithoutTime(Run.Text()), Plain);
    ASSERT_NE(Run.Text().find(Piece + "read error at: "), std::string::npos) << Run.Text();
    if (Case.Place == TStatusPlace::None) {
      EXPECT_EQ(Err, "");
      continue;
    }
    // On the terminal: the piece, then the status, which goes again.
    const bool After = Case.Place == TStatusPlace::AfterOutput;
    size_t Widest = 0;
    const std::vector<std::string> Shown = TerminalLines((After ? Piece : "") + Err, &Widest);
    EXPECT_EQ(Shown, After ? std::vector<std::string>{Piece} : std::vector<std::string>{});
    EXPECT_EQ(Err.find('\r') != std::string::npos, !After);
    EXPECT_EQ(Err.find('\n'), std::string::npos);
    if (Case.Widest) {
      EXPECT_EQ(Widest, Case.Widest);
    } else {
      // Whole: all 20 sectors lost, and the seconds.
      EXPECT_LT(Widest, Case.Columns);
      EXPECT_NE(Err.find(" tried, 20 lost, "), std::string::npos) << Err;
      EXPECT_NE(Err.find(" s)"), std::string::npos) << Err;
    }
  }
}

TEST(SalvageStatus, TheColumnsOfATerminal) {
  EXPECT_EQ(TerminalColumns("-> PIANO"), 8u);
  EXPECT_EQ(TerminalColumns("\xc3\xa9t\xc3\xa9"), 3u);         // été
  EXPECT_EQ(TerminalColumns("\xe3\x83\x94\xe3\x82\xa2"), 4u);  // two katakana
}

}  // namespace
