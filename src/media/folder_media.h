// A folder of a mounted file system as the source media.
#ifndef TOLVANE_MEDIA_FOLDER_MEDIA_H_
#define TOLVANE_MEDIA_FOLDER_MEDIA_H_

#include <memory>
#include <utility>

#include "media/media.h"
#include "media/salvage.h"

// Listings are sorted by name, byte by byte. Hidden entries are the
// system's (a name beginning with "." on Linux). Files that are not
// regular (FIFOs, devices, sockets) are never opened, so nothing here can
// block; with AllowDevices a block device (a CD drive) opens as a file
// whose size is the device's, and which knows the drive's last session,
// for the disc reader. With a Salvage, every file is read through it, in
// the unit it fails in (a page, or a CD drive's sector on Windows); the
// disc reader salvages the files it opens itself.
class TFolderMedia : public TSourceMedia {
 public:
  explicit TFolderMedia(TSourceKind Kind = TSourceKind::Disk, bool AllowDevices = false,
                        std::shared_ptr<TSalvage> Salvage = nullptr)
      : SourceKind(Kind), AllowDevices(AllowDevices), Salvage(std::move(Salvage)) {}

  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override {
    Error->clear();
    return ListFolder(Dir, Entries, Error);
  }
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    std::unique_ptr<TSourceFile> File = OpenSourceFile(Path, Share, Error, AllowDevices);
    if (!File || !Salvage) return File;
    const TFailureUnit Unit = File->FailureUnit();
    return SalvagedFile(std::move(File), Unit, Salvage);
  }
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override {
    return LookupFolderFile(Path, Entry);
  }
  TSourceKind Kind() const override { return SourceKind; }
  void WatchSalvage(TSalvageWatch* Watch) override {
    if (Salvage) Salvage->Watch(Watch);
  }

 private:
  TSourceKind SourceKind;
  bool AllowDevices;
  std::shared_ptr<TSalvage> Salvage;
};

#endif  // TOLVANE_MEDIA_FOLDER_MEDIA_H_
