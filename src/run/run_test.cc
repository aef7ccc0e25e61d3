#include "run/run.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "media/disc_testing.h"
#include "media/folder_media.h"
#include "media/memory_media.h"
#include "os/path.h"
#include "sample/synth.h"
#include "testing.h"
#include "wav/wav.h"

namespace {

const std::string Rule(74, '-');

const std::string Banner =
    "\nTOLVANE - utility for converting Yamaha A-series sample CDs to .WAV format\n" + Rule +
    "\n\n";

const std::string Usage =
    "\nUSAGE:\n\n  tolvane {source dir} {target dir} [-r]\n\n"
    "  -r   When this option is given application will operate in \"recursive mode\"\n"
    "       and will process all subdirectories starting from the \"source dir\".\n"
    "       Also in this mode application tries to maintain all AxK volume names\n"
    "       on the AxK sample CDs as well (only this media type was tested!).\n\n";

const std::string Reminder =
    "\nCOPYRIGHT REMINDER:\n\n"
    "Using converted samples allowed ONLY for YAMAHA A-series sampler owners\n"
    "and persons/companies which have such rights from sample CD producer(s).\n"
    "Unauthorized use of samples that violates YAMAHA or other sample makers\n"
    "license agreements IS STRICTLY PROHIBITED!!!!\n";

// Text with its first "SOURCE" standing for the source folder Source.
std::string InSource(std::string Text, const std::string& Source) {
  if (size_t At = Text.find("SOURCE"); At != std::string::npos) Text.replace(At, 6, Source);
  return Text;
}

void PutSample(const std::string& Path, const TSynthSample& S) {
  WriteBytes(Path, BuildSampleFile(S));
}

// The folder media with chosen files that stop opening after a number of
// opens, as when another program locks them or they vanish mid-run.
class TFlakyMedia : public TFolderMedia {
 public:
  std::map<std::string, int> OpensLeft;
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    auto It = OpensLeft.find(Path);
    if (It != OpensLeft.end() && It->second-- <= 0) {
      *Error = "Permission denied";
      return nullptr;
    }
    return TFolderMedia::OpenFile(Path, Share, Error);
  }
};

// The folder media with a change made to the disc just before a chosen
// open of one file, as when a file is removed, replaced or cut short while
// the run is under way; it also keeps every path it was asked to open.
class TChangingMedia : public TFolderMedia {
 public:
  std::string ChangedPath;
  int BeforeOpen = 0;  // 1: before the first open of ChangedPath
  std::function<void()> Change;
  std::set<std::string> Opened;

  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    if (Path == ChangedPath && ++Opens == BeforeOpen) Change();
    Opened.insert(Path);
    return TFolderMedia::OpenFile(Path, Share, Error);
  }

 private:
  int Opens = 0;
};

struct TRunTest : ::testing::Test {
  TScratchDir Source;
  TScratchDir Target;

  // Runs the program on Source into Target, through Media when given, with
  // a clock that reads the same each time.
  std::unique_ptr<TCapturedRun> Convert(std::vector<std::string> Extra = {},
                                        std::unique_ptr<TSourceMedia> Media = nullptr) {
    auto Run = std::make_unique<TCapturedRun>();
    Run->State.Now = [] { return 0.5; };
    Run->State.Media = std::move(Media);
    std::vector<std::string> Args = {Source.Path(), Target.Path()};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    Run->Program(Args);
    return Run;
  }
};

TEST_F(TRunTest, UsageWithFewerThanTwoArgumentsOrAnEmptyOne) {
  PutSample(Source / "SMP_1", Tone("TONE", 100));
  const std::string S = Source.Path(), T = Target.Path();
  // An empty argument is a variable that was not set: an empty target
  // would put the files below "/".
  const std::vector<std::string> Cases[] = {
      {}, {"only"}, {S, ""}, {"", T}, {"", ""}, {S, "", "-r"}, {"", T, "-r"},
  };
  for (const auto& Args : Cases) {
    TCapturedRun Run;
    Run.Program(Args);
    EXPECT_EQ(Banner + Usage + Reminder, Run.Text());
    EXPECT_EQ(0, Run.Status);
    EXPECT_TRUE(ListFiles(T).empty());
  }
}

TEST_F(TRunTest, VersionAloneIsOneLineAndNothingElse) {
  TCapturedRun Version;
  Version.Program({"--version"});
  EXPECT_EQ("tolvane " TOLVANE_VERSION "\n", Version.Text());
  EXPECT_EQ(0, Version.Status);
  // Any other single argument is still a missing target.
  for (const std::string Arg : {"--VERSION", "-v", "-V", "--help", "/?", "--version "}) {
    TCapturedRun Run;
    Run.Program({Arg});
    EXPECT_EQ(Banner + Usage + Reminder, Run.Text()) << Arg;
  }
}

TEST_F(TRunTest, ConsoleOfAWholeRun) {
  WriteBytes(Source / "F001", BuildVolumeFile("  VOL ONE"));
  WriteBytes(Source / "NOTES.TXT", "not a sample");
  TSynthSample Looped = Tone("LOOPED", 3000);
  Looped.FolderName = "KIT";
  Looped.LoopFlag = 1;
  PutSample(Source / "SMP_0001.001", Looped);
  PutSample(Source / "SMP_0001.002", Tone("RIGHT ALONE   -R", 4000));
  PutSample(Source / "SMP_0001.003", Tone("PLAIN", 1000, 44100));

  TCapturedRun Run;
  double Clock[] = {0.25, 0.25 + 3725.0 / 86400};  // start and end of the walk
  int Reading = 0;
  Run.State.Now = [&] { return Clock[Reading++]; };
  Run.Program({Source.Path(), Target.Path()});

  EXPECT_EQ(Banner + "...entering " + Source.Path() + "\n" +
                "-> LOOPED           Size: 3000        22050 Hz (Looped) Mono...DONE\n"
                "-> PLAIN            Size: 1000        44100 Hz Mono...DONE\n"
                // A right half that no left half took, once the folder is done.
                "-> RIGHT ALONE      Size: 4000        22050 Hz Mono...DONE\n" +
                Rule + "\n" +
                " Total files viewed : 4         Directories: 0       Error files : 0       \n"
                "      Written files : 3         KBytes : 5          Stereo files : 0       \n"
                "    Processing time : 1:02:05\n" +
                Rule + "\n" + Reminder,
            Run.Text());
  EXPECT_EQ((std::vector<std::string>{"VOL ONE/KIT/LOOPED.wav", "VOL ONE/PLAIN.wav",
                                      "VOL ONE/RIGHT ALONE-R.wav"}),
            ListFiles(Target.Path()));
}

// Names here are 8-bit bytes; on Windows a file name is Unicode and a disc's
// 8-bit name is taken in the ANSI code page (target_names_test.cc).
#ifndef _WIN32
TEST_F(TRunTest, EveryListedFileIsExaminedInNameOrder) {
  // Byte order: digits, upper case, lower case, then bytes above 127.
  for (const char* Name : {"\xe9t\xe9", "b", "B", "1"}) PutSample(Source / Name, Tone(Name, 100));
  auto Run = Convert();
  const std::string Text = Run->Text();
  const size_t First = Text.find("-> 1 "), Second = Text.find("-> B "), Third = Text.find("-> b "),
               Fourth = Text.find("-> \xe9t\xe9 ");
  ASSERT_NE(std::string::npos, Fourth) << Text;
  EXPECT_LT(First, Second);
  EXPECT_LT(Second, Third);
  EXPECT_LT(Third, Fourth);
  EXPECT_EQ(4, Run->State.FilesViewed);
  EXPECT_EQ(4, Run->State.WrittenFiles);
}
#endif

// FIFOs and symbolic links are POSIX means; on Windows the attribute filter
// is tested in folder_media_test.cc and reparse points in windows_test.cc.
#ifndef _WIN32
TEST_F(TRunTest, WhatTheWalkPassesOver) {
  PutSample(Source / "PLAIN", Tone("PLAIN", 100));
  PutSample(Source / ".HIDDEN", Tone("HIDDEN", 100));
  PutSample(Source / "sub/INNER", Tone("INNER", 100));
  PutSample(Source / ".hiddendir/SECRET", Tone("SECRET", 100));
  PutSample(Target / "elsewhere/OUTSIDE", Tone("OUTSIDE", 100));
  ASSERT_EQ(0, mkfifo((Source / "FIFO").c_str(), 0644));
  ASSERT_EQ(0, symlink((Source / "PLAIN").c_str(), (Source / "LINKED").c_str()));
  ASSERT_EQ(0, symlink((Target / "elsewhere").c_str(), (Source / "linkdir").c_str()));
  ASSERT_EQ(0, symlink(Source.Path().c_str(), (Source / "sub/loop").c_str()));

  auto Run = Convert({"-r"});
  // The FIFO is never opened (the run would hang), hidden entries and
  // links to folders are not walked, a link to a file is a file.
  EXPECT_EQ(3, Run->State.FilesViewed);
  EXPECT_EQ(1, Run->State.Directories);
  // PLAIN twice: as itself and through its link, which takes a second name.
  EXPECT_EQ(
      (std::vector<std::string>{"INNER.wav", "PLAIN 2.wav", "PLAIN.wav", "elsewhere/OUTSIDE"}),
      ListFiles(Target.Path()));
  EXPECT_EQ(3, Run->State.WrittenFiles);
  EXPECT_NE(std::string::npos, Run->Text().find("...entering " + Source.Path() + "/sub\n"));
}
#endif

TEST_F(TRunTest, RecursiveOnlyWithExactlyThreeArgumentsAndLowerCaseR) {
  PutSample(Source / "sub/INNER", Tone("INNER", 100));
  struct {
    std::vector<std::string> Extra;
    bool Recursive;
  } Cases[] = {{{"-r"}, true}, {{"-R"}, false}, {{"-r", "more"}, false}, {{}, false}};
  for (const auto& Case : Cases) {
    auto Run = Convert(Case.Extra);
    EXPECT_EQ(Case.Recursive, Run->State.RecursiveMode);
    EXPECT_EQ(Case.Recursive ? 1 : 0, Run->State.WrittenFiles);
  }
}

TEST_F(TRunTest, VolumeFilesChooseTheTargetFolder) {
  // Only "F" plus three characters and exactly 16 bytes make a volume file.
  WriteBytes(Source / "A/F001", BuildVolumeFile("FIRST"));
  WriteBytes(Source / "A/F002", BuildVolumeFile("SECOND"));
  WriteBytes(Source / "A/f003", BuildVolumeFile("lower"));
  WriteBytes(Source / "A/FILE1", BuildVolumeFile("five"));
  WriteBytes(Source / "A/F004", "fifteen bytes..");
  PutSample(Source / "A/SMP_1", Tone("IN A", 100));
  // The volume stays in force after the walk has left its folder.
  PutSample(Source / "B/SMP_2", Tone("IN B", 100));
  WriteBytes(Source / "C/F009", std::string(16, ' '));
  PutSample(Source / "C/SMP_3", Tone("IN C", 100));
  WriteBytes(Source / "D/F009", BuildVolumeFile(".."));
  PutSample(Source / "D/SMP_4", Tone("IN D", 100));

  auto Run = Convert({"-r"});
  EXPECT_EQ(3 + 4, Run->State.FilesViewed);
  EXPECT_EQ(
      (std::vector<std::string>{"IN C.wav", "SECOND/IN A.wav", "SECOND/IN B.wav", "__/IN D.wav"}),
      ListFiles(Target.Path()));
}

TEST_F(TRunTest, FilesThatStopOpening) {
  WriteBytes(Source / "F001", BuildVolumeFile("VOL"));
  PutSample(Source / "SMP_1", Tone("LOCKED", 2048));
  PutSample(Source / "SMP_2", Tone("GONE", 2048));
  PutSample(Source / "SMP_3", Tone("FINE", 2048));
  auto Media = std::make_unique<TFlakyMedia>();
  Media->OpensLeft[Source / "F001"] = 0;
  Media->OpensLeft[Source / "SMP_1"] = 1;  // the sample test opens it, the load cannot
  Media->OpensLeft[Source / "SMP_2"] = 0;
  auto Run = Convert({}, std::move(Media));
  const std::string Text = Run->Text();
  EXPECT_NE(std::string::npos, Text.find("\nERROR reading volume name: " + Source / "F001" + "\n"));
  EXPECT_NE(std::string::npos, Text.find("\nERROR while opening file: " + Source / "SMP_1" +
                                         ". The file may be in use by another application!\n"));
  EXPECT_NE(std::string::npos,
            Text.find("\nCannot open file \"" + Source / "SMP_2" + "\". Permission denied\n"));
  EXPECT_EQ(3, Run->State.FilesViewed);
  EXPECT_EQ(1, Run->State.WrittenFiles);
  EXPECT_EQ(2u, Run->State.KBytes);
  EXPECT_EQ(0, Run->State.ErrorFiles);
  EXPECT_EQ(std::vector<std::string>{"FINE.wav"}, ListFiles(Target.Path()));
}

// Windows' sharing modes: a file that another program holds.
#ifdef _WIN32
TEST(SourceChanges, FilesInUseByAnotherProgram) {
  // Another program takes the file for itself just before the sample
  // test's open of it, or just before the load's.
  struct {
    int LockBefore;
    std::string Console;  // SOURCE stands for the folder
  } Cases[] = {
      {1, "\nCannot open file \"SOURCE\\SMP_1\". " + SystemText(ERROR_SHARING_VIOLATION) +
              "\n-> AFTER "},
      {2,
       "\nERROR while opening file: SOURCE\\SMP_1. The file may be in use by another "
       "application!\n-> AFTER "},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.LockBefore);
    TScratchDir Source, Target;
    PutSample(Source / "SMP_1", Tone("LOCKED", 2000));
    PutSample(Source / "SMP_2", Tone("AFTER", 3000));
    std::unique_ptr<THeldFile> Lock;
    auto Media = std::make_unique<TChangingMedia>();
    Media->ChangedPath = Source / "SMP_1";
    Media->BeforeOpen = Case.LockBefore;
    Media->Change = [&] {
      Lock = std::make_unique<THeldFile>(Source / "SMP_1", GENERIC_READ | GENERIC_WRITE, 0);
    };
    TCapturedRun Run;
    Run.State.Media = std::move(Media);
    Run.Program({Source.Path(), Target.Path()});
    const std::string Console = InSource(Case.Console, Source.Path());
    EXPECT_NE(std::string::npos, Run.Text().find(Console)) << Run.Text();
    EXPECT_EQ(2, Run.State.FilesViewed);
    EXPECT_EQ(1, Run.State.WrittenFiles);
    EXPECT_EQ(0, Run.State.ErrorFiles);
    EXPECT_EQ(std::vector<std::string>{"AFTER.wav"}, ListFiles(Target.Path()));
  }
}
#endif

// FIFOs, links and the POSIX reasons; a file that another program holds
// is the Windows case above.
#ifndef _WIN32
TEST(SourceChanges, FilesThatChangeBetweenListingAndOpen) {
  // The disc as listed: a stereo pair, the sample that changes, and one
  // after it that is converted whatever happens before.
  const std::string Victim = "SMP_1";
  auto CutTo = [](off_t Size) {
    return [Size](const std::string& Path) { ASSERT_EQ(0, truncate(Path.c_str(), Size)); };
  };
  auto Remove = [](const std::string& Path) { ASSERT_EQ(0, unlink(Path.c_str())); };
  auto ReplaceBy = [Remove](std::function<int(const char*)> Make) {
    return [Remove, Make](const std::string& Path) {
      Remove(Path);
      ASSERT_EQ(0, Make(Path.c_str()));
    };
  };
  struct {
    const char* What;
    std::string File;
    int BeforeOpen;  // 1: before the sample test, 2: before the load
    std::function<void(const std::string&)> Change;
    std::string Console;  // what the console shows; SOURCE stands for the folder
    std::vector<std::string> Written;
    int VictimData = -1;  // data bytes of VICTIM.wav when they are checked
  } Cases[] = {
      // clang-format off
      {"removed before the sample test", Victim, 1, Remove,
       "\nCannot open file \"SOURCE/SMP_1\". No such file or directory\n-> AFTER ",
       {"AFTER.wav", "PAIR.wav"}},
      {"replaced by a FIFO", Victim, 1, ReplaceBy([](const char* P) { return mkfifo(P, 0644); }),
       "\nCannot open file \"SOURCE/SMP_1\". Not a regular file\n-> AFTER ",
       {"AFTER.wav", "PAIR.wav"}},
      {"replaced by a link to a device", Victim, 1,
       ReplaceBy([](const char* P) { return symlink("/dev/null", P); }),
       "\nCannot open file \"SOURCE/SMP_1\". Not a regular file\n-> AFTER ",
       {"AFTER.wav", "PAIR.wav"}},
      {"replaced by a folder", Victim, 1, ReplaceBy([](const char* P) { return mkdir(P, 0755); }),
       "\nCannot open file \"SOURCE/SMP_1\". Is a directory\n-> AFTER ", {"AFTER.wav", "PAIR.wav"}},
      {"removed after the sample test", Victim, 2, Remove,
       "\nERROR while opening file: SOURCE/SMP_1. The file may be in use by another application!\n"
       "-> AFTER ",
       {"AFTER.wav", "PAIR.wav"}},
      {"cut short in its data after the sample test", Victim, 2, CutTo(512 + 1000),
       "\nread error at: 1000\n-> VICTIM           Size: 1000        22050 Hz Mono...DONE\n",
       {"AFTER.wav", "PAIR.wav", "VICTIM.wav"}, 1000},
      {"cut short in its header after the sample test", Victim, 2, CutTo(100),
       "\nread error at: 0\n-> VICTIM           Size: 0           22050 Hz Mono...DONE\n",
       {"AFTER.wav", "PAIR.wav", "VICTIM.wav"}, 0},
      // The right half goes after the partner search found it: the left
      // half is written alone, and the right half's own turn finds nothing.
      {"right half removed before its load", "F008", 1, Remove,
       "\n-> PAIR             Size: 2000        22050 Hz Mono...DONE\n"
       "Cannot open file \"SOURCE/F008\". No such file or directory\n-> VICTIM ",
       {"AFTER.wav", "PAIR.wav", "VICTIM.wav"}},
  };
  // clang-format on
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Source, Target;
    PutSample(Source / "F007", Tone("PAIR          -L", 2000));
    PutSample(Source / "F008", Tone("PAIR          -R", 2000));
    PutSample(Source / Victim, Tone("VICTIM", 4000));
    PutSample(Source / "SMP_2", Tone("AFTER", 3000));
    TCapturedRun Run;
    auto Media = std::make_unique<TChangingMedia>();
    Media->ChangedPath = Source / Case.File;
    Media->BeforeOpen = Case.BeforeOpen;
    Media->Change = [&] { Case.Change(Source / Case.File); };
    Run.State.Media = std::move(Media);
    Run.Program({Source.Path(), Target.Path()});

    const std::string Console = InSource(Case.Console, Source.Path());
    const std::string Text = Run.Text();
    EXPECT_NE(std::string::npos, Text.find(Console)) << Text;
    EXPECT_NE(std::string::npos,
              Text.find("\n-> AFTER            Size: 3000        22050 Hz Mono...DONE\n"));
    EXPECT_EQ(Case.Written, ListFiles(Target.Path()));
    EXPECT_EQ(int32_t(Case.Written.size()), Run.State.WrittenFiles);
    EXPECT_EQ(0, Run.State.ErrorFiles);
    EXPECT_EQ(4, Run.State.FilesViewed);
    // What a cut-short sample recovered is written, and no more.
    if (Case.VictimData >= 0) {
      EXPECT_EQ(WavHeaderSize + size_t(Case.VictimData), ReadBytes(Target / "VICTIM.wav").size());
    }
  }
}
#endif

// Permission bits and fork: POSIX only. A file another program holds open is
// the Windows case above.
#ifndef _WIN32
TEST(SourceChanges, FileThatBecomesUnreadable) {
  // Its read permission goes before the sample test, or between the test
  // and the load. Root reads it all the same, so the run is made in a child
  // that has become "nobody".
  struct {
    int BeforeOpen;
    std::string Console;  // SOURCE stands for the folder
    std::vector<std::string> Written;
  } Cases[] = {
      {1, "\nCannot open file \"SOURCE/SMP_1\". Permission denied\n-> AFTER ", {"AFTER.wav"}},
      {2,
       "\nERROR while opening file: SOURCE/SMP_1. The file may be in use by another application!\n",
       {"AFTER.wav"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.BeforeOpen);
    TScratchDir Source, Target;
    PutSample(Source / "SMP_1", Tone("LOCKED", 2000));
    PutSample(Source / "SMP_2", Tone("AFTER", 3000));
    ASSERT_EQ(0, chmod(Source.Path().c_str(), 0755));
    ASSERT_EQ(0, chmod(Target.Path().c_str(), 0777));
    // Only the owner may take the permission away: the file goes to
    // "nobody" along with the run.
    if (getuid() == 0) {
      ASSERT_EQ(0, chown((Source / "SMP_1").c_str(), 65534, 65534));
    }
    int Status = 0;
    const std::string Text = InChild(
        [&] {
          if (const std::string Why = DropRootRights(); !Why.empty()) return CannotTest + Why;
          TCapturedRun Run;
          auto Media = std::make_unique<TChangingMedia>();
          Media->ChangedPath = Source / "SMP_1";
          Media->BeforeOpen = Case.BeforeOpen;
          TChangingMedia* Changing = Media.get();
          Media->Change = [Changing] { chmod(Changing->ChangedPath.c_str(), 0); };
          Run.State.Media = std::move(Media);
          Run.Program({Source.Path(), Target.Path()});
          const int Fd = open((Source / "SMP_1").c_str(), O_RDONLY);
          if (Fd >= 0) {
            close(Fd);
            return CannotTest + "this user reads a file without read permission";
          }
          return Run.Text();
        },
        &Status);
    if (SaysCannotTest(Text)) GTEST_SKIP() << Text;
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    const std::string Console = InSource(Case.Console, Source.Path());
    EXPECT_NE(std::string::npos, Text.find(Console)) << Text;
    EXPECT_NE(std::string::npos, Text.find(" Total files viewed : 2 ")) << Text;
    EXPECT_EQ(Case.Written, ListFiles(Target.Path()));
  }
}
#endif

// FIFOs, sockets and device nodes do not exist in a Windows folder.
#ifndef _WIN32
TEST_F(TRunTest, EntriesThatAreNotFilesAreNeverOpened) {
  PutSample(Source / "SAMPLE", Tone("SAMPLE", 100));
  ASSERT_EQ(0, mkfifo((Source / "FIFO").c_str(), 0644));
  ASSERT_EQ(0, symlink("/dev/null", (Source / "TO-NULL").c_str()));
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Socket, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const std::string SocketPath = Source / "SOCKET";
  ASSERT_LT(SocketPath.size(), sizeof Address.sun_path);
  SocketPath.copy(Address.sun_path, SocketPath.size());
  ASSERT_EQ(0, bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address));
  // A device node of its own, the device behind /dev/zero: reading it
  // would never end. Only root may make one.
  const bool MadeDevice = mknod((Source / "DEVICE").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  if (MadeDevice) {
    ASSERT_EQ(0, symlink("DEVICE", (Source / "TO-DEVICE").c_str()));
  }

  auto Media = std::make_unique<TChangingMedia>();
  TChangingMedia* Seen = Media.get();
  auto Run = Convert({"-r"}, std::move(Media));
  close(Socket);
  EXPECT_EQ(std::set<std::string>{Source / "SAMPLE"}, Seen->Opened);
  EXPECT_EQ(1, Run->State.FilesViewed);
  EXPECT_EQ(0, Run->State.Directories);
  EXPECT_EQ(std::vector<std::string>{"SAMPLE.wav"}, ListFiles(Target.Path()));
  if (!MadeDevice) GTEST_SKIP() << "no device node: mknod needs root here";
}
#endif

TEST_F(TRunTest, FailedWritesAreCountedAsWrittenAndAsErrors) {
  PutSample(Source / "SMP_1", Tone("OK", 3000));
  TSynthSample Blocked = Tone("BLOCKED", 5000);
  Blocked.FolderName = "KIT";
  PutSample(Source / "SMP_2", Blocked);
  WriteBytes(Target / "KIT", "a file in the way");
  auto Run = Convert();
  EXPECT_EQ(2, Run->State.WrittenFiles);
  EXPECT_EQ(1, Run->State.ErrorFiles);
  EXPECT_EQ(2u + 4u, Run->State.KBytes);
}

TEST_F(TRunTest, StereoPairIsOneFileCountedOnce) {
  PutSample(Source / "F007", Tone("PIANO C3      -L", 3000, 44100));
  PutSample(Source / "F008", Tone("PIANO C3      -R", 3000, 44100));
  auto Run = Convert();
  EXPECT_NE(
      std::string::npos,
      Run->Text().find("\n-> PIANO C3         Size: 6000        44100 Hz STEREO...DONE\n" + Rule));
  EXPECT_EQ(2, Run->State.FilesViewed);
  EXPECT_EQ(1, Run->State.WrittenFiles);
  EXPECT_EQ(1, Run->State.StereoFiles);
  EXPECT_EQ(5u, Run->State.KBytes);  // both channels: 6000 div 1024
  EXPECT_EQ(std::vector<std::string>{"PIANO C3.wav"}, ListFiles(Target.Path()));
}

// FIFOs, permission bits and the POSIX reasons: POSIX only.
#ifndef _WIN32
// Sources that cannot be listed: the reason right after the "...entering "
// line, then a summary of zeros.
TEST_F(TRunTest, SourcesThatCannotBeListed) {
  WriteBytes(Source / "disc.iso", "a file");
  ASSERT_EQ(0, mkfifo((Source / "FIFO").c_str(), 0644));
  PutSample(Source / "locked/SMP_1", Tone("LOCKED", 100));
  ASSERT_EQ(0, chmod(Source.Path().c_str(), 0755));
  ASSERT_EQ(0, chmod((Source / "locked").c_str(), 0));
  struct {
    std::string Path, Reason;
    bool AsNobody = false;  // root lists any folder
  } Cases[] = {
      {Source / "nowhere", "No such file or directory"},
      {Source / "disc.iso/", "Not a directory"},
      {Source / "FIFO", "Not a directory"},
      {Source / "locked", "Permission denied", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    int Status = 0;
    const std::string Text = InChild(
        [&] {
          if (Case.AsNobody) {
            if (const std::string Why = DropRootRights(); !Why.empty()) return CannotTest + Why;
          }
          TCapturedRun Run;
          Run.Program({Case.Path, Target.Path(), "-r"});
          return Run.Text();
        },
        &Status);
    if (SaysCannotTest(Text)) GTEST_SKIP() << Text;
    EXPECT_EQ(Banner + "...entering " + Case.Path + "\nERROR reading directory: " + Case.Path +
                  ": " + Case.Reason + "\n" + Rule + "\n" +
                  " Total files viewed : 0         Directories: 0       Error files : 0       \n"
                  "      Written files : 0         KBytes : 0          Stereo files : 0       \n",
              Text.substr(0, Text.find("    Processing time")));
  }
  EXPECT_TRUE(ListFiles(Target.Path()).empty());
}
#endif

// A chain of folders far deeper than any disc's, held in memory as a
// damaged image could nest them. The walk keeps its levels in a list, not
// on the stack, so the chain runs alike under the sanitizers and under a
// 1 MiB stack (Windows); a folder more than 1000 levels down is entered,
// counted and says why it is not listed, and nothing below it is walked.
TEST(DeepTrees, TheWalkEndsFarBelowAnyDiscWithALine) {
  constexpr int Levels = 20000;
  auto Media = std::make_unique<TMemoryMedia>();
  std::string Path = "/disc", Deepest, Refused;
  Media->AddFile(Path + "/F001", BuildVolumeFile("DEEP"));
  for (int Level = 1; Level <= Levels; ++Level) {
    Path = JoinPath(Path, "d");
    if (Level == 1000) {
      Media->AddFile(Path + "/SMP_1", BuildSampleFile(Tone("LEVEL 1000", 100)));
      Deepest = Path;
    }
    if (Level == 1001) Refused = Path;
  }
  Media->AddFile(Path + "/SMP_2", BuildSampleFile(Tone("THE BOTTOM", 100)));
  TCapturedRun Run;
  Run.State.Media = std::move(Media);
  auto Target = std::make_unique<TMemoryTarget>();
  TMemoryTarget& Written = *Target;
  Run.State.Target = std::move(Target);
  Run.Program({"/disc", "/wav", "-r"});
  const std::string Text = Run.Text();
  EXPECT_NE(std::string::npos, Text.find("\n...entering " + Deepest + "\n-> LEVEL 1000 "))
      << Text.size();
  EXPECT_NE(std::string::npos,
            Text.find("\n...entering " + Refused + "\nERROR reading directory: " + Refused +
                      ": it lies deeper than 1000 levels\n" + Rule + "\n"));
  EXPECT_EQ(1002u, Occurrences(Text, "...entering "));
  EXPECT_EQ(1001, Run.State.Directories);
  EXPECT_EQ(1, Run.State.WrittenFiles);
  ASSERT_EQ(1u, Written.Files.size());
  EXPECT_EQ(NativePath("/wav/DEEP/LEVEL 1000.wav"), Written.Files.begin()->first);
}

// Paths too long for the system exist on Linux only: Windows takes any
// length in the long form (WindowsPaths.ADeepTreeConvertsWhole).
#ifndef _WIN32
// Removes the folder Name of the open folder Parent and all below it by
// relative paths, which no length limit of whole paths stops.
void RemoveDeepTree(int Parent, const char* Name) {
  const int Fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return;
  DIR* Dir = fdopendir(Fd);
  std::vector<std::string> Names;
  while (dirent* Entry = readdir(Dir))
    if (std::string(Entry->d_name) != "." && std::string(Entry->d_name) != "..")
      Names.push_back(Entry->d_name);
  for (const std::string& Child : Names)
    if (unlinkat(Fd, Child.c_str(), 0) != 0) RemoveDeepTree(Fd, Child.c_str());
  closedir(Dir);
  unlinkat(Parent, Name, AT_REMOVEDIR);
}

TEST_F(TRunTest, SubdirectoryWhosePathIsTooLong) {
  // Folders of 200-character names, nested until the whole path is longer
  // than the system opens; each is made from the one above it.
  PutSample(Source / "SMP_1", Tone("TOP", 100));
  const std::string Name(200, 'd');
  std::string Deep = Source.Path(), TooLong;
  int Fd = open(Source.Path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int Level = 0; Level < 24; ++Level) {
    ASSERT_EQ(0, mkdirat(Fd, Name.c_str(), 0755));
    const int Next = openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY);
    close(Fd);
    Fd = Next;
    Deep += "/" + Name;
    if (TooLong.empty() && Deep.size() >= PATH_MAX) TooLong = Deep;
  }
  close(Fd);
  auto Run = Convert({"-r"});
  const int SourceFd = open(Source.Path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveDeepTree(SourceFd, Name.c_str());
  close(SourceFd);

  const std::string Text = Run->Text();
  EXPECT_NE(std::string::npos,
            Text.find("\n...entering " + TooLong + "\nERROR reading directory: " + TooLong +
                      ": File name too long\n" + Rule))
      << Text;
  EXPECT_EQ(1, Run->State.WrittenFiles);
  EXPECT_EQ(std::vector<std::string>{"TOP.wav"}, ListFiles(Target.Path()));
}
#endif

// Its expected lines are built with "/" and the POSIX reasons.
#ifndef _WIN32
// A right half that no left half takes is written on its own once its
// folder is done, named after it with "-R".
TEST(RightHalves, NoRightHalfIsLost) {
  const std::string Left = "PIANO C3      -L", Right = "PIANO C3      -R";
  auto Pair = [&](const TScratchDir& S, const std::string& LeftFile, const std::string& RightFile,
                  const std::string& RightName) {
    PutSample(S / LeftFile, Tone(Left, 2000));
    PutSample(S / RightFile, Tone(RightName, 2000, 22050, 660));
  };
  struct {
    const char* What;
    std::function<void(const TScratchDir&)> Disc;
    std::map<std::string, int> OpensLeft;  // files that stop opening
    std::string Answers;
    std::vector<std::string> Files;
    std::string Console;  // SOURCE stands for the folder
    int32_t Viewed, Written, Errors, Stereo;
  } Cases[] = {
      // clang-format off
      {"no left half", [&](const TScratchDir& S) { PutSample(S / "F008", Tone(Right, 2000)); },
       {}, "", {"PIANO C3-R.wav"},
       "\n-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n" + Rule, 1, 1, 0, 0},
      {"right half one byte longer than the left's data end",
       [&](const TScratchDir& S) {
         Pair(S, "F007", "F008", Right);
         WriteBytes(S / "F008", BuildSampleFile(Tone(Right, 2000)) + "x");
       },
       {}, "", {"PIANO C3-R.wav", "PIANO C3.wav"},
       "\n-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n"
       "-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n" + Rule,
       2, 2, 0, 0},
      {"right half of another name",
       [&](const TScratchDir& S) { Pair(S, "F007", "F008", "ORGAN C3      -R"); }, {}, "",
       {"ORGAN C3-R.wav", "PIANO C3.wav"},
       "\n-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n"
       "-> ORGAN C3         Size: 2000        22050 Hz Mono...DONE\n" + Rule,
       2, 2, 0, 0},
      {"left half that cannot be loaded",
       [&](const TScratchDir& S) { Pair(S, "F007", "F008", Right); },
       {{"F007", 1}}, "", {"PIANO C3-R.wav"},
       "\nERROR while opening file: SOURCE/F007. The file may be in use by another application!\n"
       "-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n",
       2, 1, 0, 0},
      {"left half that the sample test cannot open",
       [&](const TScratchDir& S) { Pair(S, "F007", "F008", Right); }, {{"F007", 0}}, "",
       {"PIANO C3-R.wav"},
       "\nCannot open file \"SOURCE/F007\". Permission denied\n"
       "-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n",
       2, 1, 0, 0},
      // F1000 sorts before F999, which takes it.
      {"F999 and F1000", [&](const TScratchDir& S) { Pair(S, "F999", "F1000", Right); }, {}, "",
       {"PIANO C3.wav"}, "\n-> PIANO C3         Size: 4000        22050 Hz STEREO...DONE\n" + Rule,
       2, 1, 0, 1},
      {"F999 and an F1000 of another name",
       [&](const TScratchDir& S) { Pair(S, "F999", "F1000", "ORGAN C3      -R"); }, {}, "",
       {"ORGAN C3-R.wav", "PIANO C3.wav"},
       "\n-> PIANO C3         Size: 2000        22050 Hz Mono...DONE\n"
       "-> ORGAN C3         Size: 2000        22050 Hz Mono...DONE\n" + Rule,
       2, 2, 0, 0},
      // The pair had its turn, though it was not written.
      {"pair skipped at the question",
       [&](const TScratchDir&) {}, {}, "s\n", {"PIANO C3.wav"},
       "(S)kip, Ski(P) All :" + Rule, 2, 1, 1, 1},
      // In listing order, into the target folder current at the end.
      {"several, and a volume file after them",
       [&](const TScratchDir& S) {
         Pair(S, "F007", "F008", Right);
         PutSample(S / "F012", Tone("ZETA          -R", 1000));
         PutSample(S / "F020", Tone("ALPHA         -R", 1000));
         WriteBytes(S / "F030", BuildVolumeFile("LATER"));
       },
       {}, "", {"LATER/ALPHA-R.wav", "LATER/ZETA-R.wav", "PIANO C3.wav"},
       "\n-> PIANO C3         Size: 4000        22050 Hz STEREO...DONE\n"
       "-> ZETA             Size: 1000        22050 Hz Mono...DONE\n"
       "-> ALPHA            Size: 1000        22050 Hz Mono...DONE\n" + Rule,
       4, 3, 0, 1},
  };
  // clang-format on
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Source, Target;
    if (!Case.Answers.empty()) {
      Pair(Source, "F007", "F008", Right);
      WriteBytes(Target / "PIANO C3.wav", "earlier");
    }
    Case.Disc(Source);
    TCapturedRun Run(Case.Answers);
    auto Media = std::make_unique<TFlakyMedia>();
    for (const auto& [File, Opens] : Case.OpensLeft) Media->OpensLeft[Source / File] = Opens;
    Run.State.Media = std::move(Media);
    Run.Program({Source.Path(), Target.Path()});
    const std::string Console = InSource(Case.Console, Source.Path());
    const std::string Text = Run.Text();
    EXPECT_NE(std::string::npos, Text.find(Console)) << Text;
    EXPECT_EQ(Case.Files, ListFiles(Target.Path()));
    EXPECT_EQ(Case.Viewed, Run.State.FilesViewed);
    EXPECT_EQ(Case.Written, Run.State.WrittenFiles);
    EXPECT_EQ(Case.Errors, Run.State.ErrorFiles);
    EXPECT_EQ(Case.Stereo, Run.State.StereoFiles);
  }
}
#endif

TEST(RightHalves, ALoneRightHalfHoldsItsOwnChannel) {
  TScratchDir Source, Target;
  TSynthSample Right = Tone("PAD           -R", 3000, 32000, 880);
  Right.FolderName = "KIT";
  Right.LoopFlag = 1;
  Right.LoopStart = 10;
  Right.LoopLength = 100;
  PutSample(Source / "F008", Right);
  TCapturedRun Run;
  Run.Program({Source.Path(), Target.Path()});
  EXPECT_NE(
      std::string::npos,
      Run.Text().find("\n-> PAD              Size: 3000        32000 Hz (Looped) Mono...DONE\n"));
  const std::string File = ReadBytes(Target / "KIT/PAD-R.wav");
  ASSERT_EQ(WavHeaderSize + 3000 + LoopBlockSize, File.size());
  const char Fmt[] =
      "RIFF\xce\x0f\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
      "\x00\x7d\x00\x00\x00\xfa\x00\x00\x02\x00\x10\x00"
      "data\xb8\x0b\x00\x00";
  EXPECT_EQ(std::string(Fmt, sizeof Fmt - 1), File.substr(0, WavHeaderSize));
  // Its own tone, little-endian.
  EXPECT_EQ(LittleEndian(Right.Samples), File.substr(WavHeaderSize, 3000));
}

// Sparse files made with truncate: POSIX only.
#ifndef _WIN32
// Files too large for a WAV file's 32-bit sizes, made sparse: two halves
// of 2 GiB each, and a looped mono sample whose loop block no longer fits.
TEST(TooLarge, IsReportedSkippedAndCounted) {
  auto PutSparse = [](const std::string& Path, const std::string& Name, uint32_t DataBytes,
                      uint8_t Looped) {
    TSynthSample S;
    S.SampleName = Name;
    S.SampleRate = 22050;
    S.LoopFlag = Looped;
    S.ClaimedLength = DataBytes;
    WriteBytes(Path, BuildSampleFile(S));
    ASSERT_EQ(0, truncate(Path.c_str(), off_t(S.DataOffset) + DataBytes));
  };
  struct {
    const char* What;
    std::function<void(const TScratchDir&)> Disc;
    std::string Name, Report;
    uint32_t KBytes;
    int32_t Stereo;
  } Cases[] = {
      {"a pair of two 2 GiB halves",
       [&](const TScratchDir& S) {
         PutSparse(S / "F007", "BIG           -L", 0x80000000u, 0);
         PutSparse(S / "F008", "BIG           -R", 0x80000000u, 0);
       },
       // The size is the 32-bit product, which wraps.
       "BIG", "-> BIG              Size: 0           22050 Hz STEREO...", 4u << 20, 1},
      {"a looped mono sample",
       [&](const TScratchDir& S) { PutSparse(S / "F001", "LOOPED BIG", 0xFFFFFC18u, 1); },
       "LOOPED BIG", "-> LOOPED BIG       Size: -1000       22050 Hz (Looped) Mono...",
       0xFFFFFC18u / 1024, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Source, Target;
    Case.Disc(Source);
    // Asked about before it is found too large, the earlier file would
    // raise a question; it is never reached.
    const std::string Path = Target.Path() + "//" + Case.Name + ".wav";
    WriteBytes(Path, "earlier");
    TCapturedRun Run;
    Run.Program({Source.Path(), Target.Path()});
    EXPECT_NE(std::string::npos,
              Run.Text().find("\n" + Case.Report + "ERROR writing file: " + Path +
                              " (too large for a WAV file)\nSkipped\n" + Rule))
        << Run.Text();
    EXPECT_EQ(std::vector<std::string>{Case.Name + ".wav"}, ListFiles(Target.Path()));
    EXPECT_EQ("earlier", ReadBytes(Path));
    EXPECT_EQ(1, Run.State.WrittenFiles);
    EXPECT_EQ(1, Run.State.ErrorFiles);
    EXPECT_EQ(Case.KBytes, Run.State.KBytes);
    EXPECT_EQ(Case.Stereo, Run.State.StereoFiles);
  }
}
#endif

TEST_F(TRunTest, LongPathsStayWhole) {
  std::string Deep = Source.Path();
  for (int I = 0; I < 6; ++I) Deep += "/" + std::string(60, 'a' + I);
  PutSample(Deep + "/SMP_1", Tone("DEEP", 100));
  TCapturedRun Run;
  Run.Program({Deep, Target.Path()});
  EXPECT_NE(std::string::npos, Run.Text().find("...entering " + Deep + "\n-> DEEP "));
  EXPECT_EQ(std::vector<std::string>{"DEEP.wav"}, ListFiles(Target.Path()));
}

TEST(ProcessingTime, HoursMinutesSecondsAcrossMidnight) {
  struct {
    double Start, End;
    const char* Text;
  } Cases[] = {
      {0.5, 0.5, "0:00:00"},
      {0.5, 0.5 + 3.0 / 86400, "0:00:03"},
      {0.1, 0.1 + 36000.0 / 86400 + 59.0 / 86400, "10:00:59"},
      {23.0 / 24 + 3599.0 / 86400, 10.0 / 86400, "0:00:11"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Text, FormatProcessingTime(Case.Start, Case.End)) << Case.Text;
}

// Started on a console window of its own, as Explorer starts the program:
// without arguments the usage with a hint, else every source dropped onto
// it converted in recursive mode into a folder of its own, one run each,
// and the window waits for Enter at the end.
TEST(OwnConsole, EverySourceIntoAFolderOfItsOwn) {
  TScratchDir Scratch;
  const std::string Rips = Scratch / "rips", Music = Scratch / "Music";
  PutSample(JoinPath(Rips, "Vol.2") + PathSeparator + "SMP_1", Tone("TONE", 1000));
  PutSample(JoinPath(Rips, "Other") + PathSeparator + "SMP_1", Tone("OTHER", 2000));
  // An image: its folder is named without the last extension.
#ifdef _WIN32
  WriteBytes(JoinPath(Rips, "disc.iso"), ReadBytes(std::string(TOLVANE_FIXTURES) + "\\demo.iso"));
  const std::vector<std::string> FromImage = {"rips/disc WAV/DEMO VOLUME 1/PADS/PAD C4.wav",
                                              "rips/disc WAV/DEMO VOLUME 1/TONES/SINE A4.wav",
                                              "rips/disc WAV/DEMO VOLUME 1/TONES/SINE C5.wav",
                                              "rips/disc WAV/DEMO VOLUME 2/BELL E5.wav"};
#else
  PutSample(Scratch / "tree/SMP_1", Tone("IMAGE", 500));
  ASSERT_TRUE(MakeIso(Scratch / "tree", JoinPath(Rips, "disc.iso")));
  const std::vector<std::string> FromImage = {"rips/disc WAV/IMAGE.wav"};
#endif
  const std::string Close = "\nPress Enter to close this window.";
  struct {
    const char* What;
    std::vector<std::string> Args;
    bool ParentWritable;
    std::vector<std::string> Targets;  // in the "Converting into: " lines
    std::vector<std::string> Files;    // below Scratch
  } Cases[] = {
      {"no argument", {}, true, {}, {}},
      {"a folder",
       {JoinPath(Rips, "Vol.2")},
       true,
       {JoinPath(Rips, "Vol.2 WAV")},
       {"rips/Vol.2 WAV/TONE.wav"}},
      {"an image", {JoinPath(Rips, "disc.iso")}, true, {JoinPath(Rips, "disc WAV")}, FromImage},
      {"two sources",
       {JoinPath(Rips, "Vol.2"), JoinPath(Rips, "Other")},
       true,
       {JoinPath(Rips, "Vol.2 WAV"), JoinPath(Rips, "Other WAV")},
       {"rips/Other WAV/OTHER.wav", "rips/Vol.2 WAV/TONE.wav"}},
      // A folder is named after itself there too, on a drive as anywhere.
      {"a parent that cannot be written",
       {JoinPath(Rips, "Vol.2")},
       false,
       {JoinPath(JoinPath(Music, "tolvane"), "Vol.2 WAV")},
       {"Music/tolvane/Vol.2 WAV/TONE.wav"}},
#ifdef _WIN32
      // scripts/windows.sh makes Wine's E: a drive with the demo disc.
      {"a drive root",
       {"E:\\"},
       true,
       {JoinPath(JoinPath(Music, "tolvane"), "LABEL WAV")},
       {"Music/tolvane/LABEL WAV/DEMO VOLUME 1/PADS/PAD C4.wav",
        "Music/tolvane/LABEL WAV/DEMO VOLUME 1/TONES/SINE A4.wav",
        "Music/tolvane/LABEL WAV/DEMO VOLUME 1/TONES/SINE C5.wav",
        "Music/tolvane/LABEL WAV/DEMO VOLUME 2/BELL E5.wav"}},
#endif
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::error_code Ignored;
    for (const char* Made : {"rips/Vol.2 WAV", "rips/Other WAV", "rips/disc WAV", "Music"})
      std::filesystem::remove_all(Scratch / Made, Ignored);
    TCapturedRun Run("\n");
    Run.State.OwnConsole = true;
    Run.State.MusicFolder = [&Music](std::string*) { return Music; };
    Run.State.VolumeLabel = [](const std::string&) { return std::string("LABEL"); };
    // A parent that cannot be written: no folder can be made in it.
    struct TReadOnlyRips : TForwardingTarget {
      std::string Rips;
      std::string MakeFolders(const std::string& Path) override {
        if (Path.compare(0, Rips.size(), Rips) == 0) return std::strerror(EACCES);
        return Inner->MakeFolders(Path);
      }
    };
    if (!Case.ParentWritable) {
      auto Target = std::make_unique<TReadOnlyRips>();
      Target->Rips = Rips;
      Run.State.Target = std::move(Target);
    }
    Run.Program(Case.Args);
    const std::string Text = Run.Text();
    if (Case.Args.empty()) {
      EXPECT_EQ(Banner + Usage +
                    "Drop a disc folder or a disc image onto tolvane.exe to convert it.\n" +
                    Reminder + Close,
                Text);
      continue;
    }
    // One run for each source, and one wait at the end.
    std::string Expected;
    size_t At = 0;
    for (const std::string& Target : Case.Targets) {
      const std::string Run = Banner + "Converting into: " + Target + "\n";
      At = Text.find(Run, At);
      ASSERT_NE(std::string::npos, At) << Text;
      At = Text.find(Reminder, At);
      ASSERT_NE(std::string::npos, At) << Text;
    }
    EXPECT_EQ(Close, Text.substr(At + Reminder.size())) << Text;
    std::vector<std::string> Files;
    for (const std::string& File : ListFiles(Scratch.Path()))
      if (File.size() > 4 && File.compare(File.size() - 4, 4, ".wav") == 0) Files.push_back(File);
    EXPECT_EQ(Case.Files, Files) << Text;
  }
}

}  // namespace
