#include "media/disc_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "media/disc_testing.h"

namespace {

// Where a track's sectors lie, counted from its first: its pregap held is
// passed over, its extents follow one another, and one without a file
// lies nowhere in a file.
TEST(DiscLayoutTest, WhereATracksSectorsLie) {
  constexpr uint64_t Frame = 2352;
  struct TCase {
    const char* Label;
    uint32_t PregapHeld;
    std::vector<TTrackExtent> Extents;
    uint64_t Length;
    std::vector<TTrackExtent> FromFirst;
    // Sectors, and where they lie: file and byte; none beyond the track.
    std::vector<std::pair<uint64_t, std::optional<std::pair<size_t, uint64_t>>>> Sectors;
  };
  using TAt = std::optional<std::pair<size_t, uint64_t>>;
  // clang-format off
  const TCase Cases[] = {
      {"one extent to the end of its file", 0, {{0, 100, ToFileEnd}}, ToFileEnd,
       {{0, 100, ToFileEnd}}, {{0, TAt({0, 100})}, {1000000, TAt({0, 100 + 1000000 * Frame})}}},
      {"the pregap held", 150, {{0, 0, 160}}, 10, {{0, 150 * Frame, 10}},
       {{0, TAt({0, 150 * Frame})}, {9, TAt({0, 159 * Frame})}, {10, std::nullopt}}},
      {"a pregap of zeros, then two files", 2, {{NoFile, 0, 2}, {3, 0, 4}, {1, 7 * Frame, 5}}, 9,
       {{3, 0, 4}, {1, 7 * Frame, 5}},
       {{0, TAt({3, 0})}, {4, TAt({1, 7 * Frame})}, {8, TAt({1, 11 * Frame})}, {9, std::nullopt}}},
      {"a pregap that ends inside an extent", 3, {{0, 0, 2}, {1, 0, ToFileEnd}}, ToFileEnd,
       {{1, Frame, ToFileEnd}}, {{0, TAt({1, Frame})}}},
      {"a gap of zeros between files", 0, {{0, 0, 1}, {NoFile, 0, 2}, {1, 0, 1}}, 4,
       {{0, 0, 1}, {NoFile, 0, 2}, {1, 0, 1}},
       {{1, TAt({NoFile, 0})}, {2, TAt({NoFile, Frame})}, {3, TAt({1, 0})}}},
      {"no extents", 0, {}, 0, {}, {{0, std::nullopt}}},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TLayoutTrack Track;
    Track.Format = RawMode1;
    Track.PregapHeld = Case.PregapHeld;
    Track.Extents = Case.Extents;
    EXPECT_EQ(Track.Length(), Case.Length);
    EXPECT_EQ(ExtentsFromFirstSector(Track), Case.FromFirst);
    for (const auto& [Sector, At] : Case.Sectors) {
      SCOPED_TRACE(Sector);
      const std::optional<TSectorPlace> Found = FindSector(Track, Sector);
      ASSERT_EQ(Found.has_value(), At.has_value());
      if (Found) {
        EXPECT_EQ(Found->File, At->first);
        EXPECT_EQ(Found->Byte, At->second);
      }
    }
  }
}

// A file named after a container takes the place of its extension: what
// follows its last dot, but for a dot that begins the name.
TEST(DiscLayoutTest, NamesAfterAContainer) {
  EXPECT_EQ(WithExtension("disc.ccd", ".img"), "disc.img");
  EXPECT_EQ(WithExtension("My.Disc.mds", ".mdf"), "My.Disc.mdf");
  EXPECT_EQ(WithExtension("disc", ".img"), "disc.img");
  EXPECT_EQ(WithExtension(".ccd", ".img"), ".ccd.img");
}

}  // namespace
