// Writes the benchmark discs into a folder, from synthetic tones:
//
//   tolvane_mkbench cd DIR       about 650 MB in about 300 sample files, laid
//                                out as a sampler CD-ROM is: four volumes,
//                                each a folder with its volume-name file,
//                                both file-numbering schemes, stereo pairs,
//                                looped and unlooped samples, named folders
//                                and samples without one;
//   tolvane_mkbench large DIR    the same layout with every sample 1 to 15 MB
//                                long, where the start-up of a copy per file
//                                does not dominate;
//   tolvane_mkbench sparse DIR BYTES
//                                one mono sample and one stereo pair of BYTES
//                                data bytes per file, as sparse files of
//                                silence (nothing but the headers is stored);
//   tolvane_mkbench raw ISO BIN  the image ISO as a raw MODE1/2352 BIN, each
//                                sector with its sync, header, EDC and P and
//                                Q parity, as a drive reads a data CD raw.
//   tolvane_mkbench wide DIR COUNT
//                                one folder of COUNT small files that are no
//                                samples, named in 8.3 as an ISO-9660 tree
//                                keeps them;
//   tolvane_mkbench ecm IMAGE ECM
//                                the image file IMAGE as the ECM encoder
//                                writes it;
//   tolvane_mkbench toc MODE DATA TOC
//                                a cdrdao TOC file of one track in MODE
//                                (MODE1 or MODE1_RAW) whose sectors are the
//                                file DATA, which lies beside it, as
//                                cdrdao's read-cd writes one;
//   tolvane_mkbench image FORMAT ISO DIR
//                                the image ISO as one disc image FORMAT (a
//                                name of ImageFormats or SectorFormatsAlone:
//                                "nrg-dao-2048", "bin-2448", ...), its files
//                                written into DIR, and the path of the one to
//                                give printed; raw sectors carry their sync,
//                                header, EDC and P and Q parity.
//
// The first two print one line per figure the benchmark script needs:
//   files N, samples N, stereo N, bytes N, largest-half N
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "media/image_formats_testing.h"
#include "media/raw_sector.h"
#include "media/toc_ecm_testing.h"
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

bool Put(const std::filesystem::path& Path, const std::string& Bytes) {
  return bool(std::ofstream(Path, std::ios::binary) << Bytes);
}

// The CD-sized disc (Large false) or the disc of large samples.
int WriteDisc(const std::filesystem::path& Dir, bool Large) {
  static const char* Folders[] = {"PIANO", "STRINGS", "DRUMS", "PADS", "BASS", ""};
  static const uint32_t Rates[] = {44100, 44100, 22050, 48000};
  TRandom Random;
  uint64_t Bytes = 0, LargestHalf = 0;
  int Files = 0, Samples = 0, Stereo = 0;
  bool Ok = true;
  const int PerVolume = Large ? 20 : FilesPerVolume;

  for (int Volume = 0; Volume < Volumes; ++Volume) {
    const std::filesystem::path VolumeDir = Dir / ("VOL" + std::to_string(Volume + 1));
    std::filesystem::create_directories(VolumeDir);
    Ok = Put(VolumeDir / "F001", BuildVolumeFile("  BENCH VOLUME " + std::to_string(Volume + 1))) &&
         Ok;

    for (int Index = 1; Index <= PerVolume;) {
      TSynthSample S = Tone("", 0, Rates[Random.Below(4)]);
      S.FolderName = Folders[Random.Below(6)];
      // The CD's samples last 1 to 46 seconds at 16 bits, and the first pair
      // of every volume is a long note of 3 minutes a channel; the large
      // samples are 1 to 15 MB.
      const bool Long = !Large && Index == 1;
      size_t Count =
          Long ? 180 * size_t(S.SampleRate) : S.SampleRate + Random.Below(45 * S.SampleRate);
      if (Large) Count = (1u << 19) + Random.Below(7u << 20);
      const bool Pair = Long || (Random.Below(3) == 0 && Index < PerVolume);
      if (Random.Below(2) == 0) {
        S.LoopFlag = 1;
        S.LoopStart = uint32_t(Count / 4);
        S.LoopLength = uint32_t(Count / 2);
      }
      const double Frequency = 110.0 * std::pow(2.0, Random.Below(36) / 12.0);
      S.Samples = LongTone(Frequency, S.SampleRate, Count);
      const std::string Name = "TONE " + std::to_string(Volume + 1) + "-" + std::to_string(Index);
      S.SampleName = Pair ? NameField(Name).substr(0, 14) + "-L" : Name;
      std::string File = BuildSampleFile(S);
      Ok = Put(VolumeDir / FileName(Volume, Index), File) && Ok;
      Bytes += File.size();
      LargestHalf = std::max<uint64_t>(LargestHalf, 2 * S.Samples.size());
      ++Files;
      ++Samples;
      ++Index;
      if (Pair) {
        // The right half: the same length and name, a fifth above.
        ++Stereo;
        S.SampleName = NameField(Name).substr(0, 14) + "-R";
        S.Samples = LongTone(Frequency * 1.5, S.SampleRate, Count);
        File = BuildSampleFile(S);
        Ok = Put(VolumeDir / FileName(Volume, Index), File) && Ok;
        Bytes += File.size();
        ++Files;
        ++Index;
      }
    }
  }
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkbench: cannot write the disc into %s\n", Dir.c_str());
    return 1;
  }
  std::printf("files %d\nsamples %d\nstereo %d\nbytes %llu\nlargest-half %llu\n", Files, Samples,
              Stereo, (unsigned long long)Bytes, (unsigned long long)LargestHalf);
  return 0;
}

// A sample file of Bytes data bytes of silence, stored sparse.
bool PutSparse(const std::filesystem::path& Path, const std::string& Name, uint64_t Bytes) {
  TSynthSample S = Tone(Name, 0);
  S.ClaimedLength = int64_t(Bytes);
  const std::string Header = BuildSampleFile(S);
  if (!Put(Path, Header)) return false;
  std::error_code Failed;
  std::filesystem::resize_file(Path, Header.size() + Bytes, Failed);
  return !Failed;
}

int WriteSparse(const std::filesystem::path& Dir, uint64_t Bytes) {
  std::error_code Failed;
  std::filesystem::create_directories(Dir / "mono", Failed);
  std::filesystem::create_directories(Dir / "stereo", Failed);
  // Each in a folder of its own, so that each can be measured alone.
  const bool Ok = PutSparse(Dir / "mono" / "SMP_0001.001", "BIG MONO", Bytes) &&
                  PutSparse(Dir / "stereo" / "F007", "BIG PAIR      -L", Bytes) &&
                  PutSparse(Dir / "stereo" / "F008", "BIG PAIR      -R", Bytes);
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkbench: cannot write the sparse samples into %s\n", Dir.c_str());
    return 1;
  }
  return 0;
}

// Says what could not be done with Path; the exit status of a failure.
int Failed(const char* What, const char* Path) {
  std::fprintf(stderr, "tolvane_mkbench: %s %s\n", What, Path);
  return 1;
}

// A binary-coded decimal byte of Value (0 to 99).
uint8_t Bcd(unsigned Value) { return uint8_t(Value / 10 << 4 | Value % 10); }

int WriteRaw(const char* IsoPath, const char* BinPath) {
  std::ifstream Iso(IsoPath, std::ios::binary);
  std::ofstream Bin(BinPath, std::ios::binary);
  if (!Iso || !Bin) {
    std::fprintf(stderr, "tolvane_mkbench: cannot read %s or write %s\n", IsoPath, BinPath);
    return 1;
  }
  uint8_t Frame[RawSectorSize];
  for (unsigned Sector = 0;; ++Sector) {
    std::memset(Frame, 0, sizeof Frame);
    Iso.read(reinterpret_cast<char*>(Frame + Mode1DataOffset), UserDataSize);
    if (Iso.gcount() == 0) break;
    std::memcpy(Frame, SyncPattern, SyncSize);
    // The address counts from the start of the two seconds of pregap.
    const unsigned Address = Sector + unsigned(PregapSectors);
    Frame[HeaderAddressOffset] = Bcd(Address / unsigned(SectorsPerSecond) / 60);
    Frame[HeaderAddressOffset + 1] = Bcd(Address / unsigned(SectorsPerSecond) % 60);
    Frame[HeaderAddressOffset + 2] = Bcd(Address % unsigned(SectorsPerSecond));
    Frame[ModeByteOffset] = 1;
    EncodeRawSector(Frame, TRawSectorKind::Mode1);
    Bin.write(reinterpret_cast<const char*>(Frame), sizeof Frame);
  }
  return Bin ? 0 : 1;
}

int WriteWide(const std::filesystem::path& Dir, unsigned long Count) {
  std::error_code Failed;
  std::filesystem::create_directories(Dir, Failed);
  bool Ok = !Failed;
  for (unsigned long I = 0; I < Count && Ok; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "S%07lu.TXT", I);
    Ok = Put(Dir / Name, "no sample here\n");
  }
  if (!Ok) {
    std::fprintf(stderr, "tolvane_mkbench: cannot write the files into %s\n", Dir.c_str());
    return 1;
  }
  return 0;
}

int WriteEcm(const char* ImagePath, const char* EcmPath) {
  std::error_code Failure;
  std::string Image(size_t(std::filesystem::file_size(ImagePath, Failure)), '\0');
  std::ifstream In(ImagePath, std::ios::binary);
  if (Failure || !In.read(Image.data(), std::streamsize(Image.size())))
    return Failed("cannot read", ImagePath);
  std::ofstream Out(EcmPath, std::ios::binary);
  EncodeEcm(Image, [&Out](std::string_view Piece) { Out.write(Piece.data(), Piece.size()); });
  return Out.flush() ? 0 : Failed("cannot write", EcmPath);
}

int WriteToc(const std::string& Mode, const char* DataPath, const char* TocPath) {
  std::error_code Failure;
  const uint64_t Bytes = std::filesystem::file_size(DataPath, Failure);
  if (Failure || (Mode != "MODE1" && Mode != "MODE1_RAW")) return Failed("cannot read", DataPath);
  const uint64_t Sectors = Bytes / (Mode == "MODE1" ? UserDataSize : RawSectorSize);
  char Length[32];
  std::snprintf(Length, sizeof Length, "%02llu:%02llu:%02llu",
                (unsigned long long)(Sectors / SectorsPerSecond / 60),
                (unsigned long long)(Sectors / SectorsPerSecond % 60),
                (unsigned long long)(Sectors % SectorsPerSecond));
  std::ofstream Toc(TocPath, std::ios::binary);
  Toc << "CD_ROM\n\n// Track 1\nTRACK " << Mode << "\nNO COPY\nDATAFILE \""
      << std::filesystem::path(DataPath).filename().string() << "\" " << Length
      << " // length in bytes: " << Bytes << "\n";
  return Toc.flush() ? 0 : Failed("cannot write", TocPath);
}

int WriteImage(const std::string& Name, const char* IsoPath, const std::filesystem::path& Dir) {
  std::vector<TImageFormat> Formats = ImageFormats();
  Formats.insert(Formats.end(), SectorFormatsAlone().begin(), SectorFormatsAlone().end());
  const auto Format = std::find_if(Formats.begin(), Formats.end(),
                                   [&](const TImageFormat& Each) { return Name == Each.Name; });
  std::ifstream Iso(IsoPath, std::ios::binary);
  if (Format == Formats.end()) return Failed("knows no format", Name.c_str());
  if (!Iso) return Failed("cannot read", IsoPath);
  std::ostringstream Bytes;
  Bytes << Iso.rdbuf();
  const TFixtureDisc Disc = {{DataTrack(std::move(Bytes).str(), Format->Sectors)}};
  std::error_code Failure;
  std::filesystem::create_directories(Dir, Failure);
  const TFixtureImage Image = Format->Make(Disc);
  for (const TFixtureFile& File : Image) {
    std::ofstream Out(Dir / File.Name, std::ios::binary);
    WriteFixtureFile(File, Out);
    if (!Out.flush()) return Failed("cannot write", (Dir / File.Name).c_str());
  }
  std::printf("%s\n", (Dir / Image.front().Name).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "raw") == 0) return WriteRaw(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "cd") == 0) return WriteDisc(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "large") == 0) return WriteDisc(argv[2], true);
  if (argc == 4 && std::strcmp(argv[1], "sparse") == 0)
    return WriteSparse(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "wide") == 0)
    return WriteWide(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "ecm") == 0) return WriteEcm(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "toc") == 0) return WriteToc(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "image") == 0) return WriteImage(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: tolvane_mkbench cd|large DIR | sparse DIR BYTES | wide DIR COUNT | raw ISO "
               "BIN | ecm IMAGE ECM | toc MODE DATA TOC | image FORMAT ISO DIR\n");
  return 2;
}
