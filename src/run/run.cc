#include "run/run.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace {

const std::string Rule(74, '-');

// printf-style formatting into a string; every format here is short.
template <typename... TArgs>
std::string Format(const char* Pattern, TArgs... Args) {
  char Buffer[256];
  int Length = std::snprintf(Buffer, sizeof Buffer, Pattern, Args...);
  return std::string(Buffer, Length < 0 ? 0 : std::min<size_t>(size_t(Length), sizeof Buffer - 1));
}

// Text left-aligned in a field of Width bytes; a longer text stays whole.
std::string PadRight(std::string Text, size_t Width) {
  if (Text.size() < Width) Text.append(Width - Text.size(), ' ');
  return Text;
}

void PrintLines(std::ostream& Out, std::initializer_list<const char*> Lines) {
  for (const char* Line : Lines) Out << Line << '\n';
}

// The report line of a sample, in pieces that show while it is processed;
// the writer ends the line.
void PrintReport(std::ostream& Out, const TAxkSample& Sample) {
  const int32_t Size = int32_t(Sample.DataLength * Sample.Channels);
  Out << "-> " << PadRight(Sample.BaseName.Str(), 16) << " Size: "
      << Format("%-8d    %5u Hz ", Size, Sample.SampleRate) << std::flush;
  if (Sample.LoopFlag != 0) Out << "(Looped) " << std::flush;
  Out << (Sample.Stereo ? "STEREO" : "Mono") << "..." << std::flush;
}

}  // namespace

double LocalTimeOfDay() {
  timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  tm Local;
  localtime_r(&Now.tv_sec, &Local);
  const double Seconds = Local.tm_hour * 3600.0 + Local.tm_min * 60.0 + Local.tm_sec +
                         Now.tv_nsec / 1e9;
  return Seconds / 86400.0;
}

std::string FormatProcessingTime(double StartTime, double EndTime) {
  double Elapsed = EndTime - StartTime;
  if (Elapsed < 0) Elapsed += 1.0;  // the walk ran across midnight
  const long long Seconds = std::llround(Elapsed * 86400000.0) / 1000;
  return Format("%lld:%02lld:%02lld", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
}

void PrintBanner(TRunState& State) {
  std::ostream& Out = *State.Out;
  Out << '\n'
      << "TOLVANE - utility for converting Yamaha A-series sample CDs to .WAV format\n"
      << Rule << "\n\n";
}

void PrintUsage(TRunState& State) {
  PrintLines(*State.Out,
             {"",
              "USAGE:",
              "",
              "  tolvane {source dir} {target dir} [-r]",
              "",
              "  -r   When this option is given application will operate in \"recursive mode\"",
              "       and will process all subdirectories starting from the \"source dir\".",
              "       Also in this mode application tries to maintain all AxK volume names",
              "       on the AxK sample CDs as well (only this media type was tested!).",
              ""});
}

void PrintReminder(TRunState& State) {
  PrintLines(*State.Out,
             {"",
              "COPYRIGHT REMINDER:",
              "",
              "Using converted samples allowed ONLY for YAMAHA A-series sampler owners",
              "and persons/companies which have such rights from sample CD producer(s).",
              "Unauthorized use of samples that violates YAMAHA or other sample makers",
              "license agreements IS STRICTLY PROHIBITED!!!!"});
  State.Out->flush();
}

void PrintSummary(TRunState& State) {
  std::ostream& Out = *State.Out;
  Out << Rule << '\n'
      << Format(" Total files viewed : %-8d  Directories: %-5d   Error files : %-8d",
                State.FilesViewed, State.Directories, State.ErrorFiles)
      << '\n'
      << Format("      Written files : %-8d  KBytes : %-8u   Stereo files : %-8d",
                State.WrittenFiles, State.KBytes, State.StereoFiles)
      << '\n'
      << "    Processing time : " << FormatProcessingTime(State.StartTime, State.EndTime)
      << '\n'
      << Rule << std::endl;
}

void EnterVolume(TRunState& State, const std::string& Path) {
  std::string Error;
  std::unique_ptr<TSourceFile> File = State.Media->OpenFile(Path, &Error);
  char Bytes[VolumeFileSize];
  if (!File || File->ReadAt(0, Bytes, sizeof Bytes) != sizeof Bytes) {
    *State.Out << "ERROR reading volume name: " << Path << '\n';
    return;
  }
  State.TargetDir = State.BaseTargetDir + "/" + VolumeName({Bytes, sizeof Bytes});
  CreateDirectories(State.TargetDir);
}

void WalkDirectory(TRunState& State, const std::string& Dir) {
  std::ostream& Out = *State.Out;
  Out << "...entering " << Dir << '\n';
  const TSampleContext Context = State.SampleContext();
  // One listing serves both passes, so folders the run itself creates
  // below the source are not walked.
  const std::vector<TDirEntry> Entries = State.Media->ListDirectory(Dir);

  for (const TDirEntry& Entry : Entries) {
    if (Entry.Kind != TEntryKind::File || Entry.Hidden) continue;
    const std::string Path = Dir + "/" + Entry.Name;
    if (IsVolumeFile(Entry.Name, Entry.Size)) {
      EnterVolume(State, Path);
      continue;
    }
    ++State.FilesViewed;
    if (!IsConvertibleSample(Context, Path)) continue;

    State.CurrentSample = std::make_unique<TAxkSample>(Context, Path);
    TAxkSample& Sample = *State.CurrentSample;
    if (Sample.OpenFailed) {
      Out << "ERROR while opening file: " << Sample.FilePath
          << ". The file may be in use by another application!\n";
    } else {
      PrintReport(Out, Sample);
      const bool Ok = WriteWav(State, Sample);
      if (State.Aborted) {
        State.CurrentSample.reset();
        return;
      }
      if (!Ok) ++State.ErrorFiles;
      ++State.WrittenFiles;
      State.KBytes += Sample.DataLength / 1024;
      if (Sample.Stereo) ++State.StereoFiles;
    }
    State.CurrentSample.reset();
  }

  if (!State.RecursiveMode) return;
  for (const TDirEntry& Entry : Entries) {
    if (Entry.Kind != TEntryKind::Directory || Entry.Hidden) continue;
    ++State.Directories;
    WalkDirectory(State, Dir + "/" + Entry.Name);
    if (State.Aborted) return;
  }
}

void RunTimed(TRunState& State) {
  State.StartTime = State.Now();
  WalkDirectory(State, State.SourceDir);
  // An abort at the existing-file question has stopped the clock already.
  if (!State.Aborted) State.EndTime = State.Now();
}

void Run(TRunState& State, const std::vector<std::string>& Args) {
  if (Args.size() == 3 && Args[2] == "-r") State.RecursiveMode = true;
  if (Args.size() < 2) {
    PrintUsage(State);
    return;
  }
  State.SourceDir = Args[0];
  State.TargetDir = Args[1];
  State.BaseTargetDir = State.TargetDir;
  std::string Error;
  if (!State.Media) State.Media = OpenSourceMedia(State.SourceDir, &Error);
  if (!State.Media) {
    // Nothing of the source can be read: no walk, and a summary of zeros.
    *State.Out << "ERROR reading disc: " << State.SourceDir << ": " << Error << '\n';
    State.StartTime = State.EndTime = State.Now();
    PrintSummary(State);
    return;
  }
  RunTimed(State);
  PrintSummary(State);
}

int RunProgram(TRunState& State, const std::vector<std::string>& Args) {
  PrintBanner(State);
  Run(State, Args);
  if (!State.Aborted) PrintReminder(State);
  return 0;
}
