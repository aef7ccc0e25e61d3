// The conversion run: command line, directory walk, volume-name files,
// per-file report lines, counters and the console texts around them.
#ifndef TOLVANE_RUN_RUN_H_
#define TOLVANE_RUN_RUN_H_

#include <string>
#include <vector>

#include "run/run_state.h"

// Reads the arguments (without the program name) and either prints the
// usage or converts the source and prints the summary.
void Run(TRunState& State, const std::vector<std::string>& Args);
// The walk of the source directory between two readings of the clock.
void RunTimed(TRunState& State);
// Converts the files of Dir and, in recursive mode, its subdirectories.
void WalkDirectory(TRunState& State, const std::string& Dir);
// Makes the volume named by the file at Path the current target directory.
void EnterVolume(TRunState& State, const std::string& Path);

void PrintBanner(TRunState& State);
void PrintUsage(TRunState& State);
void PrintReminder(TRunState& State);
void PrintSummary(TRunState& State);

// EndTime - StartTime as H:MM:SS; a run across midnight adds a day.
std::string FormatProcessingTime(double StartTime, double EndTime);

// The whole program between banner and reminder; returns the exit status.
int RunProgram(TRunState& State, const std::vector<std::string>& Args);

#endif  // TOLVANE_RUN_RUN_H_
