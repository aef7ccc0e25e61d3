#include "media/unread_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/memory_media.h"

namespace {

// A volume recognition sequence: a descriptor (type 0, its identifier,
// version 1) in each 2048-byte sector from sector 16 on.
std::string Sequence(const std::vector<std::string>& Identifiers) {
  std::string Bytes(16 * 2048, '\0');
  for (const std::string& Id : Identifiers) {
    std::string Sector(2048, '\0');
    Sector.replace(0, 7, std::string(1, '\0') + Id + "\x01");
    Bytes += Sector;
  }
  return Bytes;
}

// Each kind that is no disc image tolvane reads, told by its content, and
// what to do with it.
TEST(UnreadKindsTest, NamesEachKindAndWhatToDo) {
  const std::string NoKind =
      "not a disc image tolvane reads (ISO, BIN/CUE, NRG, MDS/MDF, CCD/IMG, CDI, TOC, ECM)";
  const std::string Udf =
      "a UDF volume without an ISO-9660 tree, which tolvane does not read: copy its files into a "
      "folder and convert that";
  struct TCase {
    const char* Label;
    std::string File;
    std::string Reason;
  };
  // clang-format off
  const TCase Cases[] = {
      {"MAME CHD", std::string("MComprHD\0\0\0\x7C\0\0\0\x05", 16),
       "a MAME CHD image, which tolvane does not read: turn it into CUE/BIN with \"chdman "
       "extractcd\" first"},
      {"CSO", std::string("CISO\x18\0\0\0", 8),
       "a CSO image (a compressed ISO), which tolvane does not read: decompress it into an ISO "
       "first"},
      {"ZSO", std::string("ZISO\x18\0\0\0", 8),
       "a ZSO image (a compressed ISO), which tolvane does not read: decompress it into an ISO "
       "first"},
      {"ISZ", "IsZ!\x30\x01\x01",
       "an ISZ image (UltraISO's compressed ISO), which tolvane does not read: turn it into an ISO "
       "first"},
      {"gzip", std::string("\x1F\x8B\x08\0\0\0\0\0", 8), "a gzip file: decompress it first"},
      {"7z", std::string("7z\xBC\xAF\x27\x1C\0\x04", 8),
       "a 7z archive: extract the disc image from it first"},
      {"zip", std::string("PK\x03\x04\x14\0", 6), "a zip archive: extract the disc image from it first"},
      {"rar", std::string("Rar!\x1A\x07\x01\0", 8), "a rar archive: extract the disc image from it first"},
      {"UDF", Sequence({"BEA01", "NSR02", "TEA01"}), Udf},
      {"UDF 2, with a boot descriptor", Sequence({"BEA01", "BOOT2", "NSR03", "TEA01"}), Udf},
      {"UDF bridge: an ISO-9660 tree too", Sequence({"CD001", "BEA01", "NSR02", "TEA01"}), NoKind},
      {"NSR02 before BEA01", Sequence({"NSR02", "BEA01", "TEA01"}), NoKind},
      {"no end to the sequence", Sequence({"BEA01", "NSR02"}), NoKind},
      {"an empty file", "", NoKind},
      {"a signature cut short", "MComprH", NoKind},
      {"text", "Hello\n", NoKind},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryFile File(Case.File);
    EXPECT_EQ(UnreadKindReason(File), Case.Reason);
  }
}

}  // namespace
