#include "media/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>

#include "media/disc_testing.h"
#include "media/folder_media.h"
#include "media/image_formats_testing.h"
#include "media/memory_media.h"
#include "media/toc_ecm_testing.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// The user data of a small volume: 20 sectors that differ in every byte,
// with a volume descriptor's type and standard identifier at sector 16.
std::string Volume() {
  std::string Bytes = PatternedSectors(20);
  // clang-format off
  Bytes.replace(16 * 2048, 7, std::string("\x01" "CD001\x01", 7));
  // clang-format on
  return Bytes;
}

std::string ReadAll(TSectorSource& Sectors) {
  return ReadSectors(Sectors, 0, Sectors.Size() + 100);
}

const char DataSheet[] = " BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

// The image that the first of Files is, all of them in /rips by name.
TImageFile OpenFirst(const std::vector<std::pair<std::string, std::string>>& Files,
                     std::string* Error) {
  TMemoryMedia Media;
  for (const auto& [Name, Bytes] : Files) Media.AddFile("/rips/" + Name, Bytes);
  return OpenImageFile(Media, "/rips/" + Files[0].first, false, Error);
}

// Each kind of image, told by its content: the source file and what else
// it needs beside it.
TEST(ImageFileTest, RecognisesEveryKindOfImage) {
  const std::string Iso = Volume();
  const std::string Mode1 = WrapAsRaw(Iso, TRawFormat::Mode1);
  const std::string Checked = WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true);
  const TFixtureDisc Disc = {{DataTrack(Iso, RawMode1)}};
  const TFixtureImage Mds = MakeMds(Disc), Ccd = MakeCcd(Disc);
  struct TCase {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> Files;  // name, bytes; the first is the source
    std::string Data;                                        // the user data read, from sector 0
  };
  const TCase Cases[] = {
      {"ISO image", {{"disc.iso", Iso}}, Iso},
      {"NRG",
       {{"disc.nrg", FixtureBytes(MakeNrg(Disc, TNrgWriting::DiscAtOnce, TNrgFooter::Ner5)[0])}},
       Iso},
      {"CDI", {{"disc.cdi", FixtureBytes(MakeCdi(Disc, TCdiVersion::Two)[0])}}, Iso},
      {"MDS whose MDF differs from its name in case",
       {{"disc.mds", FixtureBytes(Mds[0])}, {"DISC.MDF", FixtureBytes(Mds[1])}},
       Iso},
      {"CCD with its IMG",
       {{"disc.ccd", FixtureBytes(Ccd[0])}, {"disc.img", FixtureBytes(Ccd[1])}},
       Iso},
      {"MODE1 BIN alone", {{"disc.bin", Mode1}}, Iso},
      {"MODE2 BIN alone", {{"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode2Form1)}}, Iso},
      {"BIN alone with its pregap", {{"disc.img", WrapAsRaw(Iso, TRawFormat::Mode1, true)}}, Iso},
      {"BIN alone with subchannel",
       {{"disc.img", WrapAsRaw(Iso, TRawFormat::Mode1Subchannel)}},
       Iso},
      {"MODE2 BIN alone with subchannel and pregap",
       {{"disc.img", WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, true)}},
       Iso},
      {"CUE sheet of a MODE1/2352 BIN",
       {{"disc.cue", std::string("FILE \"Other Name.bin\"") + DataSheet},
        {"Other Name.bin", Mode1}},
       Iso},
      {"CUE sheet of a MODE2/2352 BIN",
       {{"disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode2Form1)}},
       Iso},
      {"CUE sheet of a MODE2/2336 BIN",
       {{"disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n"},
        {"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode2Headerless)}},
       Iso},
      {"CUE sheet of a MODE1/2048 track",
       {{"disc.cue", "FILE disc.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"},
        {"disc.iso", Iso}},
       Iso},
      {"CUE sheet of a BIN with subchannel",
       {{"disc.cue", std::string("FILE disc.bin") + DataSheet},
        {"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode1Subchannel)}},
       Iso},
      {"CUE sheet with the pregap in the BIN",
       {{"disc.cue",
         "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n"},
        {"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode1, true)}},
       Iso},
      {"CUE sheet of a mixed-mode disc: the data track, then audio",
       {{"disc.cue",
         "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:20\n"},
        {"disc.bin", Mode1 + std::string(10 * 2352, '\x55')}},
       // The data track ends where the audio begins.
       Iso},
      {"CUE sheet naming its BIN in another case",
       {{"disc.cue", std::string("FILE \"DISC.BIN\"") + DataSheet}, {"disc.bin", Mode1}},
       Iso},
      {"CUE sheet of MODE2/2352 over a MODE1 BIN with its pregap, not counted",
       {{"disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"disc.bin", WrapAsRaw(Iso, TRawFormat::Mode1, true)}},
       Iso},
      {"CUE sheet naming its BIN by a Windows path",
       {{"disc.cue", std::string("FILE \"D:\\Rips\\Disc.bin\"") + DataSheet}, {"Disc.bin", Mode1}},
       Iso},
      {"TOC of a MODE1_RAW data file",
       {{"disc.toc", "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\"\n"}, {"disc.bin", Mode1}},
       Iso},
      {"ECM file of a raw BIN", {{"disc.bin.ecm", EncodeEcm(Checked)}}, Iso},
      {"ECM file of an ISO image", {{"disc.iso.ecm", EncodeEcm(Iso)}}, Iso},
      {"CUE sheet naming its ECM file",
       {{"disc.cue", std::string("FILE \"disc.bin.ecm\"") + DataSheet},
        {"disc.bin.ecm", EncodeEcm(Checked)}},
       Iso},
      // As collectors keep them: the descriptor beside the ECM file of its
      // data file, in another case.
      {"CUE sheet whose BIN is missing, its ECM file beside it",
       {{"disc.cue", std::string("FILE \"disc.bin\"") + DataSheet},
        {"Disc.BIN.ECM", EncodeEcm(Checked)}},
       Iso},
      {"TOC whose data file is missing, its ECM file beside it",
       {{"disc.toc", "TRACK MODE1_RAW\nDATAFILE \"disc.bin\"\n"},
        {"disc.bin.ecm", EncodeEcm(Checked)}},
       Iso},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::string Error;
    const TImageFile Image = OpenFirst(Case.Files, &Error);
    ASSERT_TRUE(Image.Sectors) << Error;
    EXPECT_FALSE(Image.Drive);
    EXPECT_EQ(Image.Sectors->Size(), Case.Data.size());
    EXPECT_TRUE(SameBytes(ReadAll(*Image.Sectors), Case.Data));
  }
}

// A volume of 30 blocks whose primary descriptor (block 16) names its
// root directory at disc block Root, and whose block Self holds a root's
// "." record naming disc block Named.
std::string VolumeWithRoot(uint32_t Root, uint32_t Self, uint32_t Named) {
  std::string Bytes(30 * 2048, '\0');
  auto Both32 = [&Bytes](size_t At, uint32_t Value) {
    for (int I = 0; I < 4; ++I) {
      Bytes[At + I] = char(Value >> (8 * I));
      Bytes[At + 7 - I] = char(Value >> (8 * I));
    }
  };
  // clang-format off
  Bytes.replace(16 * 2048, 7, std::string("\x01" "CD001\x01", 7));
  Bytes.replace(17 * 2048, 7, std::string("\xFF" "CD001\x01", 7));
  // clang-format on
  // A directory record of 34 bytes: length, extent, data length, flags
  // (a directory), name length 1 and the name 0 of ".".
  auto Record = [&](size_t At, uint32_t Block) {
    Bytes[At] = 34;
    Both32(At + 2, Block);
    Both32(At + 10, 2048);
    Bytes[At + 25] = 2;
    Bytes[At + 32] = 1;
  };
  Record(16 * 2048 + 156, Root);
  Record(size_t(Self) * 2048, Named);
  return Bytes;
}

// Where on the disc a track's volume starts: where the root's "." record
// names its own block, as raw headers confirm where the track has them.
TEST(ImageFileTest, FindsWhereTheVolumeStarts) {
  struct TCase {
    const char* Label;
    std::string File;
    TTrackFormat Format;
    std::optional<uint32_t> Base;
  };
  const std::string FromStart = VolumeWithRoot(20, 20, 20);
  const std::string AfterAudio = VolumeWithRoot(11720, 20, 11720);
  // An enhanced descriptor at block 17, whose root record names the
  // primary root too, before the terminator.
  std::string Enhanced = AfterAudio;
  Enhanced.replace(17 * 2048, 2048, Enhanced.substr(16 * 2048, 2048));
  Enhanced[17 * 2048] = 2;
  Enhanced[17 * 2048 + 6] = 2;
  Enhanced.replace(18 * 2048, 7,
                   std::string("\xFF"
                               "CD001\x01",
                               7));
  // clang-format off
  const TCase Cases[] = {
      {"addressed from the track's start", FromStart, CookedMode1, 0},
      {"addressed from the disc's start", AfterAudio, CookedMode1, 11700},
      {"an enhanced descriptor naming the root", Enhanced, CookedMode1, 11700},
      {"raw, its headers saying so", WrapAsRaw(AfterAudio, TRawFormat::Mode1, false, 11700),
       RawMode1, 11700},
      {"raw without headers", WrapAsRaw(AfterAudio, TRawFormat::Mode2Headerless), HeaderlessMode2,
       11700},
      {"raw, its headers saying otherwise",
       WrapAsRaw(AfterAudio, TRawFormat::Mode1, false, 5000), RawMode1, std::nullopt},
      {"no \".\" record naming the root", VolumeWithRoot(11720, 20, 11721), CookedMode1,
       std::nullopt},
      {"a root before the descriptors", VolumeWithRoot(10, 20, 10), CookedMode1, std::nullopt},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::unique_ptr<TSectorSource> Track = MakeTrackSectors(
        TrackInFile(0, Case.Format, 0), {std::make_shared<TMemoryFile>(Case.File)}, 0);
    EXPECT_EQ(FindVolumeBase(*Track, ReadDescriptorSet(*Track, 0)), Case.Base);
  }
}

// Of a sheet's data tracks, the highest session's volume is read, else the
// last track's whose volume reads; the others are placed at their disc
// addresses beside it.
TEST(ImageFileTest, ChoosesTheTrackToRead) {
  const std::string First = VolumeWithRoot(20, 20, 20);
  std::string Second = VolumeWithRoot(1020, 20, 1020);
  Second[25 * 2048] = 'S';
  const std::string Bin = WrapAsRaw(First, TRawFormat::Mode1) +
                          WrapAsRaw(Second, TRawFormat::Mode1, false, 1000) +
                          std::string(5 * 2352, '\x55');
  struct TCase {
    const char* Label;
    std::string Sheet;
    uint32_t VolumeStart;
  };
  const std::string Tracks =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n";
  const TCase Cases[] = {
      {"the last data track", Tracks, 1000},
      {"the highest session",
       "REM SESSION 02\nFILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
       "REM SESSION 01\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:30\n",
       0},
      {"the last data track whose volume reads",
       "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
       "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:60\n",
       0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryMedia Files;
    Files.AddFile("/rips/disc.cue", Case.Sheet);
    Files.AddFile("/rips/disc.bin", Bin);
    std::string Error;
    const TImageFile Image = OpenImageFile(Files, "/rips/disc.cue", false, &Error);
    ASSERT_TRUE(Image.Sectors) << Error;
    EXPECT_EQ(Image.VolumeStart, Case.VolumeStart);
    EXPECT_TRUE(SameBytes(ReadSectors(*Image.Sectors, 0, 30 * 2048), First));
    if (Case.VolumeStart == 1000) {
      EXPECT_TRUE(SameBytes(ReadSectors(*Image.Sectors, 1000 * 2048, 40 * 2048), Second));
    }
  }
}

// The newest volume is read through any descriptor of it that reads;
// where none does, the newest that reads, and the warning says so: of a
// sheet's sessions, and of a drive, which says only where its last
// session starts.
TEST(ImageFileTest, AnUnreadableSessionIsPassedOver) {
  const std::string First = VolumeWithRoot(20, 20, 20);
  std::string Second = VolumeWithRoot(1020, 20, 1020);
  // Its primary descriptor at block 16 again as a Joliet one at 17.
  std::string Joliet = Second;
  Joliet.replace(17 * 2048, 2048, Joliet.substr(16 * 2048, 2048));
  Joliet[17 * 2048] = 2;
  Joliet.replace(17 * 2048 + 88, 3, "%/E");
  Joliet.replace(18 * 2048, 7,
                 std::string("\xFF"
                             "CD001\x01",
                             7));
  const std::string Sheet =
      "REM SESSION 01\nFILE \"a.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
      "REM SESSION 02\nFILE \"b.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n";
  const std::string Eio = std::strerror(EIO);
  struct TCase {
    const char* Label;
    bool Drive;
    const std::string* Later;  // the second session's volume
    uint32_t Failing, Read;    // its blocks that cannot be read, up to the one that reads again
    uint32_t VolumeStart;
    std::string Warning;
  };
  const TCase Cases[] = {
      {"a sheet's last session, its descriptors unreadable", false, &Joliet, 16, 30, 0,
       "session 2 cannot be read (" + Eio + "); session 1 is converted"},
      {"a sheet's last session, read through its Joliet descriptor", false, &Joliet, 16, 17, 1000,
       ""},
      {"a drive's last session, its descriptors unreadable", true, &Second, 16, 30, 0,
       "the last session cannot be read (" + Eio + "); the first session is converted"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryMedia Files;
    std::string Source = "/rips/disc.cue";
    uint64_t Later = 0;  // where the second session lies in its file
    if (Case.Drive) {
      Source = "/dev/sr1";
      Files.AddFile(Source, First + std::string((1000 - 30) * 2048, '\0') + *Case.Later);
      Files.SetLastSession(Source, 1000);
      Later = 1000 * 2048;
    } else {
      Files.AddFile(Source, Sheet);
      Files.AddFile("/rips/a.iso", First);
      Files.AddFile("/rips/b.iso", *Case.Later);
    }
    Files.FailReads(Case.Drive ? Source : "/rips/b.iso", Later + Case.Failing * 2048,
                    Later + Case.Read * 2048);
    std::string Error;
    const TImageFile Image = OpenImageFile(Files, Source, Case.Drive, &Error);
    ASSERT_TRUE(Image.Sectors) << Error;
    EXPECT_EQ(Image.VolumeStart, Case.VolumeStart);
    EXPECT_EQ(Image.Warning, Case.Warning);
  }
}

// The choice among the probed data tracks: the highest session's volume,
// and of one session the last track's, in the layout's order; where that
// one's descriptors do not read, the newest that reads.
TEST(ImageFileTest, ChoiceOfTheVolume) {
  // Sessions numbered as given, each with its tracks, a letter each: what
  // the probe found, a volume that reads (V), one that does not (x), no
  // volume (-).
  using TSessions = std::vector<std::pair<unsigned, std::string>>;
  struct TCase {
    const char* Label;
    TSessions Sessions;
    std::optional<size_t> Chosen, PassedOver;  // probes, in the layout's order
  };
  const TCase Cases[] = {
      {"one track", {{1, "V"}}, 0, {}},
      {"the last of a session", {{1, "VV-"}}, 1, {}},
      {"the highest session", {{1, "V"}, {2, "V"}, {3, "-"}}, 1, {}},
      {"sessions out of order", {{2, "V"}, {1, "VV"}}, 0, {}},
      {"the last session unreadable", {{1, "V"}, {2, "x"}}, 0, 1},
      {"the newest that reads", {{1, "V"}, {2, "V"}, {3, "x"}, {4, "-"}}, 1, 2},
      {"the last track of a session unreadable", {{1, "Vx"}}, 0, 1},
      {"an older session unreadable", {{1, "x"}, {2, "V"}}, 1, {}},
      {"none that reads", {{1, "x"}, {2, "x"}}, {}, {}},
      {"no volume", {{1, "--"}}, {}, {}},
      {"no data track", {}, {}, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TDiscLayout Layout;
    std::vector<TTrackProbe> Probes;
    for (const auto& [Number, Found] : Case.Sessions) {
      Layout.Sessions.push_back({Number, {}});
      for (const char Each : Found) {
        Layout.Sessions.back().Tracks.push_back(TrackInFile(0, RawMode1, 0));
        Probes.push_back({Layout.Sessions.size() - 1, Layout.Sessions.back().Tracks.size() - 1,
                          Each != '-', Each == 'V'});
      }
    }
    const TVolumeChoice Choice = ChooseVolume(Layout, Probes);
    EXPECT_EQ(Choice.Chosen, Case.Chosen);
    EXPECT_EQ(Choice.PassedOver, Case.PassedOver);
  }
}

// The formats a track of a sheet is tried in: the sheet's mode's first,
// then every other mode's from the same sector of the file, for a sheet
// that names the wrong mode. A format the container vouches for is the
// only one.
TEST(ImageFileTest, FormatsToTryATrackIn) {
  const TTrackFormat Mode1Subchannel = WithSubchannel(RawMode1, 96);
  const TTrackFormat Mode2Subchannel = WithSubchannel(RawMode2, 96);
  using TTried = std::vector<std::pair<TTrackFormat, uint64_t>>;  // format, offset
  // The other formats of a track at sector Start, after the first ones
  // given.
  auto Then = [&](TTried First, uint64_t Start) {
    for (const TTrackFormat& Format :
         {CookedMode1, RawMode1, Mode1Subchannel, RawMode2, Mode2Subchannel, HeaderlessMode2})
      if (std::none_of(First.begin(), First.end(),
                       [&](const auto& F) { return F.first == Format; }))
        First.push_back({Format, Start * Format.FrameSize()});
    return First;
  };
  struct TCase {
    const char* Label;
    TTrackFormat Format;
    uint64_t Start;  // its first sector in the file
    uint64_t FileSize;
    bool Uncertain;
    TTried Tried;
  };
  // clang-format off
  const TCase Cases[] = {
      {"MODE1/2048", CookedMode1, 3, 100 * 2048, true, Then({{CookedMode1, 3 * 2048}}, 3)},
      {"MODE1/2352", RawMode1, 2, 100 * 2352, true,
       Then({{RawMode1, 2 * 2352}, {Mode1Subchannel, 2 * 2448}}, 2)},
      {"MODE2/2352 in a file of 2448-byte sectors", RawMode2, 2, 100 * 2448, true,
       Then({{Mode2Subchannel, 2 * 2448}, {RawMode2, 2 * 2352}}, 2)},
      {"MODE1/2352 in a file that fits both", RawMode1, 0, 2352 * 2448, true,
       Then({{RawMode1, 0}, {Mode1Subchannel, 0}}, 0)},
      {"MODE2/2336", HeaderlessMode2, 1, 100 * 2336, true, Then({{HeaderlessMode2, 2336}}, 1)},
      {"a format the container vouches for", RawMode1, 2, 100 * 2448, false,
       {{RawMode1, 2 * 2352}}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TLayoutTrack Track = TrackInFile(0, Case.Format, Case.Start * Case.Format.FrameSize());
    Track.FormatUncertain = Case.Uncertain;
    TMemoryFile File(std::string(size_t(Case.FileSize), '\0'));
    TTried Tried;
    for (const TLayoutTrack& Each : FormatsToTry(Track, File))
      Tried.push_back({Each.Format, Each.Extents[0].Offset});
    EXPECT_EQ(Tried, Case.Tried);
  }
  // A track at the start of its file is tried last as a raw BIN given
  // alone, with its pregap.
  TMemoryFile Alone(WrapAsRaw(Volume(), TRawFormat::Mode1, true));
  TLayoutTrack Track = TrackInFile(0, RawMode2, 0, 40);
  Track.FormatUncertain = true;
  TLayoutTrack Raw = TrackInFile(0, RawMode1, 0, 190);
  Raw.FormatUncertain = true;
  Raw.PregapHeld = 150;
  EXPECT_EQ(FormatsToTry(Track, Alone).back(), Raw);
}

// The file a container names: as written beside it, else in another case,
// else by its last component beside it.
TEST(ImageFileTest, FindsTheFileBesideTheContainer) {
  TMemoryMedia Files;
  for (const char* Path :
       {"/rips/Disc Image.BIN", "/rips/exact.bin", "/rips/EXACT.BIN", "/rips/sub/Track.bin"})
    Files.AddFile(Path, "x");
  const std::string Sheet = "/rips/disc.cue";
  struct TCase {
    const char* Label;
    std::string Named;
    std::string Found;
  };
  const TCase Cases[] = {
      {"as written", "exact.bin", "/rips/exact.bin"},
      {"as written in upper case", "EXACT.BIN", "/rips/EXACT.BIN"},
      {"in another case", "disc image.bin", "/rips/Disc Image.BIN"},
      {"in a subfolder, in another case", "sub/TRACK.BIN", "/rips/sub/Track.bin"},
      {"a Windows path", "C:\\Rips\\Disc Image.bin", "/rips/Disc Image.BIN"},
      {"an absolute path elsewhere", "/elsewhere/exact.bin", "/rips/exact.bin"},
      {"an absolute path that exists", "/rips/sub/Track.bin", "/rips/sub/Track.bin"},
      {"a folder in another case", "SUB", "/rips/SUB"},
      {"missing", "gone.bin", "/rips/gone.bin"},
      {"a missing Windows path", "C:\\rips\\gone.bin", "/rips/C:\\rips\\gone.bin"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(FindNamedFile(Files, Sheet, Case.Named), Case.Found);
  }
}

// What is no image, or an image that cannot be read, gives the reason.
TEST(ImageFileTest, ReasonsForWhatCannotBeRead) {
  TMemoryMedia Files;
  const std::string Iso = Volume();
  Files.AddFile("/rips/random.bin", RandomBytes(100000, 2));
  Files.AddFile("/rips/folder/x", "");
  const std::string NoImage =
      "not a disc image tolvane reads (ISO, BIN/CUE, NRG, MDS/MDF, CCD/IMG, CDI, TOC, ECM)";
  struct TCase {
    const char* Label;
    std::string File;  // the source, beside the files above
    std::string Error;
  };
  std::string NoStandardId = Iso;
  NoStandardId[16 * 2048 + 1] = 'X';
  const TCase Cases[] = {
      {"an empty file", "", NoImage},
      {"random bytes", RandomBytes(100000, 1), NoImage},
      {"text that is no CUE sheet", "FILE without a track\n", NoImage},
      {"text with a zero byte", std::string("FILE \"a.bin\" BINARY\0TRACK 01 MODE1/2352\n", 40),
       NoImage},
      {"an image without a standard identifier", NoStandardId, NoImage},
      {"a BIN cut before its sector 16",
       WrapAsRaw(Iso, TRawFormat::Mode1).substr(0, 16 * 2352 + 100),
       "No ISO-9660 volume in its data track"},
      {"a sheet of audio only", "FILE random.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       "the CUE sheet has no data track"},
      {"a sheet of CD-i", "FILE random.bin BINARY\nTRACK 01 CDI/2352\nINDEX 01 00:00:00\n",
       "the CUE sheet's data track is CDI/2352, which tolvane cannot read"},
      {"a sheet of CD+G", "FILE random.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n",
       "the CUE sheet's data track is CDG, which tolvane cannot read"},
      {"a sheet whose BIN is missing", std::string("FILE gone.bin") + DataSheet,
       "/rips/gone.bin: " + std::string(std::strerror(ENOENT))},
      {"a sheet naming a folder", std::string("FILE folder") + DataSheet,
       "/rips/folder: " + std::string(std::strerror(EISDIR))},
      {"a sheet whose BIN is no disc", std::string("FILE random.bin") + DataSheet,
       "/rips/random.bin: No ISO-9660 volume in its data track"},
      {"a TOC of audio only", "CD_DA\nTRACK AUDIO\nFILE \"random.bin\" 0\n",
       "the TOC file has no data track"},
      {"a TOC of MODE2_FORM2", "TRACK MODE2_FORM2\nDATAFILE \"random.bin\"\n",
       "the TOC file's data track is MODE2_FORM2, which holds no volume"},
      {"a damaged TOC", "CD_ROM\nTRACK MODE1\nDATAFILE random.bin\n",
       "the TOC file is damaged at line 3"},
      {"a TOC whose DATAFILE names no file", "TRACK MODE1\nDATAFILE \"\"\n",
       "the TOC file's DATAFILE names no file"},
      {"a TOC whose data file is missing", "TRACK MODE1_RAW\nDATAFILE \"gone.bin\"\n",
       "a TOC descriptor, but its data file \"/rips/gone.bin\" is missing"},
      {"a TOC whose track lies past its file's end",
       "TRACK MODE1\nDATAFILE \"random.bin\" #200000 00:01:00\n",
       "a TOC descriptor, but its data file \"/rips/random.bin\" is shorter than its descriptor "
       "says"},
      {"an ECM file of no image", EncodeEcm(RandomBytes(100000, 3)), NoImage},
      {"an ECM file cut inside its first record",
       EncodeEcm(WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true)).substr(0, 1000), NoImage},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    Files.AddFile("/rips/source", Case.File);
    std::string Error;
    EXPECT_FALSE(OpenImageFile(Files, "/rips/source", false, &Error).Sectors);
    EXPECT_EQ(Error, Case.Error);
  }
  std::string Error;
  EXPECT_FALSE(OpenImageFile(Files, "/rips/none.iso", false, &Error).Sectors);
  EXPECT_EQ(Error, std::strerror(ENOENT));
}

// The files an image names, as the disc reader finds them: a sheet's or
// a TOC's files, each once, a missing one's ECM file in its place; no file
// for an image that is one file, or for what is no image.
TEST(ImageFileTest, DataFilesThatAnImageNames) {
  TMemoryMedia Files;
  const std::string Iso = Volume();
  Files.AddFile("/rips/disc.iso", Iso);
  Files.AddFile("/rips/disc.bin", WrapAsRaw(Iso, TRawFormat::Mode1));
  Files.AddFile("/rips/Other.bin", "");
  Files.AddFile("/rips/packed.bin.ecm", "ECM");
  Files.AddFile("/rips/notes.txt", "Two discs, one sheet each.\n");
  struct TCase {
    const char* Label;
    std::string Sheet;  // of /rips/disc.cue, when not empty
    std::string Path;
    std::vector<std::string> Named;
  };
  const TCase Cases[] = {
      {"a sheet", std::string("FILE disc.bin") + DataSheet, "/rips/disc.cue", {"/rips/disc.bin"}},
      {"three files, one of them with two tracks, and one of audio",
       std::string("FILE \"C:\\rips\\OTHER.BIN\"") + DataSheet + "FILE disc.bin" + DataSheet +
           "  TRACK 02 MODE1/2352\n    INDEX 01 00:10:00\nFILE track03.bin BINARY\n"
           "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
       "/rips/disc.cue",
       {"/rips/Other.bin", "/rips/disc.bin", "/rips/track03.bin"}},
      {"a sheet whose file is missing",
       std::string("FILE gone.bin") + DataSheet,
       "/rips/disc.cue",
       {"/rips/gone.bin"}},
      {"a sheet whose file is missing, its ECM file beside it",
       std::string("FILE packed.bin") + DataSheet,
       "/rips/disc.cue",
       {"/rips/packed.bin.ecm"}},
      {"a TOC file, of audio and data",
       "TRACK AUDIO\nFILE \"track01.raw\" 0\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\"\n",
       "/rips/disc.cue",
       {"/rips/track01.raw", "/rips/disc.bin"}},
      {"an ISO image", "", "/rips/disc.iso", {}},
      {"a raw BIN", "", "/rips/disc.bin", {}},
      {"text that is no sheet", "", "/rips/notes.txt", {}},
      {"a file that is not there", "", "/rips/none.cue", {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    if (!Case.Sheet.empty()) Files.AddFile("/rips/disc.cue", Case.Sheet);
    EXPECT_EQ(Case.Named, ImageDataFiles(Files, Case.Path));
  }
}

// Iso's sectors in the format of a TOC track of Mode, with their real EDC
// and parity, the first being the disc's block Base.
std::string TocSectors(const std::string& Iso, const std::string& Mode, uint32_t Base) {
  if (Mode == "MODE1_RAW") return WrapAsRaw(Iso, TRawFormat::Mode1, false, Base, true);
  if (Mode == "MODE2_RAW") return WrapAsRaw(Iso, TRawFormat::Mode2Form1, false, Base, true);
  if (Mode == "MODE2" || Mode == "MODE2_FORM_MIX")
    return WrapAsRaw(Iso, TRawFormat::Mode2Headerless, false, Base, true);
  return Iso;
}

// The fixture of each format and mode written into a folder: the path to
// give as the source.
using TWriteFixture = std::function<std::string(const std::string& Folder)>;

// A TOC of Iso laid out as Options say, its data files as ECM files
// beside it with Packed.
TWriteFixture TocFixture(const std::string& Iso, const TTocOptions& Options, bool Packed = false) {
  return [&Iso, Options, Packed](const std::string& Folder) {
    const TTocImage Image =
        MakeTocImage(TocSectors(Iso, Options.Mode, TocTrackAddress(Options)), Options);
    WriteBytes(JoinPath(Folder, "disc.toc"), Image.Toc);
    for (const auto& [Name, Bytes] : Image.Files)
      WriteBytes(JoinPath(Folder, Name + (Packed ? ".ecm" : "")),
                 Packed ? EncodeEcm(Bytes) : Bytes);
    return JoinPath(Folder, "disc.toc");
  };
}

// The ECM file of Image, as Name; with Sheet, that sheet beside it as
// disc.cue.
TWriteFixture EcmFixture(std::string Image, const std::string& Name, std::string Sheet = "") {
  return [Image = std::move(Image), Name, Sheet = std::move(Sheet)](const std::string& Folder) {
    WriteBytes(JoinPath(Folder, Name), EncodeEcm(Image));
    if (Sheet.empty()) return JoinPath(Folder, Name);
    WriteBytes(JoinPath(Folder, "disc.cue"), Sheet);
    return JoinPath(Folder, "disc.cue");
  };
}

// The ISO image the conversions of the formats start from: mastered here,
// or on Windows the one scripts/windows.sh mastered (empty when there is
// none).
std::string FormatsIso(const TScratchDir& Scratch) {
#ifdef _WIN32
  (void)Scratch;
  const std::string IsoPath = std::string(TOLVANE_FIXTURES) + "\\demo.iso";
  return ProbePath(IsoPath) == TPathKind::File ? IsoPath : "";
#else
  const std::string IsoPath = Scratch / "disc.iso";
  WriteBytes(Scratch / "tree/F001", BuildVolumeFile("FORMATS"));
  WriteBytes(Scratch / "tree/F007", BuildSampleFile(Tone("PAIR          -L", 9000)));
  WriteBytes(Scratch / "tree/F008", BuildSampleFile(Tone("PAIR          -R", 9000)));
  WriteBytes(Scratch / "tree/SUB/SMP_0002.001", BuildSampleFile(Tone("DEEPER", 30000)));
  return MakeIso(Scratch / "tree", IsoPath, {"-J"}) ? IsoPath : "";
#endif
}

// The console text of a recursive run, its clock standing still.
std::string Convert(const std::string& Source, const std::string& Target) {
  TCapturedRun Run;
  Run.State.Now = [] { return 0.25; };
  Run.Program({Source, Target, "-r"});
  return Run.Text();
}

// Each TOC and ECM layout of a disc in every mode converts as its ISO
// image does: the same files with the same bytes, and the same console
// text but for the source's path. On Windows, of the image that
// scripts/windows.sh mastered.
TEST(ImageFileTest, TocAndEcmImagesConvertLikeTheirIso) {
  TScratchDir Scratch;
  const std::string IsoPath = FormatsIso(Scratch);
  if (IsoPath.empty()) GTEST_SKIP() << "no image mastered (scripts/windows.sh makes it)";
  const std::string Iso = ReadBytes(IsoPath);
  const std::string FromIso = Scratch / "from-iso";
  const std::string IsoText = Convert(IsoPath, FromIso);
  const std::vector<std::string> Files = ListFiles(FromIso);
  ASSERT_GE(Files.size(), 2u) << IsoText;

  auto Toc = [](const char* Mode, const char* Subchannel = "") {
    TTocOptions Options;
    Options.Mode = Mode;
    Options.Subchannel = Subchannel;
    return Options;
  };
  auto With = [](TTocOptions Options, bool TTocOptions::*Choice) {
    Options.*Choice = true;
    return Options;
  };
  TTocOptions Everything = Toc("MODE1");
  Everything.AudioFirst = Everything.Offset = Everything.Pregap = Everything.Split = true;
  const std::string Mode1 = WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true);
  const std::string Mode2 = WrapAsRaw(Iso, TRawFormat::Mode2Form1, true, 0, true);
  const std::string Headerless = WrapAsRaw(Iso, TRawFormat::Mode2Headerless, false, 0, true);
  struct TCase {
    const char* Label;
    TWriteFixture Write;
  };
  const TCase Cases[] = {
      {"TOC, MODE1", TocFixture(Iso, Toc("MODE1"))},
      {"TOC, MODE1_RAW", TocFixture(Iso, Toc("MODE1_RAW"))},
      {"TOC, MODE2", TocFixture(Iso, Toc("MODE2"))},
      {"TOC, MODE2_FORM1", TocFixture(Iso, Toc("MODE2_FORM1"))},
      {"TOC, MODE2_FORM_MIX", TocFixture(Iso, Toc("MODE2_FORM_MIX"))},
      {"TOC, MODE2_RAW", TocFixture(Iso, Toc("MODE2_RAW"))},
      {"TOC, MODE1 with subchannel", TocFixture(Iso, Toc("MODE1", "RW"))},
      {"TOC, MODE1_RAW with subchannel", TocFixture(Iso, Toc("MODE1_RAW", "RW_RAW"))},
      {"TOC, MODE2 with subchannel", TocFixture(Iso, Toc("MODE2", "RW"))},
      {"TOC, MODE2_RAW with subchannel", TocFixture(Iso, Toc("MODE2_RAW", "RW"))},
      {"TOC, MODE1_RAW after audio",
       TocFixture(Iso, With(Toc("MODE1_RAW"), &TTocOptions::AudioFirst))},
      {"TOC, MODE2 at an offset", TocFixture(Iso, With(Toc("MODE2"), &TTocOptions::Offset))},
      {"TOC, MODE1_RAW after a pregap",
       TocFixture(Iso, With(Toc("MODE1_RAW"), &TTocOptions::Pregap))},
      {"TOC, MODE2_RAW in two files", TocFixture(Iso, With(Toc("MODE2_RAW"), &TTocOptions::Split))},
      {"TOC, MODE1 after audio and a pregap, at an offset, in two files",
       TocFixture(Iso, Everything)},
      {"TOC whose data files are missing, their ECM files beside it",
       TocFixture(Iso, With(Toc("MODE2_RAW"), &TTocOptions::Split), true)},
      {"ECM of an ISO image", EcmFixture(Iso, "disc.iso.ecm")},
      {"ECM of a MODE1 BIN", EcmFixture(Mode1, "disc.bin.ecm")},
      {"ECM of a MODE2 BIN with its pregap", EcmFixture(Mode2, "disc.img.ecm")},
      {"ECM of a MODE1 BIN with subchannel",
       EcmFixture(WrapAsRaw(Iso, TRawFormat::Mode1Subchannel, false, 0, true), "disc.img.ecm")},
      {"ECM of a MODE1 BIN without EDC and parity",
       EcmFixture(WrapAsRaw(Iso, TRawFormat::Mode1), "disc.bin.ecm")},
      {"CUE sheet of MODE2/2336 whose BIN is missing, its ECM file beside it",
       EcmFixture(Headerless, "disc.bin.ecm",
                  "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n")},
  };
  for (size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(Cases[I].Label);
    const std::string Folder = Scratch / ("case " + std::to_string(I));
    const std::string Source = Cases[I].Write(Folder);
    const std::string Target = JoinPath(Folder, "wav");
    std::string Text = Convert(Source, Target);
    for (size_t At = Text.find(Source); At != std::string::npos; At = Text.find(Source, At))
      Text.replace(At, Source.size(), IsoPath);
    EXPECT_EQ(Text, IsoText);
    const std::vector<std::string> Written = ListFiles(Target);
    EXPECT_EQ(Written, Files);
    if (Written != Files) continue;
    for (const std::string& File : Files)
      EXPECT_TRUE(SameBytes(ReadBytes(JoinPath(Target, NativePath(File))),
                            ReadBytes(JoinPath(FromIso, NativePath(File)))))
          << File;
  }
}

// An ECM file cut short converts what its records hold, and says that
// the image is cut short where that cuts a file of its volume.
TEST(ImageFileTest, AnEcmFileCutShort) {
  TScratchDir Scratch;
  const std::string IsoPath = FormatsIso(Scratch);
  if (IsoPath.empty()) GTEST_SKIP() << "no image mastered (scripts/windows.sh makes it)";
  const std::string Ecm =
      EncodeEcm(WrapAsRaw(ReadBytes(IsoPath), TRawFormat::Mode1, false, 0, true));
  // A quarter of it ends inside a file.
  WriteBytes(Scratch / "cut.bin.ecm", Ecm.substr(0, Ecm.size() / 4));
  const std::string Text = Convert(Scratch / "cut.bin.ecm", Scratch / "wav");
  EXPECT_NE(Text.find("ERROR reading disc: " + Scratch / "cut.bin.ecm" +
                      ": the image is cut short: it holds "),
            std::string::npos)
      << Text;
  EXPECT_FALSE(ListFiles(Scratch / "wav").empty()) << Text;
}

#ifndef _WIN32
// The TOC fixtures read as cdrdao reads them: its toc2cue turns a TOC,
// alone or of an audio track and a data track in one file as its read-cd
// writes one, into a CUE sheet that reads as the TOC does, in each mode it
// converts (after audio, data of 2048 or 2336 bytes lie where the audio's
// 2352-byte sectors end).
TEST(ImageFileTest, TocFixturesReadAsCdrdaoReadsThem) {
  const std::string Iso = Volume();
  for (const char* Mode : {"MODE1_RAW", "MODE2_RAW", "MODE1", "MODE2"})
    for (const bool AudioFirst : {false, true}) {
      SCOPED_TRACE(std::string(Mode) + (AudioFirst ? " after audio" : ""));
      TScratchDir Scratch;
      TTocOptions Options;
      Options.Mode = Mode;
      Options.AudioFirst = AudioFirst;
      const TTocImage Image =
          MakeTocImage(TocSectors(Iso, Mode, TocTrackAddress(Options)), Options);
      WriteBytes(Scratch / "disc.toc", Image.Toc);
      for (const auto& [Name, Bytes] : Image.Files) WriteBytes(Scratch / Name, Bytes);
      ASSERT_TRUE(RunTool({"toc2cue", Scratch / "disc.toc", Scratch / "disc.cue"}));
      for (const char* Read : {"disc.toc", "disc.cue"}) {
        SCOPED_TRACE(Read);
        TFolderMedia Files;
        std::string Error;
        const TImageFile Opened = OpenImageFile(Files, Scratch / Read, false, &Error);
        ASSERT_TRUE(Opened.Sectors) << Error;
        EXPECT_TRUE(SameBytes(ReadAll(*Opened.Sectors), Iso));
      }
    }
}
#endif

// The system's reasons, through the folder media.
#ifndef _WIN32
TEST(ImageFileTest, ReasonsOfTheSystem) {
  // A regular file that opens for everyone but fails every read outside
  // the process's mapped memory.
  TFolderMedia Files;
  std::string Error;
  EXPECT_FALSE(OpenImageFile(Files, "/proc/self/mem", false, &Error).Sectors);
  EXPECT_EQ(Error, std::strerror(EIO));
  TScratchDir Scratch;
  WriteBytes(Scratch / "folder/x", "");
  EXPECT_FALSE(OpenImageFile(Files, Scratch / "folder", false, &Error).Sectors);
  EXPECT_EQ(Error, std::strerror(EISDIR));
}
#endif

// A descriptor's data files: one that is not there as a file (nor where
// a folder has its name), or that is shorter than the descriptor says, is
// named in the reason.
TEST(ImageFileTest, ADescriptorNamesItsDataFile) {
  const TFixtureDisc Disc = {{DataTrack(Volume(), RawMode1)}};
  struct TCase {
    const char* Label;
    TFixtureImage Image;
    std::string DataFile;  // as the descriptor names it; the first file of the image
    std::string Error;
  };
  const TCase Cases[] = {
      {"an MDS without its MDF", MakeMds(Disc), "",
       "an MDS descriptor, but its data file \"/rips/disc.mdf\" is missing"},
      {"a CCD without its IMG", MakeCcd(Disc), "",
       "a CCD descriptor, but its data file \"/rips/disc.img\" is missing"},
      {"an MDF cut short", MakeMds(Disc), FixtureBytes(MakeMds(Disc)[1]).substr(0, 19 * 2352),
       "an MDS descriptor, but its data file \"/rips/disc.mdf\" is shorter than its descriptor "
       "says"},
      {"an IMG cut inside its last sector", MakeCcd(Disc),
       FixtureBytes(MakeCcd(Disc)[1]).substr(0, 20 * 2352 - 1),
       "a CCD descriptor, but its data file \"/rips/disc.img\" is shorter than its descriptor "
       "says"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::vector<std::pair<std::string, std::string>> Files = {
        {Case.Image[0].Name, FixtureBytes(Case.Image[0])}};
    if (!Case.DataFile.empty()) Files.push_back({Case.Image[1].Name, Case.DataFile});
    std::string Error;
    EXPECT_FALSE(OpenFirst(Files, &Error).Sectors);
    EXPECT_EQ(Error, Case.Error);
  }
  std::string Error;
  EXPECT_FALSE(OpenFirst({{"disc.mds", FixtureBytes(MakeMds(Disc)[0])}, {"disc.mdf/x", ""}}, &Error)
                   .Sectors);
  EXPECT_EQ(Error, "an MDS descriptor, but its data file \"/rips/disc.mdf\" is missing");
}

// A data file given alone whose descriptor lies beside it (its name with
// the descriptor's extension, in any case) is read through the
// descriptor: an MDF of two sessions in 2048-byte sectors gives its
// second, where its sectors alone are an ISO image of the first. Beside a
// file it does not name, or a descriptor that does not read, the file is
// read alone (a raw IMG's headers say its sessions themselves). A TOC's
// BIN, and its ECM file, are read through it alike.
TEST(ImageFileTest, ADataFileAloneIsReadThroughItsDescriptor) {
  std::string Later = Volume();
  Later[20 * 2048 - 1] = 'L';
  auto Disc = [&](const TTrackFormat& Format) {
    return TFixtureDisc{{DataTrack(Volume(), Format)}, {DataTrack(Later, Format, 11420)}};
  };
  const TFixtureImage Mds = MakeMds(Disc(CookedMode1)), Ccd = MakeCcd(Disc(RawMode1));
  struct TCase {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> Files;  // the first is given
    std::string Descriptor;
    uint32_t VolumeStart;
  };
  const TTocImage Toc = MakeTocImage(Volume(), TTocOptions());
  std::string OtherMds = FixtureBytes(Mds[0]), OtherCcd = FixtureBytes(Ccd[0]);
  OtherMds.replace(OtherMds.rfind("*.mdf"), 5, "x.mdf");
  const TCase Cases[] = {
      {"an MDF",
       {{"disc.mdf", FixtureBytes(Mds[1])}, {"disc.mds", FixtureBytes(Mds[0])}},
       "/rips/disc.mds",
       11420},
      {"an IMG beside its CCD in upper case",
       {{"disc.img", FixtureBytes(Ccd[1])}, {"DISC.CCD", FixtureBytes(Ccd[0])}},
       "/rips/DISC.CCD",
       11420},
      {"an MDF beside an MDS that names another",
       {{"disc.mdf", FixtureBytes(Mds[1])}, {"disc.mds", OtherMds}},
       "",
       0},
      {"an MDF beside a damaged MDS",
       {{"disc.mdf", FixtureBytes(Mds[1])}, {"disc.mds", FixtureBytes(Mds[0]).substr(0, 100)}},
       "",
       0},
      {"an IMG beside a CCD of another name",
       {{"disc.img", FixtureBytes(Ccd[1])}, {"other.ccd", OtherCcd}},
       "",
       11420},
      {"a BIN beside its TOC",
       {{"data.bin", Volume()}, {"data.toc", Toc.Toc}},
       "/rips/data.toc",
       0},
      {"the ECM file of a BIN beside its TOC",
       {{"data.bin.ecm", EncodeEcm(Volume())}, {"data.toc", Toc.Toc}},
       "/rips/data.toc",
       0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::string Error;
    const TImageFile Image = OpenFirst(Case.Files, &Error);
    ASSERT_TRUE(Image.Sectors) << Error;
    EXPECT_EQ(Image.Descriptor, Case.Descriptor);
    EXPECT_EQ(Image.VolumeStart, Case.VolumeStart);
  }
}

}  // namespace
