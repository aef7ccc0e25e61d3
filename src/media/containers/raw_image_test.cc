#include "media/containers/raw_image.h"

#include <gtest/gtest.h>

#include <optional>

#include "media/disc_testing.h"
#include "media/memory_media.h"

namespace {

// The user data of a small volume: Sectors sectors that differ in every
// byte, with a volume descriptor's type and standard identifier at sector
// 16.
std::string Volume(size_t Sectors = 20) {
  std::string Bytes = PatternedSectors(Sectors);
  // clang-format off
  Bytes.replace(16 * 2048, 7, std::string("\x01" "CD001\x01", 7));
  // clang-format on
  return Bytes;
}

// A track in the container's own file: its format, the pregap the file
// holds, its address where known, its first byte and its sectors.
TLayoutTrack Own(const TTrackFormat& Format, uint32_t PregapHeld = 0,
                 std::optional<uint32_t> Address = std::nullopt, uint64_t Offset = 0,
                 uint64_t Sectors = ToFileEnd, unsigned Number = 1) {
  TLayoutTrack Track = TrackInFile(0, Format, Offset, Sectors);
  Track.Number = Number;
  Track.PregapHeld = PregapHeld;
  Track.Address = Address;
  return Track;
}

// A layout of the container's own file, a track a session.
TDiscLayout Sessions(const std::vector<TLayoutTrack>& Tracks) {
  TDiscLayout Layout;
  Layout.Files = {{"", true}};
  for (const TLayoutTrack& Track : Tracks)
    Layout.Sessions.push_back({unsigned(Layout.Sessions.size() + 1), {Track}});
  return Layout;
}

// A layout of the container's own file, of sessions of several tracks.
TDiscLayout Disc(const std::vector<std::vector<TLayoutTrack>>& Tracks) {
  TDiscLayout Layout;
  Layout.Files = {{"", true}};
  for (const std::vector<TLayoutTrack>& Session : Tracks)
    Layout.Sessions.push_back({unsigned(Layout.Sessions.size() + 1), Session});
  return Layout;
}

// Audio frames of a raw BIN: sound, with no sync pattern.
std::string Audio(size_t Frames) { return std::string(Frames * 2352, '\x55'); }

// Each image of sectors alone, told by its content, and the layout its
// reader makes of it; none where the file is not of its kind.
TEST(RawImageTest, ReadsTheLayout) {
  const std::string Iso = Volume();
  struct TCase {
    const char* Label;
    TContainerReader Read;
    std::string File;
    std::optional<uint32_t> LastSession;  // that a drive reports
    std::optional<TDiscLayout> Layout;
  };
  // clang-format off
  // The user data of sectors Count sectors without a volume descriptor.
  const std::string Empty(150 * 2048, '\0');
  // A volume of 400 sectors, and one of 500 in a session 11400 sectors
  // after it.
  const std::string Long = WrapAsRaw(Volume(400), TRawFormat::Mode1);
  // Damage where the scan reads a header, at frame 150: the header made
  // to name the address of the frame before it, or its sync pattern.
  std::string Repeated = Long;
  Repeated.replace(150 * 2352 + 12, 4, Repeated.substr(149 * 2352 + 12, 4));
  std::string Unsynced = WrapAsRaw(Volume(400), TRawFormat::Mode2Form1);
  Unsynced[150 * 2352 + 3] = 0;
  // Every header of the same address: no run.
  std::string SameAddress = WrapAsRaw(Iso, TRawFormat::Mode1);
  for (size_t Frame = 0; Frame < 20; ++Frame)
    SameAddress.replace(Frame * 2352 + 12, 3, std::string("\x00\x02\x00", 3));
  const std::string Later = WrapAsRaw(Volume(500), TRawFormat::Mode1, false, 400 + 11400);
  const TTrackFormat Mode1Subchannel = WithSubchannel(RawMode1, 96);
  const TTrackFormat Mode2Subchannel = WithSubchannel(RawMode2, 96);
  const TLayoutTrack LongTrack = Own(RawMode1, 0, 0, 0, 400);
  const TCase Cases[] = {
      {"an ISO image", ReadIsoImage, Iso, {}, Sessions({Own(CookedMode1)})},
      {"no ISO image: a raw BIN", ReadIsoImage, WrapAsRaw(Iso, TRawFormat::Mode1), {}, {}},
      {"no ISO image: too short", ReadIsoImage, Iso.substr(0, 16 * 2048 + 100), {}, {}},
      {"a MODE1 BIN", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1), {}, Sessions({Own(RawMode1, 0, 0)})},
      {"a MODE2 BIN", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode2Form1), {}, Sessions({Own(RawMode2, 0, 0)})},
      {"a BIN with its pregap", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1, true), {},
       Sessions({Own(RawMode1, 150, 0)})},
      {"a BIN with subchannel", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1Subchannel), {},
       Sessions({Own(Mode1Subchannel, 0, 0)})},
      {"a MODE2 BIN with subchannel and pregap", ReadRawImage,
       WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, true), {}, Sessions({Own(Mode2Subchannel, 150, 0)})},
      {"a later session's BIN", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1, false, 11700), {},
       Sessions({Own(RawMode1, 0, 11700)})},
      {"a BIN of two sessions", ReadRawImage, Long + Later, {},
       Sessions({LongTrack, Own(RawMode1, 0, 11800, 400 * 2352, ToFileEnd, 2)})},
      {"a session whose pregap holds data sectors", ReadRawImage,
       Long + WrapAsRaw(Empty + Volume(), TRawFormat::Mode1, false, 400 + 11400), {},
       Sessions({LongTrack, Own(RawMode1, 150, 11950, 400 * 2352, ToFileEnd, 2)})},
      {"audio, then data in a session of its own (an Enhanced CD)", ReadRawImage,
       Audio(333) + Later.substr(0, 300 * 2352), {},
       Disc({{Own(RawAudio, 0, {}, 0, 333)}, {Own(RawMode1, 0, 11800, 333 * 2352, ToFileEnd, 2)}})},
      {"audio, then data in one session", ReadRawImage,
       Audio(400) + WrapAsRaw(Iso, TRawFormat::Mode2Form1, false, 400), {},
       Disc({{Own(RawAudio, 0, {}, 0, 400), Own(RawMode2, 0, 400, 400 * 2352, ToFileEnd, 2)}})},
      {"data, then audio", ReadRawImage, Long + Audio(301), {},
       Disc({{LongTrack, Own(RawAudio, 0, {}, 400 * 2352, ToFileEnd, 2)}})},
      {"mode 1, then mode 2", ReadRawImage,
       Long + WrapAsRaw(Iso, TRawFormat::Mode2Form1, false, 400), {},
       Disc({{LongTrack, Own(RawMode2, 0, 400, 400 * 2352, ToFileEnd, 2)}})},
      {"a damaged sector, a header gone", ReadRawImage, Unsynced, {},
       Sessions({Own(RawMode2, 0, 0)})},
      {"damaged sectors at the end", ReadRawImage, Long + Audio(299), {},
       Sessions({Own(RawMode1, 0, 0)})},
      {"a header that repeats the one before", ReadRawImage, Repeated, {},
       Sessions({Own(RawMode1, 0, 0)})},
      {"headers that count no run: sector 16 says the format", ReadRawImage, SameAddress, {},
       Sessions({Own(RawMode1)})},
      {"cut before its sector 16", ReadRawImage,
       WrapAsRaw(Iso, TRawFormat::Mode1).substr(0, 16 * 2352 + 100), {}, Sessions({Own(RawMode1, 0, 0)})},
      {"no BIN: an ISO image", ReadRawImage, Iso, {}, {}},
      {"no BIN: audio alone", ReadRawImage, Audio(400), {}, {}},
      {"a drive that reports no session", ReadDrive, Iso, {}, Sessions({Own(CookedMode1, 0, 0)})},
      {"a drive of one session", ReadDrive, Iso, 0, Sessions({Own(CookedMode1, 0, 0)})},
      {"a drive of sessions", ReadDrive, Iso, 12000,
       Sessions({Own(CookedMode1, 0, 0, 0, 12000),
                 Own(CookedMode1, 0, 12000, 12000 * 2048, ToFileEnd, 0)})},
      {"a drive without a volume", ReadDrive, WrapAsRaw(Iso, TRawFormat::Mode1), 12000, {}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryFile File(Case.File);
    File.SetLastSessionStart(Case.LastSession);
    TDiscLayout Layout;
    std::string Error;
    EXPECT_EQ(Case.Read(File, "disc", &Layout, &Error), Case.Layout.has_value());
    EXPECT_EQ(Error, "");
    if (Case.Layout) {
      EXPECT_EQ(Layout, *Case.Layout);
    }
  }
}

}  // namespace
