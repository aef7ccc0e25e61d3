#include "media/media.h"

#include <sys/stat.h>

#include "media/disc_image.h"
#include "media/disk_media.h"

std::unique_ptr<TSourceMedia> OpenSourceMedia(const std::string& Source,
                                              std::string* Error) {
  // A regular file is a disc image. Anything else is taken for a folder:
  // one that does not exist or cannot be listed gives empty listings.
  struct stat St;
  if (stat(Source.c_str(), &St) == 0 && S_ISREG(St.st_mode))
    return TDiscImageMedia::Open(Source, Error);
  return std::make_unique<TDiskMedia>();
}
