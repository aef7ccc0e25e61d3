#include "wav/wav.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <functional>

#include "os/byte_order.h"
#include "testing.h"

namespace {

std::string FromHex(const std::string& Hex) {
  std::string Bytes;
  for (size_t I = 0; I + 1 < Hex.size(); I += 2)
    Bytes += char(std::stoi(Hex.substr(I, 2), nullptr, 16));
  return Bytes;
}

// The loop block with loop start 0x11223344 and length 0x10, as the
// sampler's tools lay it out: "cue ", "LIST" "adtl" ("ltxt", "labl",
// "note"), "SyLp", "bext" with its pad byte, "smpl".
const std::string LoopBlockHex =
    "637565201c0000000100000001000000"
    "00000000646174610000000000000000"
    "000000004c4953544e0000006164746c"
    "6c747874140000000100000080000000"
    "72676e2000000000000000006c61626c"
    "0b000000010000004c6f6f7020310000"
    "6e6f7465110000000100000053616d70"
    "6c6572206c6f6f70000053794c70b000"
    "00000100000000000000000000000000"
    "f03f2fbae8a28b4ed540000000000000"
    "00000000000000000000840000000100"
    "0000000000000000f03f010000000000"
    "00003333333333f36040010000000000"
    "00000000000000000000000000000000"
    "00002fbae8a28b4ed540000000000200"
    "00000000000000004040000000000000"
    "39400100000000000000000000000000"
    "24400000000000002240000000000100"
    "00000000000000000000000000000000"
    "0000626578745b020000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000323030342d30"
    "362d333032313a31383a343100000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "000000000000736d706c540000000000"
    "000000000000615100001c0000000000"
    "00000000000000000000010000000000"
    "00000100000000000000443322115433"
    "22110000000000000000000000000000"
    "00000000000000000000000000000000"
    "0000";

// A data chunk of Bytes bytes handed over in pieces of Piece bytes; the
// data stop early at Stop bytes, as when the source file ends before them.
struct TPieces {
  std::string Bytes;
  size_t Piece;
  size_t Stop;
  size_t Done = 0;
  TPieces(size_t Count, size_t Piece, size_t Stop = SIZE_MAX)
      : Bytes(Count, '\0'), Piece(Piece), Stop(std::min(Stop, Count)) {
    for (size_t I = 0; I < Count; ++I) Bytes[I] = char(I * 7 + 1);
  }
  std::string_view operator()() {
    const size_t N = std::min(Piece, Stop - Done);
    std::string_view Out(Bytes.data() + Done, N);
    Done += N;
    return Out;
  }
};

TWavFormat Mono(uint64_t DataBytes, bool Looped = false) {
  TWavFormat F;
  F.SampleRate = 22050;
  F.DataBytes = DataBytes;
  F.Looped = Looped;
  F.LoopStart = 0x11223344;
  F.LoopLength = 0x10;
  return F;
}

struct TWavFileTest : ::testing::Test {
  TScratchDir Target;
  std::unique_ptr<TTarget> System = OpenSystemTarget();

  TWavWriteResult Write(const TWavFormat& Format, TPieces Pieces,
                        const std::string& Name = "TONE.wav") {
    return WriteWavFromData(*System, Target / Name, Format, std::ref(Pieces));
  }
};

TEST(WavLayout, LoopBlockByteForByte) {
  TLoopBlock Block = LoopBlockTemplate();
  SetLoopPoints(Block, 0x11223344, 0x10);
  EXPECT_EQ(FromHex(LoopBlockHex), std::string(Block.begin(), Block.end()));
}

TEST(WavLayout, HeaderByteForByte) {
  TWavFormat Stereo;
  Stereo.SampleRate = 48000;
  Stereo.Channels = 2;
  Stereo.DataBytes = 1001;  // odd: the RIFF size counts the pad byte
  Stereo.Looped = true;
  TWavHeader Header = WavHeaderTemplate();
  SetWavHeader(Header, Stereo);
  // clang-format off
  EXPECT_EQ(FromHex("52494646" "00080000" "57415645" "666d7420" "10000000" "0100" "0200"
                    "80bb0000" "00ee0200" "0400" "1000" "64617461" "e9030000"),
            std::string(Header.begin(), Header.end()));
  // clang-format on
}

TEST(WavLayout, WhatFitsInAWavFile) {
  struct {
    uint64_t DataBytes;
    bool Looped;
    bool Fits;
  } Cases[] = {
      {0, false, true},
      {UINT32_MAX - 36 - 1, false, true},  // odd: its pad byte makes the RIFF size 2^32 - 1
      {UINT32_MAX - 36, false, false},
      {UINT32_MAX - 36 - 1010 - 1, true, true},
      {UINT32_MAX - 36 - 1010, true, false},
      {uint64_t(1) << 32, false, false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Fits, FitsInWav(Mono(Case.DataBytes, Case.Looped))) << Case.DataBytes;
}

TEST_F(TWavFileTest, SizesOfTheFile) {
  struct {
    size_t DataBytes;
    bool Looped;
    size_t FileSize;
    uint32_t RiffSize;
  } Cases[] = {
      {1000, false, 1044, 1036},
      {1000, true, 2054, 2046},
      // An odd data chunk gets a pad byte, counted in the RIFF size only.
      {999, false, 1044, 1036},
      {999, true, 2054, 2046},
      {0, false, 44, 36},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.DataBytes);
    TPieces Pieces(Case.DataBytes, 300);
    const TWavWriteResult Result = Write(Mono(Case.DataBytes, Case.Looped), Pieces);
    ASSERT_EQ(TWavWriteStatus::Written, Result.Status) << Result.Error;
    EXPECT_EQ(Case.DataBytes, Result.DataBytes);
    const std::string File = ReadBytes(Target / "TONE.wav");
    ASSERT_EQ(Case.FileSize, File.size());
    const uint8_t* P = reinterpret_cast<const uint8_t*>(File.data());
    EXPECT_EQ(Case.RiffSize, ReadLittleEndian32(P + WavRiffSizeField));
    EXPECT_EQ(Case.DataBytes, ReadLittleEndian32(P + WavDataSizeField));
    EXPECT_EQ(Pieces.Bytes, File.substr(WavHeaderSize, Case.DataBytes));
    if (Case.DataBytes % 2) {
      EXPECT_EQ(0, File[WavHeaderSize + Case.DataBytes]);
    }
    if (Case.Looped) {
      EXPECT_EQ(FromHex(LoopBlockHex), File.substr(File.size() - LoopBlockSize));
    }
  }
}

TEST_F(TWavFileTest, DataThatEndEarlyGetAHeaderForWhatWasWritten) {
  // 5000 bytes announced; the data stop at 3001, inside the third piece.
  TPieces Pieces(5000, 1024, 3001);
  const TWavWriteResult Result = Write(Mono(5000, true), Pieces);
  ASSERT_EQ(TWavWriteStatus::Written, Result.Status);
  EXPECT_EQ(3001u, Result.DataBytes);
  const std::string File = ReadBytes(Target / "TONE.wav");
  ASSERT_EQ(WavHeaderSize + 3002 + LoopBlockSize, File.size());
  const uint8_t* P = reinterpret_cast<const uint8_t*>(File.data());
  EXPECT_EQ(3001u, ReadLittleEndian32(P + WavDataSizeField));
  EXPECT_EQ(File.size() - 8, ReadLittleEndian32(P + WavRiffSizeField));
  EXPECT_EQ(Pieces.Bytes.substr(0, 3001), File.substr(WavHeaderSize, 3001));
}

// The POSIX reason; convert_test.cc has the Windows case (FailuresEndTheLine).
#ifndef _WIN32
TEST_F(TWavFileTest, FileThatCannotBeCreated) {
  WriteBytes(Target / "KIT", "a file where the folder should be");
  const TWavWriteResult Result = Write(Mono(100), TPieces(100, 100), "KIT/TONE.wav");
  EXPECT_EQ(TWavWriteStatus::CreateFailed, Result.Status);
  EXPECT_EQ("Not a directory", Result.Error);
}
#endif

TEST_F(TWavFileTest, FailedReplaceLeavesThePathAsItWas) {
  // A folder in the way: every byte is written, but the file cannot take
  // the folder's place.
  WriteBytes(Target / "TONE.wav/inside", "keep");
  const TWavWriteResult Result = Write(Mono(100), TPieces(100, 100));
  EXPECT_EQ(TWavWriteStatus::WriteFailed, Result.Status);
  EXPECT_EQ((std::vector<std::string>{"TONE.wav/inside"}), ListFiles(Target.Path()));
}

// File-size limits and fork: POSIX only.
#ifndef _WIN32
TEST_F(TWavFileTest, FullDiskLeavesTheOldFileAndNoTemporary) {
  for (bool Earlier : {true, false}) {
    SCOPED_TRACE(Earlier ? "over an earlier file" : "a new file");
    if (Earlier) WriteBytes(Target / "TONE.wav", "the earlier conversion");
    // The child may write no more than 64 KB per file, as on a nearly full disk.
    int Status = 0;
    const std::string Text = InChild(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          rlimit Limit{65536, 65536};
          setrlimit(RLIMIT_FSIZE, &Limit);
          const TWavWriteResult Result = Write(Mono(200000), TPieces(200000, 4096));
          return std::to_string(int(Result.Status)) + " " + Result.Error;
        },
        &Status);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_EQ(std::to_string(int(TWavWriteStatus::WriteFailed)) + " File too large", Text);
    EXPECT_EQ(Earlier ? "the earlier conversion" : "", ReadBytes(Target / "TONE.wav"));
    EXPECT_EQ(Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(Target.Path()));
    unlink((Target / "TONE.wav").c_str());
  }
}
#endif

// File-size limits, signals and fork: POSIX only. On Windows the temporary
// is removed at Ctrl+C (windows_test.cc).
#ifndef _WIN32
TEST_F(TWavFileTest, KilledMidWriteLeavesNoPartialFile) {
  // 8 MB of data; the child is killed once 1 MB of its file is out. The
  // file-size limit stops the write there, and the child's handler for the
  // limit's signal kills the child outright, so the kill always comes in
  // the middle of the data, with nothing of the writer run after it. (The
  // limit's first signal comes when the writer reserves the file's 8 MB
  // up front, which fails and is no error; the second from the write.)
  // The file being written has no name yet, so nothing of it remains.
  constexpr size_t DataBytes = 8 << 20;
  constexpr rlim_t WrittenWhenKilled = 1 << 20;
  for (bool Earlier : {false, true}) {
    SCOPED_TRACE(Earlier ? "over an earlier file" : "a new file");
    if (Earlier) WriteBytes(Target / "TONE.wav", "the earlier conversion");
    int Status = 0;
    InChild(
        [&] {
          signal(SIGXFSZ, [](int) {
            static int Signals = 0;
            if (++Signals == 2) raise(SIGKILL);
          });
          rlimit Limit{WrittenWhenKilled, WrittenWhenKilled};
          setrlimit(RLIMIT_FSIZE, &Limit);
          Write(Mono(DataBytes), TPieces(DataBytes, 65536));
          return std::string("not killed");
        },
        &Status);
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
    EXPECT_EQ(Earlier ? std::vector<std::string>{"TONE.wav"} : std::vector<std::string>{},
              ListFiles(Target.Path()));
    EXPECT_EQ(Earlier ? "the earlier conversion" : "", ReadBytes(Target / "TONE.wav"));
  }
}
#endif

}  // namespace
