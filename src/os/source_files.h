// Reading the source from the operating system: folder listings, file
// look-ups, and files and block devices opened for positioned reads.
// The media layer builds the folder media and the disc-image media on
// these; nothing above it calls the system to read.
#ifndef TOLVANE_OS_SOURCE_FILES_H_
#define TOLVANE_OS_SOURCE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TEntryKind {
  File,       // a regular file (a symbolic link to one counts)
  Directory,  // a real directory; never a link to one
  Other,      // anything else: FIFOs, devices, sockets, links to directories
};

struct TDirEntry {
  std::string Name;  // bytes as stored, never decoded
  uint64_t Size = 0;
  TEntryKind Kind = TEntryKind::Other;
  // Passed over by the walk: a name beginning with "." on Linux; the
  // hidden, system or volume-label attribute on Windows and on a disc.
  bool Hidden = false;
};

// What one failed read of a file costs, and how the part that failed is
// read again.
struct TFailureUnit {
  // The least a failed read loses: the span the medium reads and fails as
  // one. A file is read through the page cache, a page at a time; a block
  // device read past the cache fails in its logical sector; a file of a
  // disc image or a drive in the disc's sectors. A power of two.
  size_t Bytes = 4096;
  // Whether the file has a read past the system's cache (ReadPastCache),
  // by which a failing unit costs no more than itself: a block device
  // opened for direct reads. A file without one is read again as it was
  // read, by ReadAt.
  bool PastCache = false;
};

inline bool operator==(const TFailureUnit& A, const TFailureUnit& B) {
  return A.Bytes == B.Bytes && A.PastCache == B.PastCache;
}

// An open file of the source. Reads are positioned, so one object serves a
// sample for its whole life without a shared file position.
class TSourceFile {
 public:
  virtual ~TSourceFile() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to Count bytes at Position into Buffer; returns how many were
  // read, which is short only at the end of the file or on a read error.
  virtual size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) = 0;
  // Why the last read returned short: the system's reason when a read
  // failed, empty when it met the end of the file (or read all it was asked).
  virtual std::string LastReadError() const = 0;
  // What one failure costs in this file: the one answer, which the reading
  // of a damaged disc takes as it is given.
  virtual TFailureUnit FailureUnit() const = 0;
  // Reads as ReadAt does, past the system's cache: only where FailureUnit
  // says the file has such a read. Position and Count are multiples of the
  // unit, and Buffer starts on such a multiple.
  virtual size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) = 0;
  // The first block of the last session of the disc, where the file is a
  // CD drive's and the drive reports it (0 for a disc of one session);
  // none for any other file: a regular file, a block device that is no CD
  // drive, and every file on Windows, which reads a drive as the folder
  // the system mounts.
  virtual std::optional<uint32_t> LastSessionStart() const { return std::nullopt; }
};

// What other programs may do with a file while tolvane has it open. Only
// Windows enforces it: the sample test takes a file for itself alone, a
// sample being converted lets others read it.
enum class TShare { None, Read };

// What is at a path, links followed.
enum class TPathKind { Missing, File, BlockDevice, Directory, Other };
TPathKind ProbePath(const std::string& Path);

// Sorts a listing by name, byte by byte: the order every listing is given
// in, so that every run is repeatable.
void SortByName(std::vector<TDirEntry>* Entries);

// The entries of Dir ("." and ".." left out), sorted by name byte by byte
// so that every run is repeatable. False, with the system's reason in
// *Error, when Dir cannot be listed.
bool ListFolder(const std::string& Dir, std::vector<TDirEntry>* Entries, std::string* Error);

// True, with *Entry filled, when Path is a regular file (hidden or not).
bool LookupFolderFile(const std::string& Path, TDirEntry* Entry);

// Opens the regular file at Path for reading; with AllowDevice a block
// device too, whose size is the device's. Returns null with the system's
// reason in *Error. A FIFO, socket or character device is refused without
// blocking.
std::unique_ptr<TSourceFile> OpenSourceFile(const std::string& Path, TShare Share,
                                            std::string* Error, bool AllowDevice = false);

// True when the folder Path lies on an optical disc (an ISO-9660 or UDF
// file system, or a CD-ROM drive), where reads should be few and long.
bool IsOpticalFolder(const std::string& Path);

#endif  // TOLVANE_OS_SOURCE_FILES_H_
