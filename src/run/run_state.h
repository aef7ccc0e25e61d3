// The state of one conversion run, passed to whatever needs it. Nothing in
// tolvane keeps state anywhere else but for what the os layer keeps for
// the system (the temporary that a signal removes, the system's forms of
// the arguments), which every run sets afresh; so a test can run the
// program twice in one process.
#ifndef TOLVANE_RUN_RUN_STATE_H_
#define TOLVANE_RUN_RUN_STATE_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "media/media.h"
#include "os/buffer.h"
#include "os/console.h"
#include "os/source_files.h"
#include "os/target.h"
#include "sample/sample.h"

// The current time of day as a fraction of a day.
using TTimeOfDay = std::function<double()>;

class TSalvageStatus;

struct TRunState {
  TRunState(std::ostream& Out, std::istream& In);

  std::string SourceDir;      // first argument, unchanged
  std::string TargetDir;      // current target: the base or a volume's folder
  std::string BaseTargetDir;  // second argument
  bool RecursiveMode = false;
  bool OverwriteAll = false;  // run-wide answers to the existing-file question
  bool SkipAll = false;
  int32_t FilesViewed = 0;   // listed files that are not volume-name files
  int32_t Directories = 0;   // subdirectories entered
  int32_t ErrorFiles = 0;    // samples the writer returned false for
  int32_t WrittenFiles = 0;  // samples handed to the writer
  uint32_t KBytes = 0;       // their data lengths div 1024, summed
  int32_t StereoFiles = 0;   // of them, stereo pairs
  double StartTime = 0;      // time of day around the walk
  double EndTime = 0;
  // Samples of a damaged disc with sectors that could not be read, and
  // those sectors: silent in the samples' files, or a header that could
  // not be read.
  int32_t DamagedSamples = 0;
  uint64_t LostSectors = 0;
  bool Aborted = false;  // the user ended the run at the existing-file question
  // The output paths this run has given a sample, as ClaimKey makes them:
  // a later sample that maps to one of them takes a numbered name instead.
  std::unordered_set<std::string> ClaimedPaths;

  std::ostream* Out;  // the console
  std::istream* In;
  // Standard error, where the existing-file question also goes when the
  // console output is not a terminal but its input is; null for none.
  std::ostream* Err = nullptr;
  bool OutIsTerminal = false;  // control characters then show as "?"
  bool InIsTerminal = false;
  // Where standard error shows the status of a long salvage (run/status.h):
  // nowhere unless it is a terminal; and that terminal's width, as the os
  // layer tells it unless set.
  TStatusPlace StatusPlace = TStatusPlace::None;
  std::function<size_t()> StatusColumns;
  // That status while the walk runs; null outside it.
  TSalvageStatus* Status = nullptr;
  // Started on a console window of its own, as Explorer starts the program
  // (StartedOnOwnConsole): every argument is a source converted into a
  // folder of its own, and the window waits for Enter before it closes.
  bool OwnConsole = false;
  // Where such a run puts what it cannot put beside its source: the user's
  // Music folder (empty with the reason when there is none), and a drive's
  // volume label for the folder's name; what is at a source's path
  // (ProbePath); and the system's files, through which the data files
  // that a dropped image names are found (a TFolderMedia). As the os and
  // media layers give them unless set.
  std::function<std::string(std::string* Error)> MusicFolder;
  std::function<std::string(const std::string&)> VolumeLabel;
  std::function<TPathKind(const std::string&)> ProbeSource;
  std::shared_ptr<TSourceMedia> SystemFiles;
  // The media of a source (OpenSourceMedia unless set), which Run opens
  // unless Media is set.
  std::function<std::unique_ptr<TSourceMedia>(const std::string& Source, std::string* Error)>
      OpenMedia;
  TTimeOfDay Now;
  // Opened by Run from SourceDir and the system unless set before.
  std::unique_ptr<TSourceMedia> Media;
  std::unique_ptr<TTarget> Target;
  // The one buffer every sample's data stream through, and the bytes of
  // each half read in one piece; made by Run for the source's kind.
  std::unique_ptr<TAlignedBuffer> Buffer;
  size_t PieceBytes = 0;

  // A name or path as the console is to show it.
  std::string Shown(std::string_view Text) const {
    return OutIsTerminal ? ShownOnTerminal(Text) : std::string(Text);
  }
};

#endif  // TOLVANE_RUN_RUN_STATE_H_
