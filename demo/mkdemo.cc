// Writes the demo disc into the folder given as argument: a small sampler
// disc made of synthetic tones (see DemoDiscFiles).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample/synth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvane_mkdemo DIR\n");
    return 2;
  }
  const std::filesystem::path Dir = argv[1];
  bool Ok = true;
  for (const auto& [Name, Bytes] : DemoDiscFiles()) {
    const std::filesystem::path Path = Dir / Name;
    std::error_code Failed;
    std::filesystem::create_directories(Path.parent_path(), Failed);
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Bytes;
    Ok = bool(Out.flush()) && Ok;
  }
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkdemo: cannot write the demo disc into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
