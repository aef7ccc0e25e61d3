#include "sample/sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "media/folder_media.h"
#include "media/memory_media.h"
#include "os/buffer.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// Everything a reader gives for Sample, read in pieces of PieceBytes per
// channel.
std::string ReadAll(const TAxkSample& Sample, size_t PieceBytes = 64) {
  TAlignedBuffer Buffer(TSampleReader::BufferFor(PieceBytes));
  TSampleReader Reader(Sample, Buffer.Data(), PieceBytes);
  std::string Data;
  for (std::string_view Piece; !(Piece = Reader.Next()).empty();) Data += Piece;
  return Data;
}

// A sample loaded from a scratch folder.
struct TSampleTest : ::testing::Test {
  TScratchDir Dir;
  TFolderMedia Media;

  std::string Put(const std::string& Name, const std::string& Bytes) {
    WriteBytes(Dir / Name, Bytes);
    return Dir / Name;
  }
  std::unique_ptr<TAxkSample> Load(const std::string& Name, const TSynthSample& Sample) {
    return std::make_unique<TAxkSample>(Media, Put(Name, BuildSampleFile(Sample)));
  }
};

// A tone of Count samples.
TSynthSample Tone(const std::string& Name, size_t Count = 100) {
  return ::Tone(Name, 2 * Count, 32000, 1000);
}

TEST_F(TSampleTest, SampleTestAcceptsOnlySignedLeftOrMonoFiles) {
  const std::string Good = BuildSampleFile(Tone("PIANO"));
  std::string LowerSignature = Good;
  LowerSignature.replace(0, 16, "fsfsdev3splxsmpl");
  struct {
    const char* Name;
    std::string Bytes;
    bool Convertible;
  } Cases[] = {
      {"mono", Good, true},
      {"left", BuildSampleFile(Tone("PIANO         -L")), true},
      {"right", BuildSampleFile(Tone("PIANO         -R")), false},
      {"lower-case signature", LowerSignature, false},
      {"shorter than the header", Good.substr(0, SampleHeaderSize - 1), false},
      {"exactly the header", Good.substr(0, SampleHeaderSize), true},
      {"empty", "", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Convertible, IsConvertibleSample(Media, Put("S", Case.Bytes))) << Case.Name;
}

// The POSIX reason; windows_test.cc has the Windows line.
#ifndef _WIN32
TEST_F(TSampleTest, SampleTestSaysWhyAFileCannotBeOpened) {
  const TSampleTestResult Gone = ClassifySample(Media, Dir / "GONE");
  EXPECT_EQ(TSampleKind::None, Gone.Kind);
  EXPECT_EQ("No such file or directory", Gone.OpenError);
  EXPECT_EQ("", ClassifySample(Media, Put("S", "not a sample")).OpenError);
}
#endif

TEST_F(TSampleTest, DecodesTheHeaderAndSwapsTheData) {
  TSynthSample S = Tone("  STRINGS  ", 300);
  S.FolderName = "ORCH";
  S.SampleRate = 44100;
  S.DataOffset = 1000;
  S.LoopFlag = 7;
  S.LoopStart = 0x01020304;
  S.LoopLength = 0xA0B0C0D0;
  auto Sample = Load("F001", S);
  EXPECT_FALSE(Sample->OpenFailed());
  EXPECT_TRUE(Sample->Loaded());
  EXPECT_EQ(1000u, Sample->DataOffset());
  EXPECT_EQ(600u, Sample->DataLength());
  EXPECT_EQ(44100u, Sample->SampleRate());
  EXPECT_EQ(0x01020304u, Sample->LoopStart());
  EXPECT_EQ(0xA0B0C0D0u, Sample->LoopLength());
  EXPECT_EQ(7, Sample->LoopFlag());
  EXPECT_EQ(1, Sample->Channels());
  EXPECT_EQ(2, Sample->BlockAlign());
  EXPECT_EQ(88200u, Sample->ByteRate());
  EXPECT_FALSE(Sample->Stereo());
  EXPECT_EQ(NameField("  STRINGS  "), Sample->SampleName().View());
  EXPECT_EQ("STRINGS", Sample->BaseName().View());
  EXPECT_EQ("ORCH", Sample->FolderName().View());
  EXPECT_EQ(LittleEndian(S.Samples), ReadAll(*Sample));
}

TEST_F(TSampleTest, OddAndEmptyData) {
  TSynthSample Odd = Tone("ODD", 3);
  Odd.DropLastByte = true;  // five data bytes: two words and a lone byte
  auto Sample = Load("ODD", Odd);
  EXPECT_TRUE(Sample->Loaded());
  ASSERT_EQ(5u, Sample->DataLength());
  const std::string Data = ReadAll(*Sample);
  ASSERT_EQ(5u, Data.size());
  EXPECT_EQ(LittleEndian(Odd.Samples).substr(0, 4), Data.substr(0, 4));
  // The last byte stays as stored: the high byte of the third sample.
  EXPECT_EQ(char(uint16_t(Odd.Samples[2]) >> 8), Data[4]);

  auto Empty = Load("EMPTY", Tone("EMPTY", 0));
  EXPECT_TRUE(Empty->Loaded());
  EXPECT_EQ(0u, Empty->DataLength());
  EXPECT_EQ("", ReadAll(*Empty));
}

TEST_F(TSampleTest, ShortReadKeepsTheBytesThatWereThere) {
  struct {
    const char* Name;
    int64_t ClaimedLength;
    uint32_t DataOffset;
    size_t Kept;  // bytes of the 200 stored
  } Cases[] = {
      {"data end beyond the file", 300, 512, 200},
      {"absurd length", 0xFFFFFFF0, 512, 200},
      {"offset beyond the file", 100, 0x7FFFFFFF, 0},
      {"odd bytes available", 300, 513, 199},
  };
  for (const auto& Case : Cases) {
    TSynthSample S = Tone("SHORT", 100);
    S.ClaimedLength = Case.ClaimedLength;
    std::string Bytes = BuildSampleFile(S);
    // The data stay where the file has them; only the header moves.
    Bytes[DataOffsetField] = char(Case.DataOffset >> 24);
    Bytes[DataOffsetField + 1] = char(Case.DataOffset >> 16);
    Bytes[DataOffsetField + 2] = char(Case.DataOffset >> 8);
    Bytes[DataOffsetField + 3] = char(Case.DataOffset);
    auto Sample = std::make_unique<TAxkSample>(Media, Put("S", Bytes));
    EXPECT_FALSE(Sample->Loaded()) << Case.Name;
    EXPECT_EQ(uint32_t(Case.ClaimedLength), Sample->ClaimedLength()) << Case.Name;
    ASSERT_EQ(Case.Kept, Sample->DataLength()) << Case.Name;
    // What was read is byte-swapped like a complete read.
    std::string Expected = Case.Kept ? Bytes.substr(Case.DataOffset, Case.Kept) : "";
    for (size_t I = 0; I + 1 < Expected.size(); I += 2) std::swap(Expected[I], Expected[I + 1]);
    EXPECT_EQ(Expected, ReadAll(*Sample)) << Case.Name;
    EXPECT_EQ(Case.Kept, Sample->WavDataBytes()) << Case.Name;
  }
}

TEST_F(TSampleTest, FileThatCannotBeOpenedLeavesEverythingEmpty) {
  const std::string Path = Dir / std::string(300, 'x');  // a whole path, however long
  TAxkSample Sample(Media, Path);
  EXPECT_TRUE(Sample.OpenFailed());
  EXPECT_NE("", Sample.OpenError());
  EXPECT_EQ(Path, Sample.FilePath());
  EXPECT_EQ(0u, Sample.DataLength());
  EXPECT_EQ(0, Sample.Channels());
  EXPECT_TRUE(Sample.BaseName().Empty());
  EXPECT_EQ(nullptr, Sample.Partner());
}

TEST(ShortText, KeepsTheFirstBytesUpToItsCapacity) {
  TShortText<16> Text;
  Text = std::string_view("0123456789abcdefXYZ");
  EXPECT_EQ("0123456789abcdef", Text.View());
  Text = std::string_view("a\0b", 3);
  EXPECT_EQ(3u, Text.Size());
}

}  // namespace

namespace {

TEST(StereoPairing, PartnerCandidates) {
  struct {
    const char* Name;
    const char* Candidate;
  } Cases[] = {
      {"F007", "F008"},
      {"F099", "F100"},
      {"F999", "F1000"},
      {"SMP_0012.009", "SMP_0012.010"},
      {"SMP_AB C.001", "SMP_AB0C.002"},
      {"F 7 ", "F008"},  // blanks skipped, reading stops at the last
      {"F$0A", "F011"},  // hexadecimal after "$", "x" and "0x"
      {"Fx1F", "F032"},
      {"F0x9", "F010"},
      {"F-05", "F0-4"},  // a sign, and the blank of " -4" made "0"
      {"FABC", "F001"},  // no digit: 0
      {"F12Z", "F013"},  // stops at the first character that does not fit
      {"SMP_0012.0x9", "SMP_0012.010"},
      {"f007", ""},
      {"F0007", ""},
      {"PIANO.L", ""},
      {"SMP-0012.009", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Candidate, PartnerCandidate(Case.Name)) << Case.Name;
}

struct TStereoTest : TSampleTest {
  TSynthSample Left = Half("PIANO C3      -L", 440);
  TSynthSample Right = Half("PIANO C3      -R", 660);

  static TSynthSample Half(const char* Name, double Frequency, size_t Count = 500) {
    return ::Tone(Name, 2 * Count, 44100, Frequency);
  }
  std::unique_ptr<TAxkSample> LoadPair(const std::string& LeftName = "F007",
                                       const std::string& RightName = "F008") {
    Put(RightName, BuildSampleFile(Right));
    return Load(LeftName, Left);
  }
  // Frame I of interleaved data: left and right word.
  static std::pair<int16_t, int16_t> Frame(const std::string& Data, size_t I) {
    const auto* P = reinterpret_cast<const uint8_t*>(Data.data()) + 4 * I;
    return {int16_t(P[0] | P[1] << 8), int16_t(P[2] | P[3] << 8)};
  }
};

TEST_F(TStereoTest, PairInBothNumberings) {
  for (auto Names : {std::pair<const char*, const char*>{"F007", "F008"},
                     {"F099", "F100"},
                     {"SMP_0012.009", "SMP_0012.010"}}) {
    auto Sample = LoadPair(Names.first, Names.second);
    SCOPED_TRACE(Names.first);
    ASSERT_TRUE(Sample->Stereo());
    ASSERT_TRUE(Sample->Partner());
    EXPECT_EQ(Dir / Names.second, Sample->Partner()->FilePath());
    EXPECT_EQ(2, Sample->Channels());
    EXPECT_EQ(4, Sample->BlockAlign());
    EXPECT_EQ(4u * 44100, Sample->ByteRate());
    EXPECT_EQ("PIANO C3", Sample->BaseName().View());
    EXPECT_EQ(2000u, Sample->WavDataBytes());
    const std::string Data = ReadAll(*Sample);
    ASSERT_EQ(2000u, Data.size());
    for (size_t I : {0u, 1u, 250u, 499u})
      EXPECT_EQ(std::make_pair(Left.Samples[I], Right.Samples[I]), Frame(Data, I));
  }
}

TEST_F(TStereoTest, MonoWhenThePartnerDoesNotFit) {
  struct {
    const char* Name;
    std::function<void(TStereoTest&)> Change;
  } Cases[] = {
      {"right file one byte longer",
       [](TStereoTest& T) {
         T.Right.Samples.push_back(0);
         T.Right.DropLastByte = true;
       }},
      {"other base name", [](TStereoTest& T) { T.Right.SampleName = "PIANO C4      -R"; }},
      {"right half missing", [](TStereoTest& T) { T.Right.SampleName = "gone"; }},
  };
  for (const auto& Case : Cases) {
    TScratchDir Fresh;
    Left = Half("PIANO C3      -L", 440);
    Right = Half("PIANO C3      -R", 660);
    Case.Change(*this);
    WriteBytes(Fresh / "F007", BuildSampleFile(Left));
    if (Right.SampleName != "gone") WriteBytes(Fresh / "F008", BuildSampleFile(Right));
    TAxkSample Sample(Media, Fresh / "F007");
    EXPECT_FALSE(Sample.Stereo()) << Case.Name;
    EXPECT_EQ(1, Sample.Channels()) << Case.Name;
    EXPECT_EQ(2, Sample.BlockAlign()) << Case.Name;
    EXPECT_EQ(88200u, Sample.ByteRate()) << Case.Name;
    EXPECT_EQ(1000u, Sample.WavDataBytes()) << Case.Name;
    EXPECT_EQ(1000u, ReadAll(Sample).size()) << Case.Name;
  }
}

TEST_F(TStereoTest, ShortRightHalfIsFollowedBySilence) {
  // The right file is as long as the left one's data end, but its own
  // header claims only 200 words: after them the right channel is silent.
  Left.Samples.resize(300);
  Right.Samples.resize(200);
  Put("F008", BuildSampleFile(Right) + std::string(200, '\x7f'));
  auto Sample = Load("F007", Left);
  ASSERT_TRUE(Sample->Stereo());
  const std::string Data = ReadAll(*Sample);
  EXPECT_EQ(1200u, Data.size());
  EXPECT_EQ(std::make_pair(Left.Samples[199], Right.Samples[199]), Frame(Data, 199));
  EXPECT_EQ(std::make_pair(Left.Samples[200], int16_t(0)), Frame(Data, 200));
  EXPECT_EQ(std::make_pair(Left.Samples[299], int16_t(0)), Frame(Data, 299));
}

TEST_F(TStereoTest, RightHalfCutShortByAReadError) {
  Left.Samples.resize(300);
  Right.Samples.resize(300);
  Right.DataOffset = 512 + 400;  // its data start late: only 200 words fit
  Put("F008", BuildSampleFile(Right).substr(0, 512 + 600));
  auto Sample = Load("F007", Left);
  ASSERT_TRUE(Sample->Stereo());
  EXPECT_FALSE(Sample->Partner()->Loaded());
  EXPECT_EQ(200u, Sample->Partner()->DataLength());
  const std::string Data = ReadAll(*Sample);
  EXPECT_EQ(std::make_pair(Left.Samples[99], Right.Samples[99]), Frame(Data, 99));
  EXPECT_EQ(std::make_pair(Left.Samples[100], int16_t(0)), Frame(Data, 100));
}

TEST_F(TStereoTest, EmptyAndOddPairs) {
  Left.Samples.clear();
  Right.Samples.clear();
  auto Empty = LoadPair();
  ASSERT_TRUE(Empty->Stereo());
  EXPECT_EQ("", ReadAll(*Empty));
  Empty.reset();  // Windows lets nobody write a file a sample holds open

  Left = Half("PIANO C3      -L", 440, 3);
  Right = Half("PIANO C3      -R", 660, 3);
  Left.DropLastByte = Right.DropLastByte = true;  // five bytes each
  auto Odd = LoadPair();
  const std::string Data = ReadAll(*Odd);
  ASSERT_EQ(10u, Data.size());
  EXPECT_EQ(std::make_pair(Left.Samples[1], Right.Samples[1]), Frame(Data, 1));
  EXPECT_EQ(std::string(2, '\0'), Data.substr(8));
}

}  // namespace

namespace {

// The WAV data a reader must give for a mono sample or a pair, worked out
// word by word from the stored halves.
std::string ExpectedData(const std::string& Left, const std::string* Right) {
  auto Word = [](const std::string& Half, size_t I) {
    return std::string{Half[2 * I + 1], Half[2 * I]};
  };
  std::string Out;
  if (!Right) {
    for (size_t I = 0; I < Left.size() / 2; ++I) Out += Word(Left, I);
    if (Left.size() % 2) Out += Left.back();
    return Out;
  }
  for (size_t I = 0; I < Left.size() / 2; ++I)
    Out += Word(Left, I) + (I < Right->size() / 2 ? Word(*Right, I) : std::string(2, '\0'));
  if (Left.size() % 2) Out += std::string(2, '\0');
  return Out;
}

// Data bytes of a file as stored: big-endian words of a ramp.
std::string StoredData(size_t Bytes, int Seed) {
  std::string Data(Bytes, '\0');
  for (size_t I = 0; I < Bytes; ++I) Data[I] = char(Seed + 37 * I + I / 251);
  return Data;
}

std::string SampleWithData(const std::string& Name, const std::string& Data) {
  TSynthSample S = Tone(Name, 0);
  S.ClaimedLength = int64_t(Data.size());
  return BuildSampleFile(S) + Data;
}

// Pieces of 64 bytes per channel: a mono piece is 128 bytes, a stereo
// piece 32 frames.
constexpr size_t Piece = 64;

TEST(SampleReader, PiecesEndWhereverTheDataEnd) {
  struct {
    size_t Left;
    int64_t Right;  // -1: mono
  } Cases[] = {
      {128, -1}, {127, -1}, {129, -1}, {256, -1},  {1, -1},    {0, -1},  // around a mono piece
      {64, 64},  {63, 63},  {65, 65},  {128, 128}, {129, 129},           // around a stereo piece
      {200, 70},  // the right half ends inside the second piece
      {200, 64},  // ... exactly at the end of the first
      {201, 0},   // an odd pair with an empty right half
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE("left " + std::to_string(Case.Left) + ", right " + std::to_string(Case.Right));
    TMemoryMedia Media;
    const std::string Left = StoredData(Case.Left, 1);
    const std::string Right = StoredData(Case.Right < 0 ? 0 : size_t(Case.Right), 2);
    const bool Stereo = Case.Right >= 0;
    Media.AddFile("/disc/F007", SampleWithData(Stereo ? "PAIR          -L" : "MONO", Left));
    // The right file is as long as the left one's data end; its own header
    // says how many of those bytes it holds.
    std::string RightFile = SampleWithData("PAIR          -R", Right);
    RightFile.resize(512 + Case.Left, '\x55');
    if (Stereo) Media.AddFile("/disc/F008", RightFile);
    TAxkSample Sample(Media, "/disc/F007");
    ASSERT_EQ(Stereo, Sample.Stereo());
    const std::string Data = ReadAll(Sample, Piece);
    EXPECT_EQ(ExpectedData(Left, Stereo ? &Right : nullptr), Data);
    EXPECT_EQ(Sample.WavDataBytes(), Data.size());
  }
}

// A damaged disc fails to read chosen sectors of a file (2048 bytes each):
// every read stops at the first byte that does not read, and the reader
// makes the unit it stopped in silent and reads on after it (the file has
// read again what it could: media/salvage.h), so every sector that reads
// is kept and the data keep their length.
TEST(SampleReader, EverySectorThatReadsIsKept) {
  constexpr uint64_t Sector = 2048;
  constexpr size_t DataBytes = 30 * 2048 + 1000;
  using TSectors = std::vector<std::pair<uint64_t, uint64_t>>;  // first, count
  struct {
    const char* What;
    bool Stereo;
    uint32_t DataOffset;
    TSectors LeftBad, RightBad;
  } Cases[] = {
      {"one sector", false, 512, {{3, 1}}, {}},
      {"a run longer than sixteen", false, 512, {{4, 20}}, {}},
      {"every sector of several pieces", false, 512, {{2, 9}}, {}},
      {"the first sector of the data", false, 2048, {{1, 1}}, {}},
      {"the last sector, which the data end in", false, 512, {{30, 1}}, {}},
      {"two runs, the second after a good sector", false, 512, {{2, 17}, {20, 3}}, {}},
      {"both halves of a pair at different places", true, 512, {{2, 1}}, {{5, 2}}},
      {"the right half only", true, 512, {}, {{9, 1}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TMemoryMedia Media;
    // The files as stored, and as read: the bytes of a bad sector silent.
    std::string Readable[2];
    uint64_t FirstLost = UINT64_MAX, LostBytes = 0, LostSectors = 0;
    const int Halves = Case.Stereo ? 2 : 1;
    for (int Half = 0; Half < Halves; ++Half) {
      const char* Name = !Case.Stereo ? "MONO"
                         : Half == 0  ? "PAIR          -L"
                                      : "PAIR          -R";
      TSynthSample S = Tone(Name, 0);
      S.DataOffset = Case.DataOffset;
      S.ClaimedLength = DataBytes;
      const std::string File = BuildSampleFile(S) + StoredData(DataBytes, 1 + Half);
      Readable[Half] = File;
      const std::string Path = Half == 0 ? "/disc/F007" : "/disc/F008";
      Media.AddFile(Path, File);
      for (const auto& [First, Count] : Half == 0 ? Case.LeftBad : Case.RightBad) {
        Media.FailReads(Path, First * Sector, (First + Count) * Sector);
        for (uint64_t At = First * Sector; At < (First + Count) * Sector; ++At) {
          if (At < Case.DataOffset || At >= File.size()) continue;
          Readable[Half][At] = '\0';
          FirstLost = std::min(FirstLost, At - Case.DataOffset);
          ++LostBytes;
        }
        LostSectors += Count;
      }
    }
    TAxkSample Sample(Media, "/disc/F007");
    ASSERT_EQ(Case.Stereo, Sample.Stereo());
    TAlignedBuffer Buffer(TSampleReader::BufferFor(4096));
    TSampleReader Reader(Sample, Buffer.Data(), 4096);
    std::string Data;
    for (std::string_view P; !(P = Reader.Next()).empty();) Data += P;

    const std::string Left = Readable[0].substr(Case.DataOffset);
    const std::string Right = Case.Stereo ? Readable[1].substr(Case.DataOffset) : "";
    EXPECT_EQ(ExpectedData(Left, Case.Stereo ? &Right : nullptr), Data);
    const TLostData Lost = Reader.Lost();
    EXPECT_EQ(FirstLost, Lost.FirstByte);
    EXPECT_EQ(LostBytes, Lost.Bytes);
    EXPECT_EQ(LostSectors, Lost.Units);
    EXPECT_EQ(Case.Stereo ? 2 * DataBytes - 2 * (DataBytes % 2) : DataBytes, Reader.DataBytes());
  }
}

}  // namespace
