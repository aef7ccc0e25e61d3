// The volume descriptor set of a volume, read from the disc's sectors:
// the descriptors whose trees can be read, and the one that could not be.
//
// A volume's descriptors lie one a block from its block 16 on, up to the
// set terminator: the primary volume descriptor (the tree of ISO names,
// with Rock Ridge where the disc carries it), a Joliet supplementary
// descriptor with a root and a volume size of its own, and on a disc of
// ISO 9660:1999 an enhanced volume descriptor (genisoimage -iso-level 4
// points it at the primary tree's root). A damaged descriptor costs only
// itself: the set is read past a block that cannot be read, and the volume
// is read through whichever of its descriptors read.
#ifndef TOLVANE_MEDIA_VOLUME_DESCRIPTORS_H_
#define TOLVANE_MEDIA_VOLUME_DESCRIPTORS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "media/iso9660.h"
#include "media/sector_source.h"

struct TDescriptorSet {
  // The first descriptor of each kind that read.
  std::optional<TVolumeDescriptor> Primary, Enhanced, Joliet;
  // The first block of the set that could not be read, by its disc
  // address, and why; none when every block up to the set's end read.
  std::optional<uint64_t> LostBlock;
  std::string LostReason;

  // The descriptor of the tree of ISO names: the primary, else the
  // enhanced one.
  const std::optional<TVolumeDescriptor>& IsoTree() const { return Primary ? Primary : Enhanced; }
  // Whether a descriptor of the set gives a tree to read.
  bool Reads() const { return IsoTree() || Joliet; }
};

// The descriptor set of the volume whose block 0 is the disc's block
// Start in Sectors, read from Start + 16 on up to the terminator, to the
// first block that reads and holds no descriptor, or to the end of the
// held sectors. A block that cannot be read is passed over, up to a few
// in a row; at most MaxDescriptors blocks are read.
TDescriptorSet ReadDescriptorSet(TSectorSource& Sectors, uint32_t Start);

// The lost block as the descriptor it most likely held, and why it cannot
// be read: "the primary volume descriptor (sector 16) cannot be read (a
// damaged sector)" where no primary descriptor read (every volume has one,
// and the mastering tools put it first), else "the volume descriptor
// (sector 17) cannot be read (...)"; empty when no block was lost.
std::string DescribeLoss(const TDescriptorSet& Set);

// Why no tree of Set can be read, where none can: its lost block as
// DescribeLoss says, else "No ISO-9660 primary volume descriptor".
std::string WhyNoTree(const TDescriptorSet& Set);

// The trees read through Set's descriptors, as said after a loss: the
// tree of ISO names where IsoRead, the Joliet tree where JolietRead, each
// where its descriptor read. "the Joliet tree is read", "the primary and
// Joliet trees are read", "the ISO 9660:1999 tree is read" (through the
// enhanced descriptor, in place of the primary one).
std::string DescribeTreesRead(const TDescriptorSet& Set, bool IsoRead = true,
                              bool JolietRead = true);

#endif  // TOLVANE_MEDIA_VOLUME_DESCRIPTORS_H_
