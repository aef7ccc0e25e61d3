#include "run/convert.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "media/folder_media.h"
#include "media/memory_media.h"
#include "os/byte_order.h"
#include "os/path.h"
#include "sample/synth.h"
#include "testing.h"
#include "wav/wav.h"

namespace {

uint32_t Le32(const std::string& B, size_t Offset) {
  return ReadLittleEndian32(reinterpret_cast<const uint8_t*>(B.data()) + Offset);
}

// A run with a scratch target, and samples loaded from a scratch source,
// with pieces of PieceBytes per channel.
struct TConvertTest : ::testing::Test {
  TScratchDir Source;
  TScratchDir Target;
  TCapturedRun Captured;
  TRunState& State = Captured.State;

  explicit TConvertTest(size_t PieceBytes = 4096) {
    State.Media = std::make_unique<TFolderMedia>();
    State.Target = OpenSystemTarget();
    State.Buffer = std::make_unique<TAlignedBuffer>(TSampleReader::BufferFor(PieceBytes));
    State.PieceBytes = PieceBytes;
    State.TargetDir = State.BaseTargetDir = Target.Path();
    // These tests write over their own files; the question is tested apart.
    State.OverwriteAll = true;
  }
  std::unique_ptr<TAxkSample> Load(const TSynthSample& S,
                                   const std::string& Name = "SMP_0001.001") {
    WriteBytes(Source / Name, BuildSampleFile(S));
    return std::make_unique<TAxkSample>(*State.Media, Source / Name);
  }
  bool Write(const TAxkSample& Sample) {
    uint64_t Bytes = 0;
    return WriteWav(State, Sample, &Bytes);
  }
};

TEST_F(TConvertTest, LoopedFileByteForByte) {
  TSynthSample S = Tone("LOOP", 1000, 48000);
  S.LoopFlag = 1;
  S.LoopStart = 100;
  S.LoopLength = 0xFFFFFFFF;  // the end wraps at 32 bits: 99
  auto Sample = Load(S);
  ASSERT_TRUE(Write(*Sample));
  EXPECT_EQ("DONE\n", Captured.Text());

  const std::string File = ReadBytes(Target / "LOOP.wav");
  ASSERT_EQ(WavHeaderSize + 1000 + LoopBlockSize, File.size());
  const char Fmt[] =
      "RIFF\xfe\x07\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
      "\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00"
      "data\xe8\x03\x00\x00";
  EXPECT_EQ(std::string(Fmt, sizeof Fmt - 1), File.substr(0, WavHeaderSize));
  EXPECT_EQ(LittleEndian(S.Samples), File.substr(WavHeaderSize, 1000));
  EXPECT_EQ(100u, Le32(File, WavHeaderSize + 1000 + LoopBlockStartField));
  EXPECT_EQ(99u, Le32(File, WavHeaderSize + 1000 + LoopBlockEndField));
}

// libsndfile has no Windows build here: the read-back checks stay on Linux.
#ifndef _WIN32
TEST_F(TConvertTest, LibsndfileReadsItBack) {
  TSynthSample S = Tone("TONE", 20000, 44100);
  S.LoopFlag = 1;
  S.LoopStart = 1234;
  S.LoopLength = 5000;
  auto Sample = Load(S);
  ASSERT_TRUE(Write(*Sample));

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
#endif

// libsndfile has no Windows build here.
#ifndef _WIN32
TEST_F(TConvertTest, StereoPairReadsBackAsTwoChannels) {
  TSynthSample Left = Tone("PAD           -L", 20000, 44100);
  TSynthSample Right = Tone("PAD           -R", 20000, 44100, 1000);
  WriteBytes(Source / "SMP_0001.002", BuildSampleFile(Right));
  auto Sample = Load(Left);
  ASSERT_TRUE(Sample->Stereo());
  ASSERT_TRUE(Write(*Sample));

  SF_INFO Info{};
  SNDFILE* File = sf_open((Target / "PAD.wav").c_str(), SFM_READ, &Info);
  ASSERT_NE(nullptr, File) << sf_strerror(nullptr);
  EXPECT_EQ(2, Info.channels);
  EXPECT_EQ(10000, Info.frames);
  std::vector<int16_t> Frames(20000);
  EXPECT_EQ(10000, sf_readf_short(File, Frames.data(), 10000));
  sf_close(File);
  for (size_t I = 0; I < 10000; ++I) {
    ASSERT_EQ(Left.Samples[I], Frames[2 * I]) << I;
    ASSERT_EQ(Right.Samples[I], Frames[2 * I + 1]) << I;
  }
}
#endif

// "\", ":" and "|" are name characters only on a POSIX target.
#ifndef _WIN32
TEST_F(TConvertTest, TargetTree) {
  TSynthSample S = Tone("A\\B:C|D", 100);
  S.FolderName = "KIT";
  ASSERT_TRUE(Write(*Load(S)));
  S.SampleName = "NO FOLDER";
  S.FolderName = "";
  ASSERT_TRUE(Write(*Load(S)));
  // Backslash, colon and bar are ordinary characters of a name here.
  EXPECT_EQ((std::vector<std::string>{"KIT/A\\B:C|D.wav", "NO FOLDER.wav"}),
            ListFiles(Target.Path()));
}
#endif

// The paths are shown as built, with the platform's separator, and the
// system's reason after them.
TEST_F(TConvertTest, FailuresEndTheLine) {
  WriteBytes(Target / "KIT", "a file where the folder should be");
  TSynthSample S = Tone("TONE", 100);
  S.FolderName = "KIT";
  EXPECT_FALSE(Write(*Load(S)));
  // A folder in the way of the file: every byte is written, but the file
  // cannot take the folder's place.
  WriteBytes(Target / "TONE.wav/inside", "keep");
  EXPECT_FALSE(Write(*Load(Tone("TONE", 100))));
  // The file in the way of the folder is why the file cannot be created.
#ifdef _WIN32
  const std::string NoFolder = SystemText(ERROR_ALREADY_EXISTS);
  const std::string FolderInTheWay = SystemText(ERROR_ACCESS_DENIED);
#else
  const std::string NoFolder = std::strerror(EEXIST), FolderInTheWay = std::strerror(EISDIR);
#endif
  EXPECT_EQ("ERROR creating file: " + Target.Path() + NativePath("/KIT/TONE.wav: ") + NoFolder +
                "\nSkipped\nERROR writing file: " + Target.Path() + NativePath("//TONE.wav: ") +
                FolderInTheWay + "\nSkipped\n",
            Captured.Text());
  EXPECT_EQ((std::vector<std::string>{"KIT", "TONE.wav/inside"}), ListFiles(Target.Path()));
}

#ifdef _WIN32
TEST_F(TConvertTest, AReadOnlyFileIsNotReplaced) {
  // Windows would refuse to replace it (Wine would not: what matters is
  // that tolvane does not ask).
  WriteBytes(Target / "TONE.wav", "the earlier conversion");
  ASSERT_TRUE(SetAttributes(Target / "TONE.wav", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Write(*Load(Tone("TONE", 3000))));
  EXPECT_EQ("ERROR creating file: " + Target.Path() +
                "\\\\TONE.wav: " + SystemText(ERROR_ACCESS_DENIED) + "\nSkipped\n",
            Captured.Text());
  EXPECT_EQ("the earlier conversion", ReadBytes(Target / "TONE.wav"));
  EXPECT_EQ(std::vector<std::string>{"TONE.wav"}, ListFiles(Target.Path()));
  // Once it may be written, it is (in a new run, which has not claimed the
  // path yet).
  ASSERT_TRUE(SetAttributes(Target / "TONE.wav", FILE_ATTRIBUTE_ARCHIVE));
  State.ClaimedPaths.clear();
  EXPECT_TRUE(Write(*Load(Tone("TONE", 3000))));
  EXPECT_EQ(WavHeaderSize + 3000, ReadBytes(Target / "TONE.wav").size());
}
#else
// Permission bits and fork: POSIX only.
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

TEST_F(TConvertTest, ReadOnlyTargetLosesNothing) {
  struct {
    const char* Folder;
    bool Earlier;  // a file of the same name is there already
    const char* Path;
    int Reason;
  } Cases[] = {
      {"", false, "//TONE.wav", EACCES},
      {"", true, "//TONE.wav", EACCES},
      // The folder cannot be made either, and that is the reason given.
      {"KIT", false, "/KIT/TONE.wav", EACCES},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path + std::string(Case.Earlier ? " over an earlier file" : ""));
    TScratchDir Dir;
    const std::string ReadOnly = Dir / "target";
    if (Case.Earlier) WriteBytes(ReadOnly + "/TONE.wav", "the earlier conversion");
    State.Target->MakeFolders(ReadOnly);
    ASSERT_EQ(0, chmod(Dir.Path().c_str(), 0755));
    ASSERT_EQ(0, chmod(ReadOnly.c_str(), 0555));
    TSynthSample S = Tone("TONE", 3000);
    S.FolderName = Case.Folder;
    auto Sample = Load(S);
    State.TargetDir = ReadOnly;

    int Status = 0;
    const std::string Text = InChild(
        [&] {
          const std::string Lost = LoseWriteRights(ReadOnly);
          if (!Lost.empty()) return Lost;
          const bool Written = Write(*Sample);
          return Captured.Text() + (Written ? "true" : "false");
        },
        &Status);
    if (SaysCannotTest(Text)) GTEST_SKIP() << Text;
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_EQ("ERROR creating file: " + ReadOnly + Case.Path + ": " + std::strerror(Case.Reason) +
                  "\nSkipped\nfalse",
              Text);
    EXPECT_EQ(Case.Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(ReadOnly));
    if (Case.Earlier) {
      EXPECT_EQ("the earlier conversion", ReadBytes(ReadOnly + "/TONE.wav"));
    }
  }
}
#endif

// A damaged disc, through whole runs: every sector that reads is kept, a
// sector that never reads is silence in a file that keeps its length, and
// the console says where, how much, and in all. A header that cannot be
// read is a file that cannot be opened, and a sector lost in a sample.
TEST(ConvertDamagedDisc, LostSectorsAreSilentAndSaid) {
  constexpr uint64_t Sector = 2048;
  const std::string Mono = JoinPath("/disc", "SMP_1"), Left = JoinPath("/disc", "F007"),
                    Right = JoinPath("/disc", "F008");
  struct {
    const char* What;
    std::string Path;       // the file whose sectors fail
    uint64_t First, Count;  // which
    std::string Console;    // from the first "-> " or "Cannot" line to the end
    const char* Wav;        // the file written, and its data bytes
    size_t DataBytes;
    uint64_t SilentFrom, SilentTo;  // of its WAV data
  } Cases[] = {
      {"one sector of a mono sample", Mono, 3, 1,
       "-> MONO             Size: 20000       22050 Hz Mono...read error at: 5632; 2048 of "
       "20000 bytes could not be read and are silent\nDONE\n",
       "MONO.wav", 20000, 5632, 7680},
      {"a sector of the left half", Left, 3, 1,
       "-> PAIR             Size: 40000       22050 Hz STEREO...read error at: 5632; 2048 of "
       "40000 bytes could not be read and are silent\nDONE\n",
       "PAIR.wav", 40000, 0, 0},
      {"two sectors of the right half", Right, 3, 2,
       "-> PAIR             Size: 40000       22050 Hz STEREO...read error at: 5632; 4096 of "
       "40000 bytes could not be read and are silent\nDONE\n",
       "PAIR.wav", 40000, 0, 0},
      {"the header of a mono sample", Mono, 0, 1,
       "Cannot open file \"" + Mono + "\". " + std::strerror(EIO) + "\n", "", 0, 0, 0},
      {"the header of a right half", Right, 0, 1,
       "-> PAIR             Size: 20000       22050 Hz Mono...DONE\n"
       "Cannot open file \"" +
           Right + "\". " + std::strerror(EIO) + "\n",
       "PAIR.wav", 20000, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Target;
    auto Media = std::make_unique<TMemoryMedia>();
    const bool Pair = Case.Path != Mono;
    if (Pair) {
      Media->AddFile(Left, BuildSampleFile(Tone("PAIR          -L", 20000)));
      Media->AddFile(Right, BuildSampleFile(Tone("PAIR          -R", 20000, 22050, 880)));
    } else {
      Media->AddFile(Mono, BuildSampleFile(Tone("MONO", 20000)));
    }
    Media->FailReads(Case.Path, Case.First * Sector, (Case.First + Case.Count) * Sector);
    TCapturedRun Run;
    Run.State.Media = std::move(Media);
    Run.State.Now = [] { return 0.5; };
    Run.Program({"/disc", Target.Path()});
    const std::string Text = Run.Text();
    const size_t Start = std::min(Text.find("-> "), Text.find("Cannot"));
    ASSERT_NE(std::string::npos, Start) << Text;
    const std::string Damaged =
        "Damaged sectors: 0 corrected, " + std::to_string(Case.Count) + " lost in 1 samples\n";
    EXPECT_EQ(Case.Console, Text.substr(Start, Case.Console.size())) << Text;
    EXPECT_NE(Text.find(Damaged), std::string::npos) << Text;
    EXPECT_EQ(Pair ? 2 : 1, Run.State.FilesViewed);
    if (!*Case.Wav) {
      EXPECT_TRUE(ListFiles(Target.Path()).empty());
      continue;
    }
    const std::string File = ReadBytes(Target / Case.Wav);
    ASSERT_EQ(WavHeaderSize + Case.DataBytes, File.size());
    EXPECT_EQ(Case.DataBytes, Le32(File, WavDataSizeField));
    for (uint64_t At = 0; At < Case.DataBytes; ++At) {
      const bool Silent = At >= Case.SilentFrom && At < Case.SilentTo;
      if (Silent && File[WavHeaderSize + At] != 0) {
        ADD_FAILURE() << "byte " << At << " of the data is not silent";
        break;
      }
    }
  }
}

// A short file with a lost sector: its short-file line before the report
// line as ever, and the lost sector after the "...".
TEST(ConvertDamagedDisc, AShortFileWithALostSector) {
  TScratchDir Target;
  auto Media = std::make_unique<TMemoryMedia>();
  TSynthSample S = Tone("SHORT", 10000);
  S.ClaimedLength = 20000;
  Media->AddFile("/disc/SMP_1", BuildSampleFile(S));
  Media->FailReads("/disc/SMP_1", 2 * 2048, 3 * 2048);
  TCapturedRun Run;
  Run.State.Media = std::move(Media);
  Run.Program({"/disc", Target.Path()});
  EXPECT_NE(std::string::npos,
            Run.Text().find("\nread error at: 10000\n"
                            "-> SHORT            Size: 10000       22050 Hz Mono...read error at: "
                            "3584; 2048 of 10000 bytes could not be read and are silent\nDONE\n"))
      << Run.Text();
  EXPECT_EQ(WavHeaderSize + 10000, ReadBytes(Target / "SHORT.wav").size());
}

// An optical drive seeks between the halves of a pair at every piece, so
// there each half is read in long pieces; a disk takes short ones.
TEST(ConvertPieces, OpticalSourcesReadEachHalfInLongPieces) {
  constexpr size_t HalfBytes = 3 << 20;
  for (TSourceKind Kind : {TSourceKind::Optical, TSourceKind::Disk}) {
    TScratchDir Target;
    auto Media = std::make_unique<TMemoryMedia>();
    Media->SetKind(Kind);
    Media->AddFile("/disc/F007", BuildSampleFile(Tone("PAIR          -L", HalfBytes)));
    Media->AddFile("/disc/F008", BuildSampleFile(Tone("PAIR          -R", HalfBytes)));
    const std::map<std::string, std::shared_ptr<const TReadLog>> Logs = {
        {"/disc/F007", Media->LogReads("/disc/F007")},
        {"/disc/F008", Media->LogReads("/disc/F008")},
    };
    TCapturedRun Run;
    Run.State.Media = std::move(Media);
    Run.Program({"/disc", Target.Path()});
    ASSERT_NE(std::string::npos, Run.Text().find("STEREO...DONE")) << Run.Text();
    // Besides the header reads, the data reads of each half.
    for (const char* Half : {"/disc/F007", "/disc/F008"}) {
      size_t DataReads = 0, Largest = 0;
      uint64_t Next = 512;
      for (const auto& [Position, Count] : *Logs.at(Half)) {
        if (Position < 512) continue;
        EXPECT_EQ(Next, Position) << "reads are sequential within a file";
        Next = Position + Count;
        ++DataReads;
        Largest = std::max(Largest, Count);
      }
      if (Kind == TSourceKind::Optical) {
        EXPECT_EQ(1u, DataReads) << Half;  // 3 MB: whole in one piece
      } else {
        EXPECT_EQ(size_t(512) << 10, Largest) << Half;
      }
    }
  }
}

// The demo disc converts to the same bytes as it always has.
TEST(ConvertDemo, DemoDiscGivesTheSameFiles) {
  TScratchDir Source, Target;
  for (const auto& [Name, Bytes] : DemoDiscFiles()) WriteBytes(Source / Name, Bytes);
  TCapturedRun Run;
  Run.Program({Source.Path(), Target.Path(), "-r"});
  auto Fnv1a = [](const std::string& Bytes) {
    uint64_t Hash = 0xcbf29ce484222325ull;
    for (unsigned char C : Bytes) Hash = (Hash ^ C) * 0x100000001b3ull;
    return Hash;
  };
  const std::pair<const char*, uint64_t> Expected[] = {
      {"DEMO VOLUME 1/PADS/PAD C4.wav", 0xbcf184d4f65afcfcull},
      {"DEMO VOLUME 1/TONES/SINE A4.wav", 0xff335edf0c585834ull},
      {"DEMO VOLUME 1/TONES/SINE C5.wav", 0x0b2722941dcc8360ull},
      {"DEMO VOLUME 2/BELL E5.wav", 0x169870bf27caaf82ull},
  };
  ASSERT_EQ(4u, ListFiles(Target.Path()).size()) << Run.Text();
  for (const auto& [Name, Hash] : Expected)
    EXPECT_EQ(Hash, Fnv1a(ReadBytes(Target / Name))) << Name;
}

#if !defined(__SANITIZE_ADDRESS__)
// Address-space limits and fork: POSIX only.
#ifndef _WIN32
// Memory does not grow with the sample: a child whose address space is
// limited to little more than it has at the start converts a 256 MiB
// mono sample and a pair of two 128 MiB halves, sparse files of zeros.
// (Left out under AddressSanitizer, whose shadow memory needs more.)
TEST(ConvertMemory, LargeSamplesFitInAFewMegabytes) {
  TScratchDir Source, Target;
  auto Sparse = [&Source](const std::string& Name, const std::string& SampleName, uint64_t Bytes) {
    TSynthSample S = Tone(SampleName, 0);
    S.ClaimedLength = int64_t(Bytes);
    WriteBytes(Source / Name, BuildSampleFile(S));
    ASSERT_EQ(0, truncate((Source / Name).c_str(), off_t(512 + Bytes)));
  };
  Sparse("SMP_1", "BIG MONO", 256u << 20);
  Sparse("F007", "BIG PAIR      -L", 128u << 20);
  Sparse("F008", "BIG PAIR      -R", 128u << 20);
  int Status = 0;
  const std::string Text = InChild(
      [&] {
        // The address space in use now (pages of 4 KiB), plus 32 MiB.
        unsigned long Pages = 0;
        if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(Statm, "%lu", &Pages) != 1) Pages = 0;
          std::fclose(Statm);
        }
        if (Pages == 0) return CannotTest + "no /proc/self/statm";
        const rlim_t Limit = rlim_t(Pages) * 4096 + (rlim_t(32) << 20);
        rlimit Address{Limit, Limit};
        setrlimit(RLIMIT_AS, &Address);
        TCapturedRun Run;
        Run.Program({Source.Path(), Target.Path()});
        return Run.Text();
      },
      &Status);
  if (SaysCannotTest(Text)) GTEST_SKIP() << Text;
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status << Text;
  EXPECT_NE(std::string::npos,
            Text.find("-> BIG MONO         Size: 268435456    22050 Hz Mono...DONE"))
      << Text;
  EXPECT_NE(std::string::npos,
            Text.find("-> BIG PAIR         Size: 268435456    22050 Hz STEREO...DONE"))
      << Text;
  struct stat St;
  ASSERT_EQ(0, stat((Target / "BIG MONO.wav").c_str(), &St));
  EXPECT_EQ(off_t(WavHeaderSize + (256u << 20)), St.st_size);
  ASSERT_EQ(0, stat((Target / "BIG PAIR.wav").c_str(), &St));
  EXPECT_EQ(off_t(WavHeaderSize + (256u << 20)), St.st_size);
}
#endif
#endif

}  // namespace
