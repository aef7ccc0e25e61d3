#include "run/convert.h"

#include <cstdio>
#include <ostream>

#include "os/path.h"
#include "os/text.h"
#include "run/policy.h"
#include "wav/wav.h"

namespace {

// Text left-aligned in a field of Width bytes; a longer text stays whole.
std::string PadRight(std::string Text, size_t Width) {
  if (Text.size() < Width) Text.append(Width - Text.size(), ' ');
  return Text;
}

// The report line of a sample, in pieces that show while it is processed;
// the writer ends the line.
void PrintReport(std::ostream& Out, const TAxkSample& Sample) {
  const int32_t Size = int32_t(Sample.DataLength * Sample.Channels);
  char Numbers[64];
  std::snprintf(Numbers, sizeof Numbers, "%-8d    %5u Hz ", Size, Sample.SampleRate);
  // Padded as the 8-bit name, one byte a character, then made the
  // program's text.
  Out << "-> " << TextFromDiscName(PadRight(Sample.BaseName.Str(), 16)) << " Size: " << Numbers
      << std::flush;
  if (Sample.LoopFlag != 0) Out << "(Looped) " << std::flush;
  Out << (Sample.Stereo ? "STEREO" : "Mono") << "..." << std::flush;
}

TWavFormat FormatOf(const TAxkSample& Sample) {
  TWavFormat Format;
  Format.SampleRate = Sample.SampleRate;
  Format.Channels = Sample.Channels;
  Format.ByteRate = Sample.ByteRate;
  Format.BlockAlign = Sample.BlockAlign;
  Format.DataBytes = Sample.WavDataBytes();
  Format.Looped = Sample.LoopFlag != 0;
  Format.LoopStart = Sample.LoopStart;
  Format.LoopLength = Sample.LoopLength;
  return Format;
}

}  // namespace

bool WriteWav(TRunState& State, TAxkSample& Sample, uint64_t* DataBytes) {
  std::ostream& Out = *State.Out;
  const TWavFormat Format = FormatOf(Sample);
  *DataBytes = Format.DataBytes;
  const std::string FolderName = TextFromDiscName(Sample.FolderName.View());
  const std::string Folder =
      FolderName.empty() ? State.TargetDir : JoinPath(State.TargetDir, FolderName);
  const std::string Path = JoinPath(JoinPath(State.TargetDir, FolderName),
                                    TextFromDiscName(Sample.BaseName.View()) + ".wav");

  if (!FitsInWav(Format)) {
    // Its sizes would wrap the header's 32-bit fields.
    Out << "ERROR writing file: " << Path << " (too large for a WAV file)\n"
        << "Skipped" << std::endl;
    return false;
  }
  State.Target->MakeFolders(Folder);
  if (ApplyExistingFilePolicy(State, Path) != TPolicyOutcome::Write) return false;

  TSampleReader Reader(Sample, State.Buffer->Data(), State.PieceBytes);
  const TWavWriteResult Result =
      WriteWavFile(*State.Target, Path, Format, [&Reader] { return Reader.Next(); });
  if (Reader.ReadFailed()) Out << "read error at: " << Reader.BytesReadBeforeFailure() << '\n';
  if (Result.Status == TWavWriteStatus::Written) *DataBytes = Result.DataBytes;
  switch (Result.Status) {
    case TWavWriteStatus::Written:
      break;
    case TWavWriteStatus::CreateFailed:
      Out << "ERROR creating file: " << Path << '\n';
      break;
    case TWavWriteStatus::WriteFailed:
      Out << "ERROR writing file: " << Path << '\n';
      break;
  }
  const bool Written = Result.Status == TWavWriteStatus::Written;
  Out << (Written ? "DONE" : "Skipped") << std::endl;
  return Written;
}

void ConvertSample(TRunState& State, const std::string& Path) {
  TAxkSample Sample(State.SampleContext(), Path);
  if (Sample.OpenFailed) {
    *State.Out << "ERROR while opening file: " << Sample.FilePath
               << ". The file may be in use by another application!\n";
    return;
  }
  PrintReport(*State.Out, Sample);
  uint64_t DataBytes = 0;
  const bool Ok = WriteWav(State, Sample, &DataBytes);
  if (State.Aborted) return;  // the sample asked about is not counted
  if (!Ok) ++State.ErrorFiles;
  ++State.WrittenFiles;
  State.KBytes += uint32_t(DataBytes / 1024);
  if (Sample.Stereo) ++State.StereoFiles;
}
