#include "media/media.h"

#include "media/disc_image.h"
#include "media/folder_media.h"
#include "media/salvage.h"

std::unique_ptr<TSourceMedia> OpenSourceMedia(const std::string& Source, std::string* Error) {
  // A regular file is a disc image, and so is a block device (a CD drive).
  // Anything else is taken for a folder: one that does not exist or cannot
  // be listed says so when the walk lists it.
  switch (ProbePath(Source)) {
    case TPathKind::File: {
      TFolderMedia Files;
      return TDiscImageMedia::Open(Files, Source, Error);
    }
    case TPathKind::BlockDevice: {
      TFolderMedia Files(TSourceKind::Optical, /*AllowDevices=*/true);
      return TDiscImageMedia::Open(Files, Source, Error, /*Drive=*/true);
    }
    default:
      return std::make_unique<TFolderMedia>(
          IsOpticalFolder(Source) ? TSourceKind::Optical : TSourceKind::Disk,
          /*AllowDevices=*/false, std::make_shared<TSalvage>());
  }
}
