// A source media held in memory, for the tests, the fuzz targets and the
// benchmarks: files are given as bytes, and nothing touches the file
// system on the reading side.
#ifndef TOLVANE_MEDIA_MEMORY_MEDIA_H_
#define TOLVANE_MEDIA_MEMORY_MEDIA_H_

#include <map>
#include <memory>
#include <string>

#include "media/media.h"

// Files are added under full paths ("/disc/F007"); every folder on the way
// to a file is a directory of the media. Listings are in byte order, like
// a folder's, and a name beginning with "." is hidden.
class TMemoryMedia : public TSourceMedia {
 public:
  void AddFile(const std::string& Path, std::string Bytes);
  // Makes reads of Path fail from byte Position of the file on, as a
  // damaged disc does: a read that reaches it stops there, with EIO's text
  // as the file's LastReadError().
  void FailReadsAt(const std::string& Path, uint64_t Position);
  void SetKind(TSourceKind Kind) { SourceKind = Kind; }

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
    uint64_t FailAt = UINT64_MAX;
  };
  std::map<std::string, TFile> Files;
  TSourceKind SourceKind = TSourceKind::Disk;
};

#endif  // TOLVANE_MEDIA_MEMORY_MEDIA_H_
