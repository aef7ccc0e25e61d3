// A folder on a mounted file system as the source media.
#ifndef TOLVANE_MEDIA_DISK_MEDIA_H_
#define TOLVANE_MEDIA_DISK_MEDIA_H_

#include "media/media.h"

// Listings are sorted by name, byte by byte, the order in which a disc keeps
// its entries, so every run is repeatable. A name beginning with "." is
// hidden. Files that are not regular (FIFOs, devices, sockets) are never
// opened, so nothing here can block.
class TDiskMedia : public TSourceMedia {
 public:
  std::vector<TDirEntry> ListDirectory(const std::string& Dir) override;
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path,
                                        std::string* Error) override;
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override;
};

#endif  // TOLVANE_MEDIA_DISK_MEDIA_H_
