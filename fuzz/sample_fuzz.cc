// Fuzz target: the bytes of a sample file, and optionally of the file
// after it, through the sample test, the loading of the sample with its
// stereo partner, and the writer into a scratch target.
//
// The input is the left file's bytes; when it holds RightHalfMark, the
// bytes after the mark are a second file of the disc. The files are F007
// and F008 of an in-memory disc unless the input names them (see
// sample_input.h), so the partner search meets both numbering schemes and
// whatever a disc might call its files.
//
// Beyond not crashing, every written file is checked against the sample:
// the sizes in its header, its length, every data byte, and that the
// target holds that one file and no temporary.
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "media/memory_media.h"
#include "os/byte_order.h"
#include "os/path.h"
#include "run/convert.h"
#include "run/run_state.h"
#include "sample/sample.h"
#include "sample_input.h"
#include "testing.h"
#include "wav/wav.h"

namespace {

const std::string Disc = "/disc/";
constexpr size_t PieceBytes = 256;

uint32_t Le32(const std::string& Bytes, size_t Offset) {
  return ReadLittleEndian32(reinterpret_cast<const uint8_t*>(Bytes.data()) + Offset);
}

// A header number of Source; a file too short for it reads as zero there,
// as it does for the loader.
uint32_t HeaderField(const std::string& Source, size_t Offset) {
  uint8_t Field[4] = {};
  for (size_t I = 0; I < 4; ++I)
    if (Offset + I < Source.size()) Field[I] = uint8_t(Source[Offset + I]);
  return ReadBigEndian32(Field);
}

// The data bytes Source holds: its data length, cut at the end of the file.
uint32_t DataHeld(const std::string& Source) {
  const uint64_t Offset = HeaderField(Source, DataOffsetField);
  const uint64_t Available = Source.size() > Offset ? Source.size() - Offset : 0;
  return uint32_t(std::min<uint64_t>(HeaderField(Source, DataLengthField), Available));
}

// The first Words data words of Source, each byte-swapped.
std::string ExpectedChannel(const std::string& Source, uint32_t Words) {
  const size_t Offset = HeaderField(Source, DataOffsetField);
  std::string Channel(2 * size_t(Words), '\0');
  for (size_t I = 0; I < Channel.size(); ++I) Channel[I] = Source[Offset + (I ^ 1)];
  return Channel;
}

void CheckWritten(const std::string& Target, const TAxkSample& Sample, bool Written,
                  const std::string& Left, const std::string& Right) {
  const std::vector<std::string> Files = ListFiles(Target);
  for (const std::string& F : Files)
    if (IsTemporaryName(NamePart(F))) FuzzFailure("temporary file left behind: " + F);
  if (!Written) {
    if (!Files.empty()) FuzzFailure("a failed write left a file: " + Files[0]);
    return;
  }
  if (Files.size() != 1) FuzzFailure("a write left " + std::to_string(Files.size()) + " files");
  const std::string Wav = ReadBytes(Target + "/" + Files[0]);
  if (Wav.size() < WavHeaderSize) FuzzFailure("file shorter than its header");
  const uint32_t DataBytes = Le32(Wav, WavDataSizeField);
  const size_t Expected =
      WavHeaderSize + size_t(DataBytes) + DataBytes % 2 + (Sample.LoopFlag() ? LoopBlockSize : 0);
  if (DataBytes != Sample.WavDataBytes()) FuzzFailure("data size field differs from the data");
  if (Wav.size() != Expected) FuzzFailure("file length differs from its header");
  if (Le32(Wav, WavRiffSizeField) != Wav.size() - 8) FuzzFailure("RIFF size is wrong");
  const uint8_t Channels = uint8_t(Wav[WavChannelsField]);
  if (Channels != (Sample.Stereo() ? 2 : 1)) FuzzFailure("channel count is wrong");

  const std::string Data = Wav.substr(WavHeaderSize, DataBytes);
  if (!Sample.Stereo()) {
    if (DataBytes != DataHeld(Left)) FuzzFailure("mono data length differs from the source");
    std::string Want = ExpectedChannel(Left, DataBytes / 2);
    if (DataBytes % 2) Want += Left[HeaderField(Left, DataOffsetField) + DataBytes - 1];
    if (Data != Want) FuzzFailure("mono data differ from the source");
    return;
  }
  // Frames of the left half, each followed by the right half's word while
  // it has one.
  if (DataBytes != 2 * uint64_t(DataHeld(Left))) FuzzFailure("stereo data length is wrong");
  const uint32_t Frames = DataBytes / 4;
  const std::string L = ExpectedChannel(Left, Frames);
  const uint32_t RightWords = std::min(DataHeld(Right) / 2, Frames);
  const std::string R = ExpectedChannel(Right, RightWords);
  for (uint32_t I = 0; I < Frames; ++I) {
    if (Data.compare(4 * I, 2, L, 2 * I, 2) != 0) FuzzFailure("left channel differs");
    const std::string Word = I < RightWords ? R.substr(2 * I, 2) : std::string(2, '\0');
    if (Data.compare(4 * I + 2, 2, Word) != 0) FuzzFailure("right channel differs");
  }
  if (Data.find_first_not_of('\0', 4 * size_t(Frames)) != std::string::npos)
    FuzzFailure("bytes after the last frame are not zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size) {
  std::string_view Input(reinterpret_cast<const char*>(Bytes), Size);
  std::string LeftName = "F007", RightName = "F008";
  if (!Input.empty() && Input[0] == NameMark) {
    // Names of one directory entry each: no "/", no zero byte, not empty.
    const size_t End = Input.find('\n');
    if (End == std::string_view::npos) return 0;
    const std::string_view Names = Input.substr(1, End - 1);
    const size_t Slash = Names.find('/');
    if (Slash == std::string_view::npos) return 0;
    LeftName = Names.substr(0, Slash);
    RightName = Names.substr(Slash + 1);
    for (const std::string& Name : {LeftName, RightName})
      if (Name.empty() || Name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
          Name == "." || Name == "..")
        return 0;
    Input.remove_prefix(End + 1);
  }
  const std::string LeftPath = Disc + LeftName, RightPath = Disc + RightName;
  const size_t Mark = Input.find(RightHalfMark);
  const std::string Left(Input.substr(0, Mark));
  const bool HasRight = Mark != std::string_view::npos;
  const std::string Right = HasRight ? std::string(Input.substr(Mark + RightHalfMark.size())) : "";

  std::ostringstream Console;
  std::istringstream Answers;
  TRunState State(Console, Answers);
  auto Media = std::make_unique<TMemoryMedia>();
  Media->AddFile(LeftPath, Left);
  if (HasRight && RightPath != LeftPath) Media->AddFile(RightPath, Right);
  State.Media = std::move(Media);
  State.Target = OpenSystemTarget();
  // Small pieces, so that pieces end inside a sample's data and a pair's
  // halves end in different pieces.
  State.Buffer = std::make_unique<TAlignedBuffer>(TSampleReader::BufferFor(PieceBytes));
  State.PieceBytes = PieceBytes;
  // Every input writes into a folder of its own, removed after it.
  const TScratchDir Target;
  State.TargetDir = State.BaseTargetDir = Target.Path();
  State.OverwriteAll = true;

  if (IsConvertibleSample(*State.Media, LeftPath)) {
    const TAxkSample Sample(*State.Media, LeftPath);
    if (Sample.OpenFailed()) FuzzFailure("an in-memory file failed to open");
    uint64_t DataBytes = 0;
    const bool Written = WriteWav(State, Sample, &DataBytes);
    CheckWritten(Target.Path(), Sample, Written, Left, Right);
  }
  return 0;
}
