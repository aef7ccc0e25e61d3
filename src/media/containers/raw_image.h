// Images of sectors alone, with no description of the disc beside them:
// an ISO image (the 2048 bytes of user data of each sector), a raw BIN
// given alone (raw sectors of 2352 bytes, or 2448 with subchannel data,
// with or without the two seconds of pregap), and the disc in a CD drive.
// Each is told by its content: the standard identifier of the first
// volume descriptor in the user data of sector 16. Each holds one data
// track in its own file, the drive's disc one a session.
#ifndef TOLVANE_MEDIA_CONTAINERS_RAW_IMAGE_H_
#define TOLVANE_MEDIA_CONTAINERS_RAW_IMAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

// An ISO image: a volume descriptor at byte 16 * 2048. Where its track
// lies on the disc is not known: a volume copied from a later session
// numbers its blocks from the disc's start.
bool ReadIsoImage(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                  std::string* Error);

// How a raw image's sectors lie in it: their format, and the pregap the
// file holds before the track's first sector (none, or two seconds).
struct TRawStart {
  TTrackFormat Format;
  uint32_t PregapHeld = 0;
};

// The start of the raw image in File, found from the raw sector 16 that
// holds the first volume descriptor: with 2352- or 2448-byte sectors, its
// two seconds of pregap or not, in mode 1 or mode 2 (read as form 1). None
// when no such sector is found.
std::optional<TRawStart> FindRawStart(TSourceFile& File);

// A raw BIN given alone, as FindRawStart finds it. Where its track lies on
// the disc is not known, as of an ISO image.
bool ReadRawImage(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                  std::string* Error);

// The disc in the CD drive whose block device is Device: a volume in
// 2048-byte sectors at the disc's addresses (no kind but a volume
// descriptor at byte 16 * 2048 is read from a drive). The drive says where
// its last session starts, not how many there are: the layout then has the
// sessions before it as session 1, up to that block, and the last as
// session 2, from it to the end of the disc.
bool ReadDrive(TSourceFile& Device, std::string_view Name, TDiscLayout* Layout, std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_RAW_IMAGE_H_
