#include "media/image_formats_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>

#include "media/disc_testing.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// What a conversion in recursive mode gives, with a clock that stands
// still: the console's text and every file written, with its bytes.
struct TConverted {
  std::string Text;
  std::map<std::string, std::string> Files;
};

TConverted Convert(const std::string& Source, const std::string& Target) {
  TCapturedRun Run;
  Run.State.Now = [] { return 0.25; };
  Run.Program({Source, Target, "-r"});
  TConverted Converted{Run.Text(), {}};
  for (const std::string& File : ListFiles(Target))
    Converted.Files[File] = ReadBytes(Target + "/" + File);
  return Converted;
}

// The conversion of Source is Expected's, made from ExpectedSource: the
// same files with the same bytes, and the same console text but for the
// source's path. Extra lines (the descriptor's) go right after the first.
void ExpectConvertsLike(const TConverted& Expected, const std::string& ExpectedSource,
                        const std::string& Source, const std::string& Target,
                        const std::string& ExtraLines = "") {
  const TConverted Got = Convert(Source, Target);
  std::string Text = Replaced(Expected.Text, ExpectedSource, Source);
  const std::string First = "...entering " + Source + "\n";
  if (const size_t At = Text.find(First); At != std::string::npos)
    Text.insert(At + First.size(), ExtraLines);
  EXPECT_EQ(Got.Text, Text);
  ASSERT_EQ(Got.Files.size(), Expected.Files.size()) << Got.Text;
  for (const auto& [Name, Bytes] : Expected.Files) {
    const auto Found = Got.Files.find(Name);
    ASSERT_NE(Found, Got.Files.end()) << Name;
    EXPECT_TRUE(SameBytes(Found->second, Bytes)) << Name;
  }
}

// Writes Image's files into Dir; the path of the one to give.
std::string WriteImage(const TFixtureImage& Image, const std::string& Dir) {
  for (const TFixtureFile& File : Image)
    WriteBytes(Dir + PathSeparator + File.Name, FixtureBytes(File));
  return Dir + PathSeparator + Image.front().Name;
}

#ifndef _WIN32
// The demo disc's files written into Dir, and its ISO image mastered as
// scripts/windows.sh masters it for the Windows suite.
std::string MasterDemoIso(const TScratchDir& Scratch) {
  for (const auto& [Name, Bytes] : DemoDiscFiles()) WriteBytes(Scratch / ("demo/" + Name), Bytes);
  EXPECT_TRUE(MakeIso(Scratch / "demo", Scratch / "demo.iso", {"-J"}));
  return Scratch / "demo.iso";
}
#endif

// Every format, in every sector size its reader takes, made of the demo
// disc's ISO image: the same WAV files and the same console text as the
// ISO image itself, and so a descriptor's data file given alone, with the
// line that says so (but the BIN of a CUE sheet, which is no descriptor).
// On Windows the ISO image is the one scripts/windows.sh mastered on
// Linux; the formats are made from it here.
TEST(ImageFormatsTestingTest, EveryFormatAndSectorSizeConvertsLikeItsIso) {
  TScratchDir Scratch;
#ifdef _WIN32
  const std::string Iso = std::string(TOLVANE_FIXTURES) + "\\demo.iso";
  if (ProbePath(Iso) != TPathKind::File)
    GTEST_SKIP() << "no image mastered at " << Iso << " (scripts/windows.sh makes it)";
#else
  const std::string Iso = MasterDemoIso(Scratch);
#endif
  const TConverted FromIso = Convert(Iso, Scratch / "from-iso");
  ASSERT_EQ(FromIso.Files.size(), 4u) << FromIso.Text;
  std::vector<TImageFormat> Formats = ImageFormats();
  Formats.insert(Formats.end(), SectorFormatsAlone().begin(), SectorFormatsAlone().end());
  for (const TImageFormat& Format : Formats) {
    SCOPED_TRACE(Format.Name);
    const TFixtureDisc Disc = {{DataTrack(ReadBytes(Iso), Format.Sectors)}};
    const std::string Dir = Scratch / Format.Name;
    const TFixtureImage Image = Format.Make(Disc);
    const std::string Given = WriteImage(Image, Dir);
    ExpectConvertsLike(FromIso, Iso, Given, Dir + "-wav");
    // A descriptor's data file given alone is read through it.
    if (Image.size() > 1 && Image[0].Name != "disc.cue")
      ExpectConvertsLike(FromIso, Iso, Dir + PathSeparator + Image[1].Name, Dir + "-alone-wav",
                         "...read through its descriptor " + Given + "\n");
  }
}

#ifndef _WIN32
const TImageFormat& FormatNamed(const std::string& Name) {
  for (const TImageFormat& Format : ImageFormats())
    if (Name == Format.Name) return Format;
  ADD_FAILURE() << "no format " << Name;
  return ImageFormats().front();
}

// The makers put the data tracks where the readers of other programs look
// for them: iat (which finds a volume by its sectors wherever they lie)
// takes out the ISO image itself from an NRG of each writing and a CDI of
// each sector size (but that of 2352 + 16 bytes, which it does not know;
// the older NRG footer and the later CDI versions differ only in what iat
// does not read); nrg2iso, which takes what follows the two seconds of
// pregap of a disc written at once in 2048-byte sectors (Nero's default
// for a data CD), takes the ISO image and the chunks after it. Neither
// reads the chunks or the header themselves. iat reads a byte at a time:
// the volume is small, and the programs run side by side.
TEST(ImageFormatsTestingTest, OtherProgramsFindTheVolumeWhereTheMakersPutIt) {
  TScratchDir Scratch;
  WriteBytes(Scratch / "tree/F001", BuildVolumeFile("SMALL"));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "small.iso", {"-no-pad"}));
  const std::string Iso = ReadBytes(Scratch / "small.iso");
  std::vector<std::string> Names;
  std::vector<std::future<bool>> Runs;
  for (const char* Name : {"nrg-dao-2048", "nrg-dao-2336", "nrg-dao-2352", "nrg-dao-2448",
                           "nrg-tao-2048", "nrg-tao-2336", "nrg-tao-2352", "nrg-tao-2448",
                           "cdi-v2-2048", "cdi-v2-2336", "cdi-v2-2352", "cdi-v2-2448"}) {
    const TImageFormat& Format = FormatNamed(Name);
    const std::string Image =
        WriteImage(Format.Make({{DataTrack(Iso, Format.Sectors)}}), Scratch / Name);
    Names.push_back(Name);
    Runs.push_back(std::async(std::launch::async, RunTool,
                              std::vector<std::string>{"iat", Image, Image + ".iso"}));
  }
  for (size_t I = 0; I < Runs.size(); ++I) {
    SCOPED_TRACE(Names[I]);
    EXPECT_TRUE(Runs[I].get());
    EXPECT_TRUE(SameBytes(
        ReadBytes(Scratch / (Names[I] + "/disc." + Names[I].substr(0, 3) + ".iso")), Iso));
  }
  const std::string Nrg = Scratch / "nrg-dao-2048/disc.nrg";
  ASSERT_TRUE(RunTool({"nrg2iso", Nrg, Scratch / "nrg2iso.iso"}));
  const std::string Extracted = ReadBytes(Scratch / "nrg2iso.iso");
  EXPECT_EQ(Extracted.size(), ReadBytes(Nrg).size() - 150 * 2048);
  EXPECT_TRUE(SameBytes(Extracted.substr(0, Iso.size()), Iso));
}

// A disc of two sessions, each a data track of its own volume (the second
// mastered with genisoimage -M -C, so that it holds the first's files too
// and numbers its blocks from the disc's start), and a data track after
// audio (an Enhanced CD, the data in a session of its own; and a mixed
// disc, audio and data in one session): in each format, the last volume
// is read, and converts as its folder does; given alone, a descriptor's
// data file too.
TEST(ImageFormatsTestingTest, SessionsAndDataAfterAudio) {
  TScratchDir Scratch;
  const std::string First = Scratch / "first", Second = Scratch / "second", Both = Scratch / "both";
  for (const std::string& Tree : {First, Both}) {
    WriteBytes(Tree + "/VOL1/F001", BuildVolumeFile("FIRST SESSION"));
    WriteBytes(Tree + "/VOL1/SMP_0001.001", BuildSampleFile(Tone("EARLY", 3000, 22050, 262)));
  }
  for (const std::string& Tree : {Second, Both}) {
    WriteBytes(Tree + "/VOL2/F001", BuildVolumeFile("SECOND SESSION"));
    WriteBytes(Tree + "/VOL2/SMP_0002.001", BuildSampleFile(Tone("LATE", 3400, 22050, 330)));
  }
  const std::vector<std::string> Trees = {"-J", "-R"};
  ASSERT_TRUE(MakeIso(First, Scratch / "first.iso", Trees));
  const std::string FirstIso = ReadBytes(Scratch / "first.iso");
  // A later session starts 11400 sectors after the one before ends: its
  // lead-out, the next lead-in and pregap. In one session, a track's
  // pregap of 150 sectors lies between.
  const uint32_t AfterFirst = uint32_t(FirstIso.size() / 2048) + 11400;
  const uint32_t AfterAudio = 300 + 11400, InSession = 300 + 150;
  auto Master = [&](const std::string& Tree, uint32_t At, bool Merged) {
    std::vector<std::string> Options = Trees;
    Options.insert(Options.end(), {"-C", "0," + std::to_string(At)});
    if (Merged) Options.insert(Options.end(), {"-M", Scratch / "first.iso"});
    const std::string Iso = Scratch / ("at-" + std::to_string(At) + ".iso");
    EXPECT_TRUE(MakeIso(Tree, Iso, Options));
    return ReadBytes(Iso);
  };
  const std::string Merged = Master(Second, AfterFirst, true);
  const std::string LaterAlone = Master(Second, AfterAudio, false);
  const std::string InSessionAlone = Master(Second, InSession, false);
  const TConverted FromBoth = Convert(Both, Scratch / "from-both");
  const TConverted FromSecond = Convert(Second, Scratch / "from-second");
  ASSERT_EQ(FromBoth.Files.size(), 2u) << FromBoth.Text;

  struct TDiscCase {
    const char* Label;
    std::function<TFixtureDisc(const TTrackFormat&)> Disc;
    const TConverted* Like;
    std::string Tree;
  };
  const TDiscCase Discs[] = {
      {"two sessions",
       [&](const TTrackFormat& F) {
         return TFixtureDisc{{DataTrack(FirstIso, F)}, {DataTrack(Merged, F, AfterFirst)}};
       },
       &FromBoth, Both},
      {"audio, then data in a session of its own",
       [&](const TTrackFormat& F) {
         return TFixtureDisc{{AudioTrack(300, 0)}, {DataTrack(LaterAlone, F, AfterAudio)}};
       },
       &FromSecond, Second},
      {"audio, then data in one session",
       [&](const TTrackFormat& F) {
         return TFixtureDisc{{AudioTrack(300, 0), DataTrack(InSessionAlone, F, InSession)}};
       },
       &FromSecond, Second},
  };
  for (const char* Name : {"nrg-dao-2048", "nrg-v1-dao-2352", "nrg-tao-2048", "nrg-v1-tao-2352",
                           "mds-2048", "mds-2448", "ccd-2352", "cdi-v2-2048", "cdi-v3.5-2352"}) {
    const TImageFormat& Format = FormatNamed(Name);
    for (const TDiscCase& Case : Discs) {
      SCOPED_TRACE(std::string(Name) + ", " + Case.Label);
      const std::string Dir = Scratch / (std::string(Name) + "-" + Case.Label);
      const TFixtureImage Image = Format.Make(Case.Disc(Format.Sectors));
      const std::string Given = WriteImage(Image, Dir);
      ExpectConvertsLike(*Case.Like, Case.Tree, Given, Dir + "-wav");
      // The data file beside its descriptor, given alone, is read through
      // it, and says so.
      if (Image.size() > 1)
        ExpectConvertsLike(*Case.Like, Case.Tree, Dir + "/" + Image[1].Name, Dir + "-alone-wav",
                           "...read through its descriptor " + Given + "\n");
    }
  }
}
#endif

}  // namespace
