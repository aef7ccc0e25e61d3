#include "wav/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "run/run_state.h"
#include "sample/byte_order.h"
#include "sample/sample.h"
#include "wav/policy.h"

namespace {

void PutId(uint8_t* P, const char (&Id)[5]) { std::memcpy(P, Id, 4); }

TWavHeader BuildWavHeader() {
  TWavHeader H{};
  PutId(&H[WavRiffIdField], "RIFF");
  PutId(&H[WavWaveIdField], "WAVE");
  PutId(&H[WavFmtIdField], "fmt ");
  WriteLittleEndian32(&H[WavFmtSizeField], 16);
  WriteLittleEndian16(&H[WavFormatTagField], 1);  // PCM
  WriteLittleEndian16(&H[WavBitsPerSampleField], 16);
  PutId(&H[WavDataIdField], "data");
  return H;
}

// Copies Bytes into the block at Offset.
template <size_t N>
void PutBytes(TLoopBlock& B, size_t Offset, const uint8_t (&Bytes)[N]) {
  std::memcpy(&B[Offset], Bytes, N);
}

TLoopBlock BuildLoopBlock() {
  TLoopBlock B{};
  auto Put32 = [&B](size_t Offset, uint32_t Value) { WriteLittleEndian32(&B[Offset], Value); };

  // cue: one cue point, identifier 1, at position 0 of the "data" chunk.
  PutId(&B[LoopCueField], "cue ");
  Put32(LoopCueField + 4, 28);
  Put32(LoopCueField + 8, 1);   // cue points
  Put32(LoopCueField + 12, 1);  // identifier
  Put32(LoopCueField + 16, 0);  // position
  PutId(&B[LoopCueField + 20], "data");
  // chunk start, block start and sample offset stay 0.

  // LIST "adtl": a labelled text region of 128 samples for cue point 1, its
  // label and its note. Texts end in a zero byte and a pad byte.
  PutId(&B[LoopListField], "LIST");
  Put32(LoopListField + 4, 78);
  PutId(&B[LoopListField + 8], "adtl");
  PutId(&B[LoopLtxtField], "ltxt");
  Put32(LoopLtxtField + 4, 20);
  Put32(LoopLtxtField + 8, 1);    // cue point identifier
  Put32(LoopLtxtField + 12, 128); // sample length
  PutId(&B[LoopLtxtField + 16], "rgn ");
  // country, language, dialect and code page stay 0.
  PutId(&B[LoopLablField], "labl");
  Put32(LoopLablField + 4, 11);
  Put32(LoopLablField + 8, 1);
  std::memcpy(&B[LoopLablField + 12], "Loop 1", 6);
  PutId(&B[LoopNoteField], "note");
  Put32(LoopNoteField + 4, 17);
  Put32(LoopNoteField + 8, 1);
  std::memcpy(&B[LoopNoteField + 12], "Sampler loop", 12);

  // SyLp: 176 bytes of the sampler's own loop settings, fixed.
  PutId(&B[LoopSylpField], "SyLp");
  Put32(LoopSylpField + 4, 176);
  static const uint8_t Sylp144[] = {0xf0, 0x3f, 0x2f, 0xba, 0xe8, 0xa2, 0x8b, 0x4e, 0xd5, 0x40};
  static const uint8_t Sylp184[] = {0xf0, 0x3f, 0x01};
  static const uint8_t Sylp194[] = {0x33, 0x33, 0x33, 0x33, 0x33, 0xf3, 0x60, 0x40, 0x01};
  static const uint8_t Sylp226[] = {0x2f, 0xba, 0xe8, 0xa2, 0x8b, 0x4e, 0xd5, 0x40};
  static const uint8_t Sylp248[] = {0x40, 0x40};
  static const uint8_t Sylp256[] = {0x39, 0x40, 0x01};
  static const uint8_t Sylp272[] = {0x24, 0x40};
  static const uint8_t Sylp280[] = {0x22, 0x40};
  B[130] = 0x01;
  PutBytes(B, 144, Sylp144);
  B[170] = 0x84;
  B[174] = 0x01;
  PutBytes(B, 184, Sylp184);
  PutBytes(B, 194, Sylp194);
  PutBytes(B, 226, Sylp226);
  B[238] = 0x02;
  PutBytes(B, 248, Sylp248);
  PutBytes(B, 256, Sylp256);
  PutBytes(B, 272, Sylp272);
  PutBytes(B, 280, Sylp280);
  B[286] = 0x01;

  // bext: broadcast extension, empty but for its origination date and time
  // (at 320 and 330 of its data). Its size is odd, so a pad byte follows.
  PutId(&B[LoopBextField], "bext");
  Put32(LoopBextField + 4, 603);
  std::memcpy(&B[LoopBextField + 8 + 320], "2004-06-30", 10);
  std::memcpy(&B[LoopBextField + 8 + 330], "21:18:41", 8);

  // smpl: manufacturer and product 0, sample period 20833 ns, unity note
  // 28, no pitch fraction or SMPTE offset, one forward loop (identifier 1),
  // then 24 zero bytes.
  PutId(&B[LoopSmplField], "smpl");
  Put32(LoopSmplField + 4, 84);
  Put32(LoopSmplField + 16, 20833);  // sample period
  Put32(LoopSmplField + 20, 28);     // MIDI unity note
  Put32(LoopSmplField + 36, 1);      // sample loops
  Put32(LoopSmplField + 44, 1);      // loop identifier
  // loop type 0 (forward); start and end are set per sample.
  return B;
}

// A temporary file beside Path, created exclusively; -1 when none can be.
int CreateTemporary(const std::string& Path, std::string* TempPath) {
  const size_t Slash = Path.find_last_of('/');
  const std::string Dir = Slash == std::string::npos ? "" : Path.substr(0, Slash + 1);
  const std::string Name = Path.substr(Dir.size());
  // A temporary is renamed or removed before the next file is written, so
  // the first name is free unless another process, or one that was killed,
  // left it; then the next number is tried.
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    *TempPath = Dir + "." + Name + ".tolvane-" + std::to_string(getpid()) + "-" +
                std::to_string(Attempt);
    int Fd = open(TempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

bool WriteAll(int Fd, const uint8_t* Bytes, size_t Count) {
  while (Count > 0) {
    ssize_t N = write(Fd, Bytes, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Bytes += N;
    Count -= size_t(N);
  }
  return true;
}

enum class TWriteResult { Written, CreateFailed, WriteFailed };

// Writes the whole file to a temporary name and renames it onto Path only
// when every byte is out and the file is closed, so a failure never leaves
// a partial file at Path nor harms a file already there.
TWriteResult WriteWavFile(const std::string& Path, const TWavHeader& Header,
                          const TAxkSample& Sample) {
  std::string TempPath;
  const int Fd = CreateTemporary(Path, &TempPath);
  if (Fd < 0) return TWriteResult::CreateFailed;
  static const uint8_t Pad[1] = {0};
  bool Ok = WriteAll(Fd, Header.data(), Header.size()) &&
            WriteAll(Fd, Sample.Data.get(), Sample.DataLength) &&
            (Sample.DataLength % 2 == 0 || WriteAll(Fd, Pad, 1));
  if (Ok && Sample.LoopFlag != 0) {
    TLoopBlock Block = LoopBlockTemplate();
    SetLoopPoints(Block, Sample.LoopStart, Sample.LoopLength);
    Ok = WriteAll(Fd, Block.data(), Block.size());
  }
  Ok = (close(Fd) == 0) && Ok;
  Ok = Ok && rename(TempPath.c_str(), Path.c_str()) == 0;
  if (!Ok) {
    unlink(TempPath.c_str());
    return TWriteResult::WriteFailed;
  }
  return TWriteResult::Written;
}

}  // namespace

const TWavHeader& WavHeaderTemplate() {
  static const TWavHeader Header = BuildWavHeader();
  return Header;
}

const TLoopBlock& LoopBlockTemplate() {
  static const TLoopBlock Block = BuildLoopBlock();
  return Block;
}

void SetWavHeader(TWavHeader& Header, uint32_t Rate, uint8_t Channels,
                  uint32_t DataLength, uint32_t ByteRate, uint16_t BlockAlign,
                  uint8_t LoopFlag) {
  const uint32_t DataBytes = Channels * DataLength;
  // An odd data chunk is followed by a pad byte, which the RIFF size counts.
  uint32_t RiffSize = DataBytes + WavHeaderRest + DataBytes % 2;
  if (LoopFlag != 0) RiffSize += LoopBlockSize;
  WriteLittleEndian32(&Header[WavRiffSizeField], RiffSize);
  Header[WavChannelsField] = Channels;  // the high byte stays 0
  WriteLittleEndian32(&Header[WavSampleRateField], Rate);
  WriteLittleEndian32(&Header[WavByteRateField], ByteRate);
  WriteLittleEndian16(&Header[WavBlockAlignField], BlockAlign);
  WriteLittleEndian32(&Header[WavDataSizeField], DataBytes);
}

void SetLoopPoints(TLoopBlock& Block, uint32_t Start, uint32_t Length) {
  WriteLittleEndian32(&Block[LoopBlockStartField], Start);
  WriteLittleEndian32(&Block[LoopBlockEndField], Start + Length);
}

void CreateDirectories(const std::string& Path) {
  // Every prefix that ends before a "/", then the whole path; existing
  // levels and empty components ("a//b") are passed over by mkdir itself.
  for (size_t Slash = Path.find('/', 1); Slash != std::string::npos;
       Slash = Path.find('/', Slash + 1))
    mkdir(Path.substr(0, Slash).c_str(), 0777);
  mkdir(Path.c_str(), 0777);
}

bool WriteWav(TRunState& Run, TAxkSample& Sample) {
  std::ostream& Out = *Run.Out;
  // Only a buffer too large to allocate keeps a pair from interleaving.
  const bool Interleaved = !Sample.Stereo || InterleaveStereo(Sample);
  const std::string FolderName = Sample.FolderName.Str();
  CreateDirectories(FolderName.empty() ? Run.TargetDir : Run.TargetDir + "/" + FolderName);
  const std::string Path =
      Run.TargetDir + "/" + FolderName + "/" + Sample.BaseName.Str() + ".wav";

  if (ApplyExistingFilePolicy(Run, Path) != TPolicyOutcome::Write) return false;

  bool Result = false;
  switch (Interleaved ? WriteWavFile(Path, Run.WavHeader, Sample) : TWriteResult::WriteFailed) {
    case TWriteResult::Written:
      Result = true;
      break;
    case TWriteResult::CreateFailed:
      Out << "ERROR creating file: " << Path << '\n';
      break;
    case TWriteResult::WriteFailed:
      Out << "ERROR writing file: " << Path << '\n';
      break;
  }
  Out << (Result ? "DONE" : "Skipped") << std::endl;
  return Result;
}
