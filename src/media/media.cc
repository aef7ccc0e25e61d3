#include "media/media.h"

#include "media/disk_media.h"

std::unique_ptr<TSourceMedia> OpenSourceMedia(const std::string& Source,
                                              std::string* Error) {
  (void)Source;
  (void)Error;
  return std::make_unique<TDiskMedia>();
}
