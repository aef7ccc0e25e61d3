#include "run/policy.h"

#include <gtest/gtest.h>

#include "sample/synth.h"
#include "testing.h"

namespace {

// A disc of three samples, ALPHA, BETA and GAMMA, of 2 KB each, and a
// target in which some of their files exist already.
struct TPolicyTest : ::testing::Test {
  TScratchDir Source;
  std::unique_ptr<TScratchDir> TargetDir = std::make_unique<TScratchDir>();
  const TScratchDir& Target() const { return *TargetDir; }

  TPolicyTest() {
    const char* Names[] = {"ALPHA", "BETA", "GAMMA"};
    for (int I = 0; I < 3; ++I) {
      const TSynthSample S = Tone(Names[I], 2048, 44100, 220.0 * (I + 1));
      WriteBytes(Source / ("SMP_0001.00" + std::to_string(I + 1)), BuildSampleFile(S));
    }
  }
  std::string Wav(const std::string& Name) const {
    return Target() / (PathSeparator + Name + ".wav");
  }
  void Existing(std::initializer_list<const char*> Names) {
    for (const char* Name : Names) WriteBytes(Wav(Name), "earlier");
  }
  std::unique_ptr<TCapturedRun> Convert(const std::string& Answers) {
    auto Run = std::make_unique<TCapturedRun>(Answers);
    Run->Program({Source.Path(), Target().Path()});
    return Run;
  }
};

TEST_F(TPolicyTest, AnswersForOneFile) {
  struct {
    const char* Answers;
    size_t Questions;
    bool Replaced;
    const char* After;  // what follows the last question
  } Cases[] = {
      {"O\n", 1, true, "Overwritten...DONE\n-> BETA"},
      {"o\n", 1, true, "Overwritten...DONE\n-> BETA"},
      {"overwrite\n", 1, true, "Overwritten...DONE\n-> BETA"},
      {" o\nO\n", 2, true, "Overwritten...DONE\n"},  // a leading blank asks again
      {"\nx\no\n", 3, true, "Overwritten...DONE\n"},
      {"s\n", 1, false, "-> BETA"},          // nothing more for this file
      {"", 1, false, "\nSkipped\n-> BETA"},  // input has ended: skip all
  };
  for (const auto& Case : Cases) {
    TargetDir = std::make_unique<TScratchDir>();
    Existing({"ALPHA"});
    auto Run = Convert(Case.Answers);
    const std::string Text = Run->Text();
    SCOPED_TRACE(Case.Answers);
    EXPECT_NE(std::string::npos,
              Text.find(std::string("-> ALPHA            Size: 2048        44100 Hz Mono... \n") +
                        "File already exists: " + Wav("ALPHA") + "\n" + ExistingFileQuestion));
    EXPECT_EQ(Case.Questions, Occurrences(Text, ExistingFileQuestion));
    EXPECT_NE(std::string::npos, Text.find(ExistingFileQuestion + Case.After)) << Text;
    EXPECT_EQ(!Case.Replaced, ReadBytes(Wav("ALPHA")) == "earlier");
    EXPECT_EQ(Case.Replaced ? 0 : 1, Run->State.ErrorFiles);
    EXPECT_EQ(3, Run->State.WrittenFiles);
    EXPECT_EQ(6u, Run->State.KBytes);
  }
}

TEST_F(TPolicyTest, OverwriteAllAsksOnce) {
  Existing({"ALPHA", "GAMMA"});
  auto Run = Convert("A\n");
  EXPECT_EQ(1u, Occurrences(Run->Text(), ExistingFileQuestion));
  EXPECT_NE("earlier", ReadBytes(Wav("ALPHA")));
  EXPECT_NE("earlier", ReadBytes(Wav("GAMMA")));
  EXPECT_EQ(0, Run->State.ErrorFiles);
}

TEST_F(TPolicyTest, SkipAllStillWritesNewFiles) {
  Existing({"ALPHA", "BETA"});
  auto Run = Convert("P\n");
  EXPECT_NE(std::string::npos,
            Run->Text().find(ExistingFileQuestion +
                             "Skipped\n"
                             "-> BETA             Size: 2048        44100 Hz Mono...Skipped\n"
                             "-> GAMMA            Size: 2048        44100 Hz Mono...DONE\n"));
  EXPECT_EQ("earlier", ReadBytes(Wav("ALPHA")));
  EXPECT_EQ("earlier", ReadBytes(Wav("BETA")));
  EXPECT_EQ(44u + 2048, ReadBytes(Wav("GAMMA")).size());
  EXPECT_EQ(2, Run->State.ErrorFiles);
  EXPECT_EQ(3, Run->State.WrittenFiles);
  EXPECT_EQ(6u, Run->State.KBytes);
}

TEST_F(TPolicyTest, AbortEndsTheRunWithTheSummary) {
  Existing({"BETA"});
  TCapturedRun Run("t\n");
  double Clock[] = {0.5, 0.5 + 7.0 / 86400};  // start of the walk, the answer
  int Reading = 0;
  Run.State.Now = [&] { return Clock[Reading++]; };
  Run.Program({Source.Path(), Target().Path()});
  const std::string Text = Run.Text();
  const std::string Rule(74, '-');
  // BETA counts as viewed, and in nothing else; GAMMA is never reached.
  EXPECT_EQ(ExistingFileQuestion + Rule + "\n" +
                " Total files viewed : 2         Directories: 0       Error files : 0       \n"
                "      Written files : 1         KBytes : 2          Stereo files : 0       \n"
                "    Processing time : 0:00:07\n" +
                Rule + "\n",
            Text.substr(Text.rfind(ExistingFileQuestion)));
  EXPECT_EQ(0, Run.Status);
  EXPECT_EQ(2, Reading);
  EXPECT_EQ("earlier", ReadBytes(Wav("BETA")));
  EXPECT_FALSE(PathExists(Wav("GAMMA")));
}

}  // namespace
