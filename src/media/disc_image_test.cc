#include "media/disc_image.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "media/disc_testing.h"
#include "media/folder_media.h"
#include "media/image_file.h"
#include "media/iso9660.h"
#include "media/memory_media.h"
#include "media/raw_frame.h"
#include "sample/synth.h"
#include "testing.h"
#ifndef _WIN32
#include "os/mount_testing.h"
#endif

namespace {

// Conversions and listings, in both builds.
struct TConversion {
  std::string Text;
  int Status = -1;
};

// Runs the program in recursive mode with a clock that stands still, so
// that two runs print the same processing time; on Media when one is
// given.
TConversion Convert(const std::string& Source, const std::string& Target,
                    std::unique_ptr<TSourceMedia> Media = nullptr) {
  TCapturedRun Run;
  Run.State.Now = [] { return 0.25; };
  Run.State.Media = std::move(Media);
  Run.Program({Source, Target, "-r"});
  return {Run.Text(), Run.Status};
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// The console text split into the "...entering " lines and all others.
void SplitEntering(const std::string& Text, std::vector<std::string>* Entering,
                   std::vector<std::string>* Others) {
  for (const std::string& Line : Lines(Text))
    (Line.rfind("...entering ", 0) == 0 ? Entering : Others)->push_back(Line);
}

// The listing of Dir, empty when it cannot be listed.
std::vector<TDirEntry> List(TSourceMedia& Media, const std::string& Dir) {
  std::vector<TDirEntry> Entries;
  std::string Error;
  Media.ListDirectory(Dir, &Entries, &Error);
  return Entries;
}

std::vector<std::string> Names(const std::vector<TDirEntry>& Entries) {
  std::vector<std::string> Result;
  for (const TDirEntry& Entry : Entries) Result.push_back(Entry.Name);
  return Result;
}

// A tree converted from its folder: what every image of it must give.
struct TFolderRun {
  std::string Tree, Target;
  std::vector<std::string> Files;
  std::vector<std::string> Entering, Others;
  std::string Text;
};

TFolderRun ConvertFolder(const std::string& Tree, const std::string& Target) {
  TFolderRun Run{Tree, Target, {}, {}, {}, {}};
  const TConversion Folder = Convert(Tree, Target);
  Run.Text = Folder.Text;
  Run.Files = ListFiles(Target);
  SplitEntering(Folder.Text, &Run.Entering, &Run.Others);
  return Run;
}

// Converts Source, an image of the folder's tree, into Target: the same
// files with the same bytes, and the same console text but for the
// "...entering " lines, which show the image's path followed by the same
// names, and for the warnings Said of a damaged image, each an "ERROR
// reading disc: " line after the first "...entering " line.
void ExpectLikeTheFolder(const TFolderRun& Folder, const std::string& Source,
                         const std::string& Target, std::unique_ptr<TSourceMedia> Media = nullptr,
                         const std::vector<std::string>& Said = {}) {
  TConversion Image = Convert(Source, Target, std::move(Media));
  ASSERT_EQ(ListFiles(Target), Folder.Files) << Image.Text;
  for (const std::string& File : Folder.Files)
    EXPECT_TRUE(SameBytes(ReadBytes(Target + "/" + File), ReadBytes(Folder.Target + "/" + File)))
        << File;
  std::string Warnings;
  for (const std::string& Warning : Said)
    Warnings += "ERROR reading disc: " + Source + ": " + Warning + "\n";
  const std::string Entered = "...entering " + Source + "\n";
  const size_t At = Image.Text.find(Entered);
  ASSERT_NE(At, std::string::npos) << Image.Text;
  EXPECT_EQ(Image.Text.substr(At + Entered.size(), Warnings.size()), Warnings) << Image.Text;
  if (Image.Text.compare(At + Entered.size(), Warnings.size(), Warnings) == 0)
    Image.Text.erase(At + Entered.size(), Warnings.size());
  std::vector<std::string> Entering, Others;
  SplitEntering(Image.Text, &Entering, &Others);
  EXPECT_EQ(Others, Folder.Others);
  ASSERT_EQ(Entering.size(), Folder.Entering.size()) << Image.Text;
  for (size_t I = 0; I < Entering.size(); ++I)
    EXPECT_EQ(Entering[I], "...entering " + Source +
                               Folder.Entering[I].substr(std::string("...entering ").size() +
                                                         Folder.Tree.size()));
}

// Images mastered here by genisoimage and xorriso, which run on Linux; the
// Windows build reads images that scripts/windows.sh mastered (at the end).
#ifndef _WIN32

// The listing rules of each system: Linux reads Rock Ridge names and
// hides dot names, as in its folders; Windows, as its Explorer, shows the
// Joliet names, else the ISO-9660 names, and hides no dot name.
const TListingRules LinuxListing = {/*RockRidgeNames=*/true, /*HideDotNames=*/true};
const TListingRules WindowsListing = {/*RockRidgeNames=*/false, /*HideDotNames=*/false};

constexpr size_t SectorSize = 2048;

// Which tool masters an ISO image from a folder, with which options:
// genisoimage (level 1 names unless the options say otherwise), xorriso
// in its mkisofs emulation, or xorriso's own commands (Rock Ridge is their
// default).
enum class TTool { Genisoimage, Xorriso, XorrisoNative };
struct TMastering {
  TTool Tool;
  std::vector<std::string> Options;
};

TMastering Genisoimage(std::vector<std::string> Options = {}) {
  return {TTool::Genisoimage, std::move(Options)};
}
TMastering Xorriso(std::vector<std::string> Options) {
  return {TTool::Xorriso, std::move(Options)};
}
TMastering XorrisoNative(std::vector<std::string> Options = {}) {
  return {TTool::XorrisoNative, std::move(Options)};
}

bool Master(const TMastering& How, const std::string& Tree, const std::string& Iso) {
  if (How.Tool == TTool::Genisoimage) return MakeIso(Tree, Iso, How.Options);
  return MakeXorrisoIso(Tree, Iso, How.Options, How.Tool == TTool::XorrisoNative);
}

// The ways a disc comes as a file: each writes the image files for the
// ISO image at Iso into Scratch and returns the path to give as source.
struct TLayout {
  const char* Label;
  TMastering How;
  std::string (*Build)(const TScratchDir& Scratch, const std::string& Iso);
};

std::string Sheet(const TScratchDir& Scratch, const std::string& Text) {
  WriteBytes(Scratch / "disc.cue", Text);
  return Scratch / "disc.cue";
}

// Bin as disc.bin, with a sheet of one track in Mode from its start.
std::string BinWithSheet(const TScratchDir& Scratch, const std::string& Bin,
                         const std::string& Mode) {
  WriteBytes(Scratch / "disc.bin", Bin);
  return Sheet(Scratch,
               "FILE \"disc.bin\" BINARY\n  TRACK 01 " + Mode + "\n    INDEX 01 00:00:00\n");
}

// A sector count as a CUE sheet's time, MM:SS:FF.
std::string SheetTime(size_t Sectors) {
  char Time[32];
  std::snprintf(Time, sizeof Time, "%02zu:%02zu:%02zu", Sectors / 75 / 60, Sectors / 75 % 60,
                Sectors % 75);
  return Time;
}

const TLayout Layouts[] = {
    {"ISO image", Genisoimage(), [](const TScratchDir&, const std::string& Iso) { return Iso; }},
    {"Joliet ISO image", Genisoimage({"-J"}),
     [](const TScratchDir&, const std::string& Iso) { return Iso; }},
    {"MODE1 BIN with a CUE sheet of another name", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       // The sheet is disc.cue but its BIN is not disc.bin.
       WriteBytes(Scratch / "Disc Image.bin", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1));
       return Sheet(Scratch,
                    "FILE \"Disc Image.bin\" BINARY\n"
                    "  TRACK 01 MODE1/2352\n"
                    "    INDEX 01 00:00:00\n");
     }},
    {"MODE2 BIN with a CUE sheet", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode2Form1),
                           "MODE2/2352");
     }},
    {"MODE1 BIN alone", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "alone.bin", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1));
       return Scratch / "alone.bin";
     }},
    {"MODE2 BIN alone with its pregap", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "alone.img", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode2Form1, true));
       return Scratch / "alone.img";
     }},
    {"CUE sheet with the pregap in the BIN", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "disc.bin", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1, true));
       return Sheet(Scratch,
                    "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                    "    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
     }},
    {"CUE sheet in lower case with CRLF and an unquoted name in a subfolder", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "bins/disc.raw", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1));
       return Sheet(Scratch,
                    "\xEF\xBB\xBF"
                    "file bins/disc.raw binary\r\n"
                    "  track 1 mode1/2352\r\n    index 1 00:00:00\r\n");
     }},
    {"CUE sheet of a mixed-mode disc: the data track, then audio", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       const std::string Data = WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1);
       WriteBytes(Scratch / "mixed.bin", Data + std::string(RawSectorSize * 300, '\x55'));
       return Sheet(Scratch,
                    "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                    "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 " +
                        SheetTime(Data.size() / RawSectorSize) + "\n");
     }},
    {"CUE sheet with a MODE1/2048 track", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "cooked.bin", ReadBytes(Iso));
       return Sheet(Scratch,
                    "FILE \"cooked.bin\" BINARY\n  TRACK 01 MODE1/2048\n"
                    "    INDEX 01 00:00:00\n");
     }},
    {"Rock Ridge image", Genisoimage({"-R"}),
     [](const TScratchDir&, const std::string& Iso) { return Iso; }},
    {"Joliet image by xorriso", Xorriso({"-J"}),
     [](const TScratchDir&, const std::string& Iso) { return Iso; }},
    {"image by xorriso's own commands", XorrisoNative({"-joliet", "on"}),
     [](const TScratchDir&, const std::string& Iso) { return Iso; }},
    {"MODE2/2336 BIN with a CUE sheet", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode2Headerless),
                           "MODE2/2336");
     }},
    {"BIN with subchannel and a CUE sheet for 2352-byte sectors", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1Subchannel),
                           "MODE1/2352");
     }},
    {"MODE2 BIN with subchannel alone", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "alone.img",
                  WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode2Form1Subchannel));
       return Scratch / "alone.img";
     }},
    {"CUE sheet naming its BIN by a Windows path, in another case", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       WriteBytes(Scratch / "Disc.bin", WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1));
       return Sheet(Scratch,
                    "FILE \"C:\\Rips\\DISC.BIN\" BINARY\n  TRACK 01 MODE1/2352\n"
                    "    INDEX 01 00:00:00\n");
     }},
    // Sheets that name a mode their BIN does not have.
    {"CUE sheet saying MODE1/2352 of a BIN of 2048-byte sectors", Genisoimage({"-J"}),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, ReadBytes(Iso), "MODE1/2352");
     }},
    {"CUE sheet saying MODE1/2048 of a raw BIN", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1), "MODE1/2048");
     }},
    {"CUE sheet saying MODE2/2352 of a MODE1 BIN", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode1), "MODE2/2352");
     }},
    {"CUE sheet saying MODE1/2352 of a MODE2/2336 BIN", Genisoimage(),
     [](const TScratchDir& Scratch, const std::string& Iso) {
       return BinWithSheet(Scratch, WrapAsRaw(ReadBytes(Iso), TRawFormat::Mode2Headerless),
                           "MODE1/2352");
     }},
};

// Masters Tree and lays it out as Layout in Scratch; returns the source.
std::string MakeImage(const TScratchDir& Scratch, const std::string& Tree, const TLayout& Layout) {
  const std::string Iso = Scratch / "master.iso";
  EXPECT_TRUE(Master(Layout.How, Tree, Iso));
  return Layout.Build(Scratch, Iso);
}

std::string Sample(const std::string& Name, const std::string& Folder, size_t Count,
                   double Frequency = 440, uint8_t LoopFlag = 0) {
  TSynthSample Synth = Tone(Name, 2 * Count, 44100, Frequency);
  Synth.FolderName = Folder;
  Synth.LoopFlag = LoopFlag;
  Synth.LoopStart = 100;
  Synth.LoopLength = uint32_t(Count / 2);
  return BuildSampleFile(Synth);
}

// A small sampler disc in a folder: a sample and a file that is no sample
// at the top, two volumes with their volume-name files, a folder name, a
// loop, a stereo pair and a subfolder.
void WriteFixtureDisc(const std::string& Root) {
  WriteBytes(Root + "/SMP_0001.001", Sample("LEAD C4", "", 3000, 262));
  WriteBytes(Root + "/README.TXT", "This is no sample.\n");
  WriteBytes(Root + "/VOL1/F001", BuildVolumeFile("STRINGS"));
  WriteBytes(Root + "/VOL1/F007", Sample("PIANO C3      -L", "", 2500, 131));
  WriteBytes(Root + "/VOL1/F008", Sample("PIANO C3      -R", "", 2500, 131));
  WriteBytes(Root + "/VOL1/SMP_0012.009", Sample("CELLO LOOP", "ENSEMBLE", 5000, 98, 1));
  WriteBytes(Root + "/VOL1/SUB/SMP_0020.001", Sample("VIOLIN A4", "SOLO", 1800, 440));
  WriteBytes(Root + "/VOL2/F001", BuildVolumeFile("BRASS"));
  WriteBytes(Root + "/VOL2/SMP_0030.001", Sample("HORN F3", "", 2222, 175));
}

const TDirEntry* FindListed(const std::vector<TDirEntry>& Entries, const std::string& Name) {
  for (const TDirEntry& Entry : Entries)
    if (Entry.Name == Name) return &Entry;
  return nullptr;
}

std::unique_ptr<TSourceMedia> OpenImage(const std::string& Source) {
  std::string Error;
  std::unique_ptr<TSourceMedia> Media = OpenSourceMedia(Source, &Error);
  EXPECT_TRUE(Media) << Error;
  return Media;
}

// The positions of the directory records named Name (as stored, version
// included) in a primary tree of Image.
std::vector<size_t> FindRecords(const std::string& Image, const std::string& Name) {
  const std::string Key = std::string(1, char(Name.size())) + Name;
  std::vector<size_t> Found;
  for (size_t At = Image.find(Key); At != std::string::npos; At = Image.find(Key, At + 1))
    if (At >= 32) Found.push_back(At - 32);
  return Found;
}

// The position of the one record named Name in Image; 0, with a failure,
// when there is not exactly one.
size_t OneRecord(const std::string& Image, const std::string& Name) {
  const std::vector<size_t> Found = FindRecords(Image, Name);
  EXPECT_EQ(Found.size(), 1u) << Name;
  return Found.empty() ? 0 : Found[0];
}

uint32_t RecordExtent(const std::string& Image, size_t Record) {
  uint32_t Lsn = 0;
  for (int I = 3; I >= 0; --I) Lsn = Lsn << 8 | uint8_t(Image[Record + 2 + I]);
  return Lsn;
}

// Points a record at another extent, in both byte orders.
void SetRecordExtent(std::string* Image, size_t Record, uint32_t Lsn) {
  for (int I = 0; I < 4; ++I) {
    (*Image)[Record + 2 + I] = char(Lsn >> (8 * I));
    (*Image)[Record + 9 - I] = char(Lsn >> (8 * I));
  }
}

// The first block of the one record named Name in Image (see OneRecord).
uint32_t BlockOf(const std::string& Image, const std::string& Name) {
  return RecordExtent(Image, OneRecord(Image, Name));
}

// The first sector of the root directory, from the descriptor at block
// Descriptor: the primary one, or where genisoimage writes the Joliet one
// (17).
uint32_t RootExtent(const std::string& Image, size_t Descriptor = FirstDescriptorBlock) {
  return RecordExtent(Image, Descriptor * SectorSize + 156);
}

uint16_t WavChannels(const std::string& Wav) {
  return Wav.size() < 24 ? 0 : uint16_t(uint8_t(Wav[22]) | uint8_t(Wav[23]) << 8);
}

// Masters the folder's tree as How says and converts the image: as the
// folder converted, by this system's listing rules and, with WindowsToo,
// by Windows's as well.
void ExpectMasteredLikeTheFolder(const TFolderRun& Folder, const TMastering& How,
                                 bool WindowsToo = false) {
  TScratchDir Scratch;
  ASSERT_TRUE(Master(How, Folder.Tree, Scratch / "disc.iso"));
  ExpectLikeTheFolder(Folder, Scratch / "disc.iso", Scratch / "wav");
  if (!WindowsToo) return;
  SCOPED_TRACE("Windows's rules");
  TFolderMedia Files;
  std::string Error;
  std::unique_ptr<TSourceMedia> Media =
      TDiscImageMedia::Open(Files, Scratch / "disc.iso", &Error, /*Drive=*/false, WindowsListing);
  ASSERT_TRUE(Media) << Error;
  ExpectLikeTheFolder(Folder, Scratch / "disc.iso", Scratch / "windows", std::move(Media));
}

// An image of one of a test's trees: the tree's folder by name, and how
// the image is mastered.
struct TTreeImage {
  const char* Label;
  const char* Tree;
  TMastering How;
};

// The same tree read as a folder and as an image, in every layout an image
// comes in, gives the same files and the same console text.
TEST(DiscImageTest, ConvertsLikeTheFolder) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  const TFolderRun Folder = ConvertFolder(Fixture / "disc", Fixture / "from-folder");
  ASSERT_GE(Folder.Files.size(), 5u);
  for (const TLayout& Layout : Layouts) {
    SCOPED_TRACE(Layout.Label);
    TScratchDir Scratch;
    ExpectLikeTheFolder(Folder, MakeImage(Scratch, Fixture / "disc", Layout),
                        Scratch / "from-image");
  }
}

// A tree deeper than ISO-9660's eight levels, with volume files that show
// where each sample lands, and names beginning with "." that a folder
// hides. genisoimage -R moves the deepest directories into a relocation
// folder and leaves links where they were; xorriso keeps them in place or,
// asked to, moves them into the root or a folder of its own. Joliet and
// level 4 names keep the "." of hidden names. A tree of seventy levels is
// read to its bottom. Every image converts as the folder does.
TEST(DiscImageTest, ToolsAndTheirOptionsGiveTheFoldersTree) {
  TScratchDir Fixture;
  const std::string Deep = "A/D2/D3/D4/D5/D6/D7/D8";
  WriteBytes(Fixture / "deep/A/F001", BuildVolumeFile("STRINGS"));
  WriteBytes(Fixture / ("deep/" + Deep + "/SMP_0001.001"), Sample("EIGHT DOWN", "", 1200, 220));
  WriteBytes(Fixture / ("deep/" + Deep + "/D9/D10/SMP_0002.001"), Sample("TEN DOWN", "", 1300));
  WriteBytes(Fixture / ("deep/" + Deep + "/D9/E9/SMP_0003.001"), Sample("ALSO TEN", "", 1400));
  WriteBytes(Fixture / "deep/B/F001", BuildVolumeFile("BRASS"));
  WriteBytes(Fixture / "deep/B/SMP_0004.001", Sample("HORN", "", 1500));
  WriteBytes(Fixture / "dots/SMP_0001.001", Sample("SHOWN", "", 1200));
  WriteBytes(Fixture / "dots/.HIDDEN.SMP", Sample("NOT SHOWN", "", 1200));
  WriteBytes(Fixture / "dots/.DIR/F001", BuildVolumeFile("SECRET"));
  WriteBytes(Fixture / "dots/.DIR/SMP_0002.001", Sample("NOR THIS", "", 1200));
  WriteBytes(Fixture / "dots/VOL1/SMP_0003.001", Sample("AND THIS", "", 1200));
  // Seventy levels, as genisoimage -J -R keeps them: a volume and a sample
  // at the top, samples at levels 8, 64, 65 and 70.
  std::string Level = Fixture / "seventy";
  WriteBytes(Level + "/F001", BuildVolumeFile("SEVENTY"));
  for (int Depth = 1; Depth <= 70; ++Depth) {
    Level += "/L" + std::to_string(Depth);
    if (Depth == 8 || Depth == 64 || Depth == 65 || Depth == 70)
      WriteBytes(Level + "/SMP_0001.001", Sample("LEVEL " + std::to_string(Depth), "", 1000));
  }

  const TTreeImage Cases[] = {
      {"genisoimage -R, deep directories relocated", "deep", Genisoimage({"-R"})},
      {"genisoimage -R -J", "deep", Genisoimage({"-R", "-J"})},
      {"xorriso -as mkisofs -R", "deep", Xorriso({"-R"})},
      {"xorriso relocating into the root", "deep",
       XorrisoNative({"-compliance", "deep_paths_off"})},
      {"xorriso relocating into a folder", "deep",
       XorrisoNative({"-compliance", "deep_paths_off", "-rr_reloc_dir", "moved"})},
      {"genisoimage -J", "dots", Genisoimage({"-J"})},
      // Level 4 names are taken as they are, not through iconv.
      {"genisoimage, level 4", "dots",
       Genisoimage({"-iso-level", "4", "-input-charset", "iso8859-1"})},
      {"xorriso -as mkisofs -J", "dots", Xorriso({"-J"})},
      {"genisoimage -J -R, seventy levels", "seventy", Genisoimage({"-J", "-R"})},
      {"xorriso -as mkisofs -J -R, seventy levels", "seventy", Xorriso({"-J", "-R"})},
  };
  std::map<std::string, TFolderRun> Folders;
  for (const char* Tree : {"deep", "dots", "seventy"})
    Folders[Tree] = ConvertFolder(Fixture / Tree, Fixture / (std::string(Tree) + ".wav"));
  ASSERT_EQ(Folders["deep"].Files,
            (std::vector<std::string>{"BRASS/HORN.wav", "STRINGS/ALSO TEN.wav",
                                      "STRINGS/EIGHT DOWN.wav", "STRINGS/TEN DOWN.wav"}));
  ASSERT_EQ(Folders["dots"].Files, (std::vector<std::string>{"AND THIS.wav", "SHOWN.wav"}));
  ASSERT_EQ(Folders["seventy"].Files.size(), 4u);
  for (const TTreeImage& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    ExpectMasteredLikeTheFolder(Folders[Case.Tree], Case.How);
  }
}

// Every file and folder that either tree holds converts as from the
// folder. xorriso leaves every path longer than 240 bytes out of its Joliet
// tree; genisoimage hides chosen folders and files from one tree or the
// other, here folders holding a hard link to a file of a folder both trees
// hold, empty files (which take another file's extent) and volume-name
// files of their own. Hidden from Joliet, an entry shows its Rock Ridge
// name, or its primary name where the disc has no Rock Ridge (the names
// here are alike in both).
TEST(DiscImageTest, EveryEntryOfEitherTree) {
  TScratchDir Fixture;
  const std::string Long = Fixture / "long";
  const std::string A = Long + "/" + std::string(60, 'A'), B = A + "/" + std::string(60, 'B');
  const std::string D = B + "/" + std::string(60, 'C') + "/" + std::string(60, 'D');
  WriteBytes(A + "/F001", BuildVolumeFile("TOP"));
  WriteBytes(A + "/SMP_0001.001", Sample("NEAR THE TOP", "", 1200));
  WriteBytes(B + "/SMP_0002.001", Sample("HALF WAY", "", 1300));
  WriteBytes(D + "/F002", BuildVolumeFile("DEEP"));
  WriteBytes(D + "/SMP_0003.001", Sample("DEEP DOWN", "", 1400));

  const std::string Hidden = Fixture / "hidden";
  WriteBytes(Hidden + "/VOL1/F001", BuildVolumeFile("STRINGS"));
  WriteBytes(Hidden + "/VOL1/SMP_0001.001", Sample("SHARED", "", 1500));
  WriteBytes(Hidden + "/VOL1/EMPTY", "");
  WriteBytes(Hidden + "/VOL1/SMP_0004.001", Sample("NOT IN JOLIET", "", 1000));
  WriteBytes(Hidden + "/VOL1/SMP_0005.001", Sample("ONLY IN JOLIET", "", 1100));
  WriteBytes(Hidden + "/HJ/F002", BuildVolumeFile("PRIMARY ONLY"));
  WriteBytes(Hidden + "/HJ/SMP_0002.001", Sample("IN HJ", "", 1600));
  WriteBytes(Hidden + "/HJ/EMPTY2", "");
  WriteBytes(Hidden + "/HP/F003", BuildVolumeFile("JOLIET ONLY"));
  WriteBytes(Hidden + "/HP/SMP_0003.001", Sample("IN HP", "", 1700));
  WriteBytes(Hidden + "/HP/EMPTY3", "");
  ASSERT_EQ(link((Hidden + "/VOL1/SMP_0001.001").c_str(), (Hidden + "/HJ/LINK.SMP").c_str()), 0);
  ASSERT_EQ(link((Hidden + "/VOL1/SMP_0001.001").c_str(), (Hidden + "/HP/LINK2.SMP").c_str()), 0);
  // genisoimage with Options, then those that hide entries from either tree.
  auto Hiding = [](std::vector<std::string> Options) {
    const std::vector<std::string> Hide = {"-hide-joliet", "HJ",           "-hide", "HP",
                                           "-hide-joliet", "SMP_0004.001", "-hide", "SMP_0005.001"};
    Options.insert(Options.end(), Hide.begin(), Hide.end());
    return Genisoimage(std::move(Options));
  };

  const TTreeImage Cases[] = {
      {"xorriso -as mkisofs -J -R", "long", Xorriso({"-J", "-R"})},
      {"xorriso's own commands", "long", XorrisoNative({"-joliet", "on"})},
      {"genisoimage -J -R with entries hidden from either tree", "hidden", Hiding({"-J", "-R"})},
      {"genisoimage -J with entries hidden from either tree", "hidden", Hiding({"-J"})},
  };
  std::map<std::string, TFolderRun> Folders;
  for (const char* Tree : {"long", "hidden"})
    Folders[Tree] = ConvertFolder(Fixture / Tree, Fixture / (std::string(Tree) + ".wav"));
  ASSERT_EQ(
      Folders["long"].Files,
      (std::vector<std::string>{"DEEP/DEEP DOWN.wav", "TOP/HALF WAY.wav", "TOP/NEAR THE TOP.wav"}));
  ASSERT_EQ(Folders["hidden"].Files,
            (std::vector<std::string>{"JOLIET ONLY/IN HP.wav", "JOLIET ONLY/SHARED.wav",
                                      "PRIMARY ONLY/IN HJ.wav", "PRIMARY ONLY/SHARED.wav",
                                      "STRINGS/NOT IN JOLIET.wav", "STRINGS/ONLY IN JOLIET.wav",
                                      "STRINGS/SHARED.wav"}));
  for (const TTreeImage& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    ExpectMasteredLikeTheFolder(Folders[Case.Tree], Case.How);
  }
}

void MakeDirectories(const std::string& Path) { std::filesystem::create_directories(Path); }

// Hard links in a folder of their own, FOLDER/NAME of FROM/NAME.
void HardLinks(const std::string& From, const std::string& Folder,
               const std::vector<std::string>& Names) {
  MakeDirectories(Folder);
  for (const std::string& Name : Names)
    ASSERT_EQ(link((From + "/" + Name).c_str(), (Folder + "/" + Name).c_str()), 0) << Name;
}

// Folders that hold no file of their own are listed once, though their
// primary names differ from their Joliet names: kit copies of hard links
// (genisoimage's level 1 names KITCOPYO, KITCOPYT and KITCO000, the last
// two of folders whose forms collided; xorriso's KITCOPYO, KITCOPY0 and
// KITCOPY1), folders of empty files and of an empty folder alone. So are
// those whose Rock Ridge names are longer than Joliet's 64 units (there
// Windows's rules show the cut Joliet names, which the folder does not).
TEST(DiscImageTest, FoldersOfNothingOfTheirOwnAreListedOnce) {
  TScratchDir Fixture;
  const std::string Copies = Fixture / "copies", Long = Fixture / "long";
  WriteBytes(Copies + "/Kit/F001", BuildVolumeFile("KIT"));
  WriteBytes(Copies + "/Kit/KICK.SMP", Sample("KICK", "", 1200, 110));
  WriteBytes(Copies + "/Kit/SNARE.SMP", Sample("SNARE", "", 1300, 220));
  for (const char* Copy : {"KitCopyOne", "KitCopyTwo", "KitCopyThree"})
    HardLinks(Copies + "/Kit", Copies + "/" + Copy, {"F001", "KICK.SMP", "SNARE.SMP"});
  WriteBytes(Copies + "/EmptyOne/EMPTY", "");
  WriteBytes(Copies + "/EmptyOne/F001", BuildVolumeFile("EMPTY ONE"));
  WriteBytes(Copies + "/EmptyOne/PAD.SMP", Sample("PAD", "", 1400, 330));
  MakeDirectories(Copies + "/EmptyTwo/Nothing");
  MakeDirectories(Copies + "/EmptyThree/Nothing");
  WriteBytes(Long + "/F001", BuildVolumeFile("LONG"));
  WriteBytes(Long + "/KICK.SMP", Sample("KICK", "", 1200, 110));
  MakeDirectories(Long + "/" + std::string(70, 'L') + "/Nothing");
  MakeDirectories(Long + "/" + std::string(70, 'M') + "/EMPTY");
  WriteBytes(Long + "/" + std::string(70, 'M') + "/EMPTY/EMPTY", "");
  const TFolderRun FromCopies = ConvertFolder(Copies, Fixture / "copies.wav");
  ASSERT_EQ(FromCopies.Files.size(), 9u) << FromCopies.Text;
  for (const auto& [Label, How] : std::vector<std::pair<std::string, TMastering>>{
           {"genisoimage -J", Genisoimage({"-J"})},
           {"genisoimage -J -R", Genisoimage({"-J", "-R"})},
           {"genisoimage -J, level 2", Genisoimage({"-J", "-iso-level", "2"})},
           {"xorriso -as mkisofs -J", Xorriso({"-J"})}}) {
    SCOPED_TRACE(Label);
    ExpectMasteredLikeTheFolder(FromCopies, How, /*WindowsToo=*/true);
  }
  const TFolderRun FromLong = ConvertFolder(Long, Fixture / "long.wav");
  for (const auto& [Label, How] : std::vector<std::pair<std::string, TMastering>>{
           {"genisoimage -J -R", Genisoimage({"-J", "-R"})},
           {"xorriso -as mkisofs -J -R", Xorriso({"-J", "-R"})}}) {
    SCOPED_TRACE(Label);
    ExpectMasteredLikeTheFolder(FromLong, How);
  }
}

// Two folders of the same files are two folders: KIT3 holds hard links of
// KIT1's files, and each is hidden from one tree, so that the primary
// tree's KIT3 and the Joliet tree's KIT1 hold files of the same extents.
TEST(DiscImageTest, FoldersOfTheSameFilesAreNotTakenForOne) {
  TScratchDir Fixture;
  const std::string Tree = Fixture / "tree";
  WriteBytes(Tree + "/KIT1/F001", BuildVolumeFile("KIT"));
  WriteBytes(Tree + "/KIT1/KICK.SMP", Sample("KICK", "", 1200, 110));
  HardLinks(Tree + "/KIT1", Tree + "/KIT3", {"F001", "KICK.SMP"});
  const TFolderRun Folder = ConvertFolder(Tree, Fixture / "tree.wav");
  ASSERT_EQ(Folder.Files, (std::vector<std::string>{"KIT/KICK 2.wav", "KIT/KICK.wav"}));
  const std::vector<std::string> Hide = {"-hide", "KIT1", "-hide-joliet", "KIT3"};
  for (const auto& [Label, Options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"genisoimage -J -r", {"-J", "-r"}}, {"genisoimage -J", {"-J"}}}) {
    SCOPED_TRACE(Label);
    std::vector<std::string> All = Options;
    All.insert(All.end(), Hide.begin(), Hide.end());
    ExpectMasteredLikeTheFolder(Folder, Genisoimage(All), /*WindowsToo=*/true);
  }
}

// Rock Ridge symbolic links convert as the links of the folder: one to a
// file (relative, up a level, through another link, through a link to a
// folder) like that file; one to a folder, a dangling one and a loop not
// at all. genisoimage puts each link into Joliet as a file of no bytes,
// which is the link; xorriso leaves it out of Joliet. Under Windows's
// rules the links are followed alike.
TEST(DiscImageTest, SymbolicLinksConvertAsInTheFolder) {
  TScratchDir Fixture;
  const std::string Tree = Fixture / "tree";
  WriteBytes(Tree + "/VOL/F001", BuildVolumeFile("LINKS"));
  WriteBytes(Tree + "/VOL/KICK.SMP", Sample("KICK", "", 1200, 110));
  WriteBytes(Tree + "/VOL/SUB/SNARE.SMP", Sample("SNARE", "", 1300, 220));
  const std::vector<std::pair<std::string, std::string>> Links = {
      {"VOL/REL.SMP", "KICK.SMP"},
      {"VOL/SUB/UP.SMP", "../KICK.SMP"},
      {"VOL/CHAIN.SMP", "REL.SMP"},
      {"VOL/TODIR", "SUB"},
      {"VOL/THROUGH.SMP", "TODIR/UP.SMP"},
      {"VOL/DANGLING", "NOWHERE"},
      {"VOL/LOOP1", "LOOP2"},
      {"VOL/LOOP2", "LOOP1"}};
  for (const auto& [Link, Target] : Links)
    ASSERT_EQ(symlink(Target.c_str(), (Tree + "/" + Link).c_str()), 0) << Link;
  const TFolderRun Folder = ConvertFolder(Tree, Fixture / "tree.wav");
  ASSERT_EQ(Folder.Files.size(), 6u) << Folder.Text;
  for (const auto& [Label, How] : std::vector<std::pair<std::string, TMastering>>{
           {"genisoimage -J -R", Genisoimage({"-J", "-R"})},
           {"genisoimage -R", Genisoimage({"-R"})},
           {"xorriso -as mkisofs -J -R", Xorriso({"-J", "-R"})},
           {"xorriso's own commands", XorrisoNative({"-joliet", "on"})}}) {
    SCOPED_TRACE(Label);
    ExpectMasteredLikeTheFolder(Folder, How, /*WindowsToo=*/true);
  }
}

// The directories of Iso, of both trees: each block that begins with a
// "." record naming that block.
std::vector<TExtent> DirectoriesIn(const std::string& Iso) {
  std::vector<TExtent> Found;
  for (size_t Block = 17; (Block + 1) * SectorSize <= Iso.size(); ++Block) {
    const size_t At = Block * SectorSize;
    if (uint8_t(Iso[At]) >= 34 && Iso[At + 32] == 1 && Iso[At + 33] == 0 && (Iso[At + 25] & 2) &&
        RecordExtent(Iso, At) == Block)
      Found.push_back(
          {uint32_t(Block), uint32_t(uint8_t(Iso[At + 10]) | uint8_t(Iso[At + 11]) << 8)});
  }
  return Found;
}

// A whole run reads each directory's blocks once: they are read when the
// image opens, and the walk's listings and look-ups read none again. Only
// the search for where the volume starts reads the root's first block
// before.
TEST(DiscImageTest, EachDirectoryIsReadOnce) {
  TScratchDir Scratch;
  WriteFixtureDisc(Scratch / "disc");
  ASSERT_TRUE(MakeIso(Scratch / "disc", Scratch / "disc.iso", {"-J", "-R"}));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  const std::vector<TExtent> Directories = DirectoriesIn(Iso);
  ASSERT_EQ(Directories.size(), 8u);  // the root, VOL1, VOL1/SUB and VOL2 in each tree
  TMemoryMedia Files;
  Files.AddFile("/disc.iso", Iso);
  const std::shared_ptr<const TReadLog> Log = Files.LogReads("/disc.iso");
  std::string Error;
  std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, "/disc.iso", &Error);
  ASSERT_TRUE(Media) << Error;
  const TConversion Run = Convert("/disc.iso", Scratch / "wav", std::move(Media));
  ASSERT_EQ(ListFiles(Scratch / "wav").size(), 5u) << Run.Text;
  const uint32_t Root = RootExtent(Iso);
  for (const TExtent& Directory : Directories) {
    const uint64_t Start = uint64_t(Directory.Block) * SectorSize, End = Start + Directory.Length;
    size_t Reads = 0;
    for (const TReadRequest& Read : *Log)
      if (Read.Position < End && Read.Position + Read.Count > Start) ++Reads;
    EXPECT_EQ(Reads, Directory.Block == Root ? 2u : 1u) << Directory.Block;
  }
}

// A disc with Rock Ridge and no Joliet tree, as the usual Linux calls
// master one, reads with its Rock Ridge names: "f001" is no volume-name
// file and "f007" and "f008" no pair, as in the folder; ".hidden" stays
// hidden; "F01." keeps its dot and names a volume; a folder's name of 200
// characters, whose NM entry goes on in a continuation area, is whole.
TEST(DiscImageTest, RockRidgeNames) {
  TScratchDir Fixture;
  for (const auto& [Name, Bytes] : RockRidgeDiscFiles()) WriteBytes(Fixture / "rr/" + Name, Bytes);
  const TFolderRun Folder = ConvertFolder(Fixture / "rr", Fixture / "rr.wav");
  ASSERT_EQ(Folder.Files,
            (std::vector<std::string>{"DOTTED/IN DOTTED.wav", "DOTTED/LONG FOLDER.wav",
                                      "ROCK RIDGE/LOWER PAIR-R.wav", "ROCK RIDGE/LOWER PAIR.wav",
                                      "ROCK RIDGE/PLAIN.wav"}));
  for (const auto& [Label, How] : std::vector<std::pair<std::string, TMastering>>{
           {"genisoimage -r", Genisoimage({"-r"})},
           {"genisoimage -R", Genisoimage({"-R"})},
           {"xorriso -as mkisofs -R", Xorriso({"-R"})},
           {"xorriso's own commands", XorrisoNative()}}) {
    SCOPED_TRACE(Label);
    ExpectMasteredLikeTheFolder(Folder, How);
  }
}

// The listing rules decide the names and what is hidden. Linux's read the
// Rock Ridge names and hide a name that begins with ".", as a folder does;
// Windows's show the Joliet names, else the ISO-9660 names, and hide no
// such name, so a Windows run converts the samples there too. Each image
// is read by both.
TEST(DiscImageTest, EachSystemsListingRules) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/Piano.smp", Sample("PIANO", "", 1200, 220));
  WriteBytes(Fixture / "tree/.hidden.smp", Sample("DOTTED", "", 1200, 330));
  WriteBytes(Fixture / "tree/.kit/Drum.smp", Sample("DRUM", "", 1200, 440));
  struct TCase {
    const char* Label;
    TMastering How;
    // The root's listing, " hidden" after a hidden entry, and the files
    // converted, under Linux's rules and under Windows's.
    std::vector<std::string> Linux, LinuxFiles, Windows, WindowsFiles;
  };
  // The folder's names, those with a dot hidden or not; level 1 names.
  const std::vector<std::string> Hidden = {".hidden.smp hidden", ".kit hidden", "Piano.smp"};
  const std::vector<std::string> Shown = {".hidden.smp", ".kit", "Piano.smp"};
  const std::vector<std::string> Iso = {"PIANO.SMP", "_HIDDEN.SMP", "_KIT"};
  const std::vector<std::string> One = {"PIANO.wav"};
  const std::vector<std::string> All = {"DOTTED.wav", "DRUM.wav", "PIANO.wav"};
  const TCase Cases[] = {
      {"genisoimage -J -R", Genisoimage({"-J", "-R"}), Hidden, One, Shown, All},
      {"genisoimage -R", Genisoimage({"-R"}), Hidden, One, Iso, All},
      {"genisoimage -J", Genisoimage({"-J"}), Hidden, One, Shown, All},
      {"genisoimage", Genisoimage(), Iso, All, Iso, All},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    const std::string Image = Scratch / "disc.iso";
    ASSERT_TRUE(Master(Case.How, Fixture / "tree", Image));
    for (const bool Windows : {false, true}) {
      SCOPED_TRACE(Windows ? "Windows's rules" : "Linux's rules");
      TFolderMedia Files;
      std::string Error;
      std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(
          Files, Image, &Error, /*Drive=*/false, Windows ? WindowsListing : LinuxListing);
      ASSERT_TRUE(Media) << Error;
      std::vector<std::string> Root;
      for (const TDirEntry& Entry : List(*Media, Image))
        Root.push_back(Entry.Name + (Entry.Hidden ? " hidden" : ""));
      EXPECT_EQ(Root, Windows ? Case.Windows : Case.Linux);
      const std::string Target = Scratch / (Windows ? "windows" : "linux");
      const TConversion Run = Convert(Image, Target, std::move(Media));
      EXPECT_EQ(ListFiles(Target), Windows ? Case.WindowsFiles : Case.LinuxFiles) << Run.Text;
    }
  }
}

// Listings come sorted by the names they show, byte by byte, as a
// folder's do, whatever order the disc keeps: ISO-9660 sorts a name as if
// padded with blanks ("PAD.SMP" before "PAD-2.SMP"), and xorriso sorts its
// Joliet names as the names they replace. Two samples of one name then
// take "PAD.wav" and "PAD 2.wav" in the folder's order.
TEST(DiscImageTest, ListingsAreSortedByName) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/PAD.SMP", Sample("PAD", "", 1200, 220));
  WriteBytes(Fixture / "tree/PAD-2.SMP", Sample("PAD", "", 1200, 330));
  WriteBytes(Fixture / "tree/PAD 3.SMP", Sample("PAD", "", 1200, 440));
  WriteBytes(Fixture / "tree/PADS/F001", BuildVolumeFile("PADS"));
  const TFolderRun Folder = ConvertFolder(Fixture / "tree", Fixture / "folder.wav");
  ASSERT_EQ(Folder.Files, (std::vector<std::string>{"PAD 2.wav", "PAD 3.wav", "PAD.wav"}));
  for (const auto& [Label, How] : std::vector<std::pair<std::string, TMastering>>{
           {"genisoimage, level 4",
            Genisoimage({"-iso-level", "4", "-input-charset", "iso8859-1"})},
           {"genisoimage -J", Genisoimage({"-J"})},
           {"xorriso -as mkisofs -J", Xorriso({"-J"})},
           {"xorriso -as mkisofs -R", Xorriso({"-R"})}}) {
    SCOPED_TRACE(Label);
    TScratchDir Scratch;
    ASSERT_TRUE(Master(How, Fixture / "tree", Scratch / "disc.iso"));
    std::unique_ptr<TSourceMedia> Media = OpenImage(Scratch / "disc.iso");
    ASSERT_TRUE(Media);
    EXPECT_EQ(Names(List(*Media, Scratch / "disc.iso")),
              (std::vector<std::string>{"PAD 3.SMP", "PAD-2.SMP", "PAD.SMP", "PADS"}));
    ExpectLikeTheFolder(Folder, Scratch / "disc.iso", Scratch / "wav");
  }
}

// A volume whose blocks count from the start of the disc, not of its
// track, as a data track after audio tracks (an Enhanced CD) and every
// later session is mastered (genisoimage -C, xorriso -as mkisofs -C), in
// each kind of track, in a BIN with a sheet and alone. A disc of two
// sessions reads its second session's volume, which takes the first
// session's files from the first track (-M). The gaps between sessions
// are not in the BIN: each track's place on the disc comes from its
// volume, or without a sheet from its sectors' headers. A second session
// whose primary descriptor is damaged is read through its Joliet one;
// one with no descriptor that reads leaves the first session read, and
// the line says so.
TEST(DiscImageTest, VolumesAddressedFromTheDiscsStart) {
  TScratchDir Fixture;
  const std::string First = Fixture / "first", Both = Fixture / "both";
  for (const std::string& Tree : {First, Both}) {
    WriteBytes(Tree + "/VOL1/F001", BuildVolumeFile("FIRST SESSION"));
    WriteBytes(Tree + "/VOL1/SMP_0001.001", Sample("EARLY", "", 1500, 262));
  }
  for (const std::string& Tree : {Fixture / "second", Both}) {
    WriteBytes(Tree + "/VOL2/F001", BuildVolumeFile("SECOND SESSION"));
    WriteBytes(Tree + "/VOL2/SMP_0002.001", Sample("LATE", "", 1700, 330));
    WriteBytes(Tree + "/VOL2/SMP_0003.001", Sample("LATER", "", 1900, 392));
  }
  // The first session: one data track of its own volume. (Without Rock
  // Ridge, genisoimage -M would take the first session's names from its
  // primary tree: "F001." in Joliet.)
  ASSERT_TRUE(MakeIso(First, Fixture / "first.iso", {"-J", "-R"}));
  const std::string FirstIso = ReadBytes(Fixture / "first.iso");
  const size_t FirstBlocks = FirstIso.size() / SectorSize;
  // A session after the first starts 11400 sectors after its end: its
  // lead-out, the next lead-in and pregap.
  const uint32_t AfterAudio = 300 + 11400, AfterFirst = uint32_t(FirstBlocks) + 11400;
  const std::string Audio(300 * RawSectorSize, '\x55');
  auto Session = [&](const std::string& Tree, uint32_t At, bool Xorriso, bool Merge) {
    std::vector<std::string> Options = {"-J", "-R", "-C", "0," + std::to_string(At)};
    if (Merge) Options.insert(Options.begin(), {"-M", Fixture / "first.iso"});
    const std::string Iso = Fixture / ("session-" + std::to_string(At) + (Xorriso ? "x" : "g"));
    EXPECT_TRUE(Xorriso ? MakeXorrisoIso(Tree, Iso, Options) : MakeIso(Tree, Iso, Options));
    return ReadBytes(Iso);
  };
  const std::string Second = Session(Fixture / "second", AfterAudio, false, false);
  const std::string SecondByXorriso = Session(Fixture / "second", AfterAudio, true, false);
  const std::string Merged = Session(Fixture / "second", AfterFirst, false, true);
  const std::string MergedByXorriso = Session(Fixture / "second", AfterFirst, true, true);

  // genisoimage and xorriso write a session's primary descriptor at its
  // block 16 and its Joliet one at 17.
  for (const std::string* Later : {&Merged, &MergedByXorriso})
    ASSERT_EQ(std::string({(*Later)[16 * SectorSize], (*Later)[17 * SectorSize]}), "\1\2");
  // The BIN of two sessions, the second's volume Later, each sector with
  // its checks; the second session's blocks Damaged (16, its primary
  // descriptor; 17, its Joliet one) damaged beyond what their parity
  // mends. It is read alone, or with a sheet of one session a track, or of
  // one session for both (without REM SESSION).
  auto TwoSessions = [&](const std::string& Later, const std::vector<size_t>& Damaged) {
    std::string Bin = WrapAsRaw(FirstIso, TRawFormat::Mode1, false, 0, true) +
                      WrapAsRaw(Later, TRawFormat::Mode1, false, AfterFirst, true);
    for (const size_t Block : Damaged)
      Bin.replace((FirstBlocks + Block) * RawSectorSize + 16, SectorSize, SectorSize, '\x33');
    return Bin;
  };
  auto Alone = [](const TScratchDir& S, const std::string& Bin) {
    WriteBytes(S / "disc.bin", Bin);
    return S / "disc.bin";
  };
  const std::string SessionsSheet =
      "REM SESSION 01\nFILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
      "    INDEX 01 00:00:00\nREM SESSION 02\n  TRACK 02 MODE1/2352\n    INDEX 01 " +
      SheetTime(FirstBlocks) + "\n";
  const std::string TracksSheet =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 MODE1/2352\n    INDEX 01 " +
      SheetTime(FirstBlocks) + "\n";
  auto WithSheet = [&](const TScratchDir& S, const std::string& Bin, const std::string& Text) {
    WriteBytes(S / "disc.bin", Bin);
    return Sheet(S, Text);
  };
  const std::string LostPrimary = "the primary volume descriptor (sector " +
                                  std::to_string(AfterFirst + 16) +
                                  ") cannot be read (a damaged sector); the Joliet tree is read";
  const std::string PassedOver =
      "session 2 cannot be read (a damaged sector); session 1 is converted";

  struct TCase {
    const char* Label;
    std::string Tree;  // the folder it converts like
    std::function<std::string(const TScratchDir&)> Build;
    std::vector<std::string> Said = {};  // the warnings of a damaged image
  };
  const std::string AudioThenData =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 MODE1/2352\n    INDEX 01 " +
      SheetTime(300) + "\n";
  const TCase Cases[] = {
      {"audio, then a MODE1/2352 track by genisoimage -C", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "disc.bin",
                    Audio + WrapAsRaw(Second, TRawFormat::Mode1, false, AfterAudio));
         return Sheet(S, AudioThenData);
       }},
      {"audio, then a MODE1/2352 track by xorriso -C", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "disc.bin",
                    Audio + WrapAsRaw(SecondByXorriso, TRawFormat::Mode1, false, AfterAudio));
         return Sheet(S, AudioThenData);
       }},
      {"audio, then a MODE1/2048 track in a file of its own", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "audio.bin", Audio);
         WriteBytes(S / "data.iso", SecondByXorriso);
         return Sheet(S,
                      "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "FILE \"data.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n");
       }},
      {"audio, then a MODE2/2336 track in a file of its own", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "audio.bin", Audio);
         WriteBytes(S / "data.bin", WrapAsRaw(Second, TRawFormat::Mode2Headerless));
         return Sheet(S,
                      "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "FILE \"data.bin\" BINARY\n  TRACK 02 MODE2/2336\n    INDEX 01 00:00:00\n");
       }},
      {"the ISO image of a session alone", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "session.iso", Second);
         return S / "session.iso";
       }},
      {"the raw BIN of a session alone", Fixture / "second",
       [&](const TScratchDir& S) {
         WriteBytes(S / "session.bin",
                    WrapAsRaw(Second, TRawFormat::Mode2Form1, false, AfterAudio));
         return S / "session.bin";
       }},
      {"audio, then a MODE1/2352 track, the BIN without its sheet (an Enhanced CD)",
       Fixture / "second",
       [&](const TScratchDir& S) {
         return Alone(S, Audio + WrapAsRaw(Second, TRawFormat::Mode1, false, AfterAudio));
       }},
      {"two sessions by genisoimage -M -C", Both,
       [&](const TScratchDir& S) { return WithSheet(S, TwoSessions(Merged, {}), SessionsSheet); }},
      {"two sessions by xorriso -M -C, without REM SESSION", Both,
       [&](const TScratchDir& S) {
         return WithSheet(S, TwoSessions(MergedByXorriso, {}), TracksSheet);
       }},
      {"two sessions, the BIN without its sheet", Both,
       [&](const TScratchDir& S) { return Alone(S, TwoSessions(Merged, {})); }},
      {"two sessions, the second's primary descriptor damaged",
       Both,
       [&](const TScratchDir& S) { return WithSheet(S, TwoSessions(Merged, {16}), SessionsSheet); },
       {LostPrimary}},
      {"two sessions, the second's primary descriptor damaged, the BIN alone",
       Both,
       [&](const TScratchDir& S) { return Alone(S, TwoSessions(Merged, {16})); },
       {LostPrimary}},
      {"two sessions, the second's descriptors damaged",
       First,
       [&](const TScratchDir& S) {
         return WithSheet(S, TwoSessions(Merged, {16, 17}), SessionsSheet);
       },
       {PassedOver}},
      {"two sessions, the second's descriptors damaged, the BIN alone",
       First,
       [&](const TScratchDir& S) {
         return Alone(S, TwoSessions(Merged, {16, 17}));
       },
       {PassedOver}},
      {"two sessions by xorriso, without REM SESSION, the second's descriptors damaged",
       First,
       [&](const TScratchDir& S) {
         return WithSheet(S, TwoSessions(MergedByXorriso, {16, 17}), TracksSheet);
       },
       {"track 2 cannot be read (a damaged sector); track 1 is converted"}},
  };
  std::map<std::string, TFolderRun> Folders;
  for (const std::string& Tree : {First, Fixture / "second", Both})
    Folders[Tree] = ConvertFolder(Tree, Tree + ".wav");
  ASSERT_EQ(Folders[Both].Files,
            (std::vector<std::string>{"FIRST SESSION/EARLY.wav", "SECOND SESSION/LATE.wav",
                                      "SECOND SESSION/LATER.wav"}));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    ExpectLikeTheFolder(Folders[Case.Tree], Case.Build(Scratch), Scratch / "wav", nullptr,
                        Case.Said);
  }

  // A drive reads the disc by its addresses and says where its last
  // session starts; one that says nothing (a loop device, as in
  // ReadsTheDriveItself) shows the first session's volume.
  TMemoryMedia Files;
  const std::string Drive = "/dev/sr1";
  Files.AddFile(Drive,
                FirstIso + std::string((AfterFirst - FirstBlocks) * SectorSize, '\0') + Merged);
  for (const bool Told : {false, true}) {
    SCOPED_TRACE(Told ? "the drive's last session" : "no session reported");
    if (Told) Files.SetLastSession(Drive, AfterFirst);
    std::string Error;
    std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, Drive, &Error, true);
    ASSERT_TRUE(Media) << Error;
    const std::vector<std::string> Root =
        Told ? std::vector<std::string>{"VOL1", "VOL2"} : std::vector<std::string>{"VOL1"};
    EXPECT_EQ(Names(List(*Media, Drive)), Root);
    TScratchDir Scratch;
    if (Told) ExpectLikeTheFolder(Folders[Both], Drive, Scratch / "wav", std::move(Media));
  }
}

// Names as the disc stores them: no ";1" version and no trailing "." of a
// name without extension, the case as stored, the Joliet names where the
// disc has them, in the order of the records, with "." and ".." left out.
TEST(DiscImageTest, ListsTheNamesTheDiscStores) {
  struct TCase {
    const char* Label;
    std::vector<std::string> Files;  // written into the tree
    TMastering How;
    std::vector<std::string> Root;  // the root's listing
  };
  const TCase Cases[] = {
      {"level 1",
       {"F001", "SMP_0012.009", "VOL1/F002"},
       Genisoimage(),
       {"F001", "SMP_0012.009", "VOL1"}},
      {"lower case kept",
       {"Noext", "piano.smp"},
       Genisoimage({"-allow-lowercase"}),
       {"Noext", "piano.smp"}},
      {"stored without version or dot",
       {"NOEXT", "PIANO.SMP"},
       Genisoimage({"-iso-level", "2", "-N", "-d"}),
       {"NOEXT", "PIANO.SMP"}},
      {"Joliet",
       {"Piano Samples/Grand C3.smp", "Flügel", "SMP_0012.009"},
       Genisoimage({"-J"}),
       {"Flügel", "Piano Samples", "SMP_0012.009"}},
      {"Joliet by xorriso",
       {"Piano Samples/Grand C3.smp", "Deep/Er/Still/F001", "Flügel"},
       Xorriso({"-J"}),
       {"Deep", "Flügel", "Piano Samples"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    for (const std::string& File : Case.Files) WriteBytes(Scratch / "tree/" + File, File);
    ASSERT_TRUE(Master(Case.How, Scratch / "tree", Scratch / "disc.iso"));
    std::unique_ptr<TSourceMedia> Media = OpenImage(Scratch / "disc.iso");
    ASSERT_TRUE(Media);
    const std::vector<TDirEntry> Root = List(*Media, Scratch / "disc.iso");
    EXPECT_EQ(Names(Root), Case.Root);
    for (const std::string& File : Case.Files) {
      // Every file is found under its own name and holds its own bytes.
      const std::string Path = Scratch / "disc.iso/" + File;
      TDirEntry Entry;
      ASSERT_TRUE(Media->LookupFile(Path, &Entry)) << File;
      EXPECT_EQ(Entry.Kind, TEntryKind::File);
      EXPECT_EQ(Entry.Size, File.size());
      std::string Error;
      std::unique_ptr<TSourceFile> Opened = Media->OpenFile(Path, TShare::Read, &Error);
      ASSERT_TRUE(Opened) << Error;
      std::string Bytes(File.size(), '\0');
      EXPECT_EQ(Opened->ReadAt(0, Bytes.data(), Bytes.size()), File.size());
      EXPECT_EQ(Bytes, File);
    }
    for (const TDirEntry& Entry : Root) {
      const bool Folder =
          std::any_of(Case.Files.begin(), Case.Files.end(),
                      [&](const std::string& F) { return F.rfind(Entry.Name + "/", 0) == 0; });
      EXPECT_EQ(Entry.Kind, Folder ? TEntryKind::Directory : TEntryKind::File) << Entry.Name;
      EXPECT_FALSE(Entry.Hidden);
    }
  }
}

// A file's bytes come from its sectors wherever a read starts and ends:
// across sector boundaries, to the end of the file and past it.
TEST(DiscImageTest, ReadsFilesAtAnyPosition) {
  TScratchDir Fixture;
  const std::string Content = RandomBytes(10000, 7);
  WriteBytes(Fixture / "tree/DATA.BIN", Content);
  WriteBytes(Fixture / "tree/EMPTY.DAT", "");
  WriteBytes(Fixture / "tree/DIR/NEXT.BIN", RandomBytes(3000, 8));

  for (const TLayout& Layout : Layouts) {
    SCOPED_TRACE(Layout.Label);
    TScratchDir Scratch;
    const std::string Source = MakeImage(Scratch, Fixture / "tree", Layout);
    std::unique_ptr<TSourceMedia> Media = OpenImage(Source);
    ASSERT_TRUE(Media);
    std::string Error;
    std::unique_ptr<TSourceFile> File = Media->OpenFile(Source + "/DATA.BIN", TShare::Read, &Error);
    ASSERT_TRUE(File) << Error;
    EXPECT_EQ(File->Size(), Content.size());
    for (const size_t Position : {0, 1, 2047, 2048, 2049, 4095, 6000, 9999, 10000, 20000}) {
      for (const size_t Count : {1, 2048, 5000, 20000}) {
        std::string Bytes(Count, '\0');
        const size_t Expected =
            Position < Content.size() ? std::min(Count, Content.size() - Position) : 0;
        ASSERT_EQ(File->ReadAt(Position, Bytes.data(), Count), Expected)
            << Position << " " << Count;
        EXPECT_EQ(Bytes.substr(0, Expected),
                  Content.substr(std::min(Position, Content.size()), Expected));
      }
    }
    std::unique_ptr<TSourceFile> Empty =
        Media->OpenFile(Source + "/EMPTY.DAT", TShare::Read, &Error);
    ASSERT_TRUE(Empty) << Error;
    char Byte;
    EXPECT_EQ(Empty->Size(), 0u);
    EXPECT_EQ(Empty->ReadAt(0, &Byte, 1), 0u);
    std::unique_ptr<TSourceFile> Next =
        Media->OpenFile(Source + "/DIR/NEXT.BIN", TShare::Read, &Error);
    ASSERT_TRUE(Next) << Error;
    std::string Bytes(3000, '\0');
    EXPECT_EQ(Next->ReadAt(0, Bytes.data(), Bytes.size()), 3000u);
    EXPECT_EQ(Bytes, RandomBytes(3000, 8));
  }
}

// Only paths that start with the source argument as given, followed by
// "/" and one existing name per level, lead into the disc; directories and
// missing names are no files.
TEST(DiscImageTest, AcceptsOnlyPathsBelowTheSource) {
  TScratchDir Scratch;
  WriteBytes(Scratch / "tree/VOL1/F001", BuildVolumeFile("STRINGS"));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "disc.iso"));
  const std::string Source = Scratch / "disc.iso";
  std::unique_ptr<TSourceMedia> Media = OpenImage(Source);
  ASSERT_TRUE(Media);

  TDirEntry Entry;
  EXPECT_TRUE(Media->LookupFile(Source + "/VOL1/F001", &Entry));
  EXPECT_EQ(Entry.Name, "F001");
  EXPECT_EQ(Entry.Size, 16u);
  EXPECT_EQ(Names(List(*Media, Source + "/VOL1")), std::vector<std::string>{"F001"});
  for (const std::string& Path : std::vector<std::string>{
           Source + "X/VOL1/F001", Source + "\\VOL1/F001", "disc.iso/VOL1/F001",
           Source + "//VOL1/F001", Source + "/VOL1/", Source + "/VOL1//F001", Source + "/vol1/F001",
           Source + "/VOL1/F001;1", Source + "/VOL1/F001/X", Source + "/NONE"}) {
    SCOPED_TRACE(Path);
    EXPECT_FALSE(Media->LookupFile(Path, &Entry));
    EXPECT_TRUE(List(*Media, Path).empty());
  }
  EXPECT_FALSE(Media->LookupFile(Source + "/VOL1", &Entry));
  std::string Error;
  EXPECT_FALSE(Media->OpenFile(Source + "/VOL1", TShare::Read, &Error));
  EXPECT_EQ(Error, std::strerror(EISDIR));
  EXPECT_FALSE(Media->OpenFile(Source + "/VOL1/F002", TShare::Read, &Error));
  EXPECT_EQ(Error, std::strerror(ENOENT));
}

// Entries flagged hidden are listed as Hidden: the walk neither converts
// such a file nor enters such a directory, but the file is still found by
// its name, as a stereo partner is.
TEST(DiscImageTest, HiddenEntries) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/SMP_0001.001", Sample("LEAD C4", "", 3000));
  WriteBytes(Fixture / "tree/SMP_0002.001", Sample("SECRET", "", 3000));
  WriteBytes(Fixture / "tree/HIDDIR/SMP_0003.001", Sample("BURIED", "", 3000));
  WriteBytes(Fixture / "tree/VOL1/F007", Sample("PIANO C3      -L", "", 2500));
  WriteBytes(Fixture / "tree/VOL1/F008", Sample("PIANO C3      -R", "", 2500));
  const std::vector<std::string> Hide = {"-hidden", "SMP_0002.001", "-hidden",
                                         "HIDDIR",  "-hidden",      "F008"};
  for (const bool Joliet : {false, true}) {
    SCOPED_TRACE(Joliet ? "Joliet" : "primary");
    TScratchDir Scratch;
    std::vector<std::string> Options = Hide;
    if (Joliet) Options.push_back("-J");
    ASSERT_TRUE(MakeIso(Fixture / "tree", Scratch / "disc.iso", Options));
    const std::string Source = Scratch / "disc.iso";
    std::unique_ptr<TSourceMedia> Media = OpenImage(Source);
    ASSERT_TRUE(Media);

    const std::vector<TDirEntry> Root = List(*Media, Source);
    ASSERT_EQ(Names(Root),
              (std::vector<std::string>{"HIDDIR", "SMP_0001.001", "SMP_0002.001", "VOL1"}));
    EXPECT_TRUE(FindListed(Root, "HIDDIR")->Hidden);
    EXPECT_EQ(FindListed(Root, "HIDDIR")->Kind, TEntryKind::Directory);
    EXPECT_TRUE(FindListed(Root, "SMP_0002.001")->Hidden);
    EXPECT_FALSE(FindListed(Root, "SMP_0001.001")->Hidden);
    EXPECT_FALSE(FindListed(Root, "VOL1")->Hidden);
    TDirEntry Partner;
    ASSERT_TRUE(Media->LookupFile(Source + "/VOL1/F008", &Partner));
    EXPECT_TRUE(Partner.Hidden);

    const TConversion Run = Convert(Source, Scratch / "out");
    EXPECT_EQ(Run.Text.find("HIDDIR"), std::string::npos) << Run.Text;
    EXPECT_EQ(Run.Text.find("SECRET"), std::string::npos) << Run.Text;
    EXPECT_NE(Run.Text.find(" Total files viewed : 2         Directories: 1 "), std::string::npos)
        << Run.Text;
    EXPECT_FALSE(PathExists(Scratch / "out/SECRET.wav"));
    EXPECT_FALSE(PathExists(Scratch / "out/BURIED.wav"));
    EXPECT_TRUE(PathExists(Scratch / "out/LEAD C4.wav"));
  }
}

// A stereo pair inside an image: the left half finds its right half by
// name inside the disc, a hidden right half included, and the pair gives
// one two-channel file.
TEST(DiscImageTest, StereoPairInsideTheImage) {
  for (const bool HiddenRight : {false, true}) {
    for (const TLayout& Layout : {Layouts[0], Layouts[2]}) {
      SCOPED_TRACE(std::string(Layout.Label) + (HiddenRight ? ", right half hidden" : ""));
      TScratchDir Scratch;
      WriteBytes(Scratch / "tree/F007", Sample("PIANO C3      -L", "", 2500, 131));
      WriteBytes(Scratch / "tree/F008", Sample("PIANO C3      -R", "", 2500, 196));
      const std::string Iso = Scratch / "master.iso";
      ASSERT_TRUE(MakeIso(
          Scratch / "tree", Iso,
          HiddenRight ? std::vector<std::string>{"-hidden", "F008"} : std::vector<std::string>{}));
      const TConversion Run = Convert(Layout.Build(Scratch, Iso), Scratch / "out");
      EXPECT_EQ(ListFiles(Scratch / "out"), std::vector<std::string>{"PIANO C3.wav"}) << Run.Text;
      EXPECT_EQ(WavChannels(ReadBytes(Scratch / "out/PIANO C3.wav")), 2);
      EXPECT_NE(Run.Text.find("STEREO...DONE"), std::string::npos) << Run.Text;
      EXPECT_NE(Run.Text.find("Stereo files : 1 "), std::string::npos) << Run.Text;
    }
  }
}

// A file that cannot be read as a disc gives one line with the reason,
// then the summary of zeros; no directory is entered. A source that does
// not exist is still a folder that cannot be listed.
TEST(DiscImageTest, ReportsImagesThatCannotBeOpened) {
  TScratchDir Scratch;
  const TConversion Missing = Convert(Scratch / "none.iso", Scratch / "out");
  const std::string EnteringLine = "...entering " + Scratch / "none.iso" + "\n" +
                                   "ERROR reading directory: " + Scratch / "none.iso" +
                                   ": No such file or directory\n";
  const size_t Entering = Missing.Text.find(EnteringLine);
  ASSERT_NE(Entering, std::string::npos) << Missing.Text;
  ASSERT_NE(Missing.Text.find(" Total files viewed : 0         Directories: 0 "),
            std::string::npos);
  // The text of a run that read nothing, with the error line in place of
  // the "...entering " line.
  auto Expected = [&](const std::string& Line) {
    return Missing.Text.substr(0, Entering) + Line + "\n" +
           Missing.Text.substr(Entering + EnteringLine.size());
  };

  WriteBytes(Scratch / "disc.bin", RandomBytes(200000, 3));
  WriteBytes(Scratch / "tree/F001", BuildVolumeFile("STRINGS"));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "whole.iso"));
  struct TCase {
    const char* Label;
    std::string File;    // written to Scratch / "source"
    std::string Reason;  // after "ERROR reading disc: " and the path
  };
  const std::string NoImage =
      "not a disc image tolvane reads (ISO, BIN/CUE, NRG, MDS/MDF, CCD/IMG, CDI, TOC, ECM)";
  const TCase Cases[] = {
      {"empty file", "", NoImage},
      // The kinds that are not read: what each is and what to do.
      {"a MAME CHD image", std::string("MComprHD\0\0\0\x7C\0\0\0\x05", 16) + RandomBytes(5000, 4),
       "a MAME CHD image, which tolvane does not read: turn it into CUE/BIN with \"chdman "
       "extractcd\" first"},
      {"a 7z archive", std::string("7z\xBC\xAF\x27\x1C\0\x04", 8) + RandomBytes(5000, 5),
       "a 7z archive: extract the disc image from it first"},
      {"a UDF volume without an ISO-9660 tree",
       [] {
         // Its volume recognition sequence from sector 16 on.
         std::string Image(40 * SectorSize, '\0');
         const char* Ids[] = {"BEA01", "NSR02", "TEA01"};
         for (size_t I = 0; I < 3; ++I)
           Image.replace((16 + I) * SectorSize, 7, std::string(1, '\0') + Ids[I] + "\x01");
         return Image;
       }(),
       "a UDF volume without an ISO-9660 tree, which tolvane does not read: copy its files into "
       "a folder and convert that"},
      {"random bytes", RandomBytes(100000, 1), NoImage},
      {"a sample file", Sample("LEAD C4", "", 3000), NoImage},
      {"text that is no CUE sheet", "FILE without a track\n", NoImage},
      {"CUE sheet whose BIN is missing",
       "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       Scratch / "gone.bin: " + std::strerror(ENOENT)},
      {"CUE sheet naming a folder",
       "FILE \".\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       Scratch / ".: " + std::strerror(EISDIR)},
      {"CUE sheet of audio only",
       "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
       "the CUE sheet has no data track"},
      {"CUE sheet of CD-i",
       "FILE \"disc.bin\" BINARY\n  TRACK 01 CDI/2352\n    INDEX 01 00:00:00\n",
       "the CUE sheet's data track is CDI/2352, which tolvane cannot read"},
      {"CUE sheet whose FILE line names no file",
       "FILE \"\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       "the CUE sheet's FILE line names no file"},
      {"CUE sheet whose BIN is no disc",
       "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       Scratch / "disc.bin: No ISO-9660 volume in its data track"},
      {"ISO image cut before its root directory",
       ReadBytes(Scratch / "whole.iso").substr(0, 17 * SectorSize),
       "The root directory lies beyond the end of the image"},
      {"ISO image whose descriptor at sector 16 is not the primary one",
       [&] {
         std::string Image = ReadBytes(Scratch / "whole.iso");
         Image[16 * SectorSize] = 2;
         return Image;
       }(),
       "No ISO-9660 primary volume descriptor"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteBytes(Scratch / "source", Case.File);
    const TConversion Run = Convert(Scratch / "source", Scratch / "out");
    EXPECT_EQ(Run.Text, Expected("ERROR reading disc: " + Scratch / "source: " + Case.Reason));
    EXPECT_EQ(Run.Status, 0);
    EXPECT_FALSE(PathExists(Scratch / "out"));
  }
}

// An image that exists but cannot be read: the system's reason.
TEST(DiscImageTest, ReportsUnreadableImages) {
  TScratchDir Scratch;
  WriteBytes(Scratch / "locked.iso", "");
  chmod((Scratch / "locked.iso").c_str(), 0);
  std::string Error;
  if (access((Scratch / "locked.iso").c_str(), R_OK) != 0) {
    EXPECT_FALSE(OpenSourceMedia(Scratch / "locked.iso", &Error));
    EXPECT_EQ(Error, std::strerror(EACCES));
  }
  // Running as root opens anything; this regular file opens for everyone
  // but fails every read outside the process's mapped memory.
  EXPECT_FALSE(OpenSourceMedia("/proc/self/mem", &Error));
  EXPECT_EQ(Error, std::strerror(EIO));
}

// Where an image ends inside a sample's data, the sample keeps the bytes
// that are there and reports their count, as for a short file.
TEST(DiscImageTest, TruncatedImageGivesReadError) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/SMP_0001.001", Sample("LONG TONE", "", 20000));
  ASSERT_TRUE(MakeIso(Fixture / "tree", Fixture / "disc.iso"));
  const std::string Iso = ReadBytes(Fixture / "disc.iso");
  const size_t FileStart = Iso.find("FSFSDEV3SPLXSMPL");
  ASSERT_NE(FileStart, std::string::npos);
  ASSERT_EQ(FileStart % SectorSize, 0u);
  const size_t DataStart = FileStart + 512;
  const size_t Cut = DataStart + 5000;  // inside a sector
  const size_t SectorCut = Cut / SectorSize * SectorSize;
  const std::string Bin = WrapAsRaw(Iso, TRawFormat::Mode1);
  struct TCase {
    const char* Label;
    std::string Image;
    size_t Held;  // bytes of user data left in the image
  };
  const TCase Cases[] = {
      {"ISO image", Iso.substr(0, Cut), Cut},
      {"BIN cut between sectors", Bin.substr(0, SectorCut / SectorSize * RawSectorSize), SectorCut},
      {"BIN cut inside a sector",
       Bin.substr(0, Cut / SectorSize * RawSectorSize + 16 + Cut % SectorSize), Cut},
      {"BIN cut inside a sector's header", Bin.substr(0, Cut / SectorSize * RawSectorSize + 10),
       SectorCut},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    WriteBytes(Scratch / "cut.img", Case.Image);
    const TConversion Run = Convert(Scratch / "cut.img", Scratch / "out");
    EXPECT_NE(Run.Text.find("...entering " + Scratch / "cut.img\nERROR reading disc: " +
                            Scratch / "cut.img: the image is cut short: it holds " +
                            std::to_string(Case.Held) + " of the " + std::to_string(Iso.size()) +
                            " bytes of its volume\n"),
              std::string::npos)
        << Run.Text;
    EXPECT_NE(Run.Text.find("read error at: " + std::to_string(Case.Held - DataStart) +
                            "\n-> LONG TONE "),
              std::string::npos)
        << Run.Text;
    EXPECT_NE(Run.Text.find("Written files : 1 "), std::string::npos) << Run.Text;
  }
}

// An image short only of the padding after its last file (genisoimage
// writes 150 blocks of it) is not cut short: it converts as the folder
// does, without a line. Cut one sector into its last file, it says so.
TEST(DiscImageTest, AnImageShortOfItsPaddingIsWhole) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  const TFolderRun Folder = ConvertFolder(Fixture / "disc", Fixture / "from-folder");
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "disc.iso", {"-J"}));
  const std::string Iso = ReadBytes(Fixture / "disc.iso");
  const size_t Padding = 150 * SectorSize;
  ASSERT_EQ(Iso.substr(Iso.size() - Padding), std::string(Padding, '\0'));
  for (const auto& [Label, Image] : std::vector<std::pair<std::string, std::string>>{
           {"ISO image", Iso.substr(0, Iso.size() - Padding)},
           {"raw BIN", WrapAsRaw(Iso.substr(0, Iso.size() - Padding), TRawFormat::Mode1)}}) {
    SCOPED_TRACE(Label);
    TScratchDir Scratch;
    WriteBytes(Scratch / "short.img", Image);
    ExpectLikeTheFolder(Folder, Scratch / "short.img", Scratch / "wav");
  }
  // The last file ends in the last block before the padding.
  TScratchDir Scratch;
  const size_t Cut = Iso.size() - Padding - SectorSize;
  WriteBytes(Scratch / "cut.iso", Iso.substr(0, Cut));
  const TConversion Run = Convert(Scratch / "cut.iso", Scratch / "wav");
  EXPECT_NE(
      Run.Text.find("...entering " + Scratch / "cut.iso\nERROR reading disc: " +
                    Scratch / "cut.iso: the image is cut short: it holds " + std::to_string(Cut) +
                    " of the " + std::to_string(Iso.size()) + " bytes of its volume\n"),
      std::string::npos)
      << Run.Text;
}

// An image cut short inside the third of six samples, as an interrupted
// copy leaves it: the line that says so, two samples converted, the third
// converted as far as it goes, and a line for each of the other three,
// whose data lie beyond the end.
TEST(DiscImageTest, SixSamplesCutInsideTheThird) {
  TScratchDir Scratch;
  for (int I = 1; I <= 6; ++I)
    WriteBytes(Scratch / ("tree/SMP_000" + std::to_string(I) + ".001"),
               Sample("TONE " + std::to_string(I), "", 3000, 110.0 * I));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "whole.iso"));
  const std::string Iso = ReadBytes(Scratch / "whole.iso");
  std::vector<size_t> Starts;
  for (size_t At = Iso.find("FSFSDEV3SPLXSMPL"); At != std::string::npos;
       At = Iso.find("FSFSDEV3SPLXSMPL", At + 1))
    Starts.push_back(At);
  ASSERT_EQ(Starts.size(), 6u);
  ASSERT_TRUE(std::is_sorted(Starts.begin(), Starts.end()));
  const size_t Cut = Starts[2] + 512 + 1001;
  WriteBytes(Scratch / "cut.iso", Iso.substr(0, Cut));

  const std::string Source = Scratch / "cut.iso";
  const TConversion Run = Convert(Source, Scratch / "out");
  // clang-format off
  const std::string Expected =
      "...entering " + Source + "\n" +
      "ERROR reading disc: " + Source + ": the image is cut short: it holds " +
      std::to_string(Cut) + " of the " + std::to_string(Iso.size()) + " bytes of its volume\n" +
      "-> TONE 1           Size: 6000        44100 Hz Mono...DONE\n"
      "-> TONE 2           Size: 6000        44100 Hz Mono...DONE\n"
      "read error at: 1001\n"
      "-> TONE 3           Size: 1001        44100 Hz Mono...DONE\n"
      "Cannot open file \"" + Source + "/SMP_0004.001\". "
       "The file lies beyond the end of the image\n"
      "Cannot open file \"" + Source + "/SMP_0005.001\". "
       "The file lies beyond the end of the image\n"
      "Cannot open file \"" + Source + "/SMP_0006.001\". "
       "The file lies beyond the end of the image\n"
      "--------------------------------------------------------------------------\n"
      " Total files viewed : 6         Directories: 0       Error files : 0       \n"
      "      Written files : 3         KBytes : 10         Stereo files : 0       \n";
  // clang-format on
  const size_t Start = Run.Text.find("...entering ");
  ASSERT_NE(Start, std::string::npos) << Run.Text;
  EXPECT_EQ(Run.Text.substr(Start, Expected.size()), Expected);
  EXPECT_EQ(ListFiles(Scratch / "out"),
            (std::vector<std::string>{"TONE 1.wav", "TONE 2.wav", "TONE 3.wav"}));
}

// Sets a record's data length, in both byte orders.
void SetRecordLength(std::string* Image, size_t Record, uint32_t Length) {
  for (int I = 0; I < 4; ++I) {
    (*Image)[Record + 10 + I] = char(Length >> (8 * I));
    (*Image)[Record + 17 - I] = char(Length >> (8 * I));
  }
}

// Directory records that point back at the directory itself or one above
// it (an endless walk), or at a directory already entered from another
// record (the same directory walked again and again), are listed as Other
// and never entered: the directory's contents are walked where it was
// found first. What a directory's ".." record says plays no part: tools
// disagree about it. Records of associated files are Other too. A second
// directory of one name is entered under its identifier and a number.
TEST(DiscImageTest, LoopsAreNotEntered) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/VOL1/SMP_0001.001", Sample("ONE", "", 1000));
  WriteBytes(Fixture / "tree/VOL1/SUB/SMP_0002.001", Sample("TWO", "", 1000));
  WriteBytes(Fixture / "tree/VOL2/SMP_0003.001", Sample("THREE", "", 1000));
  ASSERT_TRUE(MakeIso(Fixture / "tree", Fixture / "disc.iso"));
  const std::string Iso = ReadBytes(Fixture / "disc.iso");
  const size_t Sub = OneRecord(Iso, "SUB"), Vol1 = OneRecord(Iso, "VOL1");
  const size_t Vol2 = OneRecord(Iso, "VOL2");
  const size_t Sample1 = OneRecord(Iso, "SMP_0001.001;1");
  const size_t Sample2 = OneRecord(Iso, "SMP_0002.001;1");
  auto Redirect = [&Iso](size_t At, size_t Target) {
    return [At, Lsn = RecordExtent(Iso, Target)](std::string* Image) {
      SetRecordExtent(Image, At, Lsn);
    };
  };

  struct TCase {
    const char* Label;
    std::function<void(std::string*)> Patch;
    std::string Dir;   // where the damaged record is listed, below the source
    std::string Name;  // its name there
    size_t Entered;    // directories the walk enters, the source included
    TEntryKind Kind = TEntryKind::Other;
  };
  // The ".." record of SUB: the second record of its first block.
  const size_t SubParent = RecordExtent(Iso, Sub) * SectorSize + 34;
  ASSERT_EQ(Iso[SubParent + 32], 1);
  ASSERT_EQ(Iso[SubParent + 33], 1);
  const TCase Cases[] = {
      {"SUB points at its own directory", Redirect(Sub, Vol1), "/VOL1", "SUB", 3},
      {"SUB points at the root",
       [&](std::string* Image) { SetRecordExtent(Image, Sub, RootExtent(Iso)); }, "/VOL1", "SUB",
       3},
      {"a directory record in SUB points at SUB",
       [&](std::string* Image) {
         Redirect(Sample2, Sub)(Image);
         (*Image)[Sample2 + 25] = 2;
       },
       "/VOL1/SUB", "SMP_0002.001", 4},
      {"VOL2 points at the root it is listed in",
       [&](std::string* Image) { SetRecordExtent(Image, Vol2, RootExtent(Iso)); }, "", "VOL2", 3},
      {"VOL2 points at VOL1, listed before it", Redirect(Vol2, Vol1), "", "VOL2", 3},
      {"SUB points at VOL2, whose parent is the root", Redirect(Sub, Vol2), "/VOL1", "SUB", 3},
      {"a file is flagged associated", [&](std::string* Image) { (*Image)[Sample1 + 25] = 4; },
       "/VOL1", "SMP_0001.001", 4},
      {"VOL2 renamed VOL1, a second directory of that name",
       [&](std::string* Image) { (*Image)[Vol2 + 33 + 3] = '1'; }, "", "VOL1;2", 4,
       TEntryKind::Directory},
      {"SUB's \"..\" points at SUB itself, as xorriso's Joliet trees have it",
       [&](std::string* Image) { SetRecordExtent(Image, SubParent, RecordExtent(Iso, Sub)); },
       "/VOL1", "SUB", 4, TEntryKind::Directory},
      {"SUB's \"..\" points at the root",
       [&](std::string* Image) { SetRecordExtent(Image, SubParent, RootExtent(Iso)); }, "/VOL1",
       "SUB", 4, TEntryKind::Directory},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    std::string Image = Iso;
    Case.Patch(&Image);
    WriteBytes(Scratch / "disc.iso", Image);
    const std::string Source = Scratch / "disc.iso";
    std::unique_ptr<TSourceMedia> Media = OpenImage(Source);
    ASSERT_TRUE(Media);
    const std::vector<TDirEntry> Listing = List(*Media, Source + Case.Dir);
    const TDirEntry* Entry = FindListed(Listing, Case.Name);
    ASSERT_TRUE(Entry) << testing::PrintToString(Names(Listing));
    EXPECT_EQ(Entry->Kind, Case.Kind);
    const std::vector<TDirEntry> Root = List(*Media, Source);
    const TDirEntry* Vol1Entry = FindListed(Root, "VOL1");
    ASSERT_TRUE(Vol1Entry);
    EXPECT_EQ(Vol1Entry->Kind, TEntryKind::Directory);

    const TConversion Run = Convert(Source, Scratch / "out");
    std::vector<std::string> Entering, Others;
    SplitEntering(Run.Text, &Entering, &Others);
    EXPECT_EQ(Entering.size(), Case.Entered) << Run.Text;
    EXPECT_EQ(Run.Text.find("ERROR"), std::string::npos) << Run.Text;
    EXPECT_NE(Run.Text.find("COPYRIGHT REMINDER"), std::string::npos);
  }
}

// Damaged records are said out loud, and the walk goes on: a file whose
// extent lies past its volume, or whose extents overlap, is listed,
// counted and cannot be opened; a directory that lies outside the disc is
// entered, counted and cannot be listed; a record that does not parse is
// said once for its directory, whose other records are listed.
TEST(DiscImageTest, DamagedRecordsAreSaidOutLoud) {
  TScratchDir Fixture;
  WriteBytes(Fixture / "tree/SMP_0001.001", Sample("ONE", "", 4096));
  WriteBytes(Fixture / "tree/SMP_0002.001", Sample("TWO", "", 3000));
  WriteBytes(Fixture / "tree/VOL1/SMP_0003.001", Sample("THREE", "", 1000));
  WriteBytes(Fixture / "tree/VOL1/SUB/SMP_0004.001", Sample("FOUR", "", 1000));
  WriteBytes(Fixture / "tree/VOL1/SUB/SMP_0005.001", Sample("FIVE", "", 1000));
  WriteBytes(Fixture / "tree/VOL2/SMP_0006.001", Sample("SIX", "", 1000));
  ASSERT_TRUE(MakeIso(Fixture / "tree", Fixture / "disc.iso"));
  const std::string Iso = ReadBytes(Fixture / "disc.iso");
  const size_t One = OneRecord(Iso, "SMP_0001.001;1"), Two = OneRecord(Iso, "SMP_0002.001;1");
  const size_t Four = OneRecord(Iso, "SMP_0004.001;1"), Sub = OneRecord(Iso, "SUB");
  const uint32_t VolumeBlocks = uint32_t(Iso.size() / SectorSize);

  struct TCase {
    const char* Label;
    std::function<void(std::string*)> Patch;
    // The lines that are no report lines, SRC standing for the source.
    std::vector<std::string> Lines;
    std::string Counts;  // the summary's first line, from "Total files viewed"
    std::vector<std::string> Files;
  };
  const std::vector<std::string> Entering = {"...entering SRC", "...entering SRC/VOL1",
                                             "...entering SRC/VOL1/SUB", "...entering SRC/VOL2"};
  auto With = [&Entering](size_t After, const std::string& Line) {
    std::vector<std::string> Lines = Entering;
    Lines.insert(Lines.begin() + long(After) + 1, Line);
    return Lines;
  };
  const std::vector<std::string> All = {"FIVE.wav", "FOUR.wav",  "ONE.wav",
                                        "SIX.wav",  "THREE.wav", "TWO.wav"};
  auto Without = [&All](const std::vector<std::string>& Gone) {
    std::vector<std::string> Left;
    for (const std::string& File : All)
      if (std::find(Gone.begin(), Gone.end(), File) == Gone.end()) Left.push_back(File);
    return Left;
  };
  const std::string Beyond = "Cannot open file \"SRC/SMP_0001.001\". ";
  const TCase Cases[] = {
      {"an extent past the volume",
       [&](std::string* Image) { SetRecordExtent(Image, One, VolumeBlocks + 3); },
       With(0, Beyond + "The file lies beyond the end of its volume"),
       "Total files viewed : 6         Directories: 3 ", Without({"ONE.wav"})},
      {"an extent that runs past the volume's end",
       [&](std::string* Image) { SetRecordExtent(Image, One, VolumeBlocks - 1); },
       With(0, Beyond + "The file lies beyond the end of its volume"),
       "Total files viewed : 6         Directories: 3 ", Without({"ONE.wav"})},
      {"extents that overlap",
       [&](std::string* Image) {
         // TWO's record becomes ONE's second extent, inside its first.
         (*Image)[One + 25] = char(0x80);
         (*Image)[Two + 33 + 7] = '1';
         SetRecordExtent(Image, Two, RecordExtent(Iso, One) + 1);
       },
       With(0, Beyond + "Its extents overlap"), "Total files viewed : 5         Directories: 3 ",
       Without({"ONE.wav", "TWO.wav"})},
      {"a directory beyond the image",
       [&](std::string* Image) { SetRecordExtent(Image, Sub, VolumeBlocks + 100); },
       With(2, "ERROR reading directory: SRC/VOL1/SUB: the directory lies outside the disc"),
       "Total files viewed : 4         Directories: 3 ", Without({"FIVE.wav", "FOUR.wav"})},
      {"a directory of 0xFFFFFFFF bytes",
       [&](std::string* Image) { SetRecordLength(Image, Sub, 0xFFFFFFFF); },
       With(2, "ERROR reading directory: SRC/VOL1/SUB: the directory lies outside the disc"),
       "Total files viewed : 4         Directories: 3 ", Without({"FIVE.wav", "FOUR.wav"})},
      {"a record whose length does not parse", [&](std::string* Image) { (*Image)[Four] = 20; },
       With(2, "ERROR reading directory: SRC/VOL1/SUB: a directory record is damaged"),
       "Total files viewed : 5         Directories: 3 ", Without({"FOUR.wav"})},
      {"a record whose byte orders disagree",
       [&](std::string* Image) { (*Image)[Four + 9] = char((*Image)[Four + 9] ^ 1); },
       With(2, "ERROR reading directory: SRC/VOL1/SUB: a directory record is damaged"),
       "Total files viewed : 5         Directories: 3 ", Without({"FOUR.wav"})},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    std::string Image = Iso;
    Case.Patch(&Image);
    const std::string Source = Scratch / "disc.iso";
    WriteBytes(Source, Image);
    const TConversion Run = Convert(Source, Scratch / "out");
    std::vector<std::string> Said;
    for (const std::string& Line : Lines(Run.Text))
      if (Line.rfind("...entering ", 0) == 0 || Line.rfind("ERROR", 0) == 0 ||
          Line.rfind("Cannot open", 0) == 0)
        Said.push_back(Line);
    std::vector<std::string> Expected;
    for (const std::string& Line : Case.Lines) Expected.push_back(Replaced(Line, "SRC", Source));
    EXPECT_EQ(Said, Expected) << Run.Text;
    EXPECT_NE(Run.Text.find(Case.Counts), std::string::npos) << Run.Text;
    EXPECT_EQ(ListFiles(Scratch / "out"), Case.Files);
  }
}

// A Joliet directory whose length says 0xFFFFFFFF, with data after the
// image, lies outside the disc: it is not read at all (a reader that read
// it would parse the data as records and walk phantom folders), the line
// says so, and the primary tree's copy of it lists its files.
TEST(DiscImageTest, ADirectoryOutsideTheDiscIsNotRead) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  const TFolderRun Folder = ConvertFolder(Fixture / "disc", Fixture / "from-folder");
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "disc.iso", {"-J"}));
  std::string Image = ReadBytes(Fixture / "disc.iso");
  const std::vector<size_t> Vol1 = FindRecords(Image, std::string("\0V\0O\0L\0"
                                                                  "1",
                                                                  8));
  ASSERT_EQ(Vol1.size(), 1u);
  SetRecordLength(&Image, Vol1[0], 0xFFFFFFFF);
  Image += RandomBytes(1 << 20, 9);
  TScratchDir Scratch;
  const std::string Source = Scratch / "disc.iso";
  WriteBytes(Source, Image);
  const TConversion Run = Convert(Source, Scratch / "wav");
  EXPECT_EQ(ListFiles(Scratch / "wav"), Folder.Files);
  std::string Expected = Replaced(Folder.Text, Folder.Tree, Source);
  const std::string Entering = "...entering " + Source + "/VOL1\n";
  ASSERT_NE(Expected.find(Entering), std::string::npos);
  Expected.insert(
      Expected.find(Entering) + Entering.size(),
      "ERROR reading directory: " + Source + "/VOL1: the directory lies outside the disc\n");
  EXPECT_EQ(Run.Text, Expected);
}

// A file recorded in several extents under one name (the records but the
// last flagged multi-extent) reads as one file of all its extents. Its
// extents must lie inside the volume and may not overlap one another, or a
// small image could give a file of any size; otherwise it cannot be
// opened, and says why. Different files may share extents, as
// deduplicating tools make them.
TEST(DiscImageTest, MultiExtentFiles) {
  TScratchDir Fixture;
  const std::string PartA = RandomBytes(4096, 11), PartB = RandomBytes(3000, 12);
  WriteBytes(Fixture / "tree/PARTA.BIN", PartA);
  WriteBytes(Fixture / "tree/PARTB.BIN", PartB);
  WriteBytes(Fixture / "tree/PARTC.BIN", "after");
  ASSERT_TRUE(MakeIso(Fixture / "tree", Fixture / "master.iso"));
  const std::string Master = ReadBytes(Fixture / "master.iso");
  const std::vector<size_t> First = FindRecords(Master, "PARTA.BIN;1");
  const std::vector<size_t> Second = FindRecords(Master, "PARTB.BIN;1");
  const std::vector<size_t> Third = FindRecords(Master, "PARTC.BIN;1");
  ASSERT_EQ(First.size(), 1u);
  ASSERT_EQ(Second.size(), 1u);
  ASSERT_EQ(Third.size(), 1u);
  const uint32_t BlockA = RecordExtent(Master, First[0]);
  const uint32_t VolumeBlocks = uint32_t(Master.size() / SectorSize);
  // PARTB's record becomes the second extent of PARTA.
  std::string Joined = Master;
  Joined[First[0] + 25] = char(0x80);
  Joined[Second[0] + 33 + 4] = 'A';
  auto Patched = [&Joined](size_t Record, uint32_t Block, uint32_t Length = 0) {
    std::string Image = Joined;
    SetRecordExtent(&Image, Record, Block);
    if (Length != 0) SetRecordLength(&Image, Record, Length);
    return Image;
  };

  struct TCase {
    const char* Label;
    std::string Image;
    std::string Content;   // PARTA.BIN's bytes
    std::string Error;     // or why it cannot be opened
    std::string ContentC;  // PARTC.BIN's bytes
  };
  const std::string Overlap = "Its extents overlap",
                    Beyond = "The file lies beyond the end of its volume";
  const TCase Cases[] = {
      {"two extents", Joined, PartA + PartB, "", "after"},
      {"the second extent inside the first", Patched(Second[0], BlockA + 1), "", Overlap, "after"},
      {"the same extent twice", Patched(Second[0], BlockA, 4096), "", Overlap, "after"},
      {"an extent beyond the volume", Patched(Second[0], VolumeBlocks), "", Beyond, "after"},
      {"an extent running past the volume's end", Patched(Second[0], VolumeBlocks - 1), "", Beyond,
       "after"},
      {"another file sharing the first extent", Patched(Third[0], BlockA), PartA + PartB, "",
       PartA.substr(0, 5)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    WriteBytes(Scratch / "disc.iso", Case.Image);
    std::unique_ptr<TSourceMedia> Media = OpenImage(Scratch / "disc.iso");
    ASSERT_TRUE(Media);
    const std::vector<TDirEntry> Root = List(*Media, Scratch / "disc.iso");
    ASSERT_EQ(Names(Root), (std::vector<std::string>{"PARTA.BIN", "PARTC.BIN"}));
    EXPECT_EQ(Root[0].Kind, TEntryKind::File);
    std::string Error;
    std::unique_ptr<TSourceFile> File =
        Media->OpenFile(Scratch / "disc.iso/PARTA.BIN", TShare::Read, &Error);
    ASSERT_EQ(bool(File), Case.Error.empty()) << Error;
    if (File) {
      EXPECT_EQ(Root[0].Size, Case.Content.size());
      std::string Bytes(8000, '\0');
      Bytes.resize(File->ReadAt(0, Bytes.data(), Bytes.size()));
      EXPECT_TRUE(SameBytes(Bytes, Case.Content));
      Bytes.resize(200);
      ASSERT_EQ(File->ReadAt(4000, Bytes.data(), 200), 200u);
      EXPECT_TRUE(SameBytes(Bytes, Case.Content.substr(4000, 200)));
    } else {
      EXPECT_EQ(Error, Case.Error);
    }
    std::unique_ptr<TSourceFile> C =
        Media->OpenFile(Scratch / "disc.iso/PARTC.BIN", TShare::Read, &Error);
    ASSERT_TRUE(C) << Error;
    std::string Bytes(10, '\0');
    Bytes.resize(C->ReadAt(0, Bytes.data(), Bytes.size()));
    EXPECT_EQ(Bytes, Case.ContentC);
  }
}

// The drive itself as the source: read like the image in it, streamed as
// from an optical drive. It ends where its device ends, as its size says
// when it is opened: a cut image on a loop device converts as the cut
// image file does, the disc said for the image, with the line that says
// it is cut and one for each sample beyond its end.
TEST(DiscImageTest, ReadsTheDriveItself) {
  bool MaySkip = true;
  const std::string Missing = WhyNoLoopDevices(&MaySkip);
  if (!Missing.empty() && MaySkip) GTEST_SKIP() << Missing;
  ASSERT_EQ("", Missing) << "CI has loop devices: the drive's runs must run";
  TScratchDir Scratch;
  WriteFixtureDisc(Scratch / "disc");
  const TFolderRun Folder = ConvertFolder(Scratch / "disc", Scratch / "from-folder");
  ASSERT_TRUE(MakeIso(Scratch / "disc", Scratch / "disc.iso", {"-J"}));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  // Cut where the last sample's data begin.
  const size_t Horn = BlockOf(Iso, "SMP_0030.001;1");
  WriteBytes(Scratch / "cut.iso", Iso.substr(0, Horn * SectorSize));

  // A loop device attached read-only to an image: a block device, as a CD
  // drive is.
  const TLoopDevice Drive(Scratch / "disc.iso", /*ReadOnly=*/true);
  ASSERT_FALSE(Drive.Device.empty()) << Drive.Error;
  const TLoopDevice CutDrive(Scratch / "cut.iso", /*ReadOnly=*/true);
  ASSERT_FALSE(CutDrive.Device.empty()) << CutDrive.Error;
  std::string Error;
  std::unique_ptr<TSourceMedia> Media = OpenSourceMedia(Drive.Device, &Error);
  ASSERT_TRUE(Media) << Error;
  EXPECT_EQ(Media->Kind(), TSourceKind::Optical);
  EXPECT_EQ(Media->Warnings(), std::vector<std::string>{});
  // A loop device is no CD drive: it reports no sessions, and its one
  // volume is read (VolumesAddressedFromTheDiscsStart reads a drive's
  // last session through the memory media).
  TFolderMedia Devices(TSourceKind::Optical, /*AllowDevices=*/true);
  const std::unique_ptr<TSourceFile> Device = Devices.OpenFile(Drive.Device, TShare::Read, &Error);
  ASSERT_TRUE(Device) << Error;
  EXPECT_EQ(Device->LastSessionStart(), std::nullopt);
  // It fails in its logical sectors, and is read past the cache.
  EXPECT_EQ(Device->FailureUnit(), (TFailureUnit{512, true}));
  ExpectLikeTheFolder(Folder, Drive.Device, Scratch / "from-drive");

  const TConversion FromFile = Convert(Scratch / "cut.iso", Scratch / "from-cut-file");
  const TConversion FromDrive = Convert(CutDrive.Device, Scratch / "from-cut-drive");
  std::string Expected = FromFile.Text;
  for (const auto& [Image, Disc] : std::vector<std::pair<std::string, std::string>>{
           {Scratch / "cut.iso", CutDrive.Device},
           {"the image is cut short", "the disc is cut short"},
           {"beyond the end of the image", "beyond the end of the disc"}})
    Expected = Replaced(Expected, Image, Disc);
  EXPECT_EQ(FromDrive.Text, Expected);
  EXPECT_NE(FromDrive.Text.find("\nERROR reading disc: " + CutDrive.Device +
                                ": the disc is cut short: it holds "),
            std::string::npos)
      << FromDrive.Text;
  EXPECT_NE(FromDrive.Text.find(". The file lies beyond the end of the disc\n"), std::string::npos)
      << FromDrive.Text;
  EXPECT_EQ(ListFiles(Scratch / "from-cut-drive"), ListFiles(Scratch / "from-cut-file"));
}

// A scratched disc in the drive: a FUSE file that fails chosen sectors of
// 2048 bytes and gets every read as it was asked for, as a drive does
// (src/media/fuse_damaged.py), under a read-only loop device of 512-byte
// sectors and of a CD drive's 2048. Each row fails sectors where a drive's
// reading once lost more than them: the drive converts as the same damage
// read as an image file does, keeping every sector that reads, and the
// drive sees at most four failed requests a bad sector (1.3 in a run of
// 200).
TEST(DamagedDisc, TheDriveLosesOnlyItsBadSectors) {
  TOLVANE_NEED_FUSE();
  TScratchDir Scratch;
  const std::string Tree = Scratch / "tree";
  WriteBytes(Tree + "/AAAA", Sample("BEFORE", "", 1000));          // 2 sectors
  WriteBytes(Tree + "/F001", BuildVolumeFile("SCRATCHED"));        // right after it
  WriteBytes(Tree + "/SMP_0001.001", Sample("FIRST", "", 8000));   // 9, the last partly filled
  WriteBytes(Tree + "/SMP_0002.001", Sample("SECOND", "", 3000));  // right after it
  WriteBytes(Tree + "/SMP_0003.001", Sample("LONG", "", 250000));  // 245
  WriteBytes(Tree + "/SUB/SMP_0010.001", Sample("DEEP", "", 2000));
  ASSERT_TRUE(MakeIso(Tree, Scratch / "disc.iso", {"-J", "-r"}));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  const uint64_t Volume = BlockOf(Iso, "F001.;1"), Second = BlockOf(Iso, "SMP_0002.001;1"),
                 Long = BlockOf(Iso, "SMP_0003.001;1"), Sub = BlockOf(Iso, "SUB"),
                 JolietSub = BlockOf(Iso, std::string("\0S\0U\0B", 6)),
                 JolietRoot = RootExtent(Iso, 17);
  ASSERT_EQ(BlockOf(Iso, "AAAA.;1") + 2, Volume);
  ASSERT_EQ(BlockOf(Iso, "SMP_0001.001;1") + 9, Second);
  // The report line's piece of a mono sample.
  auto Report = [](const std::string& Name, int Bytes) {
    char Size[64];
    std::snprintf(Size, sizeof Size, "%-16s Size: %-8d    44100 Hz Mono...", Name.c_str(), Bytes);
    return "-> " + std::string(Size);
  };
  auto Lost = [](uint64_t At, uint64_t Bytes, uint64_t Of) {
    return "read error at: " + std::to_string(At) + "; " + std::to_string(Bytes) + " of " +
           std::to_string(Of) + " bytes could not be read and are silent\nDONE\n";
  };
  const std::string Eio = std::strerror(EIO);
  using TBad = std::vector<std::pair<uint64_t, uint64_t>>;  // first sector, count
  struct {
    const char* What;
    TBad Bad;
    std::string Shows;     // a piece of the console text, SRC for the source
    std::string Damage;    // the summary's damage line, if any
    bool Converts = true;  // the disc's samples are written, in the volume's folder
  } Cases[] = {
      {"a sample's header",
       {{Second, 1}},
       "Cannot open file \"SRC/SMP_0002.001\". " + Eio + "\n",
       "0 corrected, 1 lost in 1 samples"},
      {"a sample's second sector",
       {{Second + 1, 1}},
       Report("SECOND", 6000) + Lost(1536, 2048, 6000),
       "0 corrected, 1 lost in 1 samples"},
      {"the last sector of the file before a sample",
       {{Second - 1, 1}},
       Report("FIRST", 16000) + Lost(15872, 128, 16000) + Report("SECOND", 6000) + "DONE\n",
       "0 corrected, 1 lost in 1 samples"},
      {"the sector before a sample's partly filled last sector",
       {{Second - 2, 1}},
       Report("FIRST", 16000) + Lost(13824, 2048, 16000),
       "0 corrected, 1 lost in 1 samples"},
      {"the sector before the volume-name file",
       {{Volume - 1, 1}},
       Report("BEFORE", 2000) + Lost(1536, 464, 2000) + Report("FIRST", 16000) + "DONE\n",
       "0 corrected, 1 lost in 1 samples"},
      {"both copies of a subfolder's directory",
       {{Sub, 1}, {JolietSub, 1}},
       "...entering SRC/SUB\nERROR reading directory: SRC/SUB: " + Eio + "\n",
       ""},
      {"both copies of the root directory",
       {{RootExtent(Iso), 1}, {JolietRoot, 1}},
       "...entering SRC\nERROR reading directory: SRC: " + Eio + "\n",
       "",
       false},
      {"the Joliet volume descriptor", {{17, 1}}, Report("SECOND", 6000) + "DONE\n", ""},
      {"200 sectors of a sample",
       {{Long + 20, 200}},
       Report("LONG", 500000) + Lost(40448, 409600, 500000),
       "0 corrected, 200 lost in 1 samples"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Run;
    std::vector<std::string> Serve = {"/usr/bin/python3",
                                      TOLVANE_SOURCE_DIR "/src/media/fuse_damaged.py",
                                      Scratch / "disc.iso",
                                      Run / "mounted",
                                      "--log",
                                      Run / "log"};
    double Budget = 0;
    for (const auto& [First, Count] : Case.Bad) {
      Serve.push_back(std::to_string(First * SectorSize) + "-" +
                      std::to_string((First + Count) * SectorSize));
      Budget += Count >= 200 ? 1.3 * double(Count) : 4.0 * double(Count);
    }
    ASSERT_EQ(0, mkdir((Run / "mounted").c_str(), 0755));
    const TFuseMount Damaged(Serve, Run / "mounted", true);
    ASSERT_EQ("", Damaged.Error);

    // The same damage read as an image file: what the drive must give.
    const std::string Image = Run / "mounted/disc.iso";
    TConversion AsFile = Convert(Image, Run / "file");
    const std::vector<std::string> Files = ListFiles(Run / "file");
    AsFile.Text = Replaced(AsFile.Text, Image, "SRC");
    EXPECT_NE(AsFile.Text.find(Case.Shows), std::string::npos) << AsFile.Text;
    if (Case.Damage.empty()) {
      EXPECT_EQ(AsFile.Text.find("Damaged sectors: "), std::string::npos) << AsFile.Text;
    } else {
      EXPECT_NE(AsFile.Text.find("\nDamaged sectors: " + Case.Damage + "\n"), std::string::npos)
          << AsFile.Text;
    }
    EXPECT_EQ(std::find(Files.begin(), Files.end(), "SCRATCHED/FIRST.wav") != Files.end(),
              Case.Converts);

    for (const unsigned SectorBytes : {0u, 2048u}) {
      SCOPED_TRACE(SectorBytes ? "a loop device of 2048-byte sectors" : "a loop device");
      const TLoopDevice Drive(Image, /*ReadOnly=*/true, SectorBytes);
      ASSERT_NE("", Drive.Device) << Drive.Error;
      WriteBytes(Run / "log", "");
      const std::string Target = Run / ("drive" + std::to_string(SectorBytes));
      TConversion FromDrive = Convert(Drive.Device, Target);
      const std::string Log = ReadBytes(Run / "log");
      FromDrive.Text = Replaced(FromDrive.Text, Drive.Device, "SRC");
      EXPECT_EQ(FromDrive.Text, AsFile.Text);
      ASSERT_EQ(ListFiles(Target), Files);
      for (const std::string& File : Files)
        EXPECT_TRUE(SameBytes(ReadBytes(Target + "/" + File), ReadBytes(Run / "file/" + File)))
            << File;
      EXPECT_LE(double(Occurrences(Log, " EIO\n")), Budget) << Log;
      EXPECT_GT(Occurrences(Log, " EIO\n"), 0u);
    }
  }
}

// A raw image with checks on every sector: damage in one sample's data
// that the parity mends is mended and counted, and the sample converts
// as from the folder, and so is damage in the primary descriptor and in
// the root directory; a sector of another sample that cannot be mended is
// read as lost, silent in its WAV, and said.
TEST(DiscImageTest, RawSectorsAreMendedOrLost) {
  TScratchDir Scratch;
  WriteBytes(Scratch / "disc/SMP_0001.001", Sample("MENDED", "", 6000, 220));
  WriteBytes(Scratch / "disc/SMP_0002.001", Sample("LOST", "", 6000, 330));
  const TFolderRun Folder = ConvertFolder(Scratch / "disc", Scratch / "from-folder");
  ASSERT_TRUE(MakeIso(Scratch / "disc", Scratch / "disc.iso"));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  const size_t Mended = RecordExtent(Iso, FindRecords(Iso, "SMP_0001.001;1").at(0));
  const size_t Lost = RecordExtent(Iso, FindRecords(Iso, "SMP_0002.001;1").at(0));
  std::string Bin = WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true);
  // The third sector of each file: bytes 3584-5631 of its data.
  const size_t MendedData = (Mended + 2) * RawSectorSize + Mode1DataOffset;
  Bin[MendedData + 77] ^= 0x10;
  Bin[MendedData + 1999] ^= 0x81;
  const size_t LostData = (Lost + 2) * RawSectorSize + Mode1DataOffset;
  Bin.replace(LostData, SectorSize, SectorSize, '\x33');
  for (const size_t Sector : {size_t(FirstDescriptorBlock), size_t(RootExtent(Iso))})
    Bin[Sector * RawSectorSize + Mode1DataOffset + 300] ^= 0x04;
  const std::string Source = Scratch / "disc.bin";
  WriteBytes(Source, Bin);

  const TConversion Run = Convert(Source, Scratch / "wav");
  EXPECT_NE(Run.Text.find("-> LOST             Size: 12000       44100 Hz Mono...read error at: "
                          "3584; 2048 of 12000 bytes could not be read and are silent\nDONE\n"),
            std::string::npos)
      << Run.Text;
  EXPECT_NE(Run.Text.find("\nDamaged sectors: 3 corrected, 1 lost in 1 samples\n"),
            std::string::npos)
      << Run.Text;
  ASSERT_EQ(ListFiles(Scratch / "wav"), Folder.Files);
  EXPECT_TRUE(
      SameBytes(ReadBytes(Scratch / "wav/MENDED.wav"), ReadBytes(Folder.Target + "/MENDED.wav")));
  std::string Silenced = ReadBytes(Folder.Target + "/LOST.wav");
  const size_t Data = Silenced.find("data") + 8;  // after the data chunk's header
  Silenced.replace(Data + 3584, SectorSize, SectorSize, '\0');
  EXPECT_TRUE(SameBytes(ReadBytes(Scratch / "wav/LOST.wav"), Silenced));
}

// What a drive is asked for where sectors fail (the memory media's read
// log stands for the drive): the read that meets a bad sector and three
// tries of it alone, one try for each after sixteen in a row have failed,
// and no request again for a sector known bad, though the sample test,
// the pairing of halves and the load read some sectors twice. A raw
// sector that neither its EDC nor its parity vouches for is damaged for
// good: it is read once.
TEST(DiscImageTest, ADriveIsAskedForEachBadSectorFewTimes) {
  TScratchDir Scratch;
  WriteBytes(Scratch / "disc/SMP_0001.001", Sample("LONG", "", 250000));  // 245 sectors
  WriteBytes(Scratch / "disc/SMP_0002.001", Sample("SHORT", "", 3000));
  WriteBytes(Scratch / "disc/F007", Sample("PAIR          -L", "", 3000));
  WriteBytes(Scratch / "disc/F008", Sample("PAIR          -R", "", 3000));
  ASSERT_TRUE(MakeIso(Scratch / "disc", Scratch / "disc.iso"));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  const uint64_t Long = BlockOf(Iso, "SMP_0001.001;1"), Short = BlockOf(Iso, "SMP_0002.001;1"),
                 Right = BlockOf(Iso, "F008.;1");
  struct {
    const char* What;
    uint64_t First, Count;  // the disc's sectors that fail
    size_t Failed;          // the requests that reach them
    std::string Damage;     // the summary's last line
  } Cases[] = {
      {"one sector of a sample's data", Long + 30, 1, 4, "0 corrected, 1 lost in 1 samples"},
      {"200 sectors of it", Long + 20, 200, 1 + 16 * 3 + 184, "0 corrected, 200 lost in 1 samples"},
      {"a header that the sample test reads", Short, 1, 4, "0 corrected, 1 lost in 1 samples"},
      {"a right half's header, read by the pairing and by the sample test", Right, 1, 4,
       "0 corrected, 1 lost in 1 samples"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TMemoryMedia Files;
    Files.AddFile("/dev/sr0", Iso);
    const std::vector<TByteRange> Bad = {
        {Case.First * SectorSize, (Case.First + Case.Count) * SectorSize}};
    Files.FailReads("/dev/sr0", Bad[0].Start, Bad[0].End);
    const std::shared_ptr<const TReadLog> Log = Files.LogReads("/dev/sr0");
    std::string Error;
    std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, "/dev/sr0", &Error, true);
    ASSERT_TRUE(Media) << Error;
    TScratchDir Target;
    const TConversion Run = Convert("/dev/sr0", Target.Path(), std::move(Media));
    EXPECT_NE(Run.Text.find("\nDamaged sectors: " + Case.Damage + "\n"), std::string::npos)
        << Run.Text;
    EXPECT_EQ(ReadsReaching(*Log, Bad), Case.Failed);
  }

  // A raw image, read as an image file is: the damaged sector is read once.
  std::string Bin = WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true);
  const uint64_t Damaged = Long + 30;
  Bin.replace(Damaged * RawSectorSize + 16, SectorSize, SectorSize, '\x33');
  TMemoryMedia Files;
  Files.SetFailureUnit({4096, false});
  Files.AddFile("/disc.bin", Bin);
  const std::shared_ptr<const TReadLog> Log = Files.LogReads("/disc.bin");
  std::string Error;
  std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, "/disc.bin", &Error);
  ASSERT_TRUE(Media) << Error;
  const TConversion Run = Convert("/disc.bin", Scratch / "raw", std::move(Media));
  EXPECT_NE(Run.Text.find("\nDamaged sectors: 0 corrected, 1 lost in 1 samples\n"),
            std::string::npos)
      << Run.Text;
  EXPECT_EQ(ReadsReaching(*Log, {{Damaged * RawSectorSize, (Damaged + 1) * RawSectorSize}}), 1u);
}

// A volume descriptor that cannot be read costs only itself: the volume
// is read through the descriptors that read, the line naming the one
// that does not; where none gives a tree, that line is the reason the
// disc cannot be read. The trees' names agree, so the image converts as
// its folder does.
TEST(DiscImageTest, ADamagedDescriptorCostsOnlyItself) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  const TFolderRun Folder = ConvertFolder(Fixture / "disc", Fixture / "from-folder");
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "disc.iso", {"-J", "-R"}));
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "1999.iso",
                      {"-iso-level", "4", "-input-charset", "iso8859-1", "-J", "-R"}));
  const std::string Iso = ReadBytes(Fixture / "disc.iso"),
                    Iso1999 = ReadBytes(Fixture / "1999.iso");
  // genisoimage's sets: primary, Joliet, terminator; at level 4 primary,
  // enhanced, Joliet, terminator.
  ASSERT_EQ(std::string({Iso[16 * SectorSize], Iso[17 * SectorSize], Iso[18 * SectorSize]}),
            "\1\2\xFF");
  ASSERT_EQ(Iso1999[17 * SectorSize + 6], 2);
  // The raw image of Image, each sector with its checks, the user data of
  // each of Damaged from its byte From on overwritten: more than the
  // parity mends.
  auto Raw = [](const std::string& Image, const std::vector<size_t>& Damaged, size_t From = 0) {
    std::string Bin = WrapAsRaw(Image, TRawFormat::Mode1, false, 0, true);
    for (const size_t Block : Damaged)
      Bin.replace(Block * RawSectorSize + 16 + From, SectorSize - From, SectorSize - From, '\x33');
    return Bin;
  };
  const std::string Damaged = "(a damaged sector)",
                    Eio = std::string("(") + std::strerror(EIO) + ")";
  struct TCase {
    const char* Label;
    std::string Image;
    std::optional<size_t> Failing;  // a block that fails to read
    std::string Said;               // the warning; the reason when nothing reads
    bool Reads;
  };
  const TCase Cases[] = {
      {"a BIN whose primary descriptor its parity cannot mend",
       Raw(Iso, {16}, 100),
       {},
       "the primary volume descriptor (sector 16) cannot be read " + Damaged +
           "; the Joliet tree is read",
       true},
      {"an image whose sector 16 cannot be read", Iso, 16,
       "the primary volume descriptor (sector 16) cannot be read " + Eio +
           "; the Joliet tree is read",
       true},
      {"a BIN of ISO 9660:1999 whose primary descriptor is damaged",
       Raw(Iso1999, {16}),
       {},
       "the primary volume descriptor (sector 16) cannot be read " + Damaged +
           "; the ISO 9660:1999 and Joliet trees are read",
       true},
      {"a BIN whose Joliet descriptor is damaged",
       Raw(Iso, {17}),
       {},
       "the volume descriptor (sector 17) cannot be read " + Damaged + "; the primary tree is read",
       true},
      {"a BIN whose primary and Joliet descriptors are damaged",
       Raw(Iso, {16, 17}),
       {},
       "the primary volume descriptor (sector 16) cannot be read " + Damaged,
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    TMemoryMedia Files;
    Files.AddFile("/disc.img", Case.Image);
    if (Case.Failing)
      Files.FailReads("/disc.img", *Case.Failing * SectorSize, (*Case.Failing + 1) * SectorSize);
    std::string Error;
    std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, "/disc.img", &Error);
    if (!Case.Reads) {
      EXPECT_FALSE(Media);
      EXPECT_EQ(Error, Case.Said);
      continue;
    }
    ASSERT_TRUE(Media) << Error;
    ExpectLikeTheFolder(Folder, "/disc.img", Scratch / "wav", std::move(Media), {Case.Said});
  }
}

// A directory block that cannot be read is read from the other tree's
// copy of the directory, and nothing is lost or said. On a disc of one
// tree the line says why, and the directory's other blocks are still
// read: only the samples recorded in the failed block are missing.
TEST(DiscImageTest, AnUnreadableDirectoryBlock) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  // Sample I of MANY, and its name there.
  auto FileName = [](int I) { return "SMP_" + std::to_string(1000 + I).substr(1) + ".001"; };
  for (int I = 0; I < 100; ++I)
    WriteBytes(Fixture / "disc/MANY/" + FileName(I),
               Sample("T" + std::to_string(1000 + I), "", 50));
  const TFolderRun Folder = ConvertFolder(Fixture / "disc", Fixture / "from-folder");
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "joliet.iso", {"-J"}));
  ASSERT_TRUE(MakeIso(Fixture / "disc", Fixture / "plain.iso"));
  const std::string Joliet = ReadBytes(Fixture / "joliet.iso");
  const std::string Plain = ReadBytes(Fixture / "plain.iso");
  const uint32_t JolietVol1 = BlockOf(Joliet, std::string("\0V\0O\0L\0"
                                                          "1",
                                                          8));
  const uint32_t Many = BlockOf(Plain, "MANY");
  // genisoimage writes the Joliet descriptor right after the primary one.
  ASSERT_EQ(Joliet[17 * SectorSize], 2);
  const uint32_t JolietRoot = RootExtent(Joliet, 17);
  ASSERT_NE(JolietRoot, RootExtent(Joliet));
  // The second block of MANY, and the samples whose records it holds.
  const size_t Second = size_t(Many + 1) * SectorSize;
  std::vector<std::string> Left;
  for (const std::string& File : Folder.Files) {
    const std::string Base = File.substr(File.rfind('/') + 1);
    size_t Record = 0;
    if (Base.size() == 9 && Base.rfind("T1", 0) == 0) {
      Record = FindRecords(Plain, FileName(std::stoi(Base.substr(1)) - 1000) + ";1").at(0);
    }
    if (Record < Second || Record >= Second + SectorSize) Left.push_back(File);
  }
  ASSERT_LT(Left.size(), Folder.Files.size() - 20);
  ASSERT_GT(Left.size(), Folder.Files.size() - 60);

  struct TCase {
    const char* Label;
    const std::string* Image;
    uint64_t Failing;  // the first byte of the block that cannot be read
    std::string Line;  // the line after "...entering SRC/MANY", if any
  };
  const TCase Cases[] = {
      {"the primary copy of the root", &Joliet, uint64_t(RootExtent(Joliet)) * SectorSize, ""},
      {"the Joliet copy of the root", &Joliet, uint64_t(JolietRoot) * SectorSize, ""},
      {"the primary copy of VOL1", &Joliet, uint64_t(BlockOf(Joliet, "VOL1")) * SectorSize, ""},
      {"the Joliet copy of VOL1", &Joliet, uint64_t(JolietVol1) * SectorSize, ""},
      {"the primary copy of a block of MANY", &Joliet,
       uint64_t(BlockOf(Joliet, "MANY") + 1) * SectorSize, ""},
      {"a block of MANY on a disc of one tree", &Plain, Second,
       std::string("ERROR reading directory: /disc.iso/MANY: ") + std::strerror(EIO)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TScratchDir Scratch;
    TMemoryMedia Files;
    Files.AddFile("/disc.iso", *Case.Image);
    Files.FailReads("/disc.iso", Case.Failing, Case.Failing + SectorSize);
    std::string Error;
    std::unique_ptr<TSourceMedia> Media = TDiscImageMedia::Open(Files, "/disc.iso", &Error);
    ASSERT_TRUE(Media) << Error;
    if (Case.Line.empty()) {
      ExpectLikeTheFolder(Folder, "/disc.iso", Scratch / "wav", std::move(Media));
      continue;
    }
    const TConversion Run = Convert("/disc.iso", Scratch / "wav", std::move(Media));
    EXPECT_NE(Run.Text.find("...entering /disc.iso/MANY\n" + Case.Line + "\n"), std::string::npos)
        << Run.Text;
    EXPECT_EQ(ListFiles(Scratch / "wav"), Left);
  }
}

// Whatever the bytes of an image, the program runs to its end: random
// bytes over the descriptors and directories, and images cut anywhere.
TEST(DiscImageTest, DamagedImagesNeverCrash) {
  TScratchDir Fixture;
  WriteFixtureDisc(Fixture / "disc");
  // The image file itself and its sector size: an ISO image, a Joliet one
  // and a BIN given alone.
  const std::pair<const TLayout*, size_t> Images[] = {
      {&Layouts[0], SectorSize}, {&Layouts[1], SectorSize}, {&Layouts[4], RawSectorSize}};
  for (const auto& [Layout, Unit] : Images) {
    SCOPED_TRACE(Layout->Label);
    TScratchDir Scratch;
    const std::string Source = MakeImage(Scratch, Fixture / "disc", *Layout);
    const std::string Whole = ReadBytes(Source);
    ASSERT_GT(Whole.size(), 48 * Unit);
    std::mt19937 Random(5);
    for (int Round = 0; Round < 300; ++Round) {
      std::string Image = Whole;
      const size_t Changes = size_t(1) << (Round % 8);
      for (size_t I = 0; I < Changes; ++I)
        Image[16 * Unit + Random() % (32 * Unit)] = char(Random());
      if (Round % 3 == 0) Image.resize(Random() % Image.size());
      WriteBytes(Source, Image);
      const TConversion Run = Convert(Source, Scratch / ("out" + std::to_string(Round)));
      ASSERT_NE(Run.Text.find("COPYRIGHT REMINDER"), std::string::npos) << Round;
    }
    for (size_t Size = 0; Size < 64 * Unit; Size += Unit / 2) {
      WriteBytes(Source, Whole.substr(0, Size));
      const TConversion Run = Convert(Source, Scratch / ("cut" + std::to_string(Size)));
      ASSERT_NE(Run.Text.find("COPYRIGHT REMINDER"), std::string::npos) << Size;
    }
  }
}

#endif

// Windows reads no Rock Ridge (nor does its Explorer), and hides no name
// for its dot: a disc mastered with Rock Ridge alone (genisoimage -R of
// RockRidgeDiscFiles) shows its ISO-9660 names there. So "f001" is the
// volume-name file "F001" (and the real "F001" is "F001000"), "f007" and
// "f008" are a stereo pair, ".hidden" is "_HIDDEN" and converted, "F01."
// is "F01" and no volume-name file, and the long folder's name is cut to
// eight characters. On Linux the image is mastered here and read by
// Windows's rules; on Windows, scripts/windows.sh mastered it, and the
// program reads it as it reads any image.
TEST(DiscImageTest, UnderWindowsRulesARockRidgeImageShowsItsIsoNames) {
#ifdef _WIN32
  const std::string Image = std::string(TOLVANE_FIXTURES) + "\\rock-ridge.iso";
  if (ProbePath(Image) != TPathKind::File)
    GTEST_SKIP() << "no image mastered at " << Image << " (scripts/windows.sh makes it)";
  std::string Error;
  std::unique_ptr<TSourceMedia> Media = OpenSourceMedia(Image, &Error);
#else
  TScratchDir Fixture;
  for (const auto& [Name, Bytes] : RockRidgeDiscFiles()) WriteBytes(Fixture / "rr/" + Name, Bytes);
  const std::string Image = Fixture / "rock-ridge.iso";
  ASSERT_TRUE(MakeIso(Fixture / "rr", Image, {"-R"}));
  std::string Error;
  TFolderMedia Files;
  std::unique_ptr<TSourceMedia> Media =
      TDiscImageMedia::Open(Files, Image, &Error, /*Drive=*/false, WindowsListing);
#endif
  ASSERT_TRUE(Media) << Error;
  EXPECT_EQ(Names(List(*Media, Image)),
            (std::vector<std::string>{"DOTTED", "F001", "F001000", "F007", "F008", "LONG_NNN",
                                      "SMP_0001.001", "_HIDDEN"}));
  EXPECT_EQ(Names(List(*Media, JoinPath(Image, "DOTTED"))),
            (std::vector<std::string>{"F01", "SMP_0002.001"}));
  TScratchDir Target;
  const TConversion Run = Convert(Image, Target.Path(), std::move(Media));
  EXPECT_EQ(ListFiles(Target.Path()),
            (std::vector<std::string>{"NO VOLUME/HIDDEN.wav", "NO VOLUME/IN DOTTED.wav",
                                      "NO VOLUME/LONG FOLDER.wav", "NO VOLUME/LOWER PAIR.wav",
                                      "NO VOLUME/PLAIN.wav"}))
      << Run.Text;
  EXPECT_NE(Run.Text.find("Stereo files : 1 "), std::string::npos) << Run.Text;
}

// A CUE sheet saved in an 8-bit code page, as Windows ripping programs
// save them (code page 1252 for "Démo (Track 1).bin", 932 for "デモ (Track
// 1).bin"), names its BIN in bytes that are no UTF-8. The first of the
// texts they may stand for that names a file is read: on Linux the bytes,
// then code page 1252; on Windows the ANSI code page, then 1252. Where none
// does, the error shows the code page 1252 text. A drop groups the sheet
// with the same file.
TEST(DiscImageTest, CueSheetNamesInACodePage) {
  TScratchDir Fixture;
#ifdef _WIN32
  const std::string DemoIso = std::string(TOLVANE_FIXTURES) + "\\demo.iso";
  if (ProbePath(DemoIso) != TPathKind::File)
    GTEST_SKIP() << "no image mastered at " << DemoIso << " (scripts/windows.sh makes it)";
  if (GetACP() != 1252 && GetACP() != 932)
    GTEST_SKIP() << "the cases are those of code pages 1252 and 932; this system's is " << GetACP();
  const std::string Bin = WrapAsRaw(ReadBytes(DemoIso), TRawFormat::Mode1);
  const std::vector<std::string> FromImage = {
      "DEMO VOLUME 1/PADS/PAD C4.wav", "DEMO VOLUME 1/TONES/SINE A4.wav",
      "DEMO VOLUME 1/TONES/SINE C5.wav", "DEMO VOLUME 2/BELL E5.wav"};
  const bool In932 = GetACP() == 932;
#else
  WriteBytes(Fixture / "tree/SMP_1", Sample("LEAD C4", "", 3000, 262));
  ASSERT_TRUE(MakeIso(Fixture / "tree", Fixture / "disc.iso"));
  const std::string Bin = WrapAsRaw(ReadBytes(Fixture / "disc.iso"), TRawFormat::Mode1);
  const std::vector<std::string> FromImage = {"LEAD C4.wav"};
#endif
  // The one name in UTF-8 and in code page 1252 (whose bytes 932 reads as
  // "D駑o"); the other in UTF-8, in 932, and those bytes read in 1252.
  const std::string Demo = "D\xc3\xa9mo (Track 1).bin", Demo1252 = "D\xe9mo (Track 1).bin";
  const std::string Deemo = "\xe3\x83\x87\xe3\x83\xa2 (Track 1).bin",
                    Deemo932 = "\x83\x66\x83\x82 (Track 1).bin",
                    Mojibake = "\xc6\x92\x66\xc6\x92\xe2\x80\x9a (Track 1).bin";
  struct TCase {
    const char* Label;
    std::string Named;                 // the bytes of the FILE line's name
    std::vector<std::string> Present;  // the files beside the sheet
    // The file read, on Linux, and on Windows in code pages 1252 and 932;
    // one that is not present is the one the error names.
    std::string OnLinux, In1252, In932;
  };
  const TCase Cases[] = {
      {"in UTF-8", Demo, {Demo}, Demo, Demo, Demo},
      {"in code page 1252", Demo1252, {Demo}, Demo, Demo, Demo},
      {"a Windows path in code page 1252", "C:\\Rips\\" + Demo1252, {Demo}, Demo, Demo, Demo},
      {"in code page 1252, missing", Demo1252, {}, Demo, Demo, Demo},
      {"in 932, both readings there", Deemo932, {Deemo, Mojibake}, Mojibake, Mojibake, Deemo},
      {"in 932, missing", Deemo932, {}, Mojibake, Mojibake, Mojibake},
  // Linux names files in bytes: one may have the very bytes of the sheet.
  // A Windows name is Unicode, and no name's text is such bytes.
#ifndef _WIN32
      {"in code page 1252, and a file of its bytes", Demo1252, {Demo1252, Demo}, Demo1252, "", ""},
#endif
  };
  std::string Missing;
  TFolderMedia Files;
  EXPECT_FALSE(Files.OpenFile(Fixture / "missing", TShare::Read, &Missing));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
#ifdef _WIN32
    const std::string& Read = In932 ? Case.In932 : Case.In1252;
#else
    const std::string& Read = Case.OnLinux;
#endif
    TScratchDir Scratch;
    for (const std::string& Name : Case.Present)
      WriteBytes(Scratch / Name, Name == Read ? Bin : "no disc");
    const std::string Sheet = Scratch / "disc.cue";
    WriteBytes(Sheet, "FILE \"" + Case.Named +
                          "\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
    const TConversion Run = Convert(Sheet, Scratch / "wav");
    if (std::count(Case.Present.begin(), Case.Present.end(), Read))
      EXPECT_EQ(ListFiles(Scratch / "wav"), FromImage) << Run.Text;
    else
      EXPECT_NE(Run.Text.find("ERROR reading disc: " + Sheet + ": " + Scratch / Read + ": " +
                              Missing + "\n"),
                std::string::npos)
          << Run.Text;
    EXPECT_EQ(ImageDataFiles(Files, Sheet), std::vector<std::string>{Scratch / Read});
  }
}

#ifdef _WIN32
// The disc reader on Windows: the image mastered on Linux opens, lists
// and reads, with "\" between its levels.
TEST(DiscImageTest, OnWindowsTheReaderOpensListsAndReadsTheImage) {
  const std::string Image = std::string(TOLVANE_FIXTURES) + "\\demo.iso";
  if (ProbePath(Image) != TPathKind::File)
    GTEST_SKIP() << "no image mastered at " << Image << " (scripts/windows.sh makes it)";
  std::string Error;
  TFolderMedia Files;
  std::unique_ptr<TDiscImageMedia> Media = TDiscImageMedia::Open(Files, Image, &Error);
  ASSERT_TRUE(Media) << Error;
  std::vector<TDirEntry> Entries;
  ASSERT_TRUE(Media->ListDirectory(Image, &Entries, &Error)) << Error;
  std::string Names;
  for (const TDirEntry& Entry : Entries) Names += Entry.Name + " ";
  EXPECT_EQ("BONUS F001 SMP_0001.001 SMP_0001.002 SMP_0001.003 SMP_0001.004 ", Names);
  std::unique_ptr<TSourceFile> File =
      Media->OpenFile(JoinPath(Image, "F001"), TShare::Read, &Error);
  ASSERT_TRUE(File) << Error;
  char Bytes[16];
  ASSERT_EQ(16u, File->ReadAt(0, Bytes, 16));
  EXPECT_EQ(BuildVolumeFile("  DEMO VOLUME 1 "), std::string(Bytes, 16));
}

// The demo disc as a folder and as a Joliet image that scripts/windows.sh
// mastered on Linux with genisoimage; and the same with a Rock Ridge link
// to a sample, which Wine shows in the folder as the file it leads to,
// and which the image's Joliet tree holds as a file of no bytes. Wine
// shows the build machine's root as drive Z:.
TEST(DiscImageTest, OnWindowsAnImageConvertsLikeItsFolder) {
  const std::string Fixtures = TOLVANE_FIXTURES;
  struct TCase {
    const char* Folder;
    const char* Image;
    size_t Files;
  };
  for (const TCase& Case :
       {TCase{"demo-disc", "demo.iso", 4}, TCase{"links-disc", "links.iso", 5}}) {
    SCOPED_TRACE(Case.Image);
    const std::string Folder = Fixtures + "\\" + Case.Folder, Image = Fixtures + "\\" + Case.Image;
    if (ProbePath(Image) != TPathKind::File || ProbePath(Folder) != TPathKind::Directory)
      GTEST_SKIP() << "no image mastered at " << Image << " (scripts/windows.sh makes it)";
    TScratchDir Scratch;
    const TFolderRun FromFolder = ConvertFolder(Folder, Scratch / "from-folder");
    ASSERT_EQ(FromFolder.Files.size(), Case.Files) << FromFolder.Text;
    ExpectLikeTheFolder(FromFolder, Image, Scratch / "from-image");
  }
}

// A disc whose file and folder names no 8-bit code page keeps apart:
// "日1" and "中1", and the folders "日本" and "中国", would all be "_" in
// code page 1252. As an image and as a folder, each sample is found once,
// and each folder entered, whatever the system's ANSI code page.
TEST(DiscImageTest, OnWindowsJolietNamesOfAnyCharacterFindEveryFile) {
  const std::string Fixtures = TOLVANE_FIXTURES;
  const std::string Folder = Fixtures + "\\joliet-names", Image = Fixtures + "\\joliet-names.iso";
  if (ProbePath(Image) != TPathKind::File || ProbePath(Folder) != TPathKind::Directory)
    GTEST_SKIP() << "no image mastered at " << Image << " (scripts/windows.sh makes it)";
  const std::vector<std::string> Files = {"BELL E5.wav", "PADS/PAD C4.wav", "TONES/SINE A4.wav",
                                          "TONES/SINE C5.wav"};
  for (const std::string& Source : {Folder, Image}) {
    SCOPED_TRACE(Source);
    TScratchDir Target;
    TCapturedRun Run;
    Run.Program({Source, Target.Path(), "-r"});
    EXPECT_EQ(Files, ListFiles(Target.Path())) << Run.Text();
    EXPECT_EQ(0, Run.State.ErrorFiles);
    for (const char* Inner : {"\\\xe4\xb8\xad\xe5\x9b\xbd\n", "\\\xe6\x97\xa5\xe6\x9c\xac\n"})
      EXPECT_NE(std::string::npos, Run.Text().find("...entering " + Source + Inner)) << Run.Text();
  }
}

#endif

}  // namespace
