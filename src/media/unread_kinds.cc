#include "media/unread_kinds.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// How a kind is told.
enum class TTold {
  Signature,  // the file begins with its signature
  UdfVolume,  // a UDF volume recognition sequence with no ISO-9660 descriptor
  Otherwise,  // a file of no known kind
};

struct TUnreadKind {
  TTold Told;
  std::string_view Signature;
  const char* Reason;
};

// clang-format off
constexpr TUnreadKind Kinds[] = {
    {TTold::Signature, "MComprHD",
     "a MAME CHD image, which tolvane does not read: turn it into CUE/BIN with "
     "\"chdman extractcd\" first"},
    {TTold::Signature, "CISO",
     "a CSO image (a compressed ISO), which tolvane does not read: decompress it into an ISO "
     "first"},
    {TTold::Signature, "ZISO",
     "a ZSO image (a compressed ISO), which tolvane does not read: decompress it into an ISO "
     "first"},
    {TTold::Signature, "IsZ!",
     "an ISZ image (UltraISO's compressed ISO), which tolvane does not read: turn it into an ISO "
     "first"},
    {TTold::Signature, "\x1F\x8B", "a gzip file: decompress it first"},
    {TTold::Signature, "7z\xBC\xAF\x27\x1C", "a 7z archive: extract the disc image from it first"},
    {TTold::Signature, "PK\x03\x04", "a zip archive: extract the disc image from it first"},
    {TTold::Signature, "Rar!\x1A\x07", "a rar archive: extract the disc image from it first"},
    {TTold::UdfVolume, "",
     "a UDF volume without an ISO-9660 tree, which tolvane does not read: copy its files into a "
     "folder and convert that"},
    {TTold::Otherwise, "",
     "not a disc image tolvane reads (ISO, BIN/CUE, NRG, MDS/MDF, CCD/IMG, CDI, TOC, ECM)"},
};
// clang-format on

// The longest signature above.
constexpr size_t MostSignature = 8;

// The volume recognition sequence of ECMA-167 (UDF): from sector 16 on,
// one descriptor of 2048 bytes a sector, its identifier at bytes 1-5.
constexpr uint64_t FirstVolumeSector = 16;
constexpr size_t VolumeSectorSize = 2048;
constexpr size_t IdentifierOffset = 1;
constexpr size_t IdentifierSize = 5;
// Descriptors looked at, at most.
constexpr uint64_t MostDescriptors = 32;

// Whether File holds a UDF volume recognition sequence without an
// ISO-9660 descriptor in it: BEA01, then NSR02 or NSR03, then TEA01 (boot
// and CD-WO descriptors between).
bool IsUdfOnly(TSourceFile& File) {
  bool Begun = false, Nsr = false;
  for (uint64_t Sector = FirstVolumeSector; Sector < FirstVolumeSector + MostDescriptors;
       ++Sector) {
    char Id[IdentifierSize];
    if (File.ReadAt(Sector * VolumeSectorSize + IdentifierOffset, Id, sizeof Id) != sizeof Id)
      return false;
    const std::string_view Is(Id, sizeof Id);
    if (Is == "BEA01") {
      Begun = true;
    } else if (Is == "NSR02" || Is == "NSR03") {
      Nsr = Nsr || Begun;
    } else if (Is == "TEA01") {
      return Nsr;
    } else if (Is != "BOOT2" && Is != "CDW02") {
      return false;  // CD001 too
    }
  }
  return false;
}

}  // namespace

std::string UnreadKindReason(TSourceFile& File) {
  char Head[MostSignature] = {};
  const size_t Got = File.ReadAt(0, Head, sizeof Head);
  for (const TUnreadKind& Kind : Kinds) {
    switch (Kind.Told) {
      case TTold::Signature:
        if (Got >= Kind.Signature.size() &&
            std::memcmp(Head, Kind.Signature.data(), Kind.Signature.size()) == 0)
          return Kind.Reason;
        break;
      case TTold::UdfVolume:
        if (IsUdfOnly(File)) return Kind.Reason;
        break;
      case TTold::Otherwise:
        return Kind.Reason;
    }
  }
  return "";
}
