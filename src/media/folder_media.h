// A folder of a mounted file system as the source media.
#ifndef TOLVANE_MEDIA_FOLDER_MEDIA_H_
#define TOLVANE_MEDIA_FOLDER_MEDIA_H_

#include "media/media.h"

// Listings are sorted by name, byte by byte. Hidden entries are the
// system's (a name beginning with "." on Linux). Files that are not
// regular (FIFOs, devices, sockets) are never opened, so nothing here can
// block; with AllowDevices a block device (a CD drive) opens as a file
// whose size is the device's, and which knows the drive's last session,
// for the disc reader.
class TFolderMedia : public TSourceMedia {
 public:
  explicit TFolderMedia(TSourceKind Kind = TSourceKind::Disk, bool AllowDevices = false)
      : SourceKind(Kind), AllowDevices(AllowDevices) {}

  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override {
    Error->clear();
    return ListFolder(Dir, Entries, Error);
  }
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    return OpenSourceFile(Path, Share, Error, AllowDevices);
  }
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override {
    return LookupFolderFile(Path, Entry);
  }
  TSourceKind Kind() const override { return SourceKind; }

 private:
  TSourceKind SourceKind;
  bool AllowDevices;
};

#endif  // TOLVANE_MEDIA_FOLDER_MEDIA_H_
