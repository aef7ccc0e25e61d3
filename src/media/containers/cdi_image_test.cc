#include "media/containers/cdi_image.h"

#include <gtest/gtest.h>

#include "media/disc_testing.h"
#include "media/image_formats_testing.h"

namespace {

// The header of a version 2 image of one session of one track, field by
// field as the layout gives them: a mode 1 track of 150 sectors of pregap
// and 20 of its own at LBA 0, read in 2048-byte sectors. Its fields at
// these bytes of it, to damage:
constexpr size_t PregapAt = 66, ModeAt = 80, TotalAt = 100, ReadModeAt = 120, MarkAt = 8;
std::string Header() {
  return TFixtureBytes()
      .Hex("0100")                   // sessions: 1
      .Hex("0100")                   // the session's tracks: 1
      .Hex("00000000")               // no extra data follow
      .Hex("0000010000 00FFFFFFFF")  // the track's mark
      .Hex("0000010000 00FFFFFFFF")  // again
      .Zeros(4)                      //
      .Hex("08")
      .Text("disc.cdi")  // the file's name
      .Zeros(19)         //
      .Hex("00000000")   // no DiscJuggler 4 data follow
      .Zeros(2)          //
      .Hex("96000000")   // pregap: 150
      .Hex("14000000")   // length: 20
      .Zeros(6)          //
      .Hex("01000000")   // mode 1
      .Zeros(12)         //
      .Hex("00000000")   // start: LBA 0
      .Hex("AA000000")   // total length: 170
      .Zeros(16)         //
      .Hex("00000000")   // read mode 0: 2048-byte sectors
      .Zeros(29)         //
      .Zeros(12)         // the session's end
      .Bytes;
}

// The track's 170 sectors, the header, the version and where the header
// lies; Header may be damaged at a byte of it.
std::string Image(std::string Head = Header(), uint32_t Version = 0x80000004,
                  std::optional<uint32_t> Offset = std::nullopt) {
  const uint64_t At = 170 * 2048;
  return TFixtureBytes()
      .Zeros(At)
      .Text(Head)
      .Le(Version, 4)
      .Le(Offset.value_or(uint32_t(At)), 4)
      .Bytes;
}

std::string Damaged(size_t At, uint32_t Value) {
  std::string Head = Header();
  for (int I = 0; I < 4; ++I) Head[At + I] = char(Value >> (8 * I));
  return Head;
}

// The layout of a CDI's own file: its tracks, each with its pregap held.
TDiscLayout Own(std::vector<TLayoutSession> Sessions) {
  return ExpectedLayout({""}, std::move(Sessions));
}

// The header written from the layout, and the later versions (with every
// extra field their tracks may carry, as the fixture maker writes them):
// each track from its pregap on, after the track before.
TEST(CdiImageTest, ReadsTheHeaderIntoALayout) {
  EXPECT_EQ(ReadAsContainer(ReadCdiImage, Image()),
            Reads(Own({{1, {ExpectedTrack(1, CookedMode1, 0, 170, 0, 150)}}})));

  const TTrackFormat Q = WithSubchannel(RawMode2, 16);
  const TFixtureDisc Disc = {{AudioTrack(40, 0)},
                             {DataTrack(std::string(30 * 2048, 'D'), Q, 11590)}};
  for (const TCdiVersion Version : {TCdiVersion::Three, TCdiVersion::ThreeAndHalf}) {
    EXPECT_EQ(ReadAsContainer(ReadCdiImage, FixtureBytes(MakeCdi(Disc, Version).front())),
              Reads(Own({{1, {ExpectedTrack(1, RawAudio, 0, 190, 0, 150)}},
                         {2, {ExpectedTrack(2, Q, 190 * 2352, 180, 11590, 150)}}})));
  }
}

// The header is read where it says and only there: damage is said. A file
// whose last bytes name no version is no CDI.
TEST(CdiImageTest, SaysWhatIsDamaged) {
  struct TCase {
    const char* Label;
    std::string File;
    std::string Error;
  };
  const TCase Cases[] = {
      {"a header offset outside the file", Image(Header(), 0x80000004, 0x7FFFFFFF),
       "the CDI image cannot be read: its header lies outside the file"},
      {"a header cut short", Image(Header().substr(0, 90)),
       "the CDI image cannot be read: its header is cut short"},
      {"no session", Image(Damaged(0, 0)),
       "the CDI image cannot be read: it counts no sessions or too many"},
      {"a session of 300 tracks", Image(Damaged(0, 0x012C0001)),
       "the CDI image cannot be read: a session counts too many tracks"},
      {"no track mark", Image(Damaged(MarkAt, 0)),
       "the CDI image cannot be read: the header of track 1 has no track marks"},
      {"an unknown read mode", Image(Damaged(ReadModeAt, 7)),
       "the CDI image cannot be read: track 1 has an unknown read mode"},
      {"a track past the image's data", Image(Damaged(TotalAt, 171)),
       "the CDI image cannot be read: track 1 lies outside the image's data"},
      {"a pregap longer than the track", Image(Damaged(PregapAt, 171)),
       "the CDI image cannot be read: track 1 lies outside the image's data"},
      {"audio in 2048-byte sectors", Image(Damaged(ModeAt, 0)), "the CDI image has no data track"},
      {"another version", Image(Header(), 0x80000007), ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadCdiImage, Case.File), Fails(Case.Error));
  }
}

}  // namespace
