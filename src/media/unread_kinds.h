// The files given as a disc image that are none tolvane reads, told by
// their content, each with what to do: a compressed image or an archive
// to unpack first, a UDF volume without an ISO-9660 tree, and a file of no
// known kind. The reasons the run prints for them live in one table here.
#ifndef TOLVANE_MEDIA_UNREAD_KINDS_H_
#define TOLVANE_MEDIA_UNREAD_KINDS_H_

#include <string>

#include "os/source_files.h"

// Why File, which no container reads, cannot be read: its kind as its
// content shows it and what to do, or that it is no disc image tolvane
// reads, with the kinds it reads.
std::string UnreadKindReason(TSourceFile& File);

#endif  // TOLVANE_MEDIA_UNREAD_KINDS_H_
