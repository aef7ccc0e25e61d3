// Nero's NRG images: the disc's sectors first, then a chain of chunks that
// describes them, then a footer that says where the chain begins.
//
// The footer is "NER5" and a 64-bit offset (the image's last 12 bytes), or
// in the older images "NERO" and a 32-bit one (the last 8). Each chunk is
// a 4-byte id, a 32-bit length and its body; the chain ends with "END!".
// Each session has one set of chunks, in the disc's order: a disc written
// at once keeps a cue sheet ("CUEX", or "CUES" in the older images) and a
// track table ("DAOX"/"DAOI") that gives each track's sector size, mode
// and its pregap, start and end in the image (track 1's two seconds of
// pregap are held: a data CD's volume starts 307,200 bytes in); a disc
// written track at once keeps a list of tracks ("ETN2"/"ETNF"): offset,
// length and mode of each, no pregap held. Numbers are big-endian.
#ifndef TOLVANE_MEDIA_CONTAINERS_NRG_IMAGE_H_
#define TOLVANE_MEDIA_CONTAINERS_NRG_IMAGE_H_

#include <string>
#include <string_view>

#include "media/disc_layout.h"
#include "os/source_files.h"

// The container reader of NRG images, told by their footer. Every chunk,
// every track and every count is bounded by the file: a chunk that runs
// past the footer, a track outside the image's data, a table of more than
// 99 tracks or more than 99 sessions is the reason the image cannot be
// read. A track whose mode code is unknown, or disagrees with its sector
// size, is read in the format its sector size gives, which the opener may
// try others for.
bool ReadNrgImage(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                  std::string* Error);

#endif  // TOLVANE_MEDIA_CONTAINERS_NRG_IMAGE_H_
