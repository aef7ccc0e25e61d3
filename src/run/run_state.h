// The state of one conversion run, passed to whatever needs it. Nothing in
// tolvane keeps state anywhere else, so a test can run the program twice
// in one process.
#ifndef TOLVANE_RUN_RUN_STATE_H_
#define TOLVANE_RUN_RUN_STATE_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "media/media.h"
#include "sample/sample.h"
#include "wav/wav.h"

// The current time of day as a fraction of a day.
using TTimeOfDay = std::function<double()>;
double LocalTimeOfDay();

struct TRunState {
  TRunState(std::ostream& Out, std::istream& In) : Out(&Out), In(&In) {}

  std::string SourceDir;      // first argument, unchanged
  std::string TargetDir;      // current target: the base or a volume's folder
  std::string BaseTargetDir;  // second argument
  bool RecursiveMode = false;
  bool OverwriteAll = false;  // run-wide answers to the existing-file question
  bool SkipAll = false;
  std::unique_ptr<TAxkSample> CurrentSample;
  int32_t FilesViewed = 0;   // listed files that are not volume-name files
  int32_t Directories = 0;   // subdirectories entered
  int32_t ErrorFiles = 0;    // samples the writer returned false for
  int32_t WrittenFiles = 0;  // samples handed to the writer
  uint32_t KBytes = 0;       // their data lengths div 1024, summed
  int32_t StereoFiles = 0;   // of them, stereo pairs
  double StartTime = 0;      // time of day around the walk
  double EndTime = 0;
  bool Aborted = false;  // the user ended the run at the existing-file question

  std::ostream* Out;  // the console
  std::istream* In;
  TTimeOfDay Now = LocalTimeOfDay;
  std::unique_ptr<TSourceMedia> Media;  // opened from SourceDir unless preset
  TWavHeader WavHeader = WavHeaderTemplate();  // filled by each LoadData

  TSampleContext SampleContext() { return {Media.get(), Out, &WavHeader}; }
};

#endif  // TOLVANE_RUN_RUN_STATE_H_
