// The target side of the operating system: the folders and files tolvane
// writes. The writer and the run reach the target file system only
// through TTarget, so a test can put a target of its own in its place.
#ifndef TOLVANE_OS_TARGET_H_
#define TOLVANE_OS_TARGET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A file being written under no name of its own, or a temporary one. It
// reaches its path only through Commit; dropped, it is removed.
class TTargetFile {
 public:
  virtual ~TTargetFile() = default;
  // Appends Count bytes; false, with the system's reason, when not all of
  // them could be written.
  virtual bool Write(const void* Bytes, size_t Count, std::string* Error) = 0;
  // Writes Count bytes at Position, the end staying where it is.
  virtual bool WriteAt(uint64_t Position, const void* Bytes, size_t Count, std::string* Error) = 0;
  // Says how long the file will be, so that its space can be had in one
  // step; the file still ends where its writes end.
  virtual void Reserve(uint64_t Bytes) { (void)Bytes; }
  // Closes the file and puts it at Path in one step, replacing what is
  // there. On failure the file is removed and Path left as it was.
  virtual bool Commit(const std::string& Path, std::string* Error) = 0;
};

// How names must look on the file system of a target folder.
enum class TNameRules {
  Posix,    // any byte but "/" and NUL; a leading "." hides the name
  Windows,  // Windows, and FAT, exFAT or NTFS on Linux: no "\" ":" "|",
            // control characters, device names or trailing "."; case-blind
};

class TTarget {
 public:
  virtual ~TTarget() = default;
  // Creates Path and every missing parent: empty when a folder is at Path
  // then (made now or there before), else the system's reason for the
  // first level that could not be made.
  virtual std::string MakeFolders(const std::string& Path) = 0;
  // Removes the folder at Path if it is empty; one that holds anything, or
  // that cannot be removed, stays.
  virtual void RemoveEmptyFolder(const std::string& Path) = 0;
  // True when anything is at Path: a file, a folder, a dangling link.
  virtual bool Exists(const std::string& Path) = 0;
  // A new file in the folder of Path, to become Path once it is committed;
  // null with the system's reason when none can be created.
  virtual std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                                       std::string* Error) = 0;
  // The rules for names in the folder Path (which may not exist yet: the
  // nearest existing folder above it decides).
  virtual TNameRules NameRules(const std::string& Path) = 0;
};

// The target of this system.
std::unique_ptr<TTarget> OpenSystemTarget();

// The name under which process ProcessId writes the file that becomes
// Path, in its Attempt-th try, where a file cannot be written without a
// name: ".NAME.tolvane-PID-N" beside Path, hidden, and never taken for a
// sample (a sample's output name ends in ".wav").
std::string TemporaryName(std::string_view Path, unsigned long ProcessId, int Attempt);
// Whether Name, one level of a path, is such a temporary's name.
bool IsTemporaryName(std::string_view Name);

#ifndef _WIN32
// For tests, and never reached from the command line: the system target
// as on a file system that cannot create a file without a name, whose
// files are named temporaries from the start.
std::unique_ptr<TTarget> OpenSystemTargetWithNamedTemporaries();
#endif

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl+C and closing the console
// window on Windows) remove a named temporary file that is being written before
// the process ends as the signal would end it; a signal the process was
// started to ignore stays ignored. Called once by the entry.
void RemoveTemporaryOnInterrupt();

#endif  // TOLVANE_OS_TARGET_H_
