#include "media/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "media/disc_testing.h"
#include "media/folder_media.h"
#include "media/memory_media.h"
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

// Each kind of image, told by its content: the source file and what else
// it needs beside it.
TEST(ImageFileTest, RecognisesEveryKindOfImage) {
  const std::string Iso = Volume();
  const std::string Mode1 = WrapAsRaw(Iso, TRawFormat::Mode1);
  struct TCase {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> Files;  // name, bytes; the first is the source
    std::string Data;                                        // the user data read, from sector 0
  };
  const TCase Cases[] = {
      {"ISO image", {{"disc.iso", Iso}}, Iso},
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
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryMedia Files;
    for (const auto& [Name, Bytes] : Case.Files) Files.AddFile("/rips/" + Name, Bytes);
    std::string Error;
    const TImageFile Image = OpenImageFile(Files, "/rips/" + Case.Files[0].first, false, &Error);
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
    EXPECT_EQ(FindVolumeBase(*Track), Case.Base);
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
  const std::string NoImage = "Not an ISO-9660 image, raw BIN or CUE sheet";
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

// The files an image names, as the disc reader finds them: a sheet's
// files, each once; no file for an image that is one file, or for what is
// no image.
TEST(ImageFileTest, DataFilesThatAnImageNames) {
  TMemoryMedia Files;
  const std::string Iso = Volume();
  Files.AddFile("/rips/disc.iso", Iso);
  Files.AddFile("/rips/disc.bin", WrapAsRaw(Iso, TRawFormat::Mode1));
  Files.AddFile("/rips/Other.bin", "");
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
  WriteFile(Scratch / "folder/x", "");
  EXPECT_FALSE(OpenImageFile(Files, Scratch / "folder", false, &Error).Sectors);
  EXPECT_EQ(Error, std::strerror(EISDIR));
}
#endif

}  // namespace
