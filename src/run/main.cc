// tolvane: converts the sample files of Yamaha A-series sampler CD-ROMs
// into RIFF WAVE files.
#include <iostream>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "run/run.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // A sample's buffers run to tens of megabytes and come and go with every
  // sample. Kept on the heap when freed, they serve the next sample as they
  // are, instead of being mapped and zeroed by the kernel afresh each time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
  const std::vector<std::string> Args(argv + 1, argv + argc);
  TRunState State(std::cout, std::cin);
  return RunProgram(State, Args);
}
