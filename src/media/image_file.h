// Finding the disc in a source file: the one place that opens images.
//
// The kind of a file is recognised by its content, not its name, by the
// container readers of media/containers, tried in turn (NRG and CDI
// images, an ISO-9660 image, a raw BIN given alone, and the files that
// name their data files: a cdrdao TOC file, a CUE sheet, the MDS and CCD
// descriptors); each makes a disc layout of the file. An ECM file is read
// through its decoder (media/ecm_file), as the file it encodes. The files
// the layout names are opened here, through the media given; then each data track is probed for a
// volume and whether a descriptor of it reads, the volume to read is
// chosen (the newest that reads), and the tracks are placed at their disc
// addresses and joined into the disc's sectors.
//
// A volume's addresses count from the start of the disc, not of its
// track: a data track after audio tracks (an Enhanced CD) or in a later
// session holds a volume whose blocks are numbered from where the track
// lies on the disc, which neither the file nor a CUE sheet says. Where
// the layout does not say it, that base is found from the volume itself
// (FindVolumeBase), and the image's sectors are read by disc address: the
// one place where track positions and disc addresses meet.
#ifndef TOLVANE_MEDIA_IMAGE_FILE_H_
#define TOLVANE_MEDIA_IMAGE_FILE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/disc_layout.h"
#include "media/media.h"
#include "media/salvage.h"
#include "media/sector_source.h"
#include "media/volume_descriptors.h"

struct TImageFile {
  // The user data of the disc's blocks by their disc addresses: of the one
  // track, or of every data track of a layout that can be placed.
  std::shared_ptr<TSectorSource> Sectors;
  // A block device: a CD drive, read in whole sectors. Its size is the
  // device's when it was opened, where the disc ends.
  bool Drive = false;
  // The block the volume to read starts at: its descriptors follow 16
  // blocks later, and its volume space size counts from here. A later
  // session's, on a disc of several.
  uint32_t VolumeStart = 0;
  // Why the volume read is not the disc's newest, when its newest cannot
  // be read: "session 2 cannot be read (REASON); session 1 is converted";
  // empty when it is the newest.
  std::string Warning;
  // Where the file given is the data file of a descriptor beside it (an
  // MDF given alone, its MDS beside it), the disc is read through that
  // descriptor: its path. Empty otherwise.
  std::string Descriptor;
  // The salvage that every read of the image's files goes through.
  std::shared_ptr<TSalvage> Salvage;
};

// Opens the image file, BIN or CUE sheet at Path of Files, or with Drive
// the block device there; an ECM file (the image file itself or a file a
// container names) is read through its decoder. The BIN a sheet names,
// and the data files a descriptor (MDS, CCD, TOC) names, are opened from
// Files too, and a drive's last session is what its opened file reports.
// A file of sectors alone (an ISO image, a raw BIN) or of no kind known,
// beside which lies a descriptor of the same name that names it as its
// data file, is read through that descriptor. The volume read is the one
// ChooseVolume chooses; Warning names the newer one it passed over. Every
// file opened is read through one salvage (media/salvage.h), in the
// disc's sectors of 2048 bytes: on a drive past the system's cache, from
// the first read, where the device's logical block divides them. On
// failure the sectors are null and *Error holds the reason: the system's
// when the file cannot be opened or read, the container's when the file
// is of its kind but cannot be read, the path of the BIN a sheet names and
// why it cannot be read, the data file a descriptor names and that it is
// missing or shorter than the descriptor says, the descriptor of the
// newest volume that cannot be read, or the kind of a file that is no
// image tolvane reads (UnreadKindReason).
TImageFile OpenImageFile(TSourceMedia& Files, const std::string& Path, bool Drive,
                         std::string* Error);

// The path in Files of the file that the container at ContainerPath names
// Named: relative to the container's folder unless absolute. When no file
// is there, the same name in another case in its folder, then the name's
// last component (after the last "\" or "/", as in a sheet written on
// Windows: C:\rips\disc.bin) beside the container, exactly or in another
// case. A name that is not UTF-8 is looked for so in each text it may
// stand for on this system (WrittenNameTexts: the system's reading, then
// code page 1252's), and the first text that finds a file is taken. When
// none does, the path as written in the last text, for the error.
std::string FindNamedFile(TSourceMedia& Files, const std::string& ContainerPath,
                          const std::string& Named);

// The path in Files of the data file that the container at ContainerPath
// names Named: the one FindNamedFile finds; where that is missing, the
// ECM file of its name with ".ecm" added, which collectors keep in its
// place, found the same way. When neither exists, the path FindNamedFile
// gives, for the error.
std::string FindDataFile(TSourceMedia& Files, const std::string& ContainerPath,
                         const std::string& Named);

// The formats to try Track in, in File (its first extent's), the likelier
// first: its own. Where the container cannot vouch for it, then: a raw
// track of 2352-byte sectors may carry 96 bytes of subchannel after each
// sector (that comes first when the file's size is a multiple of 2448
// bytes but not of 2352); every other format a file of sectors can have,
// from the same sector of the file; and for a track at the start of its
// file, the format of a raw BIN given alone, with its two seconds of
// pregap where it has them.
std::vector<TLayoutTrack> FormatsToTry(const TLayoutTrack& Track, TSourceFile& File);

// What the probe of one data track of a layout found.
struct TTrackProbe {
  // The track's place in the layout.
  size_t Session = 0, Track = 0;
  // A volume descriptor begins in one of the first blocks of its set, from
  // sector 16 on (as the file holds them, unchecked), or the file cannot
  // be read there to say.
  bool Volume = false;
  // A descriptor of that volume reads, checked, that gives a tree to read
  // (the primary, an enhanced or the Joliet one).
  bool Reads = false;
};

// Which volume to read: the probe chosen, and the newest one passed over
// because none of its descriptors reads.
struct TVolumeChoice {
  std::optional<size_t> Chosen;
  std::optional<size_t> PassedOver;
};

// The probe whose volume to read: of the data tracks with a volume, the
// highest session's, and of those the last in the layout's order. Where
// that volume cannot be read, the newest whose volume reads is chosen,
// and that one passed over. None chosen when no track holds a volume that
// reads.
TVolumeChoice ChooseVolume(const TDiscLayout& Layout, const std::vector<TTrackProbe>& Probes);

// The files that the image file at Path of Files names, each once, found
// as OpenImageFile finds them (FindDataFile): a CUE sheet's FILE lines and
// a TOC's files, of data and audio tracks alike, and the data files of the
// other descriptors. None for an image that is its own data (an ISO image,
// a raw BIN, an NRG, a CDI) or a file that is no image.
std::vector<std::string> ImageDataFiles(TSourceMedia& Files, const std::string& Path);

// The disc address of the first block of Track (its sectors read with Base
// 0), which holds a volume from its block 0 on, whose descriptors, read
// so, are Set (ReadDescriptorSet(Track, 0)): the offset at which the
// root directory's "." record, found in the track, names its own block;
// where the track's raw sectors carry headers, the sector found must name
// the same address. 0 for a volume addressed from the track's start, as
// most are; none when the root's "." record is not found.
std::optional<uint32_t> FindVolumeBase(TSectorSource& Track, const TDescriptorSet& Set);

#endif  // TOLVANE_MEDIA_IMAGE_FILE_H_
