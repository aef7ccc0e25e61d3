// Fixture makers for the tests, fuzz seeds and benchmarks of cdrdao's TOC
// files and of ECM images: each lays a disc image out as the program that
// writes the format would, written from the format's layout (the TOC
// files as cdrdao(1) describes them, ECM as its encoder writes it).
#ifndef TOLVANE_MEDIA_TOC_ECM_TESTING_H_
#define TOLVANE_MEDIA_TOC_ECM_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The ECM file of Image, as the ECM encoder writes it. At each byte of
// the image: a mode 1 sector (2352 bytes) whose sync pattern, mode byte,
// zero bytes, EDC and parity all hold is stored reduced (type 1); else,
// where 4 bytes there are given twice, a mode 2 sector without sync
// pattern and header (2336 bytes) of form 1 whose EDC and parity hold
// (type 2; its subheader not saying form 2), or of form 2 whose EDC holds
// (type 3); after a mode 2 sector the 16 bytes of a raw sector's sync
// pattern and header are kept as bytes, and so is every other byte (type
// 0). Each run of one type is one record, of at most 2^31 units. Then the
// end and the EDC of the whole image. Write is handed the file in pieces.
void EncodeEcm(std::string_view Image, const std::function<void(std::string_view)>& Write);
std::string EncodeEcm(std::string_view Image);

// How a TOC fixture lays out its data track.
struct TTocOptions {
  // The data track's mode, as its TRACK line names it, and its subchannel
  // mode ("", "RW" or "RW_RAW": 96 bytes of subchannel after each sector).
  std::string Mode = "MODE1";
  std::string Subchannel;
  // An audio track of 300 sectors before the data track, in the same file,
  // its FILE line counting samples; the data track's DATAFILE then gives
  // its offset (#N) in that file and its length, as cdrdao's read-cd
  // writes them.
  bool AudioFirst = false;
  // The data after 1000 other bytes of their file, which their DATAFILE
  // passes over (#1000).
  bool Offset = false;
  // Two seconds of zeros (PREGAP 00:02:00) before the data track's
  // sectors.
  bool Pregap = false;
  // The data track in two files: its first 20 sectors, and the rest.
  bool Split = false;
};

// A TOC file and the data files it names (name, bytes), beside it.
struct TTocImage {
  std::string Toc;
  std::vector<std::pair<std::string, std::string>> Files;
};

// The bytes a sector of the TOC track mode Mode takes, subchannel left
// out: 2048 (MODE1, MODE2_FORM1), 2336 (MODE2, MODE2_FORM_MIX) or 2352.
size_t TocSectorSize(const std::string& Mode);

// Where the data track of a fixture laid out as Options say begins on the
// disc: after its audio track and pregap.
uint32_t TocTrackAddress(const TTocOptions& Options);

// The data track whose sectors are Sectors (each TocSectorSize bytes in
// its mode's format) as a TOC file with its data files, laid out as
// Options say; the subchannel bytes it adds are 0x5A, the audio bytes
// 0x55.
TTocImage MakeTocImage(const std::string& Sectors, const TTocOptions& Options);

#endif  // TOLVANE_MEDIA_TOC_ECM_TESTING_H_
