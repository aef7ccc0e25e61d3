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
  const std::vector<std::string> Args(argv + 1, argv + argc);
  TRunState State(std::cout, std::cin);
  State.Err = &std::cerr;
  State.OutIsTerminal = StandardOutputIsTerminal();
  State.InIsTerminal = StandardInputIsTerminal();
  return RunProgram(State, Args);
}
