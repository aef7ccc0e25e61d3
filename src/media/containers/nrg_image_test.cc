#include "media/containers/nrg_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/disc_testing.h"
#include "media/image_formats_testing.h"

namespace {

// A file of Size bytes that holds zeros but for its last bytes, Tail: an
// image whose sectors do not matter to its reader.
class TTailFile : public TSourceFile {
 public:
  TTailFile(uint64_t Size, std::string Tail) : FileSize(Size), Tail(std::move(Tail)) {}
  uint64_t Size() const override { return FileSize; }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    if (Position >= FileSize) return 0;
    const size_t Got = size_t(std::min<uint64_t>(Count, FileSize - Position));
    const uint64_t TailAt = FileSize - Tail.size();
    for (size_t I = 0; I < Got; ++I)
      static_cast<char*>(Buffer)[I] = Position + I >= TailAt ? Tail[Position + I - TailAt] : '\0';
    return Got;
  }
  std::string LastReadError() const override { return ""; }
  TFailureUnit FailureUnit() const override { return {}; }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadAt(Position, Buffer, Count);
  }

 private:
  uint64_t FileSize;
  std::string Tail;
};

// The layout of an NRG's own file: its tracks, a session each.
TDiscLayout Own(std::vector<TLayoutSession> Sessions) {
  return ExpectedLayout({""}, std::move(Sessions));
}

// A track of the NRG: number, format, offset and sectors (the pregap held
// counted), the pregap held, its address where the cue sheet gives it.
TLayoutTrack Track(unsigned Number, const TTrackFormat& Format, uint64_t Offset, uint64_t Sectors,
                   uint32_t PregapHeld = 0, std::optional<uint32_t> Address = std::nullopt,
                   bool Uncertain = false) {
  return ExpectedTrack(Number, Format, Offset, Sectors, Address, PregapHeld, Uncertain);
}

// The chunks of an image Nero wrote (its disc at once, 2048-byte sectors,
// the older footer), as isodump's FORMATS.txt shows them: a cue sheet of
// four entries (the lead-in, track 1's index 0 and index 1 at 00:02:00,
// the lead-out), a table of one track (sector size 0x800, mode 0; pregap
// at 0, index 1 at 307,200, its end at 667,756,544, where the chunks
// begin), "END!" and "NERO" with that offset.
TEST(NrgImageTest, ReadsTheChunksNeroWrote) {
  const std::string Chunks =
      TFixtureBytes()
          .Hex(
              "43554553 00000020 41000000 00000000 41010000 00000000 41010100 00000200"
              "41aa0100 00722728 44414f49 00000034 00000034 00000000 00000000 00000000"
              "00000001 01010000 00000000 00000000 00000800 00000001 00000000 0004b000"
              "27cd2800 454e4421 00000000 4e45524f 27cd2800")
          .Bytes;
  TTailFile File(667756660, Chunks);
  TDiscLayout Layout;
  std::string Error;
  ASSERT_TRUE(ReadNrgImage(File, "acrobat5de.nrg", &Layout, &Error)) << Error;
  EXPECT_EQ(Layout, Own({{1, {Track(1, CookedMode1, 0, 667756544 / 2048, 150, 0)}}}));
}

// An image's track data of Sectors sectors of Size bytes, then Chain,
// then the footer Id naming where Chain begins.
std::string Image(uint64_t DataBytes, const std::string& Chain, bool Wide = true) {
  TFixtureBytes Bytes;
  Bytes.Zeros(DataBytes).Text(Chain).Text(Wide ? "NER5" : "NERO").Be(DataBytes, Wide ? 8 : 4);
  return Bytes.Bytes;
}

std::string Chunk(const char* Id, const std::string& Body) {
  return TFixtureBytes().Text(Id).Be(Body.size(), 4).Text(Body).Bytes;
}

// A disc-at-once table's head, and an entry of a track: sector size, mode
// code, the offsets of its pregap, index 1 and end.
std::string DaoHead(unsigned First, unsigned Tracks) {
  return TFixtureBytes()
      .Be(22 + Tracks * 42, 4)
      .Zeros(14)
      .Be(0, 2)
      .U8(First)
      .U8(First + Tracks - 1)
      .Bytes;
}
std::string DaoEntry(unsigned Size, unsigned Mode, uint64_t Pregap, uint64_t Start, uint64_t End,
                     bool Wide = true) {
  const int Width = Wide ? 8 : 4;
  return TFixtureBytes()
      .Zeros(12)
      .Be(Size, 2)
      .U8(Mode)
      .U8(0)
      .Be(0, 2)
      .Be(Pregap, Width)
      .Be(Start, Width)
      .Be(End, Width)
      .Bytes;
}
// A cue entry of a track's index at an LBA.
std::string CueEntry(unsigned Track, unsigned Index, int32_t Lba) {
  return TFixtureBytes().U8(0x41).U8(Track).U8(Index).U8(0).Be(uint32_t(Lba), 4).Bytes;
}
// A track-at-once entry: offset, length in bytes, mode code, start LBA.
std::string EtnEntry(uint64_t Offset, uint64_t Bytes, unsigned Mode, bool Wide = true) {
  const int Width = Wide ? 8 : 4;
  return TFixtureBytes().Be(Offset, Width).Be(Bytes, Width).Be(Mode, 4).Be(0, 4).Be(0, Width).Bytes;
}

// Each writing and footer, told from the chunks: a disc at once of audio
// then data (the addresses from the cue sheet, every pregap held), sessions
// of tracks written at once, a mode code that disagrees with its sector
// size (as some converters write them) or that no CD has.
TEST(NrgImageTest, ReadsEachWritingIntoALayout) {
  const uint64_t Audio = 2352, Data = 2048;
  const std::string MixedDisc =
      Chunk("CUEX", CueEntry(0, 0, -150) + CueEntry(1, 0, -150) + CueEntry(1, 1, 0) +
                        CueEntry(2, 0, 20) + CueEntry(2, 1, 170) + CueEntry(0xAA, 1, 180)) +
      Chunk("DAOX", DaoHead(1, 2) + DaoEntry(2352, 0x07, 0, 150 * Audio, 170 * Audio) +
                        DaoEntry(2048, 0x00, 170 * Audio, 170 * Audio + 150 * Data,
                                 170 * Audio + 160 * Data)) +
      Chunk("SINF", std::string("\0\0\0\2", 4)) + Chunk("END!", "");
  const std::string Sessions = Chunk("ETN2", EtnEntry(0, 20 * Data, 0x00)) +
                               Chunk("SINF", std::string("\0\0\0\1", 4)) +
                               Chunk("ETN2", EtnEntry(20 * Data, 30 * 2448, 0x0F) +
                                                 EtnEntry(20 * Data + 30 * 2448, 5 * 2336, 0x03)) +
                               Chunk("MTYP", std::string(4, '\0')) + Chunk("END!", "");
  const std::string OldSessions =
      Chunk("ETNF", EtnEntry(0, 20 * 2352, 0x06, false)) + Chunk("END!", "");
  const std::string OddModes =
      Chunk("DAOX", DaoHead(1, 2) + DaoEntry(2352, 0x00, 0, 0, 10 * 2352) +
                        DaoEntry(2336, 0x42, 10 * 2352, 10 * 2352, 10 * 2352 + 5 * 2336));
  const std::string OldDisc =
      Chunk("DAOI", TFixtureBytes().Be(52, 4).Zeros(14).Be(0, 2).U8(3).U8(3).Bytes +
                        DaoEntry(2048, 0x02, 0, 150 * Data, 160 * Data, false));
  struct TCase {
    const char* Label;
    std::string File;
    TDiscLayout Layout;
  };
  const TCase Cases[] = {
      {"audio, then data, at once", Image(170 * Audio + 160 * Data, MixedDisc),
       Own({{1,
             {Track(1, RawAudio, 0, 170, 150, 0),
              Track(2, CookedMode1, 170 * Audio, 160, 150, 170)}}})},
      {"two sessions track at once", Image(20 * Data + 30 * 2448 + 5 * 2336, Sessions),
       Own({{1, {Track(1, CookedMode1, 0, 20)}},
            {2,
             {Track(2, WithSubchannel(RawMode1, 96), 20 * Data, 30),
              Track(3, HeaderlessMode2, 20 * Data + 30 * 2448, 5)}}})},
      {"the older footer and list", Image(20 * 2352, OldSessions, false),
       Own({{1, {Track(1, RawMode2, 0, 20)}}})},
      {"the older table, no cue sheet, mode 2 in 2048-byte sectors",
       Image(160 * Data, OldDisc, false),
       Own({{1, {Track(3, TTrackFormat{TTrackKind::Mode2Form1, 2048, 0, 0}, 0, 160, 150)}}})},
      {"mode codes that say otherwise than the sector size, or nothing",
       Image(10 * 2352 + 5 * 2336, OddModes),
       Own({{1,
             {Track(1, RawMode1, 0, 10, 0, std::nullopt, true),
              Track(2, HeaderlessMode2, 10 * 2352, 5, 0, std::nullopt, true)}}})},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadNrgImage, Case.File), Reads(Case.Layout));
  }
}

// Damage is bounded by the file: a chunk whose length would lead a reader
// that counts in 32 bits back to itself (a chain that loops), one that
// runs past the footer, a footer that points outside the file, a table
// too short for its head or of more tracks than a session holds, more
// sessions than a disc holds, a track
// outside the image's data; and images without a track or a data track.
// A file without the footer is no NRG.
TEST(NrgImageTest, SaysWhatIsDamaged) {
  const std::string Track1 = DaoHead(1, 1) + DaoEntry(2048, 0, 0, 0, 20 * 2048);
  TFixtureBytes Loop;
  Loop.Text("CUEX").Be(0xFFFFFFF8, 4);
  std::string TooMany = DaoHead(1, 100), Sessions;
  for (int I = 0; I < 100; ++I) {
    TooMany += DaoEntry(2048, 0, 0, 0, 2048);
    Sessions += Chunk("ETN2", EtnEntry(0, 2048, 0));
  }
  struct TCase {
    const char* Label;
    std::string File;
    std::string Error;
  };
  const TCase Cases[] = {
      {"a chain that loops", Image(20 * 2048, Loop.Bytes + Chunk("DAOX", Track1)),
       "the NRG image's chunk \"CUEX\" at byte 40960 runs past its end"},
      {"a chunk past the footer", Image(2048, Chunk("DAOX", Track1).substr(0, 40)),
       "the NRG image's chunk \"DAOX\" at byte 2048 runs past its end"},
      {"a footer pointing outside",
       std::string(100, '\0') + "NER5" + std::string("\0\0\0\0\0\0\0\x70", 8),
       "the NRG image's chunks begin outside the file"},
      {"a table too short", Image(2048, Chunk("DAOX", std::string(10, '\0'))),
       "the NRG image's chunk \"DAOX\" is too short for its table"},
      {"more than 99 tracks", Image(2048, Chunk("DAOX", TooMany)),
       "the NRG image's chunk \"DAOX\" lists more than 99 tracks"},
      {"more than 99 sessions", Image(2048, Sessions), "the NRG image lists more than 99 sessions"},
      {"a track past its data", Image(10 * 2048, Chunk("DAOX", Track1)),
       "the NRG image's track 1 lies outside its data"},
      {"a list's track past its data", Image(2048, Chunk("ETN2", EtnEntry(1024, 2048, 0))),
       "the NRG image's track 1 lies outside its data"},
      {"no track", Image(2048, Chunk("END!", "")), "the NRG image lists no track"},
      {"audio only", Image(20 * 2352, Chunk("ETN2", EtnEntry(0, 20 * 2352, 0x07))),
       "the NRG image has no data track"},
      {"no footer", std::string(5000, 'N'), ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadNrgImage, Case.File), Fails(Case.Error));
  }
}

}  // namespace
