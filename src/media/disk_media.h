// A folder on a mounted file system as the source media.
#ifndef TOLVANE_MEDIA_DISK_MEDIA_H_
#define TOLVANE_MEDIA_DISK_MEDIA_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "media/media.h"

// Opens the regular file at Path for reading and returns its descriptor,
// or -1 with the system's reason in *Error. A FIFO, device or socket is
// refused without blocking.
int OpenRegularFile(const std::string& Path, std::string* Error);
// Reads Count bytes at Offset of the file Fd, as far as it goes; returns
// how many were read, or -1 when the first read fails.
ssize_t ReadFileAt(int Fd, uint64_t Offset, void* Buffer, size_t Count);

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
