#include "media/containers/cue_sheet.h"

#include <gtest/gtest.h>

#include "media/disc_testing.h"

namespace {

// A track of a sheet: its number, the format its mode names, its file,
// the byte of that file its first sector begins at, and its sectors.
TLayoutTrack TrackAtByte(unsigned Number, const TTrackFormat& Format, size_t File, uint64_t Byte,
                         uint64_t Sectors = ToFileEnd) {
  TLayoutTrack Made = TrackInFile(File, Format, Byte, Sectors);
  Made.Number = Number;
  Made.FormatUncertain = true;
  return Made;
}

// The same, at its first sector in a file of sectors of its own size.
TLayoutTrack Track(unsigned Number, const TTrackFormat& Format, size_t File, uint64_t Start,
                   uint64_t Sectors = ToFileEnd) {
  return TrackAtByte(Number, Format, File, Start * Format.FrameSize(), Sectors);
}

TDiscLayout Layout(const std::vector<std::string>& Files, std::vector<TLayoutSession> Sessions) {
  TDiscLayout Made;
  for (const std::string& Name : Files) Made.Files.push_back({Name, false});
  Made.Sessions = std::move(Sessions);
  return Made;
}

// A sheet's files and tracks, each track with its number, format, file,
// start and length in its file, in its session; or why it has no data
// track.
TEST(CueSheetTest, ReadsTheLayout) {
  struct TCase {
    const char* Label;
    std::string Text;
    TSheetStatus Status;
    TDiscLayout Layout;
    std::string Mode = "";  // of an unreadable data track
  };
  const TSheetStatus Found = TSheetStatus::Found;
  // clang-format off
  const TCase Cases[] = {
      {"one data track", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       Found, Layout({"disc.bin"}, {{1, {Track(1, RawMode1, 0, 0)}}})},
      {"lower case, CRLF, a byte order mark, an unquoted name",
       "\xEF\xBB\xBF" "file bins/disc.raw binary\r\n  track 1 mode2/2352\r\n"
       "    index 1 00:02:00\r\n",
       Found, Layout({"bins/disc.raw"}, {{1, {Track(1, RawMode2, 0, 150)}}})},
      {"a quoted name with spaces",
       "FILE \"My Disc (1).bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 01:02:03\n", Found,
       Layout({"My Disc (1).bin"}, {{1, {Track(1, HeaderlessMode2, 0, 62 * 75 + 3)}}})},
      {"a cooked track",
       "FILE x.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 00 00:00:00\nINDEX 01 00:00:05\n",
       Found, Layout({"x.iso"}, {{1, {Track(1, CookedMode1, 0, 5)}}})},
      {"audio first, then data in a file of its own",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
       "FILE d.bin BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n",
       Found, Layout({"a.bin", "d.bin"},
                     {{1, {Track(1, RawAudio, 0, 0), Track(2, RawMode1, 1, 0)}}})},
      {"audio first, then data in the same file",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
       "TRACK 02 MODE1/2352\nINDEX 00 00:10:00\nINDEX 01 00:12:00\n",
       Found, Layout({"a.bin"}, {{1, {Track(1, RawAudio, 0, 0, 750), Track(2, RawMode1, 0, 900)}}})},
      // As cdrdao's toc2cue writes a disc whose data follow its audio in
      // one file: 2352-byte sectors, then 2048-byte ones.
      {"audio, then cooked data in the same file",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
       "TRACK 02 MODE1/2048\nINDEX 00 00:10:00\nINDEX 01 00:12:00\n"
       "TRACK 03 MODE2/2336\nINDEX 01 00:20:00\n",
       Found, Layout({"a.bin"}, {{1, {Track(1, RawAudio, 0, 0, 750),
                                      TrackAtByte(2, CookedMode1, 0, 750 * 2352 + 150 * 2048, 600),
                                      TrackAtByte(3, HeaderlessMode2, 0,
                                                  750 * 2352 + 750 * 2048)}}})},
      {"data, then audio whose pregap ends it",
       "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
       "TRACK 02 AUDIO\nINDEX 00 00:20:00\nINDEX 01 00:22:00\n",
       Found, Layout({"a.bin"}, {{1, {Track(1, RawMode1, 0, 0, 1500), Track(2, RawAudio, 0, 1650)}}})},
      {"two sessions",
       "REM SESSION 01\nFILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
       "REM SESSION 02\nTRACK 02 MODE2/2352\nINDEX 01 00:30:00\n",
       Found, Layout({"a.bin"}, {{1, {Track(1, RawMode1, 0, 0, 2250)}},
                                 {2, {Track(2, RawMode2, 0, 2250)}}})},
      {"sessions in the sheet's order, one named twice in a row",
       "REM SESSION 02\nFILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
       "REM SESSION 02\nTRACK 02 MODE1/2352\nINDEX 01 00:01:00\n"
       "REM SESSION 01\nTRACK 03 MODE1/2352\nINDEX 01 00:02:00\n",
       Found, Layout({"a.bin"}, {{2, {Track(1, RawMode1, 0, 0, 75), Track(2, RawMode1, 0, 75, 75)}},
                                 {1, {Track(3, RawMode1, 0, 150)}}})},
      {"a CD-i track before a readable one",
       "FILE a.bin BINARY\nTRACK 01 CDI/2352\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\n"
       "INDEX 01 00:10:00\n",
       Found, Layout({"a.bin"}, {{1, {Track(2, RawMode2, 0, 750)}}})},
      {"a Windows path",
       "FILE \"C:\\rips\\x.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       Found, Layout({"C:\\rips\\x.bin"}, {{1, {Track(1, RawMode1, 0, 0)}}})},
      {"CD-i", "FILE a.bin BINARY\nTRACK 01 CDI/2352\nINDEX 01 00:00:00\n",
       TSheetStatus::UnreadableMode, {}, "CDI/2352"},
      {"CD+G", "FILE a.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n", TSheetStatus::UnreadableMode,
       {}, "CDG"},
      {"audio only", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       TSheetStatus::NoDataTrack, Layout({"a.bin"}, {{1, {Track(1, RawAudio, 0, 0)}}})},
      {"a data track without INDEX 01",
       "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n",
       TSheetStatus::NoDataTrack, {}},
      {"a data track with a bad time",
       "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n",
       TSheetStatus::NoDataTrack, {}},
      {"a FILE with an unclosed quote",
       "FILE \"a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       TSheetStatus::NoDataTrack, {}},
      {"a FILE that names no file", "FILE \"\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       TSheetStatus::NoFileName, {}},
      {"a FILE without a name", "FILE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       TSheetStatus::NoFileName, {}},
      {"audio in a FILE that names none, data in one that does",
       "FILE \"\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
       "FILE d.bin BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n",
       Found, Layout({"d.bin"}, {{1, {Track(2, RawMode1, 0, 0)}}})},
      {"a track before any FILE", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       TSheetStatus::NotASheet, {}},
      {"a FILE without a track", "FILE without a track\n", TSheetStatus::NotASheet, {}},
      {"no text", "", TSheetStatus::NotASheet, {}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const TCueSheet Sheet = ParseCueSheet(Case.Text);
    EXPECT_EQ(Sheet.Status, Case.Status);
    EXPECT_EQ(Sheet.Mode, Case.Mode);
    EXPECT_EQ(Sheet.Layout, Case.Layout);
  }
}

}  // namespace
