// The source media: everything the converter reads comes through here.
//
// The walk, the sample loader and the stereo partner search see a disc only
// through TSourceMedia, so a folder on disk and a disc image look the same
// to them. Paths are the texts the walk builds: the source argument as the
// user gave it, then "/" and one name per level.
#ifndef TOLVANE_MEDIA_MEDIA_H_
#define TOLVANE_MEDIA_MEDIA_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TEntryKind {
  File,       // a regular file (on disk a symbolic link to one counts)
  Directory,  // a real directory; never a link to one
  Other,      // anything else: FIFOs, devices, sockets, links to directories
};

struct TDirEntry {
  std::string Name;  // bytes as stored, never decoded
  uint64_t Size = 0;
  TEntryKind Kind = TEntryKind::Other;
  bool Hidden = false;
};

// An open file of the source. Reads are positioned, so one object serves a
// sample for its whole life without a shared file position.
class TSourceFile {
 public:
  virtual ~TSourceFile() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to Count bytes at Position into Buffer; returns how many were
  // read, which is short only at the end of the file or on a read error.
  virtual size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) = 0;
};

class TSourceMedia {
 public:
  virtual ~TSourceMedia() = default;
  // The entries of Dir in the disc's order ("." and ".." never appear);
  // empty when Dir cannot be listed.
  virtual std::vector<TDirEntry> ListDirectory(const std::string& Dir) = 0;
  // Opens a regular file for reading. On failure returns null and puts the
  // system's description of the error into *Error.
  virtual std::unique_ptr<TSourceFile> OpenFile(const std::string& Path,
                                                std::string* Error) = 0;
  // Looks up one name: true, with *Entry filled, when Path is a regular
  // file (hidden or not).
  virtual bool LookupFile(const std::string& Path, TDirEntry* Entry) = 0;
};

// The media behind a source argument: the disc image when it is a regular
// file, otherwise the folder it names. Returns null, with the reason in
// *Error, when the source cannot be read at all.
std::unique_ptr<TSourceMedia> OpenSourceMedia(const std::string& Source,
                                              std::string* Error);

#endif  // TOLVANE_MEDIA_MEDIA_H_
