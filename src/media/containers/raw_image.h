// Images of sectors alone, with no description of the disc beside them:
// an ISO image (the 2048 bytes of user data of each sector), a raw BIN
// given alone (raw sectors of 2352 bytes, or 2448 with subchannel data,
// with or without the two seconds of pregap), and the disc in a CD drive.
// An ISO image and a drive are told by their content, the standard
// identifier of a volume descriptor in the user data of sector 16 (or,
// where that one is damaged, of one of the blocks after it), and hold one
// data track, the drive's disc one a session; a raw BIN by the sync
// patterns and headers of its data sectors, which say its tracks and
// sessions.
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

// A raw BIN given alone, a disc's sessions copied one after the other
// without the gaps between them (a BIN whose sheet is lost). Its data
// sectors carry their disc address and mode: one pass forward over the
// BIN finds every run of data sectors whose addresses count up (reading a
// sector's header every two seconds of sectors, less than any track, and
// every header between two that do not continue one another), each a data
// track at the address its headers say, its volume from its first sector
// or two seconds in. Audio sectors have no sync pattern: as many of them
// as a track holds (four seconds) are an audio track. Where the addresses
// jump by a gap between sessions, a session begins. A BIN whose headers
// say no run (their addresses do not count up) is one track in the format
// FindRawStart finds, where its track lies on the disc not known.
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
