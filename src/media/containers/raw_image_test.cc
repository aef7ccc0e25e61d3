#include "media/containers/raw_image.h"

#include <gtest/gtest.h>

#include <optional>

#include "media/disc_testing.h"
#include "media/memory_media.h"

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

// Each image of sectors alone, told by its content, and the layout its
// reader makes of it; none where the file is not of its kind.
TEST(RawImageTest, ReadsTheLayout) {
  const std::string Iso = Volume();
  const TTrackFormat Mode1Subchannel = WithSubchannel(RawMode1, 96);
  const TTrackFormat Mode2Subchannel = WithSubchannel(RawMode2, 96);
  struct TCase {
    const char* Label;
    TContainerReader Read;
    std::string File;
    std::optional<uint32_t> LastSession;  // that a drive reports
    std::optional<TDiscLayout> Layout;
  };
  // clang-format off
  const TCase Cases[] = {
      {"an ISO image", ReadIsoImage, Iso, {}, Sessions({Own(CookedMode1)})},
      {"no ISO image: a raw BIN", ReadIsoImage, WrapAsRaw(Iso, TRawFormat::Mode1), {}, {}},
      {"no ISO image: too short", ReadIsoImage, Iso.substr(0, 16 * 2048 + 100), {}, {}},
      {"a MODE1 BIN", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1), {}, Sessions({Own(RawMode1)})},
      {"a MODE2 BIN", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode2Form1), {}, Sessions({Own(RawMode2)})},
      {"a BIN with its pregap", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1, true), {},
       Sessions({Own(RawMode1, 150)})},
      {"a BIN with subchannel", ReadRawImage, WrapAsRaw(Iso, TRawFormat::Mode1Subchannel), {},
       Sessions({Own(Mode1Subchannel)})},
      {"a MODE2 BIN with subchannel and pregap", ReadRawImage,
       WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, true), {}, Sessions({Own(Mode2Subchannel, 150)})},
      {"no BIN: an ISO image", ReadRawImage, Iso, {}, {}},
      {"no BIN: cut before its sector 16", ReadRawImage,
       WrapAsRaw(Iso, TRawFormat::Mode1).substr(0, 16 * 2352 + 100), {}, {}},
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
