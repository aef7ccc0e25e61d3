// Writes the seed corpora of the fuzz targets, built from synthetic tones
// as the tests build theirs:
//   DIR/sample/  inputs of the sample target: one file, or a stereo pair
//                joined by RightHalfMark;
//   DIR/disc/N/  small disc folders, which scripts/fuzz.sh turns into the
//                images that seed the image target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample/synth.h"
#include "sample_input.h"

namespace {

bool Put(const std::filesystem::path& Path, const std::string& Bytes) {
  std::error_code Ignored;
  std::filesystem::create_directories(Path.parent_path(), Ignored);
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  return bool(Out.flush());
}

// A tone of Count samples in the folder KIT.
TSynthSample KitTone(const std::string& Name, size_t Count, uint32_t Rate = 22050) {
  TSynthSample S = Tone(Name, 2 * Count, Rate);
  S.FolderName = "KIT";
  return S;
}

std::vector<std::string> SampleSeeds() {
  std::vector<std::string> Seeds;
  Seeds.push_back(BuildSampleFile(KitTone("PLAIN", 300)));
  TSynthSample Looped = KitTone("LOOPED", 400, 44100);
  Looped.LoopFlag = 1;
  Looped.LoopStart = 100;
  Looped.LoopLength = 200;
  Seeds.push_back(BuildSampleFile(Looped));
  TSynthSample Odd = KitTone("ODD", 101);
  Odd.DropLastByte = true;
  Seeds.push_back(BuildSampleFile(Odd));
  TSynthSample Claims = KitTone("CLAIMS MORE", 100);
  Claims.ClaimedLength = 0x7FFFFFFF;
  Seeds.push_back(BuildSampleFile(Claims));
  TSynthSample Inside = KitTone("INSIDE", 100);
  Inside.DataOffset = 40;  // the data overwrite the header
  Seeds.push_back(BuildSampleFile(Inside));
  TSynthSample Names = KitTone(" A/B?<C>*\"D\\E ", 50);
  Names.FolderName = "..";
  Seeds.push_back(BuildSampleFile(Names));
  Seeds.push_back(BuildSampleFile(KitTone("EMPTY", 0)));

  auto Pair = [&Seeds](TSynthSample L, TSynthSample R) {
    Seeds.push_back(BuildSampleFile(L) + std::string(RightHalfMark) + BuildSampleFile(R));
  };
  Pair(KitTone("PAD           -L", 300), KitTone("PAD           -R", 300));
  Pair(KitTone("SHORT RIGHT   -L", 300), KitTone("SHORT RIGHT   -R", 120));
  Pair(KitTone("NAMES DIFFER  -L", 300), KitTone("OTHER NAME    -R", 300));
  TSynthSample OddLeft = KitTone("ODD PAIR      -L", 151);
  OddLeft.DropLastByte = true;
  TSynthSample OddRight = KitTone("ODD PAIR      -R", 151);
  OddRight.DropLastByte = true;
  Pair(OddLeft, OddRight);
  // Pairs under named files: the other numbering scheme, a carry into a
  // fourth digit, hexadecimal numbers, a blank inside the name.
  for (const char* Names : {"@SMP_0001.009/SMP_0001.010\n", "@F999/F1000\n", "@F099/F100\n",
                            "@F$0F/F016\n", "@SMP_AB C.001/SMP_AB0C.002\n"})
    Seeds.push_back(Names + BuildSampleFile(KitTone("NAMED PAIR    -L", 200)) +
                    std::string(RightHalfMark) + BuildSampleFile(KitTone("NAMED PAIR    -R", 200)));
  return Seeds;
}

// A disc of a volume-name file, mono and looped samples, a stereo pair in
// F-numbered files and a second volume in a subfolder.
bool WriteDisc(const std::filesystem::path& Dir, int Variant) {
  TSynthSample Looped = KitTone("LOOP", 200);
  Looped.LoopFlag = 1;
  Looped.LoopLength = 100;
  bool Ok = Put(Dir / "F001", BuildVolumeFile("SEED VOLUME")) &&
            Put(Dir / "SMP_0001.001", BuildSampleFile(Looped)) &&
            Put(Dir / "F007", BuildSampleFile(KitTone("PAIR          -L", 150))) &&
            Put(Dir / "F008", BuildSampleFile(KitTone("PAIR          -R", 150)));
  if (Variant > 0)
    Ok = Ok && Put(Dir / "SUB" / "F002", BuildVolumeFile("SECOND")) &&
         Put(Dir / "SUB" / "DEEPER" / "SMP_0002.001", BuildSampleFile(KitTone("DEEP", 100)));
  return Ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvane_fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path Dir = argv[1];
  bool Ok = true;
  const std::vector<std::string> Seeds = SampleSeeds();
  for (size_t I = 0; I < Seeds.size(); ++I)
    Ok = Put(Dir / "sample" / ("seed-" + std::to_string(I)), Seeds[I]) && Ok;
  for (int Variant = 0; Variant < 2; ++Variant)
    Ok = WriteDisc(Dir / "disc" / std::to_string(Variant), Variant) && Ok;
  if (!Ok) {
    std::fprintf(stderr, "tolvane_fuzz_seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
