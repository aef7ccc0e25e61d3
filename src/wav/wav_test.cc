#include "wav/wav.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "media/disk_media.h"
#include "run/run_state.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

uint32_t Le32(const std::string& B, size_t Offset) {
  return uint8_t(B[Offset]) | uint8_t(B[Offset + 1]) << 8 | uint8_t(B[Offset + 2]) << 16 |
         uint32_t(uint8_t(B[Offset + 3])) << 24;
}
uint16_t Le16(const std::string& B, size_t Offset) {
  return uint16_t(uint8_t(B[Offset]) | uint8_t(B[Offset + 1]) << 8);
}

// A run with a scratch target, and samples loaded from a scratch source.
struct TWavTest : ::testing::Test {
  TScratchDir Source;
  TScratchDir Target;
  TCapturedRun Captured;
  TRunState& State = Captured.State;

  TWavTest() {
    State.Media = std::make_unique<TDiskMedia>();
    State.TargetDir = State.BaseTargetDir = Target.Path();
    // These tests write over their own files; the question is tested apart.
    State.OverwriteAll = true;
  }
  std::unique_ptr<TAxkSample> Load(const TSynthSample& S, const std::string& Name = "SMP_0001.001") {
    WriteFile(Source / Name, BuildSampleFile(S));
    return std::make_unique<TAxkSample>(State.SampleContext(), Source / Name);
  }
};

TSynthSample Tone(size_t DataBytes, uint32_t Rate = 22050) {
  TSynthSample S;
  S.SampleName = "TONE";
  S.SampleRate = Rate;
  S.Samples = SineTone(440, Rate, (DataBytes + 1) / 2);
  S.DropLastByte = DataBytes % 2 != 0;
  return S;
}

// The loop block as the sampler's disc tools lay it out, written out
// field by field: cue, LIST adtl, SyLp, bext and smpl.
std::string ExpectedLoopBlock(uint32_t LoopStart, uint32_t LoopEnd) {
  std::string B(1010, '\0');
  auto Put = [&B](size_t Offset, const std::string& Bytes) { B.replace(Offset, Bytes.size(), Bytes); };
  auto Put32 = [&B](size_t Offset, uint32_t V) {
    for (int I = 0; I < 4; ++I) B[Offset + I] = char(V >> (8 * I));
  };
  Put(0, "cue ");  Put32(4, 28);  Put32(8, 1);  Put32(12, 1);  Put(20, "data");
  Put(36, "LIST"); Put32(40, 78); Put(44, "adtl");
  Put(48, "ltxt"); Put32(52, 20); Put32(56, 1); Put32(60, 128); Put(64, "rgn ");
  Put(76, "labl"); Put32(80, 11); Put32(84, 1); Put(88, "Loop 1");
  Put(96, "note"); Put32(100, 17); Put32(104, 1); Put(108, "Sampler loop");
  Put(122, "SyLp"); Put32(126, 176);
  Put(130, "\x01");
  Put(144, "\xf0\x3f\x2f\xba\xe8\xa2\x8b\x4e\xd5\x40");
  Put(170, "\x84");
  Put(174, "\x01");
  Put(184, "\xf0\x3f\x01");
  Put(194, "\x33\x33\x33\x33\x33\xf3\x60\x40\x01");
  Put(226, "\x2f\xba\xe8\xa2\x8b\x4e\xd5\x40");
  Put(238, "\x02");
  Put(248, "\x40\x40");
  Put(256, "\x39\x40\x01");
  Put(272, "\x24\x40");
  Put(280, "\x22\x40");
  Put(286, "\x01");
  Put(306, "bext"); Put32(310, 603); Put(634, "2004-06-30"); Put(644, "21:18:41");
  Put(918, "smpl"); Put32(922, 84); Put32(934, 20833); Put32(938, 28); Put32(954, 1);
  Put32(962, 1); Put32(970, LoopStart); Put32(974, LoopEnd);
  return B;
}

TEST_F(TWavTest, LoopedFileByteForByte) {
  TSynthSample S = Tone(1000, 48000);
  S.SampleName = "LOOP";
  S.LoopFlag = 1;
  S.LoopStart = 100;
  S.LoopLength = 0xFFFFFFFF;  // the end wraps at 32 bits: 99
  auto Sample = Load(S);
  ASSERT_TRUE(WriteWav(State, *Sample));
  EXPECT_EQ("DONE\n", Captured.Text());

  std::string Expected = "RIFF";
  const char Fmt[] = "\xfe\x07\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                     "\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00"
                     "data\xe8\x03\x00\x00";
  Expected.append(Fmt, sizeof Fmt - 1);
  for (int16_t V : S.Samples) {
    Expected += char(uint16_t(V) & 0xFF);
    Expected += char(uint16_t(V) >> 8);
  }
  Expected += ExpectedLoopBlock(100, 99);
  EXPECT_EQ(Expected, ReadFile(Target / "/LOOP.wav"));
}

TEST_F(TWavTest, SizesAndFormatFields) {
  struct {
    size_t DataBytes;
    uint8_t LoopFlag;
    size_t FileSize;
    uint32_t RiffSize;
  } Cases[] = {
      {1000, 0, 1044, 1036},
      {1000, 1, 2054, 2046},
      // An odd data chunk gets a pad byte, counted in the RIFF size only.
      {999, 0, 1044, 1036},
      {999, 1, 2054, 2046},
      {0, 0, 44, 36},
  };
  for (const auto& Case : Cases) {
    TSynthSample S = Tone(Case.DataBytes, 22050);
    S.LoopFlag = Case.LoopFlag;
    auto Sample = Load(S);
    ASSERT_TRUE(WriteWav(State, *Sample));
    const std::string File = ReadFile(Target / "/TONE.wav");
    SCOPED_TRACE(Case.DataBytes);
    ASSERT_EQ(Case.FileSize, File.size());
    EXPECT_EQ(Case.RiffSize, Le32(File, 4));
    EXPECT_EQ(1, Le16(File, 22));
    EXPECT_EQ(22050u, Le32(File, 24));
    EXPECT_EQ(44100u, Le32(File, 28));
    EXPECT_EQ(2, Le16(File, 32));
    EXPECT_EQ(Case.DataBytes, Le32(File, 40));
    if (Case.DataBytes % 2) {
      EXPECT_EQ(0, File[44 + Case.DataBytes]);
    }
  }
}

TEST_F(TWavTest, LibsndfileReadsItBack) {
  TSynthSample S = Tone(20000, 44100);
  S.LoopFlag = 1;
  S.LoopStart = 1234;
  S.LoopLength = 5000;
  auto Sample = Load(S);
  ASSERT_TRUE(WriteWav(State, *Sample));

  SF_INFO Info{};
  SNDFILE* File = sf_open((Target / "TONE.wav").c_str(), SFM_READ, &Info);
  ASSERT_NE(nullptr, File) << sf_strerror(nullptr);
  EXPECT_EQ(44100, Info.samplerate);
  EXPECT_EQ(1, Info.channels);
  EXPECT_EQ(10000, Info.frames);
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, Info.format);
  std::vector<int16_t> Frames(10000);
  EXPECT_EQ(10000, sf_readf_short(File, Frames.data(), 10000));
  EXPECT_EQ(S.Samples, Frames);
  SF_INSTRUMENT Instrument{};
  ASSERT_EQ(SF_TRUE, sf_command(File, SFC_GET_INSTRUMENT, &Instrument, sizeof Instrument));
  ASSERT_GE(Instrument.loop_count, 1);
  EXPECT_EQ(1234u, Instrument.loops[0].start);
  EXPECT_EQ(6234u + 1, Instrument.loops[0].end);  // libsndfile reports end + 1
  sf_close(File);
}

TEST_F(TWavTest, StereoPairReadsBackAsTwoChannels) {
  TSynthSample Left = Tone(2000, 44100), Right = Tone(2000, 44100);
  Left.SampleName = "PAD           -L";
  Right.SampleName = "PAD           -R";
  Right.Samples = SineTone(1000, 44100, 1000);
  WriteFile(Source / "SMP_0001.002", BuildSampleFile(Right));
  auto Sample = Load(Left);
  ASSERT_TRUE(Sample->Stereo);
  ASSERT_TRUE(WriteWav(State, *Sample));

  SF_INFO Info{};
  SNDFILE* File = sf_open((Target / "PAD.wav").c_str(), SFM_READ, &Info);
  ASSERT_NE(nullptr, File) << sf_strerror(nullptr);
  EXPECT_EQ(2, Info.channels);
  EXPECT_EQ(1000, Info.frames);
  std::vector<int16_t> Frames(2000);
  EXPECT_EQ(1000, sf_readf_short(File, Frames.data(), 1000));
  sf_close(File);
  for (size_t I = 0; I < 1000; ++I) {
    ASSERT_EQ(Left.Samples[I], Frames[2 * I]) << I;
    ASSERT_EQ(Right.Samples[I], Frames[2 * I + 1]) << I;
  }
}

TEST_F(TWavTest, TargetTree) {
  TSynthSample S = Tone(100);
  S.SampleName = "A\\B:C|D";
  S.FolderName = "KIT";
  ASSERT_TRUE(WriteWav(State, *Load(S)));
  S.SampleName = "NO FOLDER";
  S.FolderName = "";
  ASSERT_TRUE(WriteWav(State, *Load(S)));
  // Backslash, colon and bar are ordinary characters of a name here.
  EXPECT_EQ((std::vector<std::string>{"KIT/A\\B:C|D.wav", "NO FOLDER.wav"}), ListFiles(Target.Path()));
}

TEST_F(TWavTest, FileThatCannotBeCreated) {
  WriteFile(Target / "KIT", "a file where the folder should be");
  TSynthSample S = Tone(100);
  S.FolderName = "KIT";
  EXPECT_FALSE(WriteWav(State, *Load(S)));
  EXPECT_EQ("ERROR creating file: " + Target.Path() + "/KIT/TONE.wav\nSkipped\n", Captured.Text());
}

TEST_F(TWavTest, FailedWriteLeavesThePathAsItWas) {
  // A folder in the way: every byte is written, but the file cannot take
  // the folder's place.
  WriteFile(Target / "TONE.wav/inside", "keep");
  EXPECT_FALSE(WriteWav(State, *Load(Tone(100))));
  EXPECT_EQ("ERROR writing file: " + Target.Path() + "//TONE.wav\nSkipped\n", Captured.Text());
  EXPECT_EQ((std::vector<std::string>{"TONE.wav/inside"}), ListFiles(Target.Path()));
}

TEST_F(TWavTest, FullDiskLeavesTheOldFileAndNoTemporary) {
  auto Sample = Load(Tone(200000));
  for (bool Earlier : {true, false}) {
    SCOPED_TRACE(Earlier ? "over an earlier file" : "a new file");
    if (Earlier) WriteFile(Target / "TONE.wav", "the earlier conversion");
    Captured.Output.str("");
    // The child may write no more than 64 KB per file, as on a nearly full disk.
    int Status = 0;
    const std::string Text = InChild(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          rlimit Limit{65536, 65536};
          setrlimit(RLIMIT_FSIZE, &Limit);
          const bool Written = WriteWav(State, *Sample);
          return Captured.Text() + (Written ? "true" : "false");
        },
        &Status);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_EQ("ERROR writing file: " + Target.Path() + "//TONE.wav\nSkipped\nfalse", Text);
    EXPECT_EQ(Earlier ? "the earlier conversion" : "", ReadFile(Target / "TONE.wav"));
    EXPECT_EQ(Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(Target.Path()));
    unlink((Target / "TONE.wav").c_str());
  }
}

TEST_F(TWavTest, KilledMidWriteLeavesOnlyATemporary) {
  // 8 MB of data; the child is killed once 1 MB of its file is out. The
  // file-size limit stops the write there, and the child's handler for the
  // limit's signal kills the child outright, so the kill always comes in
  // the middle of the data, with nothing of the writer run after it.
  constexpr size_t DataBytes = 8 << 20;
  constexpr rlim_t WrittenWhenKilled = 1 << 20;
  auto Sample = Load(Tone(DataBytes));
  for (bool Earlier : {false, true}) {
    SCOPED_TRACE(Earlier ? "over an earlier file" : "a new file");
    for (const std::string& F : ListFiles(Target.Path())) unlink((Target / F).c_str());
    if (Earlier) WriteFile(Target / "TONE.wav", "the earlier conversion");
    int Status = 0;
    InChild(
        [&] {
          signal(SIGXFSZ, [](int) { raise(SIGKILL); });
          rlimit Limit{WrittenWhenKilled, WrittenWhenKilled};
          setrlimit(RLIMIT_FSIZE, &Limit);
          WriteWav(State, *Sample);
          return std::string("not killed");
        },
        &Status);
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;

    const std::vector<std::string> Files = ListFiles(Target.Path());
    ASSERT_EQ(Earlier ? 2u : 1u, Files.size());
    const std::string Temporary = Files[0];
    EXPECT_EQ(0u, Temporary.find(".TONE.wav.tolvane-")) << Temporary;
    if (Earlier) {
      EXPECT_EQ("TONE.wav", Files[1]);
    }
    EXPECT_EQ(WrittenWhenKilled, ReadFile(Target / Temporary).size());
    EXPECT_EQ(Earlier ? "the earlier conversion" : "", ReadFile(Target / "TONE.wav"));

    // The next run writes the file whole, whatever the dead one left.
    ASSERT_TRUE(WriteWav(State, *Sample));
    EXPECT_EQ(WavHeaderSize + DataBytes, ReadFile(Target / "TONE.wav").size());
    EXPECT_TRUE(PathExists(Target / Temporary));
  }
}

// The prefix of what a child returns when it cannot test what it was
// asked to; the reason follows.
const std::string CannotTest = "cannot test: ";

// Makes this process unable to write to ReadOnly, as an ordinary user is
// with a folder whose write bits are off. Root ignores those bits, so root
// becomes "nobody" first; meant for a forked child. Returns CannotTest and
// the reason when that cannot be had, else empty.
std::string LoseWriteRights(const std::string& ReadOnly) {
  if (const std::string Why = DropRootRights(); !Why.empty()) return CannotTest + Why;
  const std::string Probe = ReadOnly + "/.probe";
  const int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (Fd < 0) return "";
  close(Fd);
  unlink(Probe.c_str());
  return CannotTest + "this user can write into a folder without write permission";
}

TEST_F(TWavTest, ReadOnlyTargetLosesNothing) {
  struct {
    const char* Folder;
    bool Earlier;  // a file of the same name is there already
    const char* Path;
  } Cases[] = {
      {"", false, "//TONE.wav"},
      {"", true, "//TONE.wav"},
      {"KIT", false, "/KIT/TONE.wav"},  // the folder cannot be made either
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path + std::string(Case.Earlier ? " over an earlier file" : ""));
    TScratchDir Dir;
    const std::string ReadOnly = Dir / "target";
    if (Case.Earlier) WriteFile(ReadOnly + "/TONE.wav", "the earlier conversion");
    CreateDirectories(ReadOnly);
    ASSERT_EQ(0, chmod(Dir.Path().c_str(), 0755));
    ASSERT_EQ(0, chmod(ReadOnly.c_str(), 0555));
    TSynthSample S = Tone(3000);
    S.FolderName = Case.Folder;
    auto Sample = Load(S);
    State.TargetDir = ReadOnly;

    int Status = 0;
    const std::string Text = InChild(
        [&] {
          const std::string Lost = LoseWriteRights(ReadOnly);
          if (!Lost.empty()) return Lost;
          const bool Written = WriteWav(State, *Sample);
          return Captured.Text() + (Written ? "true" : "false");
        },
        &Status);
    if (Text.compare(0, CannotTest.size(), CannotTest) == 0) GTEST_SKIP() << Text;
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_EQ("ERROR creating file: " + ReadOnly + Case.Path + "\nSkipped\nfalse", Text);
    EXPECT_EQ(Case.Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(ReadOnly));
    if (Case.Earlier) {
      EXPECT_EQ("the earlier conversion", ReadFile(ReadOnly + "/TONE.wav"));
    }
  }
}

TEST(WavLayout, SetLoopPointsTouchesOnlyTheLoop) {
  TLoopBlock Block = LoopBlockTemplate();
  SetLoopPoints(Block, 0x11223344, 0x10);
  EXPECT_EQ(ExpectedLoopBlock(0x11223344, 0x11223354),
            std::string(Block.begin(), Block.end()));
}

}  // namespace
