// The source media: everything the converter reads comes through here.
//
// The walk, the sample loader and the stereo partner search see a disc only
// through TSourceMedia, so a folder on disk, a disc image and a CD drive
// look the same to them. Paths are the texts the walk builds: the source
// argument as the user gave it, then the separator and one name per level.
#ifndef TOLVANE_MEDIA_MEDIA_H_
#define TOLVANE_MEDIA_MEDIA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/source_files.h"

class TSalvageWatch;

// How the source is best read: an ordinary disk or image file takes small
// pieces well; an optical drive must not seek between the two halves of a
// stereo pair at every piece.
enum class TSourceKind { Disk, Optical };

class TSourceMedia {
 public:
  virtual ~TSourceMedia() = default;
  // The entries of Dir sorted by name, byte by byte ("." and ".." never
  // appear). True with *Error empty when Dir is listed whole; true with the
  // reason in *Error when a part of it could not be read, the rest listed;
  // false, with the reason, when Dir cannot be listed.
  virtual bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                             std::string* Error) = 0;
  // Opens a regular file for reading. On failure returns null and puts the
  // reason into *Error.
  virtual std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                                std::string* Error) = 0;
  // Looks up one name: true, with *Entry filled, when Path is a regular
  // file (hidden or not).
  virtual bool LookupFile(const std::string& Path, TDirEntry* Entry) = 0;
  virtual TSourceKind Kind() const { return TSourceKind::Disk; }
  // The faults of the whole source found when it was opened, which the run
  // shows, a line each, after its first "...entering " line; none when
  // there are none.
  virtual std::vector<std::string> Warnings() const { return {}; }
  // The file through which the source is read where that is another than
  // the source itself (the descriptor beside a data file given alone),
  // which the run says once after its first "...entering " line; empty
  // when none.
  virtual std::string Descriptor() const { return ""; }
  // The damaged sectors that the media corrected so far (raw sectors
  // carry the parity that can), each counted once.
  virtual uint64_t CorrectedSectors() const { return 0; }
  // Where the salvage of the files this media reads (media/salvage.h) is
  // to report as it goes, as the run shows a long one; null for nowhere.
  // A media without a salvage of its own tells nobody.
  virtual void WatchSalvage(TSalvageWatch* Watch) { (void)Watch; }
};

// The media behind a source argument: the disc image when it is a regular
// file or a block device, otherwise the folder it names, whose files are
// read through a salvage as an image's are. Returns null, with the reason
// in *Error, when the source cannot be read at all.
std::unique_ptr<TSourceMedia> OpenSourceMedia(const std::string& Source, std::string* Error);

#endif  // TOLVANE_MEDIA_MEDIA_H_
