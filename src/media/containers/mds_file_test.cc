#include "media/containers/mds_file.h"

#include <gtest/gtest.h>

#include "media/disc_testing.h"
#include "media/image_formats_testing.h"

namespace {

// A track's block as an MDS holds it: mode, subchannel, point (the track's
// number, or A0 to A2), sector size, first sector's address, offset in the
// data file.
struct TBlock {
  unsigned Mode, Subchannel, Point, SectorSize;
  uint32_t Address = 0;
  uint64_t Offset = 0;
  uint32_t Length = 0;
};

// An MDS of sessions of blocks, written from the layout: the header, the
// session blocks at 88, then each session's track blocks, an extra block
// a track (pregap, length), one footer (the name's offset, whether it is
// UTF-16) and the name. Where a number is given, it replaces the field at
// that byte, to damage the descriptor.
std::string Mds(const std::vector<std::vector<TBlock>>& Sessions, const std::string& Name = "*.mdf",
                bool Wide = false, std::vector<std::pair<size_t, uint32_t>> Damage = {}) {
  size_t Blocks = 0;
  for (const auto& Session : Sessions) Blocks += Session.size();
  const size_t TracksAt = 88 + 24 * Sessions.size(), ExtrasAt = TracksAt + 80 * Blocks;
  const size_t FooterAt = ExtrasAt + 8 * Blocks;
  TFixtureBytes Mds;
  Mds.Text("MEDIA DESCRIPTOR").U8(1).U8(5).Le(0, 2).Le(Sessions.size(), 2).Zeros(58);
  Mds.Le(88, 4).Le(0, 4);
  size_t At = TracksAt;
  for (size_t S = 0; S < Sessions.size(); ++S) {
    Mds.Le(uint32_t(-150), 4).Le(0, 4).Le(S + 1, 2).U8(unsigned(Sessions[S].size())).U8(0);
    Mds.Le(1, 2).Le(1, 2).Le(0, 4).Le(At, 4);
    At += 80 * Sessions[S].size();
  }
  TFixtureBytes Extras;
  size_t Block = 0;
  for (const auto& Session : Sessions)
    for (const TBlock& Track : Session) {
      Mds.U8(Track.Mode).U8(Track.Subchannel).U8(0x14).U8(0).U8(Track.Point).Zeros(7);
      Mds.Le(ExtrasAt + 8 * Block++, 4).Le(Track.SectorSize, 2).Zeros(18).Le(Track.Address, 4);
      Mds.Le(Track.Offset, 8).Le(1, 4).Le(FooterAt, 4).Zeros(24);
      Extras.Le(150, 4).Le(Track.Length, 4);
    }
  Mds.Text(Extras.Bytes).Le(FooterAt + 16, 4).Le(Wide, 4).Zeros(8);
  for (const char C : Name)
    if (Wide)
      Mds.Le(uint8_t(C), 2);
    else
      Mds.U8(uint8_t(C));
  Mds.Zeros(Wide ? 2 : 1);
  for (const auto& [Byte, Value] : Damage)
    for (int I = 0; I < 4; ++I) Mds.Bytes[Byte + I] = char(Value >> (8 * I));
  return Mds.Bytes;
}

const std::vector<TBlock> LeadIn = {{0, 0, 0xA0, 0}, {0, 0, 0xA1, 0}, {0, 0, 0xA2, 0}};

std::vector<TBlock> With(std::vector<TBlock> Tracks) {
  Tracks.insert(Tracks.begin(), LeadIn.begin(), LeadIn.end());
  return Tracks;
}

TLayoutTrack Track(unsigned Number, const TTrackFormat& Format, uint64_t Offset, uint64_t Sectors,
                   uint32_t Address) {
  return ExpectedTrack(Number, Format, Offset, Sectors, Address);
}

// Each kind of track, by its mode's low nibble, its sector size and its
// subchannel byte; the lead-in's points are no tracks; "*.mdf" is the
// descriptor's own name with ".mdf", and a name in UTF-16 is read as
// UTF-8.
TEST(MdsFileTest, ReadsTheDescriptorIntoALayout) {
  const TTrackFormat Mode2Cooked{TTrackKind::Mode2Form1, 2048, 0, 0};
  struct TCase {
    const char* Label;
    std::string File;
    TDiscLayout Layout;
  };
  const TCase Cases[] = {
      {"mode 1 in 2048-byte sectors", Mds({With({{0xAA, 0, 1, 2048, 0, 0, 300}})}),
       ExpectedLayout({"My Disc.mdf"}, {{1, {Track(1, CookedMode1, 0, 300, 0)}}})},
      {"audio, then mode 2 form 1 with subchannel, a name in UTF-16",
       Mds({With({{0xA9, 0, 1, 2352, 0, 0, 300}, {0xEC, 0x08, 2, 2448, 450, 300 * 2352, 40}})},
           "Disc \xE9.MDF", true),
       ExpectedLayout({"Disc \xC3\xA9.MDF"},
                      {{1,
                        {Track(1, RawAudio, 0, 300, 0),
                         Track(2, WithSubchannel(RawMode2, 96), 300 * 2352, 40, 450)}}})},
      {"two sessions: mode 1 raw, mode 2 in 2048 and in 2336 bytes",
       Mds({With({{0x02, 0, 1, 2352, 0, 0, 100}}),
            With({{0xAC, 0, 2, 2048, 11500, 100 * 2352, 20},
                  {0xAB, 0, 3, 2336, 11670, 100 * 2352 + 20 * 2048, 5}})}),
       ExpectedLayout({"My Disc.mdf"},
                      {{1, {Track(1, RawMode1, 0, 100, 0)}},
                       {2,
                        {Track(2, Mode2Cooked, 100 * 2352, 20, 11500),
                         Track(3, HeaderlessMode2, 100 * 2352 + 20 * 2048, 5, 11670)}}})},
      {"a form 2 track and a sector size no CD has are no data tracks",
       Mds({With({{0xAD, 0, 1, 2352, 0, 0, 10},
                  {0xAA, 0, 2, 2000, 0, 0, 10},
                  {0xAA, 0, 3, 2048, 0, 0, 10}})}),
       ExpectedLayout({"My Disc.mdf"}, {{1, {Track(3, CookedMode1, 0, 10, 0)}}})},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadMdsFile, Case.File, "My Disc.mds"), Reads(Case.Layout));
  }
}

// Every block, count and name is bounded by the file: damage is said.
TEST(MdsFileTest, SaysWhatIsDamaged) {
  const std::vector<std::vector<TBlock>> One = {With({{0xAA, 0, 1, 2048, 0, 0, 300}})};
  const size_t TrackBlock = 88 + 24 + 3 * 80;  // the track's, after the lead-in's
  struct TCase {
    const char* Label;
    std::string File;
    std::string Error;
  };
  std::string Version2 = Mds(One);
  Version2[16] = 2;
  const TCase Cases[] = {
      {"version 2", Version2, "the MDS file is of version 2, which tolvane does not read"},
      {"a header cut short", Mds(One).substr(0, 60),
       "the MDS file cannot be read: its header is cut short"},
      {"no session", Mds(One, "*.mdf", false, {{20, 0}}),
       "the MDS file cannot be read: it counts no sessions or too many"},
      {"65535 sessions", Mds(One, "*.mdf", false, {{20, 0xFFFF}}),
       "the MDS file cannot be read: it counts no sessions or too many"},
      {"session blocks outside", Mds(One, "*.mdf", false, {{80, 0xFFFFFFF0}}),
       "the MDS file cannot be read: its session blocks lie outside the file"},
      {"track blocks outside", Mds(One, "*.mdf", false, {{88 + 20, 100000}}),
       "the MDS file cannot be read: the track blocks of session 1 lie outside the file"},
      {"an extra block outside", Mds(One, "*.mdf", false, {{TrackBlock + 12, 0x7FFFFFFF}}),
       "the MDS file cannot be read: the extra block of track 1 lies outside the file"},
      {"a footer outside", Mds(One, "*.mdf", false, {{TrackBlock + 52, 0x7FFFFFFF}}),
       "the MDS file cannot be read: the footer of track 1 lies outside the file"},
      {"no file", Mds(One, "*.mdf", false, {{TrackBlock + 48, 0}}),
       "the MDS file cannot be read: track 1 names no data file"},
      {"a name without its end", Mds(One).substr(0, Mds(One).size() - 1),
       "the MDS file cannot be read: the data file's name of track 1 is damaged"},
      {"audio only", Mds({With({{0xA9, 0, 1, 2352, 0, 0, 300}})}),
       "the MDS file has no data track"},
      {"no signature", "MEDIA DESCRIPTIO" + Mds(One).substr(16), ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadMdsFile, Case.File, "disc.mds"), Fails(Case.Error));
  }
}

}  // namespace
