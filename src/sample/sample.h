// Sample files of the sampler's CD-ROMs and the object that loads one.
#ifndef TOLVANE_SAMPLE_SAMPLE_H_
#define TOLVANE_SAMPLE_SAMPLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "media/media.h"
#include "wav/wav.h"

// Sample file header. Every number is an unsigned 32-bit value, most
// significant byte first; offsets count from the start of the file. No
// other header byte is used.
constexpr std::string_view SampleSignature = "FSFSDEV3SPLXSMPL";  // at 0
constexpr size_t DataOffsetField = 16;   // position of the sample data
constexpr size_t DataLengthField = 32;   // data length in bytes
constexpr size_t SampleRateField = 38;   // sample rate in Hz
constexpr size_t SampleNameField = 50;   // 16 characters; 15-16 "-L"/"-R"
constexpr size_t SampleNameSize = 16;
constexpr size_t FolderNameField = 84;   // 16 characters
constexpr size_t FolderNameSize = 16;
constexpr size_t LoopFlagField = 133;    // one byte: nonzero when looped
constexpr size_t LoopStartField = 150;
constexpr size_t LoopLengthField = 154;
constexpr size_t SampleHeaderSize = 158;  // a shorter file is no sample
constexpr size_t HeaderReadSize = 2048;   // bytes read for the header
constexpr size_t SampleTestReadSize = 512;  // bytes read by the sample test
// The data are 16-bit samples, most significant byte first, one channel.

// Volume-name file: a file named "F" and three more characters, exactly
// 16 bytes long, holding the volume name padded with blanks or control
// characters at either end.
constexpr size_t VolumeFileSize = 16;
bool IsVolumeFile(const std::string& Name, uint64_t Size);
// The directory name a volume-name file's 16 bytes give.
std::string VolumeName(std::string_view Bytes);

// A length-prefixed text of fixed capacity; a longer text keeps its first
// Capacity bytes. Holds any byte value, zero bytes included.
template <size_t Capacity>
class TShortText {
 public:
  TShortText& operator=(std::string_view Text) {
    Length = Text.size() < Capacity ? Text.size() : Capacity;
    std::memcpy(Chars, Text.data(), Length);
    return *this;
  }
  std::string_view View() const { return {Chars, Length}; }
  std::string Str() const { return std::string(View()); }
  size_t Size() const { return Length; }
  bool Empty() const { return Length == 0; }
  bool operator==(const TShortText& Other) const { return View() == Other.View(); }
  bool operator!=(const TShortText& Other) const { return !(*this == Other); }

 private:
  size_t Length = 0;
  char Chars[Capacity] = {};
};

// What a sample reads from and writes to while it loads: the source media,
// the console for its "read error at: " line, and the run's WAV header,
// which LoadData fills.
struct TSampleContext {
  TSourceMedia* Media = nullptr;
  std::ostream* Console = nullptr;
  TWavHeader* WavHeader = nullptr;
};

// True when Path is a sample file to convert: it starts with the signature
// and is not the right half of a stereo sample (right halves are reached
// only as partners). A file that cannot be opened prints why.
bool IsConvertibleSample(const TSampleContext& Context, const std::string& Path);

// A header name made fit for a file or directory name: blanks and control
// characters trimmed at both ends, characters a file system would take
// amiss replaced.
std::string NormalizeName(std::string_view Name);

// A disc name used as one directory level of the target: "." and ".." would
// climb out of the target directory, so they become "_" and "__".
std::string GuardDirectoryName(std::string Name);

// True when characters 15 and 16 of Name are "-L" or "-R".
bool IsStereoHalf(std::string_view Name);

// The number in a file name's digits: leading blanks skipped, an optional
// sign, hexadecimal after "$", "x" or "0x", decimal otherwise, up to the
// first character that does not fit (0 when there is no digit).
int32_t ReadFileNumber(std::string_view Text);
// The name of the file that follows Name in the disc's numbering
// (F007 -> F008, SMP_0012.009 -> SMP_0012.010), or empty for a name that
// is numbered neither way.
std::string PartnerCandidate(const std::string& Name);

// One sample file being converted. Constructing it opens the file, decodes
// the header, resolves a stereo pair and loads the data; it never fails as
// a whole: a file that cannot be opened leaves OpenFailed set.
class TAxkSample {
 public:
  // AsPartner: constructed as the right half of a left half.
  TAxkSample(const TSampleContext& Context, const std::string& Path,
             bool AsPartner = false);
  virtual ~TAxkSample();
  TAxkSample(const TAxkSample&) = delete;
  TAxkSample& operator=(const TAxkSample&) = delete;

  // Reads DataLength bytes at DataOffset and turns them little-endian.
  // Returns whether all of them could be read.
  bool LoadData();
  // Releases the data and resets the header fields.
  void Clear();

  // The path of the file that holds the right half, or empty; clears
  // Stereo when there is none.
  std::string FindPartnerFile();
  void ClearStereo() { Stereo = false; }

  uint32_t DataOffset = 0;
  uint32_t DataLength = 0;  // covers both channels after InterleaveStereo
  uint32_t SampleRate = 0;
  uint32_t LoopStart = 0;
  uint32_t LoopLength = 0;
  uint8_t LoopFlag = 0;
  uint32_t ByteRate = 0;
  uint8_t Channels = 0;
  uint16_t BlockAlign = 0;
  std::unique_ptr<uint8_t[]> Data;  // DataLength bytes
  bool Loaded = false;      // all data read and byte-swapped
  bool Stereo = false;      // written as the left half of a stereo pair
  bool OpenFailed = false;  // the file could not be opened
  TShortText<16> SampleName;
  std::string FilePath;  // the whole path, however long
  TShortText<16> BaseName;  // the output file's name without ".wav"
  std::unique_ptr<TSourceFile> Stream;
  std::unique_ptr<TAxkSample> Partner;  // the right half of a stereo pair
  TShortText<16> FolderName;  // an output subdirectory, or empty

 private:
  void SetMono();

  TSampleContext Context;
};

// For a sample marked Stereo, replaces its data by the frames of both
// halves, left channel first; returns whether it did.
bool InterleaveStereo(TAxkSample& Sample);

#endif  // TOLVANE_SAMPLE_SAMPLE_H_
