// Alcohol's MDS descriptors (version 1), which describe the disc whose
// sectors lie in a data file beside them, the MDF.
//
// The file begins "MEDIA DESCRIPTOR" and its version; a block for each
// session follows, and for each session a block for each entry of its
// table of contents: the lead-in's points (A0 to A2) and one a track, with
// the track's mode, its sector size (with 96 bytes of subchannel after
// each sector where its subchannel byte says so), its first sector's disc
// address and its offset in the data file, and its length in sectors.
// The data file holds no pregap. Its name is in a footer, "*.mdf" meaning
// the MDS's own name with ".mdf". Numbers are little-endian.
#ifndef TOLVANE_MEDIA_CONTAINERS_MDS_FILE_H_
#define TOLVANE_MEDIA_CONTAINERS_MDS_FILE_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

// The container reader of MDS descriptors, told by their signature. Name
// is the descriptor's own, which "*.mdf" stands for. Every block and every
// count is bounded by the file: a block or a name that lies outside it, or
// more than 99 sessions, is the reason the file cannot be read. A version
// other than 1 is said, and so is a descriptor without a data track.
bool ReadMdsFile(TSourceFile& File, std::string_view Name, TDiscLayout* Layout, std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_MDS_FILE_H_
