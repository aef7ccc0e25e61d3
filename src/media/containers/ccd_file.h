// CloneCD's CCD descriptors, which describe the disc whose raw sectors
// lie in the IMG beside them (and their subchannel data in the SUB, which
// holds nothing a volume needs).
//
// A CCD is a text of sections: [CloneCD], [Disc], [Session N], an
// [Entry N] for each entry of the disc's table of contents (its session,
// its point: a track's number, or A0 to A2 for the lead-in's points, A2
// giving where the session's lead-out begins; its control byte, 0x04
// marking a data track; its PLBA, where the track's first sector lies on
// the disc) and a [TRACK N] for each track (its MODE). The IMG is named
// after the CCD (disc.ccd, disc.img) and holds the tracks' 2352-byte
// sectors back to back, each track from its first sector up to the next
// track's, a session's last track up to its lead-out: the gaps between
// sessions lie in no file.
#ifndef TOLVANE_MEDIA_CONTAINERS_CCD_FILE_H_
#define TOLVANE_MEDIA_CONTAINERS_CCD_FILE_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

// The container reader of CCD descriptors: a text (at most 1 MiB, no zero
// byte) whose first section is [CloneCD]. Name is the descriptor's own,
// after which its IMG is named. A session without a lead-out entry, a
// track that would end before it begins, scrambled data tracks and a
// descriptor without a data track are said. A track's MODE is taken for
// what it is, one the opener may find otherwise.
bool ReadCcdFile(TSourceFile& File, std::string_view Name, TDiscLayout* Layout, std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_CCD_FILE_H_
