#include "run/convert.h"

#include <cstdio>
#include <ostream>

#include "os/path.h"
#include "os/text.h"
#include "run/policy.h"
#include "run/status.h"
#include "run/target_names.h"
#include "wav/wav.h"

namespace {

// Text left-aligned in a field of Width bytes; a longer text stays whole.
std::string PadRight(std::string Text, size_t Width) {
  if (Text.size() < Width) Text.append(Width - Text.size(), ' ');
  return Text;
}

// The report line of a sample, in pieces that show while it is processed;
// the writer ends the line. A long salvage of its data shows its status
// after it.
void PrintReport(const TRunState& State, const TAxkSample& Sample) {
  std::ostream& Out = *State.Out;
  const int32_t Size = int32_t(Sample.DataLength() * Sample.Channels());
  char Numbers[64];
  std::snprintf(Numbers, sizeof Numbers, "%-8d    %5u Hz ", Size, Sample.SampleRate());
  // Padded as the 8-bit name, one byte a character, then made the
  // program's text, and shown as that text: a byte of the code page that is
  // a letter there is no control character.
  const std::string Start = "-> " +
                            State.Shown(TextFromDiscName(PadRight(Sample.BaseName().Str(), 16))) +
                            " Size: " + Numbers;
  const char* Looped = Sample.LoopFlag() != 0 ? "(Looped) " : "";
  const std::string End = std::string(Sample.Stereo() ? "STEREO" : "Mono") + "...";
  Out << Start << std::flush;
  if (*Looped) Out << Looped << std::flush;
  Out << End << std::flush;
  if (State.Status) State.Status->Begin(TerminalColumns(Start + Looped + End));
}

// The "read error at: " line of a sample whose file holds less than its
// header claims: the bytes it holds.
void PrintShortFile(const TRunState& State, const TAxkSample* Sample) {
  if (Sample && !Sample->OpenFailed() && !Sample->Loaded())
    *State.Out << "read error at: " << Sample->DataLength() << '\n';
}

TWavFormat FormatOf(const TAxkSample& Sample) {
  TWavFormat Format;
  Format.SampleRate = Sample.SampleRate();
  Format.Channels = Sample.Channels();
  Format.DataBytes = Sample.WavDataBytes();
  Format.Looped = Sample.LoopFlag() != 0;
  Format.LoopStart = Sample.LoopStart();
  Format.LoopLength = Sample.LoopLength();
  return Format;
}

}  // namespace

bool WriteWav(TRunState& State, const TAxkSample& Sample, uint64_t* DataBytes) {
  std::ostream& Out = *State.Out;
  const TWavFormat Format = FormatOf(Sample);
  *DataBytes = Format.DataBytes;
  TTarget& Target = *State.Target;
  const std::string FolderName =
      Sample.FolderName().Empty()
          ? ""
          : OutputName(Sample.FolderName().View(), Target.NameRules(State.TargetDir));
  const std::string Folder =
      FolderName.empty() ? State.TargetDir : JoinPath(State.TargetDir, FolderName);
  // With no folder name the path holds two separators in a row, as built.
  const std::string Path =
      ClaimOutputPath(&State.ClaimedPaths, JoinPath(State.TargetDir, FolderName), Sample.FileStem(),
                      Target.NameRules(Folder));

  if (!FitsInWav(Format)) {
    // Its sizes would wrap the header's 32-bit fields.
    Out << "ERROR writing file: " << State.Shown(Path) << " (too large for a WAV file)\n"
        << "Skipped" << std::endl;
    return false;
  }
  // Where the folder cannot be made, that is why no file can be created in
  // it: a read-only drive or a full one says so, not that the path is
  // missing.
  const std::string FolderError = Target.MakeFolders(Folder);
  if (ApplyExistingFilePolicy(State, Path) != TPolicyOutcome::Write) return false;

  TSampleReader Reader(Sample, State.Buffer->Data(), State.PieceBytes);
  const TWavWriteResult Result =
      WriteWavFromData(Target, Path, Format, [&Reader] { return Reader.Next(); });
  if (State.Status) State.Status->End();
  // Sectors that could not be read are silence in the file, which keeps
  // its full length; the line says where and how much.
  const TLostData Lost = Reader.Lost();
  if (Lost.Any()) {
    Out << "read error at: " << Lost.FirstByte << "; " << Lost.Bytes << " of " << Reader.DataBytes()
        << " bytes could not be read and are silent\n";
    ++State.DamagedSamples;
    State.LostSectors += Lost.Units;
  }
  if (Result.Status == TWavWriteStatus::Written) *DataBytes = Result.DataBytes;
  switch (Result.Status) {
    case TWavWriteStatus::Written:
      break;
    // The system's reason after the path, as for a folder that cannot be
    // read: a file held open by a player is not a full disk.
    case TWavWriteStatus::CreateFailed:
      Out << "ERROR creating file: " << State.Shown(Path) << ": "
          << State.Shown(FolderError.empty() ? Result.Error : FolderError) << '\n';
      break;
    case TWavWriteStatus::WriteFailed:
      Out << "ERROR writing file: " << State.Shown(Path) << ": " << State.Shown(Result.Error)
          << '\n';
      break;
  }
  const bool Written = Result.Status == TWavWriteStatus::Written;
  Out << (Written ? "DONE" : "Skipped") << std::endl;
  return Written;
}

std::string ConvertSample(TRunState& State, const std::string& Path, TSampleRole Role) {
  const TAxkSample Sample(*State.Media, Path, Role);
  // A right half is loaded before its left half.
  PrintShortFile(State, Sample.Partner());
  if (Sample.OpenFailed()) {
    *State.Out << "ERROR while opening file: " << State.Shown(Sample.FilePath())
               << ". The file may be in use by another application!\n";
    return "";
  }
  PrintShortFile(State, &Sample);
  PrintReport(State, Sample);
  uint64_t DataBytes = 0;
  const bool Ok = WriteWav(State, Sample, &DataBytes);
  if (State.Status) State.Status->End();
  // The pair has had its turn, whatever became of it.
  std::string Taken = Sample.Stereo() && Sample.Partner() ? Sample.Partner()->FilePath() : "";
  if (State.Aborted) return Taken;  // the sample asked about is not counted
  if (!Ok) ++State.ErrorFiles;
  ++State.WrittenFiles;
  State.KBytes += uint32_t(DataBytes / 1024);
  if (Sample.Stereo()) ++State.StereoFiles;
  return Taken;
}
