// Writes the benchmark disc into a folder: about 650 MB of synthetic tones
// in about 300 sample files, laid out as a sampler CD-ROM is: four volumes,
// each a folder with its volume-name file, samples in both file-numbering
// schemes, stereo pairs, looped and unlooped samples, named folders and
// samples without one. A few long stereo notes make the largest halves.
//
// Prints one line per figure the benchmark script needs:
//   files N, samples N, stereo N, bytes N, largest-half N
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample/synth.h"

namespace {

constexpr int Volumes = 4;
constexpr int FilesPerVolume = 75;

// A small linear congruential generator: the same disc on every machine.
struct TRandom {
  uint64_t State = 0x2545F4914F6CDD1Dull;
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(State >> 33);
  }
  uint32_t Below(uint32_t Limit) { return Next() % Limit; }
};

// Samples of a tone Count long: one second is computed and repeated, which
// keeps the generator quick and the data as varied as the converter cares.
std::vector<int16_t> LongTone(double Frequency, uint32_t Rate, size_t Count) {
  const std::vector<int16_t> Second = SineTone(Frequency, Rate, Rate);
  std::vector<int16_t> Samples(Count);
  for (size_t I = 0; I < Count; ++I) Samples[I] = Second[I % Rate];
  return Samples;
}

// The file name of the Index-th file (counting from 1) of a volume: F-numbered
// volumes start after the volume-name file F001.
std::string FileName(int Volume, int Index) {
  char Name[16];
  if (Volume % 2 == 0)
    std::snprintf(Name, sizeof Name, "F%03d", Index + 1);
  else
    std::snprintf(Name, sizeof Name, "SMP_%04d.%03d", Volume + 1, Index);
  return Name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvane_mkbench DIR\n");
    return 2;
  }
  const std::filesystem::path Dir = argv[1];
  static const char* Folders[] = {"PIANO", "STRINGS", "DRUMS", "PADS", "BASS", ""};
  static const uint32_t Rates[] = {44100, 44100, 22050, 48000};
  TRandom Random;
  uint64_t Bytes = 0, LargestHalf = 0;
  int Files = 0, Samples = 0, Stereo = 0;
  bool Ok = true;

  for (int Volume = 0; Volume < Volumes; ++Volume) {
    const std::filesystem::path VolumeDir = Dir / ("VOL" + std::to_string(Volume + 1));
    std::filesystem::create_directories(VolumeDir);
    const std::string VolumeName = "  BENCH VOLUME " + std::to_string(Volume + 1);
    Ok = bool(std::ofstream(VolumeDir / "F001", std::ios::binary) << BuildVolumeFile(VolumeName)) && Ok;

    for (int Index = 1; Index <= FilesPerVolume;) {
      TSynthSample S;
      S.SampleRate = Rates[Random.Below(4)];
      S.FolderName = Folders[Random.Below(6)];
      // Most samples last 1 to 46 seconds at 16 bits; the first pair of
      // every volume is a long note of 3 minutes a channel.
      const bool Long = Index == 1;
      const size_t Count = Long ? 180 * size_t(S.SampleRate)
                                : S.SampleRate + Random.Below(45 * S.SampleRate);
      const bool Pair = Long || (Random.Below(3) == 0 && Index < FilesPerVolume);
      if (Random.Below(2) == 0) {
        S.LoopFlag = 1;
        S.LoopStart = uint32_t(Count / 4);
        S.LoopLength = uint32_t(Count / 2);
      }
      const double Frequency = 110.0 * std::pow(2.0, Random.Below(36) / 12.0);
      S.Samples = LongTone(Frequency, S.SampleRate, Count);
      const std::string Name = "TONE " + std::to_string(Volume + 1) + "-" + std::to_string(Index);
      S.SampleName = Name;
      if (Pair) {
        S.SampleName = NameField(Name).substr(0, 14) + "-L";
        ++Stereo;
      }
      std::string File = BuildSampleFile(S);
      Ok = bool(std::ofstream(VolumeDir / FileName(Volume, Index), std::ios::binary) << File) && Ok;
      Bytes += File.size();
      LargestHalf = std::max<uint64_t>(LargestHalf, 2 * S.Samples.size());
      ++Files;
      ++Samples;
      ++Index;
      if (Pair) {
        // The right half: the same length and name, a fifth above.
        S.SampleName = NameField(Name).substr(0, 14) + "-R";
        S.Samples = LongTone(Frequency * 1.5, S.SampleRate, Count);
        File = BuildSampleFile(S);
        Ok = bool(std::ofstream(VolumeDir / FileName(Volume, Index), std::ios::binary) << File) && Ok;
        Bytes += File.size();
        ++Files;
        ++Index;
      }
    }
  }
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkbench: cannot write the disc into %s\n", argv[1]);
    return 1;
  }
  std::printf("files %d\nsamples %d\nstereo %d\nbytes %llu\nlargest-half %llu\n", Files, Samples,
              Stereo, (unsigned long long)Bytes, (unsigned long long)LargestHalf);
  return 0;
}
