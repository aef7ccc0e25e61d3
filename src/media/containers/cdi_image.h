// DiscJuggler's CDI images: the disc's sectors first, track after track,
// then a header that describes them, then 8 bytes that say where it is.
//
// The last 8 bytes are the version (0x80000004 for version 2, 0x80000005
// for 3, 0x80000006 for 3.5) and the header's offset, counted from the
// file's start, or in version 3.5 back from its end. The header counts the
// sessions and, in each, the tracks, and describes each track: its pregap
// and length, its mode (audio, mode 1, mode 2), its start address and the
// read mode its sectors were kept in (2048, 2336 or 2352 bytes, or 2352
// with 16 or 96 bytes of subchannel after each). Each track's sectors lie
// after the previous track's, its pregap first. Numbers are little-endian.
#ifndef TOLVANE_MEDIA_CONTAINERS_CDI_IMAGE_H_
#define TOLVANE_MEDIA_CONTAINERS_CDI_IMAGE_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

// The container reader of CDI images, told by their last 8 bytes. The
// header is read where it says, each field inside the file: a header cut
// short or without a track's marks, a track outside the image's data,
// more than 99 sessions or tracks, or a read mode of no known size is the
// reason the image cannot be read.
bool ReadCdiImage(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                  std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_CDI_IMAGE_H_
