// A run killed in the middle of writing a large sample: only complete
// files remain, and a file that was at the path stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sample/synth.h"
#include "testing.h"

namespace {

// The system's target, whose file for the path ending in Name stops its
// own process once StopAfter bytes of it are out: the parent then finds
// the run halted in the middle of that write, at a point it knows.
class TStoppingTarget : public TForwardingTarget {
 public:
  TStoppingTarget(std::unique_ptr<TTarget> Inner, std::string Name, size_t StopAfter)
      : TForwardingTarget(std::move(Inner)), Name(std::move(Name)), StopAfter(StopAfter) {}

  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    std::unique_ptr<TTargetFile> File = Inner->CreateTemporary(Path, Error);
    if (!File) return nullptr;
    const bool Stops = Path.size() >= Name.size() &&
                       Path.compare(Path.size() - Name.size(), Name.size(), Name) == 0;
    return std::make_unique<TFile>(std::move(File), Stops ? StopAfter : 0);
  }

 private:
  struct TFile : TForwardingTargetFile {
    TFile(std::unique_ptr<TTargetFile> Inner, size_t StopAfter)
        : TForwardingTargetFile(std::move(Inner)), StopAfter(StopAfter) {}
    bool Write(const void* Bytes, size_t Count, std::string* Error) override {
      const bool Ok = Inner->Write(Bytes, Count, Error);
      Written += Count;
      if (StopAfter > 0 && Written >= StopAfter) {
        StopAfter = 0;
        raise(SIGSTOP);
      }
      return Ok;
    }
    // No space reserved up front: the file's size shows how far the
    // writing got.
    void Reserve(uint64_t) override {}
    size_t StopAfter;
    size_t Written = 0;
  };

  std::string Name;
  size_t StopAfter;
};

TEST(Interrupted, OnlyCompleteFilesRemain) {
  // SMALL is written, BIG is halted a megabyte into its 8 MB, AFTER is
  // never reached. BIG.wav of an earlier run is there; the answer A lets
  // the run replace it.
  constexpr uint32_t BigBytes = 8 << 20;
  TScratchDir Source;
  WriteBytes(Source / "SMP_1", BuildSampleFile(Tone("A SMALL", 4000)));
  TSynthSample Big = Tone("BIG", 0);
  Big.ClaimedLength = BigBytes;
  WriteBytes(Source / "SMP_2", BuildSampleFile(Big));
  ASSERT_EQ(0, truncate((Source / "SMP_2").c_str(), off_t(Big.DataOffset) + BigBytes));
  WriteBytes(Source / "SMP_3", BuildSampleFile(Tone("C AFTER", 1000)));

  const std::vector<std::string> Complete = {"A SMALL.wav", "BIG.wav"};
  struct {
    const char* What;
    bool Named;  // named temporaries, as without O_TMPFILE
    int Signal;
    bool IgnoredAtStart = false;  // as under nohup
  } Cases[] = {
      // clang-format off
      {"SIGTERM", false, SIGTERM},
      {"SIGINT", false, SIGINT},
      {"SIGKILL", false, SIGKILL},
      {"named, SIGTERM", true, SIGTERM},
      {"named, SIGINT", true, SIGINT},
      {"named, SIGHUP", true, SIGHUP},
      {"named, SIGQUIT", true, SIGQUIT},
      {"named, SIGKILL", true, SIGKILL},
      {"SIGHUP ignored from the start", false, SIGHUP, true},
  };
  // clang-format on
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Target;
    WriteBytes(Target / "BIG.wav", "earlier");
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      if (Case.IgnoredAtStart) signal(Case.Signal, SIG_IGN);
      // SIGQUIT would leave a core file in the test's folder.
      const rlimit NoCore{0, 0};
      setrlimit(RLIMIT_CORE, &NoCore);
      RemoveTemporaryOnInterrupt();
      TCapturedRun Run("A\n");
      Run.State.Target = std::make_unique<TStoppingTarget>(
          Case.Named ? OpenSystemTargetWithNamedTemporaries() : OpenSystemTarget(), "/BIG.wav",
          1 << 20);
      Run.Program({Source.Path(), Target.Path()});
      _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(Child, waitpid(Child, &Status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(Status)) << Status;

    // Halted in the middle of BIG: a named temporary shows, partly
    // written; a file without a name does not. The earlier BIG.wav is
    // untouched.
    std::vector<std::string> Halted = ListFiles(Target.Path());
    if (Case.Named) {
      ASSERT_EQ(3u, Halted.size());
      const std::string Temporary = Halted[0];
      EXPECT_EQ(".BIG.wav.tolvane-" + std::to_string(Child) + "-0", Temporary);
      struct stat St;
      ASSERT_EQ(0, stat((Target / Temporary).c_str(), &St));
      EXPECT_GE(St.st_size, 1 << 20);
      EXPECT_LT(St.st_size, BigBytes);
      Halted.erase(Halted.begin());
    }
    EXPECT_EQ(Complete, Halted);
    EXPECT_EQ("earlier", ReadBytes(Target / "BIG.wav"));

    ASSERT_EQ(0, kill(Child, Case.Signal));
    if (Case.Signal != SIGKILL) {
      ASSERT_EQ(0, kill(Child, SIGCONT));
    }
    ASSERT_EQ(Child, waitpid(Child, &Status, 0));
    const std::vector<std::string> Left = ListFiles(Target.Path());
    if (Case.IgnoredAtStart) {
      // The run goes on to its end.
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
      EXPECT_EQ((std::vector<std::string>{"A SMALL.wav", "BIG.wav", "C AFTER.wav"}), Left);
      EXPECT_EQ(44u + BigBytes, ReadBytes(Target / "BIG.wav").size());
      continue;
    }
    // The process ends as the signal ends it.
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Case.Signal) << Status;
    EXPECT_EQ("earlier", ReadBytes(Target / "BIG.wav"));
    EXPECT_EQ(4044u, ReadBytes(Target / "A SMALL.wav").size());
    if (Case.Named && Case.Signal == SIGKILL) {
      // Nothing can remove a named temporary after SIGKILL: that is why
      // files are written without a name wherever the system allows.
      ASSERT_EQ(3u, Left.size());
      EXPECT_EQ(0u, Left[0].find(".BIG.wav.tolvane-"));
      EXPECT_EQ(Complete, std::vector<std::string>(Left.begin() + 1, Left.end()));
    } else {
      EXPECT_EQ(Complete, Left);
    }
  }
}

}  // namespace
