#include "media/volume_descriptors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "media/memory_media.h"

namespace {

// A session's volume of 40 blocks whose descriptor set, from block 16 on,
// is Kinds, a letter a block: P primary (root at block 30), E enhanced
// (root 30), J Joliet (root 31), B a boot record, T the terminator, X a
// block that cannot be read, . a block of no descriptor; the volume ends
// after the last letter when Cut. The volume is placed at disc block
// Start.
TDescriptorSet Read(const std::string& Kinds, uint32_t Start, bool Cut) {
  std::string Bytes(40 * IsoBlockSize, '\0');
  std::vector<TByteRange> Failing;
  for (size_t I = 0; I < Kinds.size(); ++I) {
    const size_t At = (16 + I) * IsoBlockSize;
    const char Kind = Kinds[I];
    if (Kind == 'X') Failing.push_back({At, At + IsoBlockSize});
    if (Kind == 'X' || Kind == '.') continue;
    const char Type = Kind == 'P' ? 1 : Kind == 'B' ? 0 : Kind == 'T' ? '\xFF' : 2;
    Bytes[At] = Type;
    Bytes.replace(At + 1, 6, std::string("CD001") + char(Kind == 'E' ? 2 : 1));
    if (Kind == 'J') Bytes.replace(At + 88, 3, "%/E");
    Bytes[At + 80] = 40;                          // the volume's blocks
    Bytes[At + 156 + 2] = Kind == 'J' ? 31 : 30;  // the root's block
  }
  if (Cut) Bytes.resize((16 + Kinds.size()) * IsoBlockSize);
  const std::shared_ptr<TSourceFile> File =
      std::make_shared<TMemoryFile>(std::move(Bytes), std::move(Failing));
  const std::unique_ptr<TSectorSource> Sectors =
      MakeTrackSectors(TrackInFile(0, CookedMode1, 0), {File}, Start);
  return ReadDescriptorSet(*Sectors, Start);
}

// The descriptors read through each set, the block lost, and what is said
// of it.
TEST(VolumeDescriptorsTest, ReadPastTheBlocksThatFail) {
  const std::string Eio = std::strerror(EIO);
  struct TCase {
    const char* Label;
    const char* Kinds;
    const char* Read;  // the kinds read: P, E, J
    std::optional<uint64_t> Lost;
    std::string Loss, Trees;
    uint32_t Start = 0;
    bool Cut = false;
  };
  const std::string LostPrimary =
      "the primary volume descriptor (sector 16) cannot be read (" + Eio + ")";
  const TCase Cases[] = {
      {"primary and Joliet", "PJT", "PJ", {}, "", "the primary and Joliet trees are read"},
      {"the primary one lost", "XJT", "J", 16, LostPrimary, "the Joliet tree is read"},
      {"the Joliet one lost", "PXT", "P", 17,
       "the volume descriptor (sector 17) cannot be read (" + Eio + ")",
       "the primary tree is read"},
      {"the primary one lost beside an enhanced one", "XEJT", "EJ", 16, LostPrimary,
       "the ISO 9660:1999 and Joliet trees are read"},
      {"the enhanced one read", "PEJT", "PEJ", {}, "", "the primary and Joliet trees are read"},
      {"the terminator lost", "PJX.", "PJ", 18,
       "the volume descriptor (sector 18) cannot be read (" + Eio + ")",
       "the primary and Joliet trees are read"},
      {"a boot record first", "BXJT", "J", 17,
       "the primary volume descriptor (sector 17) cannot be read (" + Eio + ")",
       "the Joliet tree is read"},
      {"two lost in a row", "XXJT", "J", 16, LostPrimary, "the Joliet tree is read"},
      {"three lost in a row end the set", "XXXJT", "", 16, LostPrimary, ""},
      {"a block of no descriptor ends the set", "P.JT", "P", {}, "", "the primary tree is read"},
      {"no descriptor at all", ".JT", "", {}, "", ""},
      {"the terminator alone", "T", "", {}, "", ""},
      {"a volume cut after its lost primary one", "X", "", 16, LostPrimary, "", 0, true},
      {"a later session's", "XJT", "J", 11716,
       "the primary volume descriptor (sector 11716) cannot be read (" + Eio + ")",
       "the Joliet tree is read", 11700},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const TDescriptorSet Set = Read(Case.Kinds, Case.Start, Case.Cut);
    std::string Read;
    if (Set.Primary) Read += 'P';
    if (Set.Enhanced) Read += 'E';
    if (Set.Joliet) Read += 'J';
    EXPECT_EQ(Read, Case.Read);
    EXPECT_EQ(Set.Reads(), !Read.empty());
    if (Set.IsoTree()) {
      EXPECT_EQ(Set.IsoTree()->Root.Block, 30u);
    }
    if (Set.Joliet) {
      EXPECT_EQ(Set.Joliet->Root.Block, 31u);
    }
    EXPECT_EQ(Set.LostBlock, Case.Lost);
    EXPECT_EQ(DescribeLoss(Set), Case.Loss);
    EXPECT_EQ(DescribeTreesRead(Set), Case.Trees);
    if (!Set.Reads()) {
      EXPECT_EQ(WhyNoTree(Set),
                Case.Lost ? Case.Loss : std::string("No ISO-9660 primary volume descriptor"));
    }
  }
  // Only the trees read are said: a root that cannot be read leaves its
  // tree out.
  const TDescriptorSet Both = Read("XEJT", 0, false);
  EXPECT_EQ(DescribeTreesRead(Both, true, false), "the ISO 9660:1999 tree is read");
  EXPECT_EQ(DescribeTreesRead(Both, false, true), "the Joliet tree is read");
}

}  // namespace
