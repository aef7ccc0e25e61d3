// Writes the demo disc into the folder given as argument: a small sampler
// disc made of synthetic tones, with a volume-name file, a looped and an
// unlooped sample in a named folder, a stereo pair, and a second volume in
// a subdirectory for recursive mode.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample/synth.h"

namespace {

bool Put(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  return bool(Out.flush());
}

// Seconds of a tone of Frequency Hz in Folder.
TSynthSample DemoTone(const char* Name, const char* Folder, double Frequency, double Seconds,
                      uint32_t Rate = 22050) {
  TSynthSample S = Tone(Name, 2 * size_t(Seconds * Rate), Rate, Frequency);
  S.FolderName = Folder;
  return S;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvane_mkdemo DIR\n");
    return 2;
  }
  const std::string Dir = argv[1];
  std::error_code Failed;
  std::filesystem::create_directories(Dir + "/BONUS", Failed);

  TSynthSample Looped = DemoTone("SINE A4", "TONES", 440.0, 0.5);
  Looped.LoopFlag = 1;
  Looped.LoopStart = 2205;
  Looped.LoopLength = 4410;
  TSynthSample Left = DemoTone("PAD C4        -L", "PADS", 261.63, 0.5);
  TSynthSample Right = DemoTone("PAD C4        -R", "PADS", 392.0, 0.5);
  TSynthSample Bonus = DemoTone("BELL E5", "", 659.26, 0.3, 44100);

  bool Ok = Put(Dir + "/F001", BuildVolumeFile("  DEMO VOLUME 1 ")) &&
            Put(Dir + "/SMP_0001.001", BuildSampleFile(Looped)) &&
            Put(Dir + "/SMP_0001.002", BuildSampleFile(DemoTone("SINE C5", "TONES", 523.25, 0.4))) &&
            Put(Dir + "/SMP_0001.003", BuildSampleFile(Left)) &&
            Put(Dir + "/SMP_0001.004", BuildSampleFile(Right)) &&
            Put(Dir + "/BONUS/F002", BuildVolumeFile("DEMO VOLUME 2")) &&
            Put(Dir + "/BONUS/SMP_0002.001", BuildSampleFile(Bonus));
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkdemo: cannot write the demo disc into %s\n", Dir.c_str());
    return 1;
  }
  return 0;
}
