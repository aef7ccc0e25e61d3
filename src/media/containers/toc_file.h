// cdrdao's TOC files: the text that describes a disc for cdrdao to write,
// and that its read-cd writes beside the image of a disc it reads.
//
// After a header (CD_DA, CD_ROM or CD_ROM_XA, CATALOG, CD_TEXT { ... }),
// each track begins with TRACK and its mode (and a subchannel mode: RW or
// RW_RAW add 96 bytes to each sector), and its sectors come from the
// statements that follow, in turn: DATAFILE "NAME" [#OFFSET] [LENGTH] and
// FILE (or AUDIOFILE) "NAME" [#OFFSET] START [LENGTH] take them from a
// file, ZERO [MODE] [SUBCHANNEL] LENGTH, SILENCE LENGTH and PREGAP MSF are
// zeros, and START [MSF] ends the pregap. A length or start is MM:SS:FF
// (sectors, 75 to the second) or a plain number: bytes in DATAFILE and
// ZERO, 4-byte samples (588 to a sector) in FILE and SILENCE; #OFFSET is
// the byte of the file the statement begins at. Strings take \" and \NNN
// (octal); // begins a comment. A TOC describes one session and does not
// say where it lies on the disc.
#ifndef TOLVANE_MEDIA_CONTAINERS_TOC_FILE_H_
#define TOLVANE_MEDIA_CONTAINERS_TOC_FILE_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

enum class TTocStatus {
  NotAToc,      // no TOC header followed by a TRACK of a mode: some other file
  Damaged,      // a TOC, but a statement that does not read at Line
  NoDataTrack,  // tracks, but audio only
  OnlyForm2,    // its data tracks are MODE2_FORM2, which holds no volume
  NoFileName,   // its data track's DATAFILE names no file (DATAFILE "")
  Found,
};

struct TTocFile {
  TTocStatus Status = TTocStatus::NotAToc;
  // Its files and its one session's tracks, numbered from 1, each in the
  // format its mode names (which the TOC vouches for), its sectors in the
  // order of its statements: each statement's sectors are its length
  // rounded up to whole sectors of its mode, and those of the first
  // DATAFILE without a length run to its file's end (the sectors of
  // statements after it have no place and are left out). The pregap the
  // track holds is its START.
  TDiscLayout Layout;
  unsigned Line = 0;  // with Damaged
};

// Reads a TOC's text. Pure: reads only Text.
TTocFile ParseTocFile(std::string_view Text);

// The container reader of TOC files: a file of text (at most 1 MiB, no
// zero byte) that parses as a TOC with a data track. A TOC without one, or
// one damaged, says so.
bool ReadTocFile(TSourceFile& File, std::string_view Name, TDiscLayout* Layout, std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_TOC_FILE_H_
