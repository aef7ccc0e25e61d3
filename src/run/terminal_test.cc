// The program itself on a pseudo-terminal: names shown safely there, and
// the existing-file question seen by whoever must answer it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "media/disc_testing.h"
#include "os/mount_testing.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

struct TProgramRun {
  std::string Out, Err;
  int Status = -1;
};

// Runs the tolvane program with Args. Its standard output, standard error
// and standard input are a pseudo-terminal, one terminal, when asked;
// otherwise the output and the error are pipes and the input /dev/null.
// Typed is what the user types at the terminal, which is 120 columns wide.
// What the terminal shows is Out when standard output is on it, else Err.
TProgramRun RunOnTerminal(const std::vector<std::string>& Args, bool OutOnTerminal,
                          bool InOnTerminal, const std::string& Typed, bool ErrOnTerminal = false) {
  TProgramRun Result;
  int Master = -1, Slave = -1;
  winsize Size{};
  Size.ws_row = 24;
  Size.ws_col = 120;
  if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) return Result;
  // Raw: no echo of the answer, and line ends as written.
  termios Mode;
  tcgetattr(Slave, &Mode);
  cfmakeraw(&Mode);
  tcsetattr(Slave, TCSANOW, &Mode);
  int OutPipe[2], ErrPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0) return Result;

  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDONLY);
    dup2(InOnTerminal ? Slave : Null, 0);
    dup2(OutOnTerminal ? Slave : OutPipe[1], 1);
    dup2(ErrOnTerminal ? Slave : ErrPipe[1], 2);
    for (int Fd : {Null, Slave, Master, OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1]}) close(Fd);
    std::vector<char*> Argv = {const_cast<char*>(TOLVANE_PROGRAM)};
    for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    execv(TOLVANE_PROGRAM, Argv.data());
    _exit(127);
  }
  close(Slave);
  close(OutPipe[1]);
  close(ErrPipe[1]);
  if (!Typed.empty() && write(Master, Typed.data(), Typed.size()) != ssize_t(Typed.size()))
    ADD_FAILURE() << "cannot type at the terminal";

  // The terminal, and the pipes that are used; the terminal ends with an
  // error once the program has closed it.
  const bool OnTerminal = OutOnTerminal || ErrOnTerminal;
  pollfd Fds[3] = {{OnTerminal ? Master : -1, POLLIN, 0},
                   {OutOnTerminal ? -1 : OutPipe[0], POLLIN, 0},
                   {ErrOnTerminal ? -1 : ErrPipe[0], POLLIN, 0}};
  std::string* Texts[3] = {OutOnTerminal ? &Result.Out : &Result.Err, &Result.Out, &Result.Err};
  int Open = 0;
  for (const pollfd& Fd : Fds) Open += Fd.fd >= 0;
  while (Open > 0) {
    if (poll(Fds, 3, 10000) <= 0) break;
    for (int I = 0; I < 3; ++I) {
      if (Fds[I].fd < 0 || Fds[I].revents == 0) continue;
      char Buffer[4096];
      const ssize_t N = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (N > 0) {
        Texts[I]->append(Buffer, size_t(N));
      } else {
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
  close(Master);
  close(OutPipe[0]);
  close(ErrPipe[0]);
  waitpid(Child, &Result.Status, 0);
  return Result;
}

TEST(Terminal, ControlCharactersAndTheQuestion) {
  TScratchDir Scratch;
  // A source folder and a sample name that would drive a terminal: the
  // folder rings the bell and clears the screen with a C1 control in UTF-8,
  // the name clears it with ESC and again with a C1 control byte, which a
  // terminal in 8-bit mode takes as one. Letters in UTF-8 and in Latin-1
  // stay.
  const std::string Folder =
      "disc\x07\xc2\x9b"
      "2J\xc3\xa9\xe9";
  const std::string FolderShown = "disc??2J\xc3\xa9\xe9";
  const std::string Name =
      "CLS\x1b[2J\x9b"
      "1mNAME";
  const std::string NameShown = "CLS?[2J?1mNAME";
  const std::string Source = Scratch / Folder;
  const std::string Target = Scratch / "out";
  WriteBytes(Source + "/SMP_1", BuildSampleFile(Tone(Name, 100)));
  const std::string Wav = Target + "//" + Name + ".wav";
  const std::string Shown = Target + "//" + NameShown + ".wav";
  const std::string Asked = "File already exists: " + Shown + "\n" + ExistingFileQuestion;
  struct {
    const char* What;
    bool OutOnTerminal, InOnTerminal;
    std::string Typed;
    bool Escaped;     // the console shows "?" for control characters
    std::string Err;  // all that standard error gets
    bool Replaced;    // the earlier file was overwritten
  } Cases[] = {
      {"all on the terminal", true, true, "o\n", true, "", true},
      {"output to a file, answers from the terminal", false, true, "o\n", false, Asked, true},
      {"output to a file, no terminal", false, false, "", false, "", false},
      {"output on the terminal, input from a file", true, false, "", true, "", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    WriteBytes(Wav, "earlier");
    const TProgramRun Run =
        RunOnTerminal({Source, Target}, Case.OutOnTerminal, Case.InOnTerminal, Case.Typed);
    ASSERT_TRUE(WIFEXITED(Run.Status) && WEXITSTATUS(Run.Status) == 0) << Run.Status;
    const std::string Entering = "...entering " + Scratch.Path() + "/";
    if (Case.Escaped) {
      EXPECT_NE(std::string::npos, Run.Out.find(Entering + FolderShown + "\n-> " + NameShown + " "))
          << Run.Out;
      EXPECT_EQ(std::string::npos, Run.Out.find_first_of("\x07\x1b\x9b")) << Run.Out;
    } else {
      EXPECT_NE(std::string::npos, Run.Out.find(Entering + Folder + "\n-> " + Name + " "))
          << Run.Out;
    }
    const std::string Exists = "File already exists: " + (Case.Escaped ? Shown : Wav) + "\n";
    EXPECT_NE(std::string::npos, Run.Out.find(Exists + ExistingFileQuestion)) << Run.Out;
    EXPECT_EQ(Case.Err, Run.Err);
    EXPECT_EQ(Case.Replaced, ReadBytes(Wav) != "earlier");
  }
}

// A long salvage on a terminal: a disc image on a FUSE file whose bad
// sectors each take a while to fail, as a drive's retries do. Where
// standard error is the terminal, the status shows there and is erased
// again, after the report line's piece when standard output is the same
// terminal, else on a line of its own; standard output is, byte for byte,
// what it is without a terminal.
TEST(Terminal, TheStatusOfALongSalvage) {
  TOLVANE_NEED_FUSE();
  TScratchDir Scratch;
  WriteBytes(Scratch / "tree/SMP_1", BuildSampleFile(Tone("SCRATCHED", 60000)));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "disc.iso"));
  const size_t File = ReadBytes(Scratch / "disc.iso")
                          .find(BuildSampleFile(Tone("SCRATCHED", 60000)).substr(0, 600));
  ASSERT_NE(File, std::string::npos);
  // Eight sectors of the data, 25 failed reads of 60 ms: 1.5 s.
  const uint64_t Bad = File + 4 * 2048;
  ASSERT_EQ(0, mkdir((Scratch / "mounted").c_str(), 0755));
  const TFuseMount Damaged({"/usr/bin/python3", TOLVANE_SOURCE_DIR "/src/media/fuse_damaged.py",
                            Scratch / "disc.iso", Scratch / "mounted", "--delay", "0.06",
                            std::to_string(Bad) + "-" + std::to_string(Bad + 8 * 2048)},
                           Scratch / "mounted", true);
  ASSERT_EQ("", Damaged.Error);
  const std::string Image = Scratch / "mounted/disc.iso";
  auto Run = [&](bool Out, bool Err, int Turn) {
    const TProgramRun Done =
        RunOnTerminal({Image, Scratch / ("wav" + std::to_string(Turn))}, Out, false, "", Err);
    EXPECT_TRUE(WIFEXITED(Done.Status) && WEXITSTATUS(Done.Status) == 0) << Done.Status;
    return Done;
  };
  // The processing time is the one line that may differ between runs.
  auto WithoutTime = [](std::string Text) {
    const size_t At = Text.find("Processing time : ");
    if (At != std::string::npos) Text.erase(At, Text.find('\n', At) - At);
    return Text;
  };
  const std::string Piece = "-> SCRATCHED        Size: 60000       22050 Hz Mono...";
  const std::string Status = "(reading damaged sectors: ";

  const TProgramRun Plain = Run(false, false, 0);
  ASSERT_NE(Plain.Out.find(Piece + "read error at: "), std::string::npos) << Plain.Out;
  EXPECT_EQ(Plain.Err, "");
  {
    SCOPED_TRACE("standard error on the terminal, standard output to a pipe");
    const TProgramRun Done = Run(false, true, 1);
    EXPECT_EQ(WithoutTime(Done.Out), WithoutTime(Plain.Out));
    EXPECT_NE(Done.Err.find("\r" + Status), std::string::npos) << Done.Err;
    EXPECT_EQ(TerminalLines(Done.Err), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("both on one terminal");
    const TProgramRun Done = Run(true, true, 2);
    EXPECT_NE(Done.Out.find(Piece + Status), std::string::npos) << Done.Out;
    EXPECT_EQ(Done.Out.find('\r'), std::string::npos);
    EXPECT_EQ(WithoutTime(Done.Out).find(Piece + "read error at: "), std::string::npos);
    EXPECT_EQ(TerminalLines(WithoutTime(Done.Out)), TerminalLines(WithoutTime(Plain.Out)));
  }
  {
    SCOPED_TRACE("standard output on the terminal, standard error to a pipe");
    const TProgramRun Done = Run(true, false, 3);
    EXPECT_EQ(WithoutTime(Done.Out), WithoutTime(Plain.Out));
    EXPECT_EQ(Done.Err, "");
  }
}

}  // namespace
