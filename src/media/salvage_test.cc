#include "media/salvage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "media/memory_media.h"
#include "testing.h"

namespace {

constexpr uint64_t Sector = 2048;

// Reads File whole in pieces of Piece bytes as the sample reader does: the
// unit a read stops in is zeros, and the reading goes on after it. The
// numbers of those units go into *Lost, their reasons into *Reasons.
std::string ReadThrough(TSourceFile& File, size_t Piece, std::set<uint64_t>* Lost,
                        std::set<std::string>* Reasons) {
  const uint64_t Unit = File.FailureUnit().Bytes;
  std::string Bytes(File.Size(), '\0');
  for (uint64_t Start = 0; Start < Bytes.size(); Start += Piece) {
    const uint64_t End = std::min<uint64_t>(Start + Piece, Bytes.size());
    for (uint64_t At = Start; At < End;) {
      At += File.ReadAt(At, &Bytes[At], size_t(End - At));
      if (At == End) break;
      EXPECT_NE(File.LastReadError(), "") << "short at " << At << " before the end";
      Reasons->insert(File.LastReadError());
      Lost->insert(At / Unit);
      At = std::min(At - At % Unit + Unit, End);
    }
  }
  return Bytes;
}

// Counts what it is told.
struct TCountingWatch : TSalvageWatch {
  void Salvaging(const TSalvageCounts& SoFar) override {
    ++Calls;
    Last = SoFar;
  }
  size_t Calls = 0;
  TSalvageCounts Last;
};

// What bad sectors cost a damaged file read whole, as the policy says: the
// failed requests (the read that met a bad sector and the tries of each
// one alone, three or once in a long run), only the bad sectors lost, and
// nothing known bad asked for again when the file is read a second time.
// Past the cache, every request is of whole sectors, at most a long read.
TEST(Salvage, EachBadSectorCostsItsTriesAndNoMore) {
  // Sectors 0 to 599 and 1000 bytes of one more; pieces of 256 sectors.
  const std::string Stored = RandomBytes(600 * Sector + 1000, 7);
  constexpr size_t Piece = 256 * Sector;
  using TBad = std::vector<std::pair<uint64_t, uint64_t>>;  // first sector, count
  struct {
    const char* What;
    bool PastCache;
    TBad Bad;
    size_t Failed;  // requests that reach a bad sector
  } Cases[] = {
      {"an isolated sector", true, {{100, 1}}, 4},
      {"the same through the cache", false, {{100, 1}}, 4},
      {"two sectors apart in one long read", true, {{100, 1}, {110, 1}}, 8},
      {"a run of 20", true, {{40, 20}}, 1 + 16 * 3 + 4},
      {"a run of 200 across two pieces", true, {{200, 200}}, 1 + 16 * 3 + 184},
      {"a run of 200 through the cache", false, {{200, 200}}, 1 + 16 * 3 + 184},
      {"the first sector", true, {{0, 1}}, 4},
      {"the last sectors, the cut one with them", true, {{598, 3}}, 1 + 3 * 3},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::vector<TByteRange> Bad;
    std::set<uint64_t> BadSectors;
    std::string Readable = Stored;
    for (const auto& [First, Count] : Case.Bad) {
      Bad.push_back({First * Sector, (First + Count) * Sector});
      for (uint64_t S = First; S < First + Count; ++S) {
        BadSectors.insert(S);
        const size_t At = size_t(S * Sector);
        if (At < Readable.size())
          Readable.replace(At, std::min<size_t>(Sector, Readable.size() - At),
                           std::min<size_t>(Sector, Readable.size() - At), '\0');
      }
    }
    auto Log = std::make_shared<TReadLog>();
    auto Inner = std::make_unique<TMemoryFile>(Stored, Bad, Log);
    Inner->SetFailureUnit({Sector, Case.PastCache});
    auto Salvage = std::make_shared<TSalvage>();
    TCountingWatch Watch;
    Salvage->Watch(&Watch);
    const std::unique_ptr<TSourceFile> File =
        SalvagedFile(std::move(Inner), {Sector, Case.PastCache}, Salvage);
    EXPECT_EQ(File->FailureUnit(), (TFailureUnit{Sector, Case.PastCache}));

    std::set<uint64_t> Lost;
    std::set<std::string> Reasons;
    EXPECT_TRUE(ReadThrough(*File, Piece, &Lost, &Reasons) == Readable);
    EXPECT_EQ(Lost, BadSectors);
    EXPECT_EQ(Reasons, std::set<std::string>{std::strerror(EIO)});
    EXPECT_EQ(ReadsReaching(*Log, Bad), Case.Failed);
    if (BadSectors.size() >= 200) {
      EXPECT_LE(double(Case.Failed), 1.3 * double(BadSectors.size()));
    }
    if (Case.PastCache)
      for (const TReadRequest& Read : *Log) {
        EXPECT_EQ(Read.Position % Sector, 0u) << Read.Position;
        EXPECT_EQ(Read.Count % Sector, 0u) << Read.Position;
        EXPECT_LE(Read.Count, LongReadBytes) << Read.Position;
      }
    EXPECT_EQ(Salvage->Counts().Lost, BadSectors.size());
    EXPECT_GE(Salvage->Counts().Tried, BadSectors.size());
    EXPECT_EQ(Watch.Last.Lost, BadSectors.size());
    EXPECT_GT(Watch.Calls, Case.Failed);

    // Read again, nothing known bad is asked for, and the same is lost
    // for the same reason.
    const size_t Before = ReadsReaching(*Log, Bad);
    Lost.clear();
    Reasons.clear();
    EXPECT_TRUE(ReadThrough(*File, Piece, &Lost, &Reasons) == Readable);
    EXPECT_EQ(Lost, BadSectors);
    EXPECT_EQ(Reasons, std::set<std::string>{std::strerror(EIO)});
    EXPECT_EQ(ReadsReaching(*Log, Bad), Before);
  }
}

// A file whose failure unit is larger than a unit the salvage reads alone
// is salvaged in parts of that size, through the cache: each failing part
// is one unit lost, tried as one part, and the rest is kept.
TEST(Salvage, UnitsLargerThanTheBufferAreSalvagedInParts) {
  EXPECT_EQ(SalvageUnit({2048, true}), (TFailureUnit{2048, true}));
  EXPECT_EQ(SalvageUnit({4 * MaxFailureUnit, true}), (TFailureUnit{MaxFailureUnit, false}));
  const std::string Stored = RandomBytes(3 * MaxFailureUnit, 3);
  const std::vector<TByteRange> Bad = {{MaxFailureUnit, 2 * MaxFailureUnit}};
  auto Log = std::make_shared<TReadLog>();
  auto Inner = std::make_unique<TMemoryFile>(Stored, Bad, Log);
  Inner->SetFailureUnit({4 * MaxFailureUnit, true});
  const std::unique_ptr<TSourceFile> File =
      SalvagedFile(std::move(Inner), {4 * MaxFailureUnit, true}, nullptr);
  EXPECT_EQ(File->FailureUnit(), (TFailureUnit{MaxFailureUnit, false}));
  std::set<uint64_t> Lost;
  std::set<std::string> Reasons;
  std::string Readable = Stored;
  Readable.replace(MaxFailureUnit, MaxFailureUnit, MaxFailureUnit, '\0');
  EXPECT_TRUE(ReadThrough(*File, Stored.size(), &Lost, &Reasons) == Readable);
  EXPECT_EQ(Lost, std::set<uint64_t>{1});
  EXPECT_EQ(std::count(Log->begin(), Log->end(), TReadRequest{MaxFailureUnit, MaxFailureUnit}),
            ReadTries);
}

// The damage map keeps runs of units that failed alike, whichever order
// they failed in; a run of another reason is a run of its own.
TEST(Salvage, TheDamageMapKeepsRuns) {
  TDamageMap Damage;
  for (uint64_t Unit : {7u, 5u, 6u}) Damage.Add(Unit, "EIO");
  Damage.Add(9, "damaged");
  EXPECT_EQ(Damage.Reason(4), nullptr);
  ASSERT_NE(Damage.Reason(6), nullptr);
  EXPECT_EQ(*Damage.Reason(6), "EIO");
  EXPECT_EQ(*Damage.Reason(9), "damaged");
  EXPECT_EQ(Damage.NextFrom(0), 5u);
  EXPECT_EQ(Damage.NextFrom(6), 6u);
  EXPECT_EQ(Damage.NextFrom(8), 9u);
  EXPECT_EQ(Damage.NextFrom(10), UINT64_MAX);
  EXPECT_EQ(Damage.RunBefore(8), 3u);
  EXPECT_EQ(Damage.RunBefore(5), 0u);
  Damage.Add(8, "EIO");
  EXPECT_EQ(Damage.RunBefore(9), 4u);
  EXPECT_EQ(Damage.RunBefore(10), 1u);
}

}  // namespace
