#include "run/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "media/folder_media.h"
#include "os/console.h"
#include "os/path.h"
#include "run/convert.h"
#include "run/drop.h"
#include "run/status.h"
#include "run/target_names.h"

namespace {

const std::string Rule(74, '-');

// printf-style formatting into a string; every format here is short.
template <typename... TArgs>
std::string Format(const char* Pattern, TArgs... Args) {
  char Buffer[256];
  int Length = std::snprintf(Buffer, sizeof Buffer, Pattern, Args...);
  return std::string(Buffer, Length < 0 ? 0 : std::min<size_t>(size_t(Length), sizeof Buffer - 1));
}

void PrintLines(std::ostream& Out, std::initializer_list<const char*> Lines) {
  for (const char* Line : Lines) Out << Line << '\n';
}

// Pieces of each half read at once: small ones keep the data in the
// processor's cache; an optical drive reads long ones, so that a stereo
// pair does not make it seek between its halves at every piece.
constexpr size_t DiskPieceBytes = size_t(512) << 10;
constexpr size_t OpticalPieceBytes = size_t(8) << 20;

// The run's buffer for the source's kind; the small one when the large
// one cannot be had.
void MakeBuffer(TRunState& State) {
  if (State.Buffer) return;
  for (size_t Piece :
       {State.Media->Kind() == TSourceKind::Optical ? OpticalPieceBytes : DiskPieceBytes,
        DiskPieceBytes}) {
    State.Buffer = std::make_unique<TAlignedBuffer>(TSampleReader::BufferFor(Piece));
    State.PieceBytes = Piece;
    if (State.Buffer->Data()) return;
  }
}

void PrintBanner(TRunState& State) {
  std::ostream& Out = *State.Out;
  Out << '\n'
      << "TOLVANE - utility for converting Yamaha A-series sample CDs to .WAV format\n"
      << Rule << "\n\n";
}

void PrintUsage(TRunState& State) {
  // clang-format off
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
  // clang-format on
}

void PrintReminder(TRunState& State) {
  // clang-format off
  PrintLines(*State.Out,
             {"",
              "COPYRIGHT REMINDER:",
              "",
              "Using converted samples allowed ONLY for YAMAHA A-series sampler owners",
              "and persons/companies which have such rights from sample CD producer(s).",
              "Unauthorized use of samples that violates YAMAHA or other sample makers",
              "license agreements IS STRICTLY PROHIBITED!!!!"});
  // clang-format on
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
      << "    Processing time : " << FormatProcessingTime(State.StartTime, State.EndTime) << '\n'
      << Rule << std::endl;
  // What a damaged disc cost, when it cost anything.
  const uint64_t Corrected = State.Media ? State.Media->CorrectedSectors() : 0;
  if (Corrected > 0 || State.LostSectors > 0)
    Out << "Damaged sectors: " << Corrected << " corrected, " << State.LostSectors << " lost in "
        << State.DamagedSamples << " samples" << std::endl;
}

// Makes the volume named by the file at Path the current target directory.
void EnterVolume(TRunState& State, const std::string& Path) {
  std::string Error;
  std::unique_ptr<TSourceFile> File = State.Media->OpenFile(Path, TShare::Read, &Error);
  char Bytes[VolumeFileSize];
  if (!File || File->ReadAt(0, Bytes, sizeof Bytes) != sizeof Bytes) {
    *State.Out << "ERROR reading volume name: " << State.Shown(Path) << '\n';
    return;
  }
  const std::string Name = VolumeName({Bytes, sizeof Bytes});
  // A volume of blanks leaves the samples in the base target directory.
  const std::string Volume =
      Name.empty() ? "" : OutputName(Name, State.Target->NameRules(State.BaseTargetDir));
  State.TargetDir = JoinPath(State.BaseTargetDir, Volume);
  State.Target->MakeFolders(State.TargetDir);
}

// Folders more than this many levels below the source are not entered:
// far beyond any real disc (ISO-9660 allows 8 levels, the deepest trees
// that mastering tools keep about 70), yet the walk itself would go on,
// as it keeps its levels in a list of its own and not on the stack.
constexpr size_t MaxDepth = 1000;

void PrintDirectoryError(TRunState& State, const std::string& Dir, const std::string& Reason) {
  *State.Out << "ERROR reading directory: " << State.Shown(Dir) << ": " << State.Shown(Reason)
             << '\n';
}

// Converts the files of Dir and returns, in recursive mode, the names of
// its subdirectories to walk. The source directory itself shows the
// descriptor it is read through, and a fault of the whole source, right
// after its "...entering " line; a listing that met a fault shows it next.
std::vector<std::string> VisitDirectory(TRunState& State, const std::string& Dir) {
  std::ostream& Out = *State.Out;
  Out << "...entering " << State.Shown(Dir) << '\n';
  // One listing serves both passes, so folders the run itself creates
  // below the source are not walked.
  std::vector<TDirEntry> Entries;
  std::string Error;
  State.Media->ListDirectory(Dir, &Entries, &Error);
  if (Dir == State.SourceDir && !State.Media->Descriptor().empty())
    Out << "...read through its descriptor " << State.Shown(State.Media->Descriptor()) << '\n';
  if (Dir == State.SourceDir)
    for (const std::string& Warning : State.Media->Warnings())
      Out << "ERROR reading disc: " << State.Shown(Dir) << ": " << State.Shown(Warning) << '\n';
  if (!Error.empty()) PrintDirectoryError(State, Dir, Error);

  // Right halves wait for the end of the directory: a left half may take
  // one listed before it (F999 takes F1000), and every one that none took
  // is then written alone.
  std::vector<std::string> RightHalves, Taken;
  for (const TDirEntry& Entry : Entries) {
    if (Entry.Kind != TEntryKind::File || Entry.Hidden) continue;
    const std::string Path = JoinPath(Dir, Entry.Name);
    if (IsVolumeFile(Entry.Name, Entry.Size)) {
      EnterVolume(State, Path);
      continue;
    }
    ++State.FilesViewed;
    const TSampleTestResult Test = ClassifySample(*State.Media, Path);
    if (!Test.OpenError.empty())
      Out << "Cannot open file \"" << State.Shown(Path) << "\". " << Test.OpenError << '\n';
    // A header whose sector is lost is a sector lost in a sample.
    if (Test.HeaderLost) {
      ++State.DamagedSamples;
      ++State.LostSectors;
    }
    switch (Test.Kind) {
      case TSampleKind::None:
        continue;
      case TSampleKind::RightHalf:
        RightHalves.push_back(Path);
        continue;
      case TSampleKind::Sample:
        break;
    }
    const std::string Partner = ConvertSample(State, Path);
    if (!Partner.empty()) Taken.push_back(Partner);
    if (State.Aborted) return {};
  }
  for (const std::string& Path : RightHalves) {
    if (std::find(Taken.begin(), Taken.end(), Path) != Taken.end()) continue;
    ConvertSample(State, Path, TSampleRole::LoneRight);
    if (State.Aborted) return {};
  }

  std::vector<std::string> Subdirectories;
  if (State.RecursiveMode)
    for (TDirEntry& Entry : Entries)
      if (Entry.Kind == TEntryKind::Directory && !Entry.Hidden)
        Subdirectories.push_back(std::move(Entry.Name));
  return Subdirectories;
}

// Converts the files of the source directory and, in recursive mode, of
// every subdirectory, depth first: a directory's files, then each of its
// subdirectories in turn with all below it. The levels being walked are
// kept in a list, so the depth of a tree never exhausts the stack.
void WalkDirectory(TRunState& State) {
  struct TLevel {
    size_t PathLength;  // of the directory's path
    std::vector<std::string> Subdirectories;
    size_t Next = 0;
  };
  std::string Path = State.SourceDir;
  std::vector<TLevel> Levels;
  Levels.push_back({Path.size(), VisitDirectory(State, Path)});
  while (!Levels.empty() && !State.Aborted) {
    TLevel& Level = Levels.back();
    if (Level.Next == Level.Subdirectories.size()) {
      Levels.pop_back();
      continue;
    }
    Path.resize(Level.PathLength);
    Path = JoinPath(Path, Level.Subdirectories[Level.Next++]);
    ++State.Directories;
    if (Levels.size() > MaxDepth) {
      *State.Out << "...entering " << State.Shown(Path) << '\n';
      PrintDirectoryError(State, Path,
                          "it lies deeper than " + std::to_string(MaxDepth) + " levels");
      continue;
    }
    std::vector<std::string> Subdirectories = VisitDirectory(State, Path);
    if (State.Aborted) return;
    Levels.push_back({Path.size(), std::move(Subdirectories)});
  }
}

// The walk of the source directory between two readings of the clock.
void RunTimed(TRunState& State) {
  State.StartTime = State.Now();
  WalkDirectory(State);
  // An abort at the existing-file question has stopped the clock already.
  if (!State.Aborted) State.EndTime = State.Now();
}

// Reads the arguments and either prints the usage or converts the source
// and prints the summary.
void Run(TRunState& State, const std::vector<std::string>& Args) {
  if (Args.size() == 3 && Args[2] == "-r") State.RecursiveMode = true;
  // An empty argument (a variable that was not set) counts as missing: an
  // empty target would put the files below "/".
  if (Args.size() < 2 || Args[0].empty() || Args[1].empty()) {
    PrintUsage(State);
    return;
  }
  State.SourceDir = Args[0];
  State.TargetDir = Args[1];
  State.BaseTargetDir = State.TargetDir;
  AnchorArgumentPaths({State.SourceDir, State.TargetDir});
  std::string Error;
  if (!State.Media) State.Media = State.OpenMedia(State.SourceDir, &Error);
  if (!State.Media) {
    // Nothing of the source can be read: no walk, and a summary of zeros.
    *State.Out << "ERROR reading disc: " << State.Shown(State.SourceDir) << ": "
               << State.Shown(Error) << '\n';
    State.StartTime = State.EndTime = State.Now();
    PrintSummary(State);
    return;
  }
  if (!State.Target) State.Target = OpenSystemTarget();
  MakeBuffer(State);
  // A long salvage shows its status while the walk runs.
  TSalvageStatus Status(State);
  State.Status = &Status;
  State.Media->WatchSalvage(&Status);
  RunTimed(State);
  State.Media->WatchSalvage(nullptr);
  State.Status = nullptr;
  PrintSummary(State);
}

// The seams of the os layer and the console that a run of one dropped
// item shares with the run of the whole drop.
void ShareSystem(const TRunState& From, TRunState& To) {
  To.Err = From.Err;
  To.OutIsTerminal = From.OutIsTerminal;
  To.InIsTerminal = From.InIsTerminal;
  To.StatusPlace = From.StatusPlace;
  To.StatusColumns = From.StatusColumns;
  To.Now = From.Now;
  To.MusicFolder = From.MusicFolder;
  To.VolumeLabel = From.VolumeLabel;
  To.ProbeSource = From.ProbeSource;
  To.SystemFiles = From.SystemFiles;
  To.OpenMedia = From.OpenMedia;
}

// Started on a console window of its own, which closes when the program
// ends: without arguments the usage, with a hint; otherwise the items
// dropped, each converted in recursive mode into a folder of its own, one
// run each, but those that go with another, which a line names first. The
// window waits for Enter at the end.
void RunOnOwnConsole(TRunState& State, const std::vector<std::string>& Args) {
  std::ostream& Out = *State.Out;
  if (Args.empty()) {
    PrintBanner(State);
    PrintUsage(State);
    Out << "Drop a disc folder or a disc image onto tolvane.exe to convert it.\n";
    PrintReminder(State);
  }
  if (!State.Target) State.Target = OpenSystemTarget();
  const std::vector<TDroppedItem> Items = PlanDrop(State, Args);
  for (const TDroppedItem& Item : Items)
    if (!Item.With.empty())
      Out << State.Shown(Item.Source) << " is converted with " << State.Shown(Item.With)
          << (Item.Named ? ", which names it.\n" : ", which holds it.\n");
  std::unordered_set<std::string> Claimed;
  for (const TDroppedItem& Item : Items) {
    if (!Item.With.empty()) continue;
    // A run of its own for every item: its counters and answers start
    // afresh, on the same console and target.
    TRunState Each(Out, *State.In);
    ShareSystem(State, Each);
    Each.Target = std::move(State.Target);
    const TDropFolder Folder = ChooseDropFolder(Each, Item.Source, &Claimed);
    PrintBanner(Each);
    if (Folder.Path.empty()) {
      Out << "ERROR: there is no Music folder to convert into (" << Each.Shown(Folder.Error)
          << ")\n";
      State.Target = std::move(Each.Target);
      continue;
    }
    Out << "Converting into: " << Each.Shown(Folder.Path) << '\n';
    Run(Each, {Item.Source, Folder.Path, "-r"});
    // A folder made for a drop that converted nothing is not left behind.
    if (Folder.Made) Each.Target->RemoveEmptyFolder(Folder.Path);
    State.Target = std::move(Each.Target);
    if (Each.Aborted) break;  // the user ended it: nothing more is converted
    PrintReminder(Each);
  }
  Out << "\nPress Enter to close this window." << std::flush;
  std::string Line;
  std::getline(*State.In, Line);
}

}  // namespace

TRunState::TRunState(std::ostream& Out, std::istream& In)
    : Out(&Out),
      In(&In),
      StatusColumns(StandardErrorColumns),
      MusicFolder(UserMusicFolder),
      VolumeLabel(DriveVolumeLabel),
      ProbeSource(ProbePath),
      SystemFiles(std::make_shared<TFolderMedia>()),
      OpenMedia(OpenSourceMedia),
      Now(LocalTimeOfDay) {}

std::string FormatProcessingTime(double StartTime, double EndTime) {
  double Elapsed = EndTime - StartTime;
  if (Elapsed < 0) Elapsed += 1.0;  // the walk ran across midnight
  const long long Seconds = std::llround(Elapsed * 86400000.0) / 1000;
  return Format("%lld:%02lld:%02lld", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
}

int RunProgram(TRunState& State, const std::vector<std::string>& Args) {
  // The one flag: "--version" as the only argument names the program and
  // its version on one line, without banner or reminder.
  if (Args.size() == 1 && Args[0] == "--version") {
    *State.Out << "tolvane " TOLVANE_VERSION "\n";
    State.Out->flush();
    return 0;
  }
  if (State.OwnConsole) {
    RunOnOwnConsole(State, Args);
    return 0;
  }
  PrintBanner(State);
  Run(State, Args);
  if (!State.Aborted) PrintReminder(State);
  return 0;
}
