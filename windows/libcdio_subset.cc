// The Windows build has no libcdio (Debian builds it for Linux only), so
// the few parts of it that the disc reader uses are served here, over the
// operating-system layer: opening an ISO-9660 image, reading its sectors,
// quieting the library's log, and the sync pattern of a raw sector. The declarations and constants
// are libcdio's own headers, taken from the build machine.
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/sector.h>

#include <cstring>
#include <memory>
#include <string>

#include "os/source_files.h"

// Twelve bytes that begin every raw data sector.
const uint8_t CDIO_SECTOR_SYNC_HEADER[CDIO_CD_SYNC_SIZE] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                            0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

struct _iso9660_s {
  std::unique_ptr<TSourceFile> File;
};

namespace {

cdio_log_handler_t LogHandler = nullptr;

}  // namespace

cdio_log_handler_t cdio_log_set_handler(cdio_log_handler_t NewHandler) {
  const cdio_log_handler_t Previous = LogHandler;
  LogHandler = NewHandler;
  return Previous;
}

// As libiso9660 does, an image opens only when its sector 16 holds a
// primary volume descriptor.
iso9660_t* iso9660_open_ext(const char* Path, iso_extension_mask_t) {
  std::string Error;
  std::unique_ptr<TSourceFile> File = OpenSourceFile(Path, TShare::Read, &Error);
  if (!File) return nullptr;
  uint8_t Descriptor[ISO_BLOCKSIZE];
  if (File->ReadAt(uint64_t(ISO_PVD_SECTOR) * ISO_BLOCKSIZE, Descriptor, sizeof Descriptor) !=
          sizeof Descriptor ||
      Descriptor[0] != ISO_VD_PRIMARY ||
      std::memcmp(Descriptor + 1, ISO_STANDARD_ID, std::strlen(ISO_STANDARD_ID)) != 0)
    return nullptr;
  return new _iso9660_s{std::move(File)};
}

bool iso9660_close(iso9660_t* Iso) {
  delete Iso;
  return true;
}

// Bytes read of Blocks sectors from sector Start on; short at the end.
long int iso9660_iso_seek_read(const iso9660_t* Iso, void* Buffer, lsn_t Start, long int Blocks) {
  if (!Iso || Start < 0 || Blocks <= 0) return 0;
  return long(
      Iso->File->ReadAt(uint64_t(Start) * ISO_BLOCKSIZE, Buffer, size_t(Blocks) * ISO_BLOCKSIZE));
}
