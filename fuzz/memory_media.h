// A source media held in memory: the fuzz targets hand it the bytes they
// are given as files of a disc, and nothing touches the file system on
// the reading side.
#ifndef TOLVANE_FUZZ_MEMORY_MEDIA_H_
#define TOLVANE_FUZZ_MEMORY_MEDIA_H_

#include <map>
#include <memory>
#include <string>

#include "media/media.h"

// Files are added under full paths ("/disc/F007"); every folder on the way
// to a file is a directory of the media. Listings are in byte order, like
// a folder read through the disk media.
class TMemoryMedia : public TSourceMedia {
 public:
  void AddFile(const std::string& Path, std::string Bytes);

  std::vector<TDirEntry> ListDirectory(const std::string& Dir) override;
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path,
                                        std::string* Error) override;
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override;

 private:
  // The bytes are shared with the files opened on them, so an open file
  // may outlive the media.
  std::map<std::string, std::shared_ptr<const std::string>> Files;
};

#endif  // TOLVANE_FUZZ_MEMORY_MEDIA_H_
