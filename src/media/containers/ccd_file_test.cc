#include "media/containers/ccd_file.h"

#include <gtest/gtest.h>

#include "media/disc_testing.h"
#include "media/image_formats_testing.h"

namespace {

const char Head[] =
    "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
    "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";

// An [Entry] of the table of contents as CloneCD writes it: its session,
// point, control, the PMSF of its address and the PLBA (left out when
// empty).
std::string Entry(int Number, int Session, const char* Point, const char* Control, int PMin,
                  int PSec, int PFrame, const std::string& Plba) {
  std::string Text =
      "[Entry " + std::to_string(Number) + "]\r\nSession=" + std::to_string(Session) +
      "\r\nPoint=" + Point + "\r\nADR=0x01\r\nControl=" + Control +
      "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=" +
      std::to_string(PMin) + "\r\nPSec=" + std::to_string(PSec) +
      "\r\nPFrame=" + std::to_string(PFrame) + "\r\n";
  return Plba.empty() ? Text : Text + "PLBA=" + Plba + "\r\n";
}

std::string TrackMode(int Number, int Mode, int Index1) {
  return "[TRACK " + std::to_string(Number) + "]\r\nMODE=" + std::to_string(Mode) +
         "\r\nINDEX 1=" + std::to_string(Index1) + "\r\n";
}

// One session: the lead-in's points, its lead-out at 00:29:33 (2058), a
// data track from 0.
const std::string OneDataTrack = std::string(Head) + Entry(0, 1, "0xa0", "0x04", 1, 0, 0, "4350") +
                                 Entry(1, 1, "0xa1", "0x04", 1, 0, 0, "4350") +
                                 Entry(2, 1, "0xa2", "0x04", 0, 29, 33, "2058") +
                                 Entry(3, 1, "0x01", "0x04", 0, 2, 0, "0") + TrackMode(1, 1, 0);

// A track of the IMG: its data tracks' formats are the MODE's, which the
// opener may find otherwise.
TLayoutTrack Track(unsigned Number, const TTrackFormat& Format, uint64_t Offset, uint64_t Sectors,
                   uint32_t Address) {
  return ExpectedTrack(Number, Format, Offset, Sectors, Address, 0,
                       Format.Kind != TTrackKind::Audio);
}

TDiscLayout Image(std::vector<TLayoutSession> Sessions) {
  return ExpectedLayout({"My Disc.img"}, std::move(Sessions));
}

// The tracks from the entries, each up to the next one of its session or
// its lead-out, back to back in the IMG, the gaps between sessions left
// out; the MODE of a track's section; an entry without its PLBA by its
// PMSF; keys in any case, a byte order mark, lines without CR.
TEST(CcdFileTest, ReadsTheEntriesIntoALayout) {
  const std::string EnhancedCd =
      std::string(Head) + Entry(0, 1, "0xa0", "0x00", 1, 0, 0, "4350") +
      Entry(1, 1, "0xa2", "0x00", 0, 6, 0, "300") + Entry(2, 1, "0x01", "0x00", 0, 2, 0, "0") +
      Entry(3, 1, "0x02", "0x00", 0, 4, 50, "") + Entry(4, 2, "0xa0", "0x04", 3, 0, 0, "") +
      Entry(5, 2, "0xa2", "0x04", 2, 38, 0, "11700") +
      Entry(6, 2, "0x03", "0x04", 2, 38, 0, "11550") + TrackMode(3, 2, 11550);
  std::string Lower = "\xEF\xBB\xBF" + OneDataTrack;
  for (size_t At = Lower.find("\r\n"); At != std::string::npos; At = Lower.find("\r\n", At))
    Lower.erase(At, 1);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  struct TCase {
    const char* Label;
    std::string Text;
    TDiscLayout Layout;
  };
  const TCase Cases[] = {
      {"a data track", OneDataTrack, Image({{1, {Track(1, RawMode1, 0, 2058, 0)}}})},
      {"audio, then a mode 2 track in a session of its own", EnhancedCd,
       Image({{1, {Track(1, RawAudio, 0, 200, 0), Track(2, RawAudio, 200 * 2352, 100, 200)}},
              {2, {Track(3, RawMode2, 300 * 2352, 150, 11550)}}})},
      {"lower case, no CR, a byte order mark", Lower,
       Image({{1, {Track(1, RawMode1, 0, 2058, 0)}}})},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadCcdFile, Case.Text, "My Disc.ccd"), Reads(Case.Layout));
  }
}

TEST(CcdFileTest, SaysWhatCannotBeRead) {
  std::string Scrambled = OneDataTrack;
  Scrambled.replace(Scrambled.find("DataTracksScrambled=0"), 21, "DataTracksScrambled=1");
  const std::string NoLeadOut = std::string(Head) + Entry(3, 1, "0x01", "0x04", 0, 2, 0, "0");
  const std::string Backwards = std::string(Head) + Entry(2, 1, "0xa2", "0x04", 0, 2, 0, "0") +
                                Entry(3, 1, "0x01", "0x04", 0, 3, 0, "75");
  const std::string Far = std::string(Head) + Entry(2, 1, "0xa2", "0x04", 0, 2, 0, "9999999999") +
                          Entry(3, 1, "0x01", "0x04", 0, 2, 0, "0");
  const std::string Audio = std::string(Head) + Entry(2, 1, "0xa2", "0x00", 0, 29, 33, "2058") +
                            Entry(3, 1, "0x01", "0x00", 0, 2, 0, "0");
  struct TCase {
    const char* Label;
    std::string Text;
    std::string Error;
  };
  const TCase Cases[] = {
      {"scrambled data tracks", Scrambled,
       "the CCD file says its data tracks are scrambled, which tolvane cannot read"},
      {"no lead-out", NoLeadOut, "the CCD file's session 1 has no lead-out entry"},
      {"a track that ends before it begins", Backwards,
       "the CCD file's track 1 ends before it begins"},
      {"a lead-out beyond any disc", Far, "the CCD file's track 1 lies beyond any disc"},
      {"audio only", Audio, "the CCD file has no data track"},
      {"another first section", "[Disc]\r\n" + OneDataTrack, ""},
      {"a zero byte", OneDataTrack + std::string(1, '\0'), ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(ReadAsContainer(ReadCcdFile, Case.Text, "disc.ccd"), Fails(Case.Error));
  }
}

}  // namespace
