// CUE sheets: the text that describes a raw disc image, track by track.
//
// A sheet names the image file of each track (FILE), the track's mode
// (TRACK NN MODE), where the track starts in that file (INDEX 01
// MM:SS:FF) and, in sheets of discs with several sessions, the session of
// the tracks that follow (REM SESSION NN). tolvane reads the data tracks
// whose sectors hold 2048-byte user data: a data CD keeps its ISO-9660
// volume there, a disc of several sessions one volume in each session.
#ifndef TOLVANE_MEDIA_CONTAINERS_CUE_SHEET_H_
#define TOLVANE_MEDIA_CONTAINERS_CUE_SHEET_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

enum class TSheetStatus {
  NotASheet,       // no FILE and TRACK commands: some other file
  NoDataTrack,     // tracks, but audio only (or no usable INDEX 01)
  UnreadableMode,  // the data track is in a mode tolvane cannot read
  NoFileName,      // the data track's FILE line names no file (FILE "")
  Found,
};

struct TCueSheet {
  TSheetStatus Status = TSheetStatus::NotASheet;
  // The sheet's files and tracks: each audio track and each data track in
  // a mode tolvane reads whose FILE names a file and whose INDEX 01 reads,
  // in the sheet's order. A track starts at its INDEX 01 (its pregap
  // before it is no part of it) and runs to the next track's first INDEX
  // in its file, or to the file's end. A session begins at each REM
  // SESSION that names another than the one before (1 before any); the
  // sheet says nothing of where tracks lie on the disc, nor of subchannel
  // data, and its modes are what it names (FormatUncertain).
  TDiscLayout Layout;
  // With UnreadableMode, the data track's mode.
  std::string Mode;
};

// Reads a sheet: commands are case-insensitive, lines may end in CR LF, a
// UTF-8 byte order mark is skipped, a FILE name may be quoted. Pure: reads
// only Text.
TCueSheet ParseCueSheet(std::string_view Text);

// The container reader of CUE sheets: a file of text (at most 1 MiB, no
// zero byte) that parses as a sheet with a data track. A sheet without
// one says why: it has none, its data track is CD-i or CD+G, or its FILE
// line names no file.
bool ReadCueSheet(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                  std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_CUE_SHEET_H_
