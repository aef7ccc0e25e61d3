// Fixture makers for the disc image formats of burning programs: each
// lays out a disc, made of the blocks of ISO images mastered by the tests,
// as one format keeps it (Nero's NRG, Alcohol's MDS with its MDF,
// CloneCD's CCD with its IMG, DiscJuggler's CDI), written from the format's
// layout and from nothing of the reader's. The tests convert what they
// make; the benchmark writes it to files.
//
// A made image is a list of files, each a list of pieces: bytes as they
// are (headers, chunks, descriptors), or a run of a track's sectors, made
// one at a time as the bytes are written, so that a CD-sized image never
// lies in memory whole.
#ifndef TOLVANE_MEDIA_IMAGE_FORMATS_TESTING_H_
#define TOLVANE_MEDIA_IMAGE_FORMATS_TESTING_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "media/disc_layout.h"

// Bytes of a header or a descriptor, written field after field: as they
// are, in hexadecimal digits (blanks between them passed over), zeros, a
// byte, or a number of Width bytes, big- or little-endian.
struct TFixtureBytes {
  TFixtureBytes& Text(const std::string& More);
  TFixtureBytes& Hex(const std::string& Digits);
  TFixtureBytes& Zeros(size_t Count);
  TFixtureBytes& U8(unsigned Value);
  TFixtureBytes& Be(uint64_t Value, int Width);
  TFixtureBytes& Le(uint64_t Value, int Width);
  size_t Size() const { return Bytes.size(); }
  std::string Bytes;
};

// A track of a disc to lay out: how its sectors lie in the image, where
// its first sector (INDEX 01) lies on the disc, its length, and what it
// holds: the 2048-byte blocks of a volume (a data track, its raw sectors
// with real headers, EDC and parity), or a pattern of sound (audio).
struct TFixtureTrack {
  TTrackFormat Format;
  uint32_t Address = 0;
  uint64_t Sectors = 0;
  std::shared_ptr<const std::string> Volume;  // null for audio
};

// A data track of the blocks of Volume (an ISO image), as long as it.
TFixtureTrack DataTrack(std::string Volume, const TTrackFormat& Format, uint32_t Address = 0);
// An audio track of Sectors raw sectors.
TFixtureTrack AudioTrack(uint64_t Sectors, uint32_t Address);

// Sessions, each of its tracks, in the disc's order. Track numbers run on
// from session to session.
using TFixtureSession = std::vector<TFixtureTrack>;
using TFixtureDisc = std::vector<TFixtureSession>;

// Writes the frame of Track's sector Index, counted from its first sector
// (negative in its pregap, which holds empty sectors of its kind), into
// Frame, of Track.Format.FrameSize() bytes; subchannel bytes hold a
// pattern.
void MakeFixtureFrame(const TFixtureTrack& Track, int64_t Index, uint8_t* Frame);

// A piece of a file: Bytes, or where Pregap or Sectors is not zero, the
// last Pregap sectors of Track's pregap and then its first Sectors.
struct TFixturePiece {
  std::string Bytes;
  TFixtureTrack Track;
  uint32_t Pregap = 0;
  uint64_t Sectors = 0;
  uint64_t Size() const;
};

struct TFixtureFile {
  std::string Name;
  std::vector<TFixturePiece> Pieces;
  uint64_t Size() const;
};

// An image's files; the first is the one to give the program.
using TFixtureImage = std::vector<TFixtureFile>;

// Writes File's bytes, piece after piece, to Out.
void WriteFixtureFile(const TFixtureFile& File, std::ostream& Out);
// File's bytes.
std::string FixtureBytes(const TFixtureFile& File);

// How a disc is written to an NRG: at once (a cue sheet and a track table
// a session, every pregap held) or track at once (a list of tracks, no
// pregap held); with the newer footer and chunks ("NER5": "CUEX", "DAOX",
// "ETN2") or the older ones ("NERO": "CUES", "DAOI", "ETNF").
enum class TNrgWriting { DiscAtOnce, TrackAtOnce };
enum class TNrgFooter { Nero, Ner5 };
TFixtureImage MakeNrg(const TFixtureDisc& Disc, TNrgWriting Writing, TNrgFooter Footer);

// disc.mds (naming its data file "*.mdf") and disc.mdf, which holds each
// track's sectors from its first one, back to back.
TFixtureImage MakeMds(const TFixtureDisc& Disc);

// disc.ccd and disc.img, which holds the tracks' raw sectors back to back,
// each track up to the next track's first sector or its session's
// lead-out. Every track's sectors must be 2352 bytes.
TFixtureImage MakeCcd(const TFixtureDisc& Disc);

// disc.cdi of DiscJuggler version 2, 3 or 3.5, each track with its two
// seconds of pregap held. Version 3 writes the extra block that follows
// a track from DiscJuggler 3.00.780 on, version 3.5 every extra field.
enum class TCdiVersion { Two, Three, ThreeAndHalf };
TFixtureImage MakeCdi(const TFixtureDisc& Disc, TCdiVersion Version);

// The first session's first track alone: disc.iso of its user data, or
// disc.bin of its raw sectors (2352 or 2448 bytes, without pregap), or a
// CUE sheet, disc.cue, and its BIN where the sectors are of 2336 bytes,
// which no BIN alone is read in. What the benchmark compares each format
// with.
TFixtureImage MakeSectorsAlone(const TFixtureDisc& Disc);

// A format of image with the sector format of its data tracks, by name
// ("nrg-dao-2048", "cdi-v3.5-2448", ...), as the tests' table and the
// benchmark make them.
struct TImageFormat {
  const char* Name;
  TTrackFormat Sectors;
  TFixtureImage (*Make)(const TFixtureDisc& Disc);
};
// Every format and sector size the readers take, each once.
const std::vector<TImageFormat>& ImageFormats();
// The sector formats alone (ISO, BINs), what each format is compared with.
const std::vector<TImageFormat>& SectorFormatsAlone();

// For the readers' tests: what a container reader makes of Bytes, a file
// named Name (whether it reads them, the layout, the reason), and the
// layouts they expect: a track with its number and format, its one extent
// (in the layout's file File, Sectors from Offset) and what the container
// says of it; a layout of Files (an empty name is the container's own
// file) and Sessions.
struct TContainerResult {
  bool Read = false;
  TDiscLayout Layout;
  std::string Error;
};
bool operator==(const TContainerResult& A, const TContainerResult& B);
TContainerResult ReadAsContainer(TContainerReader Read, const std::string& Bytes,
                                 std::string_view Name = "disc");
// What a reader gives for a file it reads, and for one it does not.
TContainerResult Reads(TDiscLayout Layout);
TContainerResult Fails(std::string Error);
TLayoutTrack ExpectedTrack(unsigned Number, const TTrackFormat& Format, uint64_t Offset,
                           uint64_t Sectors, std::optional<uint32_t> Address,
                           uint32_t PregapHeld = 0, bool Uncertain = false, size_t File = 0);
TDiscLayout ExpectedLayout(const std::vector<std::string>& Files,
                           std::vector<TLayoutSession> Sessions);

#endif  // TOLVANE_MEDIA_IMAGE_FORMATS_TESTING_H_
