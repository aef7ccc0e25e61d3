// Finding the disc in a source file: which kind of image it is, how its
// sectors lie in it, and where on the disc its volume starts.
//
// The kind is recognised by the content, not the name: an ISO-9660 image
// or a drive has the standard identifier of its first volume descriptor at
// byte 16 * 2048; a raw BIN given alone has it in its raw sector 16 (with
// 2352- or 2448-byte sectors, with or without the two seconds of pregap);
// any other file of text may be a CUE sheet, which names the BIN.
//
// A volume's addresses count from the start of the disc, not of its
// track: a data track after audio tracks (an Enhanced CD) or in a later
// session holds a volume whose blocks are numbered from where the track
// lies on the disc, which neither the file nor a CUE sheet says. That
// base is found from the volume itself (FindVolumeBase), and the image's
// sectors are read by disc address: the one place where track positions
// and disc addresses meet.
#ifndef TOLVANE_MEDIA_IMAGE_FILE_H_
#define TOLVANE_MEDIA_IMAGE_FILE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/media.h"
#include "media/sector_source.h"

struct TImageFile {
  // The user data of the disc's blocks by their disc addresses: of the one
  // track, or of every data track of a CUE sheet that can be placed.
  std::shared_ptr<TSectorSource> Sectors;
  // A block device: a CD drive, read in whole sectors. Its size is the
  // device's, which says nothing about the volume on it.
  bool Drive = false;
  // The block the volume to read starts at: its descriptors follow 16
  // blocks later, and its volume space size counts from here. A later
  // session's, on a disc of several.
  uint32_t VolumeStart = 0;
};

// Opens the image file, BIN or CUE sheet at Path of Files, or with Drive
// the block device there. The BIN a sheet names is opened from Files too,
// and a drive's last session is what Files reports for it. Of a sheet's
// data tracks, the volume of the highest session is read, else that of
// the last track whose volume reads. On failure the sectors are null and
// *Error holds the reason: the system's when the file cannot be opened or
// read, or the path of the BIN a sheet names and why it cannot be read.
TImageFile OpenImageFile(TSourceMedia& Files, const std::string& Path, bool Drive,
                         std::string* Error);

// The data files that the image file at Path of Files names, each once, as
// OpenImageFile finds them: for a CUE sheet, the file of each data track it
// reads (FindSheetFile). None for an image that names no other file (an
// ISO image, a raw BIN) or a file that is no image.
std::vector<std::string> ImageDataFiles(TSourceMedia& Files, const std::string& Path);

// The layout of a raw image given alone, found from the sector that holds
// the first volume descriptor; none when it has no such sector.
std::optional<TSectorLayout> FindRawLayout(TSourceFile& File);

// The disc address of the first block of Track (its sectors read with Base
// 0), which holds a volume from its block 0 on: the offset at which the
// root directory's "." record, found in the track, names its own block;
// where the track's raw sectors carry headers, the sector found must name
// the same address. 0 for a volume addressed from the track's start, as
// most are; none when the root's "." record is not found.
std::optional<uint32_t> FindVolumeBase(TSectorSource& Track);

#endif  // TOLVANE_MEDIA_IMAGE_FILE_H_
