// Fakes of the source media for the tests, the fuzz targets and the
// benchmarks: a disc held in memory, its files, and a media that hands its
// calls to another. Nothing here touches the file system on the reading
// side. Built into the test library, not into the program.
#ifndef TOLVANE_MEDIA_MEMORY_MEDIA_H_
#define TOLVANE_MEDIA_MEMORY_MEDIA_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/media.h"

// One read a file was asked for.
struct TReadRequest {
  uint64_t Position = 0;
  size_t Count = 0;
  bool operator==(const TReadRequest& Other) const {
    return Position == Other.Position && Count == Other.Count;
  }
};
using TReadLog = std::vector<TReadRequest>;

// The bytes from Start up to End.
struct TByteRange {
  uint64_t Start = 0;
  uint64_t End = UINT64_MAX;
};

// How many of the reads in Log reach a byte of Ranges: on a damaged disc,
// the requests that fail.
size_t ReadsReaching(const TReadLog& Log, const std::vector<TByteRange>& Ranges);

// A file of bytes in memory. A read that reaches a failing range stops at
// its start with EIO's text as the reason, as a read of a damaged disc does,
// and one that starts inside it reads nothing; with a log, every read asked
// for is appended to it.
class TMemoryFile : public TSourceFile {
 public:
  explicit TMemoryFile(std::string Bytes, std::vector<TByteRange> Failing = {},
                       std::shared_ptr<TReadLog> Log = nullptr);
  TMemoryFile(std::shared_ptr<const std::string> Bytes, std::vector<TByteRange> Failing,
              std::shared_ptr<TReadLog> Log);

  uint64_t Size() const override { return Bytes->size(); }
  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override;
  std::string LastReadError() const override;
  // A disc's sector in a drive, read past the cache, unless set otherwise.
  TFailureUnit FailureUnit() const override { return Unit; }
  void SetFailureUnit(TFailureUnit Given) { Unit = Given; }
  // Reads as ReadAt does, and is logged alike.
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadAt(Position, Buffer, Count);
  }
  // None, as for a file that is no drive's, unless set.
  std::optional<uint32_t> LastSessionStart() const override { return Session; }
  void SetLastSessionStart(std::optional<uint32_t> Block) { Session = Block; }

 private:
  std::shared_ptr<const std::string> Bytes;
  std::vector<TByteRange> Failing;
  std::shared_ptr<TReadLog> Log;
  TFailureUnit Unit{2048, true};
  std::optional<uint32_t> Session;
  bool Failed = false;  // the last read met a failing range
};

// Files are added under full paths ("/disc/F007"); every folder on the way
// to a file is a directory of the media. Listings are in byte order, like
// a folder's, and a name beginning with "." is hidden. A file may stand
// for a CD drive whose last session starts at a given block.
class TMemoryMedia : public TSourceMedia {
 public:
  void AddFile(const std::string& Path, std::string Bytes);
  // Makes reads of Path fail in the bytes from Start up to End (to the
  // end of the file when End is left out), as on a damaged disc.
  void FailReads(const std::string& Path, uint64_t Start, uint64_t End = UINT64_MAX);
  // From now on, the reads of every file opened at Path are logged; the
  // log outlives the media.
  std::shared_ptr<const TReadLog> LogReads(const std::string& Path);
  void SetKind(TSourceKind Kind) { SourceKind = Kind; }
  // The FailureUnit of every file opened from now on (a disc's 2048 bytes,
  // read past the cache, unless set).
  void SetFailureUnit(TFailureUnit Given) { Unit = Given; }
  // What LastSessionStart reports for the files opened at Path from now
  // on, as for a CD drive's.
  void SetLastSession(const std::string& Path, uint32_t Block);

  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override;
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override;
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override;
  TSourceKind Kind() const override { return SourceKind; }

 private:
  struct TFile {
    // Shared with the files opened on it, so an open file may outlive the
    // media.
    std::shared_ptr<const std::string> Bytes;
    std::vector<TByteRange> Failing;
    std::shared_ptr<TReadLog> Log;
    std::optional<uint32_t> Session;
  };
  std::map<std::string, TFile> Files;
  TSourceKind SourceKind = TSourceKind::Disk;
  TFailureUnit Unit{2048, true};
};

// A media that hands every call to another: a test overrides the one call
// it changes.
class TForwardingMedia : public TSourceMedia {
 public:
  explicit TForwardingMedia(std::unique_ptr<TSourceMedia> Inner) : Inner(std::move(Inner)) {}

  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override {
    return Inner->ListDirectory(Dir, Entries, Error);
  }
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    return Inner->OpenFile(Path, Share, Error);
  }
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override {
    return Inner->LookupFile(Path, Entry);
  }
  TSourceKind Kind() const override { return Inner->Kind(); }
  std::vector<std::string> Warnings() const override { return Inner->Warnings(); }
  std::string Descriptor() const override { return Inner->Descriptor(); }
  uint64_t CorrectedSectors() const override { return Inner->CorrectedSectors(); }
  void WatchSalvage(TSalvageWatch* Watch) override { Inner->WatchSalvage(Watch); }

  std::unique_ptr<TSourceMedia> Inner;
};

#endif  // TOLVANE_MEDIA_MEMORY_MEDIA_H_
