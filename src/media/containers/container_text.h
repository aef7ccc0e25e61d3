// The text of a container that is a text file (a CUE sheet, a TOC file),
// read whole: such a file is small, and one with a zero byte is no text.
#ifndef TOLVANE_MEDIA_CONTAINERS_CONTAINER_TEXT_H_
#define TOLVANE_MEDIA_CONTAINERS_CONTAINER_TEXT_H_

#include <cstdint>
#include <string>

#include "os/source_files.h"

// A container of text holds at most this many bytes.
constexpr uint64_t MaxContainerText = uint64_t(1) << 20;

// The bytes of File, where it holds text: at most MaxContainerText bytes
// and no zero byte; empty for any other file.
std::string ContainerText(TSourceFile& File);

#endif  // TOLVANE_MEDIA_CONTAINERS_CONTAINER_TEXT_H_
