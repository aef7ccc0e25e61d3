// The RIFF WAVE files tolvane writes, and the writer that places them in
// the target tree.
//
// A file is the 44-byte header, the 16-bit little-endian PCM data, one pad
// byte 0 when the data length is odd, and for a looped sample a fixed
// 1010-byte block of cue, associated-data list, "SyLp", broadcast-extension
// and sampler chunks whose sampler loop carries the sample's loop.
#ifndef TOLVANE_WAV_WAV_H_
#define TOLVANE_WAV_WAV_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class TAxkSample;
struct TRunState;

// The 44-byte header: RIFF chunk, "fmt " chunk for PCM and the "data"
// chunk's header. Every number is little-endian.
constexpr size_t WavHeaderSize = 44;
constexpr size_t WavRiffIdField = 0;         // "RIFF"
constexpr size_t WavRiffSizeField = 4;       // bytes after this field
constexpr size_t WavWaveIdField = 8;         // "WAVE"
constexpr size_t WavFmtIdField = 12;         // "fmt "
constexpr size_t WavFmtSizeField = 16;       // 16: size of the format chunk
constexpr size_t WavFormatTagField = 20;     // 1: PCM
constexpr size_t WavChannelsField = 22;      // 1 or 2
constexpr size_t WavSampleRateField = 24;    // frames per second
constexpr size_t WavByteRateField = 28;      // bytes per second
constexpr size_t WavBlockAlignField = 32;    // bytes per frame
constexpr size_t WavBitsPerSampleField = 34; // 16
constexpr size_t WavDataIdField = 36;        // "data"
constexpr size_t WavDataSizeField = 40;      // bytes of sample data
// The RIFF size counts everything after its own field: the rest of the
// header (36 bytes), the data, its pad byte and the loop block.
constexpr uint32_t WavHeaderRest = WavHeaderSize - 8;

// The loop block: five chunks back to back, offsets from its start.
constexpr size_t LoopBlockSize = 1010;
constexpr size_t LoopCueField = 0;          // "cue ", 28: one cue point
constexpr size_t LoopListField = 36;        // "LIST", 78, "adtl"
constexpr size_t LoopLtxtField = 48;        //   "ltxt", 20: region of 128
constexpr size_t LoopLablField = 76;        //   "labl", 11: "Loop 1"
constexpr size_t LoopNoteField = 96;        //   "note", 17: "Sampler loop"
constexpr size_t LoopSylpField = 122;       // "SyLp", 176
constexpr size_t LoopBextField = 306;       // "bext", 603, then a pad byte
constexpr size_t LoopSmplField = 918;       // "smpl", 84: one sample loop
constexpr size_t LoopBlockStartField = 970; //   loop start, per sample
constexpr size_t LoopBlockEndField = 974;   //   loop end, per sample

using TWavHeader = std::array<uint8_t, WavHeaderSize>;
using TLoopBlock = std::array<uint8_t, LoopBlockSize>;

// The header with its constant fields; the per-sample fields are zero.
const TWavHeader& WavHeaderTemplate();
// The loop block as written for every looped sample but for its loop.
const TLoopBlock& LoopBlockTemplate();

// Sets the per-sample fields of Header for DataLength bytes per channel.
void SetWavHeader(TWavHeader& Header, uint32_t Rate, uint8_t Channels,
                  uint32_t DataLength, uint32_t ByteRate, uint16_t BlockAlign,
                  uint8_t LoopFlag);
// Sets the loop start and end (Start + Length, wrapping at 32 bits).
void SetLoopPoints(TLoopBlock& Block, uint32_t Start, uint32_t Length);

// Creates Path and every missing parent; failures are left for the file
// creation that follows to report.
void CreateDirectories(const std::string& Path);

// Writes one sample below the run's current target directory and ends its
// report line with "DONE" or "Skipped". True when the file was written.
bool WriteWav(TRunState& Run, TAxkSample& Sample);

#endif  // TOLVANE_WAV_WAV_H_
