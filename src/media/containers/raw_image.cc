#include "media/containers/raw_image.h"

#include <cstring>

#include "media/iso9660.h"

namespace {

// Whether the user data of File's sector 16, in sectors of 2048 bytes
// from its start, begin a volume descriptor.
bool HoldsDescriptorAsIso(TSourceFile& File) {
  uint8_t Block[IsoBlockSize];
  return File.ReadAt(uint64_t(FirstDescriptorBlock) * IsoBlockSize, Block, sizeof Block) ==
             sizeof Block &&
         HasStandardId(Block);
}

// A layout of one session whose track lies in the container's own file.
TDiscLayout OwnFile(TLayoutTrack Track) {
  TDiscLayout Layout;
  Layout.Files = {{"", true}};
  Layout.Sessions = {{1, {std::move(Track)}}};
  return Layout;
}

}  // namespace

bool ReadIsoImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string*) {
  if (!HoldsDescriptorAsIso(File)) return false;
  *Layout = OwnFile(TrackInFile(0, CookedMode1, 0));
  return true;
}

std::optional<TRawStart> FindRawStart(TSourceFile& File) {
  for (const size_t Subchannel : {size_t(0), FullSubchannelSize}) {
    for (const uint32_t Pregap : {uint32_t(0), uint32_t(PregapSectors)}) {
      const uint64_t FrameSize = RawSectorSize + Subchannel;
      uint8_t Frame[RawSectorSize];
      if (File.ReadAt((Pregap + FirstDescriptorBlock) * FrameSize, Frame, sizeof Frame) !=
              sizeof Frame ||
          std::memcmp(Frame, SyncPattern, SyncSize) != 0)
        continue;
      std::optional<TTrackFormat> Format;
      if (Frame[ModeByteOffset] == 1) Format = RawMode1;
      if (Frame[ModeByteOffset] == 2) Format = RawMode2;
      if (Format && HasStandardId(Frame + Format->DataOffset))
        return TRawStart{WithSubchannel(*Format, Subchannel), Pregap};
    }
  }
  return std::nullopt;
}

bool ReadRawImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string*) {
  const std::optional<TRawStart> Start = FindRawStart(File);
  if (!Start) return false;
  TLayoutTrack Track = TrackInFile(0, Start->Format, 0);
  Track.PregapHeld = Start->PregapHeld;
  *Layout = OwnFile(std::move(Track));
  return true;
}

bool ReadDrive(TSourceFile& Device, std::string_view, TDiscLayout* Layout, std::string*) {
  if (!HoldsDescriptorAsIso(Device)) return false;
  // A drive reads the disc by its addresses.
  TLayoutTrack First = TrackInFile(0, CookedMode1, 0);
  First.Address = 0;
  *Layout = OwnFile(First);
  const std::optional<uint32_t> Last = Device.LastSessionStart();
  if (!Last || *Last == 0) return true;
  Layout->Sessions[0].Tracks[0].Extents[0].Sectors = *Last;
  TLayoutTrack Later = TrackInFile(0, CookedMode1, uint64_t(*Last) * UserDataSize);
  Later.Number = 0;  // the drive does not say
  Later.Address = *Last;
  Layout->Sessions.push_back({2, {std::move(Later)}});
  return true;
}
