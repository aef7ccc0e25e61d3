#include "media/sector_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "media/disc_testing.h"
#include "media/memory_media.h"
#include "media/raw_sector.h"
#include "os/buffer.h"

namespace {

// Where a track's sectors lie in a test's one file: their format, the
// byte of the file the first begins at, and that sector's disc block.
struct TPlace {
  TTrackFormat Format;
  uint64_t Offset = 0;
  uint32_t Base = 0;
};

const TTrackFormat Mode1Subchannel = WithSubchannel(RawMode1, 96);
const TTrackFormat Mode2Subchannel = WithSubchannel(RawMode2, 96);

// The sectors of the one track of a layout that lies in File at Place.
std::unique_ptr<TSectorSource> TrackIn(std::shared_ptr<TSourceFile> File, const TPlace& Place,
                                       bool WholeSectors = false) {
  return MakeTrackSectors(TrackInFile(0, Place.Format, Place.Offset), {std::move(File)}, Place.Base,
                          WholeSectors);
}

std::unique_ptr<TSectorSource> TrackIn(std::string Bytes, const TPlace& Place,
                                       bool WholeSectors = false) {
  return TrackIn(std::make_shared<TMemoryFile>(std::move(Bytes)), Place, WholeSectors);
}

// The positions a read may start and end at: sector boundaries, just
// beside them, inside a sector, and past the end.
// clang-format off
const std::pair<uint64_t, size_t> Reads[] = {
    {0, 1},     {0, 2048},   {1, 2047},   {2047, 2},      {2048, 2048},  {3000, 10000},
    {4095, 1},  {0, 40960},  {100, 200000}, {38911, 5000}, {40959, 1},   {40960, 1},
    {81920, 10},
};
// clang-format on

// Every layout a disc's sectors take in a file gives the same user data,
// wherever a read starts and ends, and as many bytes as the file holds.
TEST(SectorSourceTest, EveryLayoutGivesTheUserData) {
  const std::string Iso = PatternedSectors(20);
  struct TCase {
    const char* Label;
    std::string File;
    TPlace Place;
    bool WholeSectors;
  };
  // clang-format off
  const TCase Cases[] = {
      {"2048-byte sectors", Iso, {CookedMode1, 0}, false},
      {"2048-byte sectors on a drive", Iso, {CookedMode1, 0}, true},
      {"2048-byte sectors after another track", std::string(5 * 2048, 'x') + Iso, {CookedMode1, 10240},
       false},
      {"MODE1/2352", WrapAsRaw(Iso, TRawFormat::Mode1), {RawMode1, 0}, false},
      {"MODE2/2352 form 1", WrapAsRaw(Iso, TRawFormat::Mode2Form1), {RawMode2, 0}, false},
      {"MODE1/2352 with the pregap", WrapAsRaw(Iso, TRawFormat::Mode1, true),
       {RawMode1, 150 * 2352}, false},
      {"MODE1 with subchannel", WrapAsRaw(Iso, TRawFormat::Mode1Subchannel), {Mode1Subchannel, 0}, false},
      {"MODE2 with subchannel and pregap", WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, true),
       {Mode2Subchannel, 150 * 2448}, false},
      {"MODE2/2336", WrapAsRaw(Iso, TRawFormat::Mode2Headerless), {HeaderlessMode2, 0}, false},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::unique_ptr<TSectorSource> Sectors = TrackIn(Case.File, Case.Place, Case.WholeSectors);
    EXPECT_EQ(Sectors->Size(), Iso.size());
    for (const auto& [Offset, Count] : Reads) {
      SCOPED_TRACE(std::to_string(Offset) + " " + std::to_string(Count));
      const std::string Expected = Offset < Iso.size() ? Iso.substr(Offset, Count) : "";
      EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, Offset, Count), Expected));
      EXPECT_EQ(Sectors->LastReadError(), "");
    }
  }
}

// A file that ends inside a sector holds the part of its user data that
// is there: none when it ends in the sync pattern, header or subheader,
// all of it when it ends in the error correction after the user data.
TEST(SectorSourceTest, CutFilesHoldWhatIsThere) {
  const std::string Iso = PatternedSectors(20);
  const std::string Mode1 = WrapAsRaw(Iso, TRawFormat::Mode1);
  const std::string Mode2 = WrapAsRaw(Iso, TRawFormat::Mode2Form1);
  const std::string Headerless = WrapAsRaw(Iso, TRawFormat::Mode2Headerless);
  struct TCase {
    const char* Label;
    std::string File;
    TPlace Place;
    uint64_t Held;
  };
  // clang-format off
  const TCase Cases[] = {
      {"2048-byte sectors, inside a sector", Iso.substr(0, 5000), {CookedMode1, 0}, 5000},
      {"2048-byte sectors, before the start", Iso.substr(0, 1000), {CookedMode1, 2048}, 0},
      {"raw, between sectors", Mode1.substr(0, 7 * 2352), {RawMode1, 0}, 7 * 2048},
      {"raw, in the header", Mode1.substr(0, 7 * 2352 + 10), {RawMode1, 0}, 7 * 2048},
      {"raw, in the user data", Mode1.substr(0, 7 * 2352 + 16 + 100), {RawMode1, 0},
       7 * 2048 + 100},
      {"raw, in the error correction", Mode1.substr(0, 7 * 2352 + 2100), {RawMode1, 0}, 8 * 2048},
      {"mode 2, in the subheader", Mode2.substr(0, 3 * 2352 + 20), {RawMode2, 0}, 3 * 2048},
      {"mode 2, in the user data", Mode2.substr(0, 3 * 2352 + 30), {RawMode2, 0}, 3 * 2048 + 6},
      {"2336, in the user data", Headerless.substr(0, 2 * 2336 + 9), {HeaderlessMode2, 0}, 2 * 2048 + 1},
      {"raw, before the first sector", Mode1.substr(0, 2000), {RawMode1, 150 * 2352}, 0},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::unique_ptr<TSectorSource> Sectors = TrackIn(Case.File, Case.Place);
    EXPECT_EQ(Sectors->Size(), Case.Held);
    const uint64_t Start = Case.Place.Offset / Case.Place.Format.FrameSize() * 2048;
    const std::string Expected = Iso.substr(std::min<uint64_t>(Start, Iso.size()), Case.Held);
    EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, 0, Iso.size()), Expected));
    EXPECT_EQ(ReadSectors(*Sectors, Case.Held, 1), "");
    EXPECT_EQ(Sectors->LastReadError(), "");
  }
}

// A drive is read in whole sectors on sector boundaries only, whatever
// part of them is asked for; the sectors a read covers whole go straight
// into the caller's buffer in one read.
TEST(SectorSourceTest, DrivesAreReadInWholeSectors) {
  const std::string Iso = PatternedSectors(20);
  auto Log = std::make_shared<TReadLog>();
  TReadLog& FileReads = *Log;
  std::unique_ptr<TSectorSource> Sectors =
      TrackIn(std::make_shared<TMemoryFile>(Iso, std::vector<TByteRange>{}, Log),
              TPlace{CookedMode1, 0}, true);
  for (const auto& [Offset, Count] : Reads) {
    SCOPED_TRACE(std::to_string(Offset) + " " + std::to_string(Count));
    FileReads.clear();
    ASSERT_TRUE(SameBytes(ReadSectors(*Sectors, Offset, Count),
                          Offset < Iso.size() ? Iso.substr(Offset, Count) : ""));
    for (const auto& [At, Length] : FileReads) {
      EXPECT_EQ(At % 2048, 0u) << At;
      EXPECT_EQ(Length % 2048, 0u) << Length;
    }
  }
  FileReads.clear();
  ReadSectors(*Sectors, 100, 10 * 2048);
  EXPECT_EQ(FileReads, (TReadLog{{0, 2048}, {2048, 9 * 2048}, {10 * 2048, 2048}}));
}

// A track placed at its disc address: its first sector is block Base,
// and nothing before it is held. Raw sectors name their addresses in
// their headers; other layouts have none.
TEST(SectorSourceTest, TracksLieAtTheirDiscAddress) {
  const std::string Iso = PatternedSectors(20);
  constexpr uint32_t Base = 11700;
  constexpr uint64_t BaseByte = uint64_t(Base) * 2048;
  struct TCase {
    const char* Label;
    std::string File;
    TPlace Place;
    bool Headers;
  };
  // clang-format off
  const TCase Cases[] = {
      {"2048-byte sectors", Iso, {CookedMode1, 0, Base}, false},
      {"MODE1/2352 after audio", std::string(300 * 2352, 'a') +
           WrapAsRaw(Iso, TRawFormat::Mode1, false, Base), {RawMode1, 300 * 2352, Base}, true},
      {"MODE2 with subchannel", WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, false, Base),
       {Mode2Subchannel, 0, Base}, true},
      {"MODE2/2336", WrapAsRaw(Iso, TRawFormat::Mode2Headerless), {HeaderlessMode2, 0, Base}, false},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::unique_ptr<TSectorSource> Sectors = TrackIn(Case.File, Case.Place);
    EXPECT_EQ(Sectors->Size(), BaseByte + Iso.size());
    EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, BaseByte + 3000, 9000), Iso.substr(3000, 9000)));
    EXPECT_EQ(ReadSectors(*Sectors, BaseByte - 2048, 4096), "");
    // Only sectors of user data alone are read past the cache; raw ones
    // are read and checked frame by frame.
    EXPECT_EQ(Sectors->Unit(), (TFailureUnit{2048, Case.Place.Format == CookedMode1}));
    EXPECT_EQ(Sectors->HeldFrom(BaseByte + 100), Iso.size() - 100);
    EXPECT_EQ(Sectors->HeldFrom(BaseByte - 1), 0u);
    EXPECT_EQ(Sectors->HeaderAddress(Base + 7),
              Case.Headers ? std::optional<uint32_t>(Base + 7) : std::nullopt);
    EXPECT_EQ(Sectors->HeaderAddress(Base - 1), std::nullopt);
  }
}

// Tracks joined: each block is read from the track that holds it, up to
// the end of that track; between tracks nothing is held, and a read stops
// there.
TEST(SectorSourceTest, JoinedTracksHoldTheirBlocksOnly) {
  const std::string First = PatternedSectors(10), Second = PatternedSectors(6).substr(2048);
  std::vector<TTrackSectors> Tracks;
  // The first track's file holds two sectors more than the track.
  Tracks.push_back(
      {TrackIn(WrapAsRaw(First + std::string(2 * 2048, 'x'), TRawFormat::Mode1), {RawMode1, 0}), 0,
       10});
  Tracks.push_back({TrackIn(Second, {CookedMode1, 0, 100}), 100});
  std::unique_ptr<TSectorSource> Disc = JoinTracks(std::move(Tracks));
  EXPECT_EQ(Disc->Size(), 105u * 2048);
  EXPECT_TRUE(SameBytes(ReadSectors(*Disc, 0, 40960), First));
  EXPECT_TRUE(SameBytes(ReadSectors(*Disc, 9 * 2048, 8192), First.substr(9 * 2048)));
  EXPECT_EQ(ReadSectors(*Disc, 50 * 2048, 1), "");
  EXPECT_TRUE(SameBytes(ReadSectors(*Disc, 101 * 2048 + 5, 100000), Second.substr(2048 + 5)));
  EXPECT_EQ(Disc->HeldFrom(4 * 2048), 6u * 2048);
  EXPECT_EQ(Disc->HeldFrom(10 * 2048), 0u);
  EXPECT_EQ(Disc->HeldFrom(100 * 2048), 5u * 2048);
  EXPECT_EQ(Disc->HeaderAddress(3), std::optional<uint32_t>(3));
  EXPECT_EQ(Disc->HeaderAddress(102), std::nullopt);
  EXPECT_EQ(Disc->LastReadError(), "");
  // Past the cache only where every track can be: the raw one cannot.
  EXPECT_EQ(Disc->Unit(), (TFailureUnit{2048, false}));
}

// A read that fails stops where it failed and says why; one that meets
// the end of the file says nothing.
TEST(SectorSourceTest, FailedReadsGiveTheReason) {
  const std::string Iso = PatternedSectors(20);
  const uint64_t FailAt = 5 * 2048 + 300;
  struct TCase {
    const char* Label;
    std::string File;
    TPlace Place;
    bool WholeSectors;
    uint64_t FailAt;   // in the file
    uint64_t ReadsTo;  // in the user data
  };
  // clang-format off
  const TCase Cases[] = {
      {"2048-byte sectors", Iso, {CookedMode1, 0}, false, FailAt, FailAt},
      {"a drive", Iso, {CookedMode1, 0}, true, FailAt, FailAt},
      {"raw", WrapAsRaw(Iso, TRawFormat::Mode1), {RawMode1, 0}, false, 5 * 2352 + 316,
       5 * 2048 + 300},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    std::unique_ptr<TSectorSource> Sectors =
        TrackIn(std::make_shared<TMemoryFile>(Case.File, std::vector<TByteRange>{{Case.FailAt}}),
                Case.Place, Case.WholeSectors);
    EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, 0, Iso.size()), Iso.substr(0, Case.ReadsTo)));
    EXPECT_EQ(Sectors->LastReadError(), std::strerror(EIO));
    EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, 0, 100), Iso.substr(0, 100)));
    EXPECT_EQ(Sectors->LastReadError(), "");
  }
}

// Raw sectors are checked as they are read: damage their parity mends is
// mended and each such sector counted once, however often it is read;
// damage beyond it ends a read at that sector, as a failed read does; the
// address in a header is no check.
TEST(SectorSourceTest, RawSectorsAreCheckedAsTheyAreRead) {
  const std::string Iso = PatternedSectors(12);
  constexpr size_t Bad = 5;  // the damaged sector
  struct TCase {
    const char* Label;
    TRawFormat Format;
    TPlace Place;
  };
  // clang-format off
  const TCase Cases[] = {
      {"MODE1/2352", TRawFormat::Mode1, {RawMode1, 0}},
      {"MODE2/2352 form 1", TRawFormat::Mode2Form1, {RawMode2, 0}},
      {"MODE2 with subchannel", TRawFormat::Mode2Form1Subchannel, {Mode2Subchannel, 0}},
      {"MODE2/2336", TRawFormat::Mode2Headerless, {HeaderlessMode2, 0}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::string Raw = WrapAsRaw(Iso, Case.Format, false, 0, true);
    const size_t Data = Bad * Case.Place.Format.FrameSize() + Case.Place.Format.DataOffset;

    std::string Mendable = Raw;
    Mendable[Data + 10] ^= 0x41;
    Mendable[Data + 1500] ^= 0x08;
    std::unique_ptr<TSectorSource> Mended = TrackIn(Mendable, Case.Place);
    for (int Pass = 0; Pass < 2; ++Pass) {
      EXPECT_TRUE(SameBytes(ReadSectors(*Mended, 0, Iso.size()), Iso));
      EXPECT_EQ(Mended->LastReadError(), "");
    }
    EXPECT_TRUE(SameBytes(ReadSectors(*Mended, Bad * 2048 + 9, 3), Iso.substr(Bad * 2048 + 9, 3)));
    EXPECT_EQ(Mended->CorrectedSectors(), 1u);

    std::string Lost = Raw;
    Lost.replace(Data, 2048, 2048, '\0');
    std::unique_ptr<TSectorSource> Damaged = TrackIn(Lost, Case.Place);
    EXPECT_TRUE(
        SameBytes(ReadSectors(*Damaged, 100, Iso.size()), Iso.substr(100, Bad * 2048 - 100)));
    EXPECT_EQ(Damaged->LastReadError(), DamagedSector);
    EXPECT_EQ(ReadSectors(*Damaged, Bad * 2048 + 7, 1), "");
    EXPECT_EQ(Damaged->LastReadError(), DamagedSector);
    EXPECT_TRUE(SameBytes(ReadSectors(*Damaged, (Bad + 1) * 2048, Iso.size()),
                          Iso.substr((Bad + 1) * 2048)));
    EXPECT_EQ(Damaged->LastReadError(), "");
    EXPECT_EQ(Damaged->CorrectedSectors(), 0u);

    // A header whose address disagrees with the sector's place, under an
    // EDC that holds: the data are right, whatever the address says.
    if (Case.Format == TRawFormat::Mode2Headerless) continue;
    std::string Moved = Raw;
    uint8_t* Frame = reinterpret_cast<uint8_t*>(Moved.data() + Bad * Case.Place.Format.FrameSize());
    Frame[HeaderAddressOffset + 1] ^= 0x01;
    EncodeRawSector(Frame, Case.Place.Format.Kind == TTrackKind::Mode1 ? TRawSectorKind::Mode1
                                                                       : TRawSectorKind::Mode2);
    std::unique_ptr<TSectorSource> Kept = TrackIn(Moved, Case.Place);
    EXPECT_TRUE(SameBytes(ReadSectors(*Kept, 0, Iso.size()), Iso));
    EXPECT_EQ(Kept->LastReadError(), "");
    EXPECT_EQ(Kept->CorrectedSectors(), 0u);
  }
}

// A track spread over extents: its pregap held in the first extent passed
// over, sectors that no file holds read as zeros, a second file where the
// first ends, and an extent whose file could not be opened holding
// nothing, so that reads stop before it.
TEST(SectorSourceTest, TracksOfSeveralExtents) {
  const std::string Data = PatternedSectors(9);
  auto Sectors = [&Data](size_t First, size_t Count) {
    return Data.substr(First * 2048, Count * 2048);
  };
  const std::string Zeros(2 * 2048, '\0');
  TLayoutTrack Track;
  Track.Format = RawMode1;
  Track.PregapHeld = 2;
  // File 0: 2 sectors of pregap, then sectors 0-2; nothing holds sectors
  // 3 and 4; file 1: sectors 5-8 from its sector 1 on; file 2 was not
  // opened.
  Track.Extents = {{0, 0, 5}, {NoFile, 0, 2}, {1, 2352, 4}, {2, 0, ToFileEnd}};
  const std::string Pregap = WrapAsRaw(std::string(2 * 2048, 'p'), TRawFormat::Mode1);
  const std::vector<std::shared_ptr<TSourceFile>> Files = {
      std::make_shared<TMemoryFile>(Pregap + WrapAsRaw(Sectors(0, 3), TRawFormat::Mode1)),
      std::make_shared<TMemoryFile>(
          WrapAsRaw(std::string(2048, 'x') + Sectors(5, 4), TRawFormat::Mode1)),
      nullptr};
  EXPECT_EQ(Track.Length(), ToFileEnd);
  std::unique_ptr<TSectorSource> Read = MakeTrackSectors(Track, Files, 100);
  const std::string Expected = Sectors(0, 3) + Zeros + Sectors(5, 4);
  EXPECT_TRUE(SameBytes(ReadSectors(*Read, 100 * 2048, 20 * 2048), Expected));
  EXPECT_TRUE(SameBytes(ReadSectors(*Read, 102 * 2048 + 7, 3 * 2048),
                        Expected.substr(2 * 2048 + 7, 3 * 2048)));
  EXPECT_EQ(Read->HeldFrom(100 * 2048), Expected.size());
  // Block 106 is file 1's frame 2, whose header names block 2.
  EXPECT_EQ(Read->HeaderAddress(106), std::optional<uint32_t>(2));
  EXPECT_EQ(Read->LastReadError(), "");
}

// What one failure costs in a track: the disc's sector of 2048 bytes, read
// past the cache where its file can be and its unit divides the sectors as
// they lie in it.
TEST(SectorSourceTest, TrackUnitsFromTheirFiles) {
  struct TCase {
    const char* Label;
    TFailureUnit File;
    TPlace Place;
    bool PastCache;
  };
  // clang-format off
  const TCase Cases[] = {
      {"a CD drive's sectors", {2048, true}, {CookedMode1, 0}, true},
      {"a device of 512-byte sectors", {512, true}, {CookedMode1, 0}, true},
      {"a track after another on such a device", {512, true}, {CookedMode1, 5 * 2048}, true},
      {"a track off the device's sectors", {512, true}, {CookedMode1, 1000}, false},
      {"a device of 4096-byte sectors", {4096, true}, {CookedMode1, 0}, false},
      {"an image file's pages", {4096, false}, {CookedMode1, 0}, false},
      {"raw sectors on a drive", {2048, true}, {RawMode1, 0}, false},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const TFailureUnit Expected{2048, Case.PastCache};
    EXPECT_EQ(TrackFailureUnit(Case.File, Case.Place.Format, Case.Place.Offset), Expected);
    auto File = std::make_shared<TMemoryFile>(PatternedSectors(8));
    File->SetFailureUnit(Case.File);
    EXPECT_EQ(TrackIn(File, Case.Place)->Unit(), Expected);
  }
}

}  // namespace
