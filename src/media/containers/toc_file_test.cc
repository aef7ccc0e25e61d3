#include "media/containers/toc_file.h"

#include <gtest/gtest.h>

#include "media/disc_testing.h"

namespace {

// A track of a TOC: its number, format, pregap held and extents.
TLayoutTrack Track(unsigned Number, const TTrackFormat& Format, std::vector<TTrackExtent> Extents,
                   uint32_t PregapHeld = 0) {
  TLayoutTrack Made;
  Made.Number = Number;
  Made.Format = Format;
  Made.PregapHeld = PregapHeld;
  Made.Extents = std::move(Extents);
  return Made;
}

TDiscLayout Layout(const std::vector<std::string>& Files, std::vector<TLayoutTrack> Tracks) {
  TDiscLayout Made;
  for (const std::string& Name : Files) Made.Files.push_back({Name, false});
  Made.Sessions = {{1, std::move(Tracks)}};
  return Made;
}

const TTrackFormat Mode2Form1Cooked{TTrackKind::Mode2Form1, 2048, 0, 0};

// A TOC's files and tracks, each track's sectors from its statements in
// turn; or why it has no data track, or where it is damaged.
TEST(TocFileTest, ReadsTheLayout) {
  struct TCase {
    const char* Label;
    std::string Text;
    TTocStatus Status;
    TDiscLayout Layout;
    unsigned Line = 0;  // where it is damaged
  };
  const TTocStatus Found = TTocStatus::Found;
  const uint64_t End = ToFileEnd;
  // clang-format off
  const TCase Cases[] = {
      {"a data CD as cdrdao's read-cd writes it",
       "CD_ROM\n\n\n// Track 1\nTRACK MODE1_RAW\nNO COPY\nDATAFILE \"data.bin\" 06:35:21 "
       "// length in bytes: 69732272\n",
       Found, Layout({"data.bin"}, {Track(1, RawMode1, {{0, 0, (6 * 60 + 35) * 75 + 21}})})},
      {"MODE1", "TRACK MODE1\nDATAFILE \"d.iso\"\n", Found,
       Layout({"d.iso"}, {Track(1, CookedMode1, {{0, 0, End}})})},
      {"MODE2", "CD_ROM_XA\nTRACK MODE2\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(1, HeaderlessMode2, {{0, 0, End}})})},
      {"MODE2_FORM1", "TRACK MODE2_FORM1\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(1, Mode2Form1Cooked, {{0, 0, End}})})},
      {"MODE2_FORM_MIX, read as MODE2", "TRACK MODE2_FORM_MIX\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(1, HeaderlessMode2, {{0, 0, End}})})},
      {"MODE2_RAW", "TRACK MODE2_RAW\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(1, RawMode2, {{0, 0, End}})})},
      {"subchannel RW", "TRACK MODE1_RAW RW\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(1, WithSubchannel(RawMode1, 96), {{0, 0, End}})})},
      {"subchannel RW_RAW of 2048-byte sectors", "TRACK MODE1 RW_RAW\nDATAFILE \"d\" 00:00:10\n",
       Found, Layout({"d"}, {Track(1, WithSubchannel(CookedMode1, 96), {{0, 0, 10}})})},
      {"an offset, and a length in bytes rounded up to sectors",
       "TRACK MODE1\nDATAFILE \"d\" #1000 4097\n", Found,
       Layout({"d"}, {Track(1, CookedMode1, {{0, 1000, 3}})})},
      {"audio, its FILE counting samples, then data at an offset in the same file",
       "CD_ROM\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
       "FILE \"data.bin\" 0 176400\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" #705600 00:10:00\n",
       Found, Layout({"data.bin"}, {Track(1, RawAudio, {{0, 0, 300}}),
                                    Track(2, RawMode1, {{0, 705600, 750}})})},
      {"a FILE's offset, start and length, in samples and as MM:SS:FF",
       "TRACK AUDIO\nAUDIOFILE \"a.wav\" SWAP #44 00:01:00 1000\n"
       "FILE \"b.raw\" 588 00:00:02\nTRACK MODE1\nDATAFILE \"d\"\n",
       Found, Layout({"a.wav", "b.raw", "d"},
                     {Track(1, RawAudio, {{0, 44 + 75 * 2352, 2}, {1, 2352, 2}}),
                      Track(2, CookedMode1, {{2, 0, End}})})},
      {"a pregap of zeros", "TRACK MODE1_RAW\nPREGAP 00:02:00\nDATAFILE \"d\" 00:10:00\n", Found,
       Layout({"d"}, {Track(1, RawMode1, {{NoFile, 0, 150}, {0, 0, 750}}, 150)})},
      {"a pregap that ends at START, and one that START gives",
       "TRACK AUDIO\nSILENCE 00:01:00\nSTART\nFILE \"a\" 0\n"
       "TRACK MODE1\nDATAFILE \"d\" 00:00:30\nSTART 00:00:10\nINDEX 00:00:05\nEND 00:00:15\n",
       Found, Layout({"a", "d"}, {Track(1, RawAudio, {{NoFile, 0, 75}, {0, 0, End}}, 75),
                                  Track(2, CookedMode1, {{1, 0, 30}}, 10)})},
      {"ZERO in the track's mode and another, in bytes and as MM:SS:FF",
       "TRACK MODE1_RAW\nZERO 4704\nZERO MODE1 4096\nZERO MODE2_RAW RW 00:00:03\n"
       "DATAFILE \"d\"\n",
       Found, Layout({"d"}, {Track(1, RawMode1, {{NoFile, 0, 2}, {NoFile, 0, 2}, {NoFile, 0, 3},
                                                 {0, 0, End}})})},
      {"a track in two files", "TRACK MODE1\nDATAFILE \"a\" 00:00:20\nDATAFILE \"b\"\n", Found,
       Layout({"a", "b"}, {Track(1, CookedMode1, {{0, 0, 20}, {1, 0, End}})})},
      {"nothing placed after a file that runs to its end",
       "TRACK MODE1\nDATAFILE \"a\"\nZERO 00:02:00 // post-gap\nTRACK AUDIO\nSILENCE 00:02:00\n",
       Found, Layout({"a"}, {Track(1, CookedMode1, {{0, 0, End}}),
                             Track(2, RawAudio, {{NoFile, 0, 150}})})},
      {"a header and CD-TEXT, comments and CR LF",
       "CATALOG \"0123456789012\"\r\nCD_ROM_XA // the kind\r\nCD_TEXT {\r\n"
       "  LANGUAGE_MAP { 0 : EN }\r\n  LANGUAGE 0 { TITLE \"a } in {\" GENRE { 0, 10 } }\r\n}\r\n"
       "TRACK MODE2_RAW // a data track\r\nCOPY\r\nISRC \"DEXXX9800001\"\r\n"
       "CD_TEXT { LANGUAGE 0 { TITLE \"x\" } }\r\nDATAFILE \"d\"\r\n",
       Found, Layout({"d"}, {Track(1, RawMode2, {{0, 0, End}})})},
      {"names with escapes, and a Windows path",
       "TRACK MODE1\nDATAFILE \"my \\\"disc\\\" \\101.iso\" 00:00:01\n"
       "DATAFILE \"C:\\rips\\d.iso\"\n",
       Found, Layout({"my \"disc\" A.iso", "C:\\rips\\d.iso"},
                     {Track(1, CookedMode1, {{0, 0, 1}, {1, 0, End}})})},
      {"audio only", "CD_DA\nTRACK AUDIO\nFILE \"a.wav\" 0\n", TTocStatus::NoDataTrack, {}},
      {"MODE2_FORM2 only", "TRACK MODE2_FORM2\nDATAFILE \"d\"\n", TTocStatus::OnlyForm2, {}},
      {"a DATAFILE that names no file", "TRACK MODE1\nDATAFILE \"\"\n", TTocStatus::NoFileName,
       {}},
      {"a track whose DATAFILE names no file, and one that names its file",
       "TRACK MODE1\nDATAFILE \"\"\nTRACK MODE1\nDATAFILE \"d\"\n", Found,
       Layout({"d"}, {Track(2, CookedMode1, {{0, 0, End}})})},
      {"a time that does not read", "CD_ROM\nTRACK MODE1\nDATAFILE \"d\" 00:60:00\n",
       TTocStatus::Damaged, {}, 3},
      {"a statement tolvane does not read", "TRACK MODE1\nFIFO \"/tmp/f\" 100\n",
       TTocStatus::Damaged, {}, 2},
      {"FILE in a data track", "TRACK MODE1\nFILE \"a.wav\" 0\n", TTocStatus::Damaged, {}, 2},
      {"an audio FILE that names no file", "TRACK AUDIO\nFILE \"\" 0\n", TTocStatus::Damaged, {}, 2},
      {"a string not closed", "TRACK MODE1\n\nDATAFILE \"d\n", TTocStatus::Damaged, {}, 3},
      {"a later track of no mode", "TRACK MODE1\nDATAFILE \"d\"\nTRACK MODE3\n",
       TTocStatus::Damaged, {}, 3},
      {"a CUE sheet", "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       TTocStatus::NotAToc, {}},
      {"a CUE sheet's TRACK first", "TRACK 01 MODE1/2352\n", TTocStatus::NotAToc, {}},
      {"a CUE sheet's CATALOG", "CATALOG 0123456789012\nTRACK MODE1\n", TTocStatus::NotAToc, {}},
      {"a header alone", "CD_ROM\n", TTocStatus::NotAToc, {}},
      {"a TRACK of no mode", "TRACK MODE3\nDATAFILE \"d\"\n", TTocStatus::NotAToc, {}},
      {"a header block not closed", "CD_TEXT { LANGUAGE 0 {\nTRACK MODE1\n", TTocStatus::NotAToc,
       {}},
      {"no text", "", TTocStatus::NotAToc, {}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const TTocFile Toc = ParseTocFile(Case.Text);
    EXPECT_EQ(Toc.Status, Case.Status);
    EXPECT_EQ(Toc.Layout, Case.Layout);
    EXPECT_EQ(Toc.Line, Case.Line);
  }
}

}  // namespace
