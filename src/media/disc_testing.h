// Helpers for the tests of the disc reader: images mastered from folders
// by the system's tools (on Linux), raw images made from them sector by
// sector, and volumes made of patterned bytes.
#ifndef TOLVANE_MEDIA_DISC_TESTING_H_
#define TOLVANE_MEDIA_DISC_TESTING_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "media/sector_source.h"

#ifndef _WIN32
// Runs a tool of the system with its arguments, its output dropped; true
// when it exits with status 0.
bool RunTool(const std::vector<std::string>& Args);

// Masters the folder Tree into an ISO-9660 image with genisoimage: level 1
// names (8.3, upper case, with ";1" versions) unless Options say otherwise.
bool MakeIso(const std::string& Tree, const std::string& Image,
             const std::vector<std::string>& Options = {});

// Masters Tree with xorriso, in its mkisofs emulation ("-as mkisofs"
// Options) or, with Native, with its own commands (Options before the
// tree is mapped to the root).
bool MakeXorrisoIso(const std::string& Tree, const std::string& Image,
                    const std::vector<std::string>& Options, bool Native = false);
#endif

// The user data of Sectors sectors that differ in every byte of every
// sector, so that a byte read from the wrong place shows.
std::string PatternedSectors(size_t Sectors);

// Up to Count bytes of Sectors from Offset on, as far as a read gives them.
std::string ReadSectors(TSectorSource& Sectors, uint64_t Offset, size_t Count);

// How a raw image lays out each 2048-byte sector of an ISO image.
enum class TRawFormat {
  Mode1,            // 2352 bytes: sync, header (mode 1), user data, EDC and ECC
  Mode2Form1,       // 2352 bytes: sync, header (mode 2), subheader, user data, EDC and ECC
  Mode1Subchannel,  // 2448 bytes: a Mode1 sector, then 96 bytes of subchannel
  Mode2Form1Subchannel,
  Mode2Headerless,  // 2336 bytes: subheader, user data, EDC and ECC
};

// The raw image of Iso. Headers carry each sector's address in minutes,
// seconds and frames (BCD, counted from the start of the two-second
// pregap), the first sector's being Base (a track that lies there on the
// disc); EDC and ECC stay zero, as some converters write them, unless
// WithChecks asks for each sector's real EDC and P and Q parity;
// subchannel bytes are 0x5A. With Pregap, the two seconds of pregap come
// first as empty sectors.
std::string WrapAsRaw(const std::string& Iso, TRawFormat Format, bool Pregap = false,
                      uint32_t Base = 0, bool WithChecks = false);

// Whether two runs of bytes are equal; when not, their sizes and where
// they first differ, without printing them.
testing::AssertionResult SameBytes(const std::string& Got, const std::string& Expected);

// How a failing test prints a disc layout and its parts.
void PrintTo(const TTrackFormat& Format, std::ostream* Out);
void PrintTo(const TLayoutTrack& Track, std::ostream* Out);
void PrintTo(const TDiscLayout& Layout, std::ostream* Out);
struct TContainerResult;
void PrintTo(const TContainerResult& Result, std::ostream* Out);

#endif  // TOLVANE_MEDIA_DISC_TESTING_H_
