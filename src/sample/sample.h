// Sample files of the sampler's CD-ROMs, the object that opens one, and
// the reader that turns its data into WAV data piece by piece. Nothing
// here prints: what went wrong is returned, and the run says it.
#ifndef TOLVANE_SAMPLE_SAMPLE_H_
#define TOLVANE_SAMPLE_SAMPLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "media/media.h"

// Sample file header. Every number is an unsigned 32-bit value, most
// significant byte first; offsets count from the start of the file. No
// other header byte is used.
constexpr std::string_view SampleSignature = "FSFSDEV3SPLXSMPL";  // at 0
constexpr size_t DataOffsetField = 16;                            // position of the sample data
constexpr size_t DataLengthField = 32;                            // data length in bytes
constexpr size_t SampleRateField = 38;                            // sample rate in Hz
constexpr size_t SampleNameField = 50;  // 16 characters, the stereo mark last
constexpr size_t SampleNameSize = 16;
constexpr size_t FolderNameField = 84;  // 16 characters
constexpr size_t FolderNameSize = 16;
constexpr size_t LoopFlagField = 133;  // one byte: nonzero when looped
constexpr size_t LoopStartField = 150;
constexpr size_t LoopLengthField = 154;
constexpr size_t SampleHeaderSize = 158;    // a shorter file is no sample
constexpr size_t HeaderReadSize = 2048;     // bytes read for the header
constexpr size_t SampleTestReadSize = 512;  // bytes read by the sample test
// The data are 16-bit samples, most significant byte first, one channel.

// The stereo mark: characters 15 and 16 of a sample name, "-L" for the
// left half and "-R" for the right half of a stereo sample. The name
// before it is the output file's name.
constexpr size_t StereoMarkOffset = 14;
constexpr std::string_view LeftMark = "-L";
constexpr std::string_view RightMark = "-R";

enum class TStereoHalf { None, Left, Right };
// Which half of a stereo sample a sample name marks; None for a name
// shorter than 16 characters.
TStereoHalf StereoHalfOf(std::string_view SampleName);
// True when characters 15 and 16 of Name are "-L" or "-R".
bool IsStereoHalf(std::string_view Name);

// Volume-name file: a file named "F" and three more characters, exactly
// 16 bytes long, holding the volume name padded with blanks or control
// characters at either end.
constexpr size_t VolumeFileSize = 16;
bool IsVolumeFile(const std::string& Name, uint64_t Size);
// The volume name a volume-name file's 16 bytes hold: every leading and
// trailing character of code 32 or lower removed, the rest as stored.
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

// What the sample test makes of a file.
enum class TSampleKind {
  None,       // not a sample file, or it cannot be opened
  Sample,     // a sample file to convert
  RightHalf,  // the right half of a stereo sample, reached as a partner
};
struct TSampleTestResult {
  TSampleKind Kind = TSampleKind::None;
  // Why the file could not be opened; empty when it was.
  std::string OpenError;
  // The header's unit could not be read (OpenError says why): a sector
  // lost, of a file that may have been a sample.
  bool HeaderLost = false;
};
// Tells what the file at Path of Media is by its first bytes.
TSampleTestResult ClassifySample(TSourceMedia& Media, const std::string& Path);
// True when Path is a sample file to convert: it starts with the signature
// and is not the right half of a stereo sample (right halves are reached
// as partners, or converted alone once their directory is done).
bool IsConvertibleSample(TSourceMedia& Media, const std::string& Path);

// A header name made fit for a file or directory name: blanks and control
// characters trimmed at both ends, characters a file system would take
// amiss replaced. What else a name needs on the target is the run's.
std::string NormalizeName(std::string_view Name);

// The number in a file name's digits: leading blanks skipped, an optional
// sign, hexadecimal after "$", "x" or "0x", decimal otherwise, up to the
// first character that does not fit (0 when there is no digit).
int32_t ReadFileNumber(std::string_view Text);
// The name of the file that follows Name in the disc's numbering
// (F007 -> F008, SMP_0012.009 -> SMP_0012.010), or empty for a name that
// is numbered neither way.
std::string PartnerCandidate(const std::string& Name);

// What a sample is constructed as.
enum class TSampleRole {
  Sample,     // a listed file; a left half looks for its right half
  Partner,    // the right half of a left half; it never pairs itself
  LoneRight,  // a right half that no left half took: mono, no partner
              // search, written as its base name followed by "-R"
};

// One sample file being converted: TAxkSample reads the files of the
// sampler's A-series (AxK: the A3000, A4000 and A5000). Constructing it
// opens the file, decodes the header, resolves a stereo pair and finds out
// how many data bytes the file holds; it never fails as a whole: a file
// that cannot be opened leaves OpenFailed set, with the reason. The data
// themselves are read by TSampleReader. Every field is read-only.
class TAxkSample {
 public:
  TAxkSample(TSourceMedia& Media, const std::string& Path, TSampleRole Role = TSampleRole::Sample);
  TAxkSample(const TAxkSample&) = delete;
  TAxkSample& operator=(const TAxkSample&) = delete;

  // The path of the file that holds the right half, or empty; clears
  // Stereo when there is none.
  std::string FindPartnerFile();
  void ClearStereo() { FStereo = false; }
  // Cuts DataLength to the bytes the file holds from DataOffset on. True
  // when the file holds all the header claims.
  bool LoadData();
  // The bytes of the WAV file's data chunk: both channels of a pair.
  uint64_t WavDataBytes() const { return uint64_t(FDataLength) * FChannels; }
  // The output file's name without ".wav": BaseName, and "-R" after it
  // for a right half written alone.
  std::string FileStem() const;

  uint32_t DataOffset() const { return FDataOffset; }
  // Of this file's channel, as far as the file holds it.
  uint32_t DataLength() const { return FDataLength; }
  // The data length the header claims.
  uint32_t ClaimedLength() const { return FClaimedLength; }
  uint32_t SampleRate() const { return FSampleRate; }
  uint32_t LoopStart() const { return FLoopStart; }
  uint32_t LoopLength() const { return FLoopLength; }
  uint8_t LoopFlag() const { return FLoopFlag; }
  uint8_t Channels() const { return FChannels; }
  // Bytes a second and a frame of the WAV data: 2 a channel.
  uint32_t ByteRate() const { return 2 * uint32_t(FChannels) * FSampleRate; }
  uint16_t BlockAlign() const { return uint16_t(2 * FChannels); }
  // The file holds all DataLength bytes the header claims.
  bool Loaded() const { return FLoaded; }
  // Written as the left half of a stereo pair.
  bool Stereo() const { return FStereo; }
  // The file could not be opened, or its header could not be read.
  bool OpenFailed() const { return FOpenFailed; }
  // Why.
  const std::string& OpenError() const { return FOpenError; }
  const TShortText<16>& SampleName() const { return FSampleName; }
  // The whole path, however long.
  const std::string& FilePath() const { return FFilePath; }
  // The output file's name without ".wav".
  const TShortText<16>& BaseName() const { return FBaseName; }
  // The open file; only when the file could be opened and its header
  // read.
  TSourceFile& Stream() const { return *FStream; }
  // The right half of a stereo pair, or null.
  TAxkSample* Partner() const { return FPartner.get(); }
  // An output subdirectory, or empty.
  const TShortText<16>& FolderName() const { return FFolderName; }
  TSampleRole Role() const { return FRole; }

 private:
  // False when the header cannot be read.
  bool DecodeHeader();
  void SetMono();
  void SetStereo();
  void NormalizeNames();
  void ResolvePartner(const std::string& PartnerPath);

  uint32_t FDataOffset = 0;
  uint32_t FDataLength = 0;
  uint32_t FClaimedLength = 0;
  uint32_t FSampleRate = 0;
  uint32_t FLoopStart = 0;
  uint32_t FLoopLength = 0;
  uint8_t FLoopFlag = 0;
  uint8_t FChannels = 0;
  bool FLoaded = false;
  bool FStereo = false;
  bool FOpenFailed = false;
  std::string FOpenError;
  TShortText<16> FSampleName;
  std::string FFilePath;
  TShortText<16> FBaseName;
  std::unique_ptr<TSourceFile> FStream;
  std::unique_ptr<TAxkSample> FPartner;
  TShortText<16> FFolderName;
  TSampleRole FRole = TSampleRole::Sample;
  TSourceMedia& Media;
};

// Interleaves Frames frames of two channels into Out, left word first:
// the right channel's first RightWords words, then silence.
void InterleaveStereo(const uint8_t* Left, const uint8_t* Right, size_t Frames, size_t RightWords,
                      uint8_t* Out);

// What could not be read of a sample's data: those bytes are silent in
// its WAV data.
struct TLostData {
  // The first lost byte's offset in its file's data; for a pair the
  // smaller of the two halves'.
  uint64_t FirstByte = UINT64_MAX;
  uint64_t Bytes = 0;  // lost bytes, of both halves of a pair
  uint64_t Units = 0;  // the failure units (sectors, pages) they lie in
  bool Any() const { return Bytes > 0; }
};

// The WAV data of a sample, read piece by piece through a buffer the
// caller owns: the little-endian words of a mono sample, or the frames of
// a stereo pair, left channel first. A right half that holds fewer words
// than the left is followed by silence, and the two bytes of an odd pair
// that no frame fills are zero, so a pair always gives 2 x DataLength
// bytes. Reads are sequential within each file. Where a read fails, the
// failure unit of the file that it stopped in is silent (the file has read
// again what it could: media/salvage.h) and the reading goes on after it,
// so the data keep their full length (this reader once cut a sample short
// at its first failed read).
class TSampleReader {
 public:
  // Bytes of buffer a reader needs for pieces of PieceBytes per channel:
  // the output piece and a piece of each half.
  static constexpr size_t BufferFor(size_t PieceBytes) { return 4 * PieceBytes; }

  // Buffer holds BufferFor(PieceBytes) bytes and starts on a page;
  // PieceBytes is even.
  TSampleReader(const TAxkSample& Sample, uint8_t* Buffer, size_t PieceBytes);

  // The next piece of WAV data; empty at the end.
  std::string_view Next();

  // What could not be read, so far.
  TLostData Lost() const;
  // The data bytes the reader reads: of both halves of a pair.
  uint64_t DataBytes() const { return TotalBytes; }

 private:
  // One file being read: where its data start, and what it lost.
  struct TChannel {
    TSourceFile* File = nullptr;
    uint64_t DataStart = 0;
    uint64_t Unit = 1;                   // the bytes of the file's failure unit
    uint64_t LastLostUnit = UINT64_MAX;  // where the last lost unit starts
    TLostData Lost;
  };

  std::string_view NextMono();
  std::string_view NextStereo();
  // Reads Count bytes of the channel's data from Offset into Out, a unit
  // that fails silent; returns the bytes held, which is Count but where the
  // file ends first.
  size_t ReadData(TChannel& Channel, uint64_t Offset, uint8_t* Out, size_t Count);

  const TAxkSample& Sample;
  uint8_t* Buffer;  // the pieces
  size_t PieceBytes;
  uint64_t Position = 0;  // mono: bytes; stereo: frames done
  size_t RightWords = 0;  // words the right half gives
  bool Ended = false;
  uint64_t TotalBytes = 0;
  TChannel Main, Right;
};

#endif  // TOLVANE_SAMPLE_SAMPLE_H_
