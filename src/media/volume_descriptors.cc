#include "media/volume_descriptors.h"

namespace {

// Blocks in a row that cannot be read, after which the set is taken to end
// there: more than the neighbours of one damaged descriptor, few enough
// that a drive is not made to retry a whole region that does not read.
constexpr int MaxUnreadableInARow = 3;

enum class TDescriptorRead { Read, Failed, End };

// Reads the descriptor block Block of Sectors into Bytes: Failed, with the
// reason in *Reason, when the read fails; End where the held sectors end.
TDescriptorRead ReadDescriptor(TSectorSource& Sectors, uint64_t Block, uint8_t* Bytes,
                               std::string* Reason) {
  if (Sectors.Read(Block * IsoBlockSize, Bytes, IsoBlockSize) == IsoBlockSize)
    return TDescriptorRead::Read;
  *Reason = Sectors.LastReadError();
  return Reason->empty() ? TDescriptorRead::End : TDescriptorRead::Failed;
}

}  // namespace

TDescriptorSet ReadDescriptorSet(TSectorSource& Sectors, uint32_t Start) {
  TDescriptorSet Set;
  int InARow = 0;
  for (uint32_t I = 0; I < MaxDescriptors && InARow < MaxUnreadableInARow; ++I) {
    const uint64_t Block = uint64_t(Start) + FirstDescriptorBlock + I;
    uint8_t Bytes[IsoBlockSize];
    std::string Reason;
    const TDescriptorRead Got = ReadDescriptor(Sectors, Block, Bytes, &Reason);
    if (Got == TDescriptorRead::End) break;
    if (Got == TDescriptorRead::Failed) {
      if (!Set.LostBlock) {
        Set.LostBlock = Block;
        Set.LostReason = std::move(Reason);
      }
      ++InARow;
      continue;
    }
    InARow = 0;
    const std::optional<TVolumeDescriptor> Descriptor = ParseVolumeDescriptor(Bytes);
    if (!Descriptor || Descriptor->Type == TDescriptorType::Terminator) break;
    if (Descriptor->Type == TDescriptorType::Primary && !Set.Primary) Set.Primary = Descriptor;
    if (Descriptor->Joliet && !Set.Joliet) Set.Joliet = Descriptor;
    if (Descriptor->Enhanced && !Set.Enhanced) Set.Enhanced = Descriptor;
  }
  return Set;
}

std::string DescribeLoss(const TDescriptorSet& Set) {
  if (!Set.LostBlock) return "";
  return std::string(Set.Primary ? "the volume descriptor" : "the primary volume descriptor") +
         " (sector " + std::to_string(*Set.LostBlock) + ") cannot be read (" + Set.LostReason + ")";
}

std::string WhyNoTree(const TDescriptorSet& Set) {
  return Set.LostBlock ? DescribeLoss(Set) : "No ISO-9660 primary volume descriptor";
}

std::string DescribeTreesRead(const TDescriptorSet& Set, bool IsoRead, bool JolietRead) {
  const std::string Iso = !IsoRead       ? ""
                          : Set.Primary  ? "primary"
                          : Set.Enhanced ? "ISO 9660:1999"
                                         : "";
  const bool Joliet = JolietRead && Set.Joliet;
  if (Iso.empty()) return Joliet ? "the Joliet tree is read" : "";
  return Joliet ? "the " + Iso + " and Joliet trees are read" : "the " + Iso + " tree is read";
}
