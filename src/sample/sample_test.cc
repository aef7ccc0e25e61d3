#include "sample/sample.h"

#include <gtest/gtest.h>

#include <sstream>

#include "media/disk_media.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// A sample loaded from a scratch folder, with its console and header.
struct TSampleTest : ::testing::Test {
  TScratchDir Dir;
  TDiskMedia Media;
  std::ostringstream Console;
  TWavHeader Header = WavHeaderTemplate();
  TSampleContext Context{&Media, &Console, &Header};

  std::string Put(const std::string& Name, const std::string& Bytes) {
    WriteFile(Dir / Name, Bytes);
    return Dir / Name;
  }
  std::unique_ptr<TAxkSample> Load(const std::string& Name, const TSynthSample& Sample) {
    return std::make_unique<TAxkSample>(Context, Put(Name, BuildSampleFile(Sample)));
  }
};

TSynthSample Tone(const std::string& Name, size_t Count = 100) {
  TSynthSample S;
  S.SampleName = Name;
  S.SampleRate = 32000;
  S.Samples = SineTone(1000, 32000, Count);
  return S;
}

// The little-endian bytes of Samples, as the WAV data must hold them.
std::string LittleEndian(const std::vector<int16_t>& Samples) {
  std::string Bytes;
  for (int16_t V : Samples) {
    Bytes += char(uint16_t(V) & 0xFF);
    Bytes += char(uint16_t(V) >> 8);
  }
  return Bytes;
}

std::string DataOf(const TAxkSample& S) {
  return std::string(reinterpret_cast<const char*>(S.Data.get()), S.DataLength);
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
    EXPECT_EQ(Case.Convertible, IsConvertibleSample(Context, Put("S", Case.Bytes))) << Case.Name;
  EXPECT_EQ("", Console.str());
}

TEST_F(TSampleTest, SampleTestReportsAFileItCannotOpen) {
  EXPECT_FALSE(IsConvertibleSample(Context, Dir / "GONE"));
  EXPECT_EQ("Cannot open file \"" + (Dir / "GONE") + "\". No such file or directory\n",
            Console.str());
}

TEST_F(TSampleTest, DecodesTheHeaderAndSwapsTheData) {
  TSynthSample S = Tone("  STRINGS  ", 300);
  S.FolderName = "ORCH";
  S.SampleRate = 44100;
  S.DataOffset = 1000;
  S.LoopFlag = 7;
  S.LoopStart = 0x01020304;
  S.LoopLength = 0xA0B0C0D0;
  auto Sample = Load("F001", S);
  EXPECT_FALSE(Sample->OpenFailed);
  EXPECT_TRUE(Sample->Loaded);
  EXPECT_EQ(1000u, Sample->DataOffset);
  EXPECT_EQ(600u, Sample->DataLength);
  EXPECT_EQ(44100u, Sample->SampleRate);
  EXPECT_EQ(0x01020304u, Sample->LoopStart);
  EXPECT_EQ(0xA0B0C0D0u, Sample->LoopLength);
  EXPECT_EQ(7, Sample->LoopFlag);
  EXPECT_EQ(1, Sample->Channels);
  EXPECT_EQ(2, Sample->BlockAlign);
  EXPECT_EQ(88200u, Sample->ByteRate);
  EXPECT_FALSE(Sample->Stereo);
  EXPECT_EQ(NameField("  STRINGS  "), Sample->SampleName.View());
  EXPECT_EQ("STRINGS", Sample->BaseName.View());
  EXPECT_EQ("ORCH", Sample->FolderName.View());
  EXPECT_EQ(LittleEndian(S.Samples), DataOf(*Sample));
  EXPECT_EQ("", Console.str());
}

TEST_F(TSampleTest, NamesBecomeFileNames) {
  struct {
    std::string Stored;  // the 16 header bytes of the sample name
    std::string BaseName;
  } Cases[] = {
      {"                ", ""},
      {"A/B?C<D>E*F     ", "A_B_C[D]E#F"},
      {"12\" KICK       ", "12inches KICK"},
      // Each quote grows the name by five; the result keeps 16 bytes.
      {"\"\"\"           ", "inchesinchesinch"},
      {"C:\\D|E         ", "C:\\D|E"},
      {std::string("\x01 A\0B \x1f      ", 16), "A_B"},
      {"\xc4\xd6\xdc\xe9            ", "\xc4\xd6\xdc\xe9"},
      // Only the first 14 bytes: the stereo mark is not part of the name.
      {"ABCDEFGHIJKLMN-L", "ABCDEFGHIJKLMN"},
  };
  for (const auto& Case : Cases) {
    TSynthSample S = Tone(Case.Stored);
    auto Sample = Load("S", S);
    EXPECT_EQ(Case.BaseName, Sample->BaseName.View()) << Case.Stored;
  }
}

TEST_F(TSampleTest, FolderNamesStayInsideTheTarget) {
  struct {
    std::string Stored;
    std::string FolderName;
  } Cases[] = {
      {std::string(16, '\0'), ""},
      {"   BRASS        ", "BRASS"},
      {".               ", "_"},
      {"  ..            ", "__"},
      {"../../etc       ", ".._.._etc"},
      {std::string("A\0B", 3), "A_B"},
      {"...             ", "..."},
  };
  for (const auto& Case : Cases) {
    TSynthSample S = Tone("X");
    S.FolderName = Case.Stored;
    auto Sample = Load("S", S);
    EXPECT_EQ(Case.FolderName, Sample->FolderName.View()) << Case.Stored;
  }
}

TEST_F(TSampleTest, VolumeNamesStayInsideTheTarget) {
  struct {
    std::string Bytes;
    std::string Name;
  } Cases[] = {
      {"  VOLUME 1      ", "VOLUME 1"},
      {std::string("\0\0\tDRUMS/KITS\r\n ", 16), "DRUMS_KITS"},
      {"                ", ""},
      {"..              ", "__"},
      {".               ", "_"},
      {std::string("A\0B             ", 16), "A_B"},
      {"C:\\X|Y?        ", "C:\\X|Y?"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.Name, VolumeName(Case.Bytes)) << Case.Bytes;
}

TEST_F(TSampleTest, OddAndEmptyData) {
  TSynthSample Odd = Tone("ODD", 3);
  Odd.DropLastByte = true;  // five data bytes: two words and a lone byte
  auto Sample = Load("ODD", Odd);
  EXPECT_TRUE(Sample->Loaded);
  ASSERT_EQ(5u, Sample->DataLength);
  EXPECT_EQ(LittleEndian(Odd.Samples).substr(0, 4), DataOf(*Sample).substr(0, 4));
  // The last byte stays as stored: the high byte of the third sample.
  EXPECT_EQ(char(uint16_t(Odd.Samples[2]) >> 8), DataOf(*Sample)[4]);

  auto Empty = Load("EMPTY", Tone("EMPTY", 0));
  EXPECT_TRUE(Empty->Loaded);
  EXPECT_EQ(0u, Empty->DataLength);
  EXPECT_EQ("", Console.str());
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
    Console.str("");
    TSynthSample S = Tone("SHORT", 100);
    S.ClaimedLength = Case.ClaimedLength;
    std::string Bytes = BuildSampleFile(S);
    // The data stay where the file has them; only the header moves.
    Bytes[DataOffsetField] = char(Case.DataOffset >> 24);
    Bytes[DataOffsetField + 1] = char(Case.DataOffset >> 16);
    Bytes[DataOffsetField + 2] = char(Case.DataOffset >> 8);
    Bytes[DataOffsetField + 3] = char(Case.DataOffset);
    auto Sample = std::make_unique<TAxkSample>(Context, Put("S", Bytes));
    EXPECT_FALSE(Sample->Loaded) << Case.Name;
    EXPECT_EQ("read error at: " + std::to_string(Case.Kept) + "\n", Console.str()) << Case.Name;
    ASSERT_EQ(Case.Kept, Sample->DataLength) << Case.Name;
    // What was read is byte-swapped like a complete read.
    std::string Expected = Case.Kept ? Bytes.substr(Case.DataOffset, Case.Kept) : "";
    for (size_t I = 0; I + 1 < Expected.size(); I += 2) std::swap(Expected[I], Expected[I + 1]);
    EXPECT_EQ(Expected, DataOf(*Sample)) << Case.Name;
    // The header describes the bytes kept.
    EXPECT_EQ(Case.Kept, size_t(Header[WavDataSizeField] | Header[WavDataSizeField + 1] << 8))
        << Case.Name;
  }
}

TEST_F(TSampleTest, FileThatCannotBeOpenedLeavesEverythingEmpty) {
  const std::string Path = Dir / std::string(300, 'x');  // a whole path, however long
  TAxkSample Sample(Context, Path);
  EXPECT_TRUE(Sample.OpenFailed);
  EXPECT_EQ(Path, Sample.FilePath);
  EXPECT_EQ(0u, Sample.DataLength);
  EXPECT_EQ(0, Sample.Channels);
  EXPECT_TRUE(Sample.BaseName.Empty());
  EXPECT_FALSE(Sample.Stream);
}

TEST(ShortText, KeepsTheFirstBytesUpToItsCapacity) {
  TShortText<16> Text;
  Text = std::string_view("0123456789abcdefXYZ");
  EXPECT_EQ("0123456789abcdef", Text.View());
  Text = std::string_view("a\0b", 3);
  EXPECT_EQ(3u, Text.Size());
}

}  // namespace
