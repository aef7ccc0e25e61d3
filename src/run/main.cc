// tolvane: converts the sample files of Yamaha A-series sampler CD-ROMs
// into RIFF WAVE files.
#include <iostream>
#include <string>
#include <vector>

#include "os/console.h"
#include "os/target.h"
#include "run/run.h"

int main(int argc, char** argv) {
  RemoveTemporaryOnInterrupt();
  const std::vector<std::string> Args = CommandLineArguments(argc, argv);
  TRunState State(ConsoleOutput(), std::cin);
  State.Err = &ConsoleError();
  State.OutIsTerminal = StandardOutputIsTerminal();
  State.InIsTerminal = StandardInputIsTerminal();
  return RunProgram(State, Args);
}
