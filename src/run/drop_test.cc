#include "run/drop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>

#include "media/disc_image.h"
#include "media/disc_testing.h"
#include "media/memory_media.h"
#include "media/toc_ecm_testing.h"
#include "os/path.h"
#include "run/run.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// Where the test's paths begin: a drive on Windows, the root on Linux.
const std::string Top = IsDriveRoot("C:") ? "C:" : "";

// The path of "a/b" below Top, as the system writes it.
std::string At(const std::string& Path) { return Top + NativePath("/" + Path); }

// The places that hold a disc and cannot be written: drives D: and E: on
// Windows, two folders below a read-only one on Linux.
#ifdef _WIN32
const std::string Cd = "D:\\", OtherCd = "E:\\";
#else
const std::string Cd = At("media/cd"), OtherCd = At("media/cd2");
#endif
bool CannotBeWritten(const std::string& Path) {
  return Path.compare(0, 2, "D:") == 0 || Path.compare(0, 2, "E:") == 0 ||
         Path.compare(0, At("media").size(), At("media")) == 0;
}

// The disc's files as a folder media reads them: a path the walk joins to
// a drive's root ("D:\\BONUS") holds two separators in a row, which a file
// system reads as one, and so does this.
class TFolderOfFiles : public TForwardingMedia {
 public:
  explicit TFolderOfFiles(const TMemoryMedia& Files)
      : TForwardingMedia(std::make_unique<TMemoryMedia>(Files)) {}
  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override {
    return Inner->ListDirectory(WithOneSeparator(Dir), Entries, Error);
  }
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override {
    return Inner->OpenFile(WithOneSeparator(Path), Share, Error);
  }
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override {
    return Inner->LookupFile(WithOneSeparator(Path), Entry);
  }
};

// A console's input, typed: "\x1A" stands for Ctrl+Z then Enter, which ends
// the input for the one read it meets; the next read goes on after it.
class TTypedInput : public std::streambuf {
 public:
  explicit TTypedInput(std::string Typed) : Typed(std::move(Typed)) {}
  // What no read has taken.
  std::string Left() const { return Typed.substr(At - (egptr() - gptr())); }

 protected:
  int_type underflow() override {
    if (At < Typed.size() && Typed[At] == '\x1A') {
      ++At;
      return traits_type::eof();
    }
    const size_t End = std::min(Typed.find('\x1A', At), Typed.size());
    if (End == At) return traits_type::eof();
    setg(&Typed[At], &Typed[At], &Typed[End]);
    At = End;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string Typed;
  size_t At = 0;
};

// Name in the disc's folder Disc, a drive's root ("D:\") or a folder.
std::string In(const std::string& Disc, const std::string& Name) {
  return IsPathSeparator(Disc.back()) ? Disc + NativePath(Name) : JoinPath(Disc, NativePath(Name));
}

// A drop onto the program on a console window of its own, everything
// behind the seams in memory: the dropped things, the target (under the
// Windows rules, on Linux too, so that names in another case meet), the
// Music folder and a drive's label.
TEST(Drop, WhatEachDroppedItemBecomes) {
  TScratchDir Scratch;
#ifdef _WIN32
  const std::string Iso = ReadBytes(std::string(TOLVANE_FIXTURES) + "\\demo.iso");
  const std::vector<std::string> FromImage = {
      "DEMO VOLUME 1/PADS/PAD C4.wav", "DEMO VOLUME 1/TONES/SINE A4.wav",
      "DEMO VOLUME 1/TONES/SINE C5.wav", "DEMO VOLUME 2/BELL E5.wav"};
#else
  WriteBytes(Scratch / "tree/SMP_1", BuildSampleFile(Tone("IMAGE", 500)));
  ASSERT_TRUE(MakeIso(Scratch / "tree", Scratch / "disc.iso"));
  const std::string Iso = ReadBytes(Scratch / "disc.iso");
  const std::vector<std::string> FromImage = {"IMAGE.wav"};
#endif
  auto Files = std::make_shared<TMemoryMedia>();
  Files->AddFile(At("rips/Vol.2/SMP_1"), BuildSampleFile(Tone("TONE", 1000)));
  Files->AddFile(At("rips/Other/SMP_1"), BuildSampleFile(Tone("OTHER", 2000)));
  Files->AddFile(At("rips/disc/SMP_1"), BuildSampleFile(Tone("FOLDER", 3000)));
  Files->AddFile(At("rips/disc.cue"),
                 "FILE \"DISC.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  Files->AddFile(At("rips/disc.bin"), WrapAsRaw(Iso, TRawFormat::Mode1));
  Files->AddFile(At("rips/notes.txt"), "no disc\n");
  // An ECM file alone, and one that stands in for the data file a sheet
  // names.
  const std::string Ecm = EncodeEcm(WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true));
  Files->AddFile(At("rips/disc.bin.ecm"), Ecm);
  Files->AddFile(At("rips/packed.cue"),
                 "FILE \"packed.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  Files->AddFile(At("rips/packed.bin.ecm"), Ecm);
  Files->AddFile(In(Cd, "SMP_1"), BuildSampleFile(Tone("ROOT", 1000)));
  Files->AddFile(In(Cd, "BONUS/SMP_1"), BuildSampleFile(Tone("BONUS", 1000)));
  Files->AddFile(In(OtherCd, "bonus/SMP_1"), BuildSampleFile(Tone("OTHER BONUS", 1000)));
  const std::string Music = At("Music"), Into = "Converting into: " + At("Music/tolvane/");
  const std::string Cue = At("rips/disc.cue"), Bin = At("rips/disc.bin");
  const std::string CdWav = IsDriveRoot(Cd) ? "LABEL WAV" : "cd WAV";
  // The files of the image converted into Folder.
  auto InFolder = [&FromImage](const std::string& Folder) {
    std::vector<std::string> Files;
    for (const std::string& File : FromImage) Files.push_back(Folder + File);
    return Files;
  };
  const std::vector<std::string> Image = InFolder("rips/disc WAV/");
  const std::string Close = "\nPress Enter to close this window.";

  struct TCase {
    const char* What;
    std::vector<std::string> Dropped;
    std::vector<std::string> Lines;  // in the console, in this order
    size_t Runs;                     // items converted
    std::vector<std::string> Files;  // written, below Top, with "/"
    bool HasMusic = true;
    std::vector<std::string> Earlier = {};  // folders there before
    // What is typed, and whether at a console: the WAV files of Vol.2 and
    // Other are there before when there is an answer to type.
    std::string Typed = "\n";
    bool Console = false;
    std::string Left = "";  // what no read took
  };
  const TCase Cases[] = {
      {"a sheet with its data file, in either order",
       {Bin, Cue},
       {Bin + " is converted with " + Cue + ", which names it.\n",
        "Converting into: " + At("rips/disc WAV") + "\n"},
       1,
       Image},
      // Named without its last extension alone.
      {"an ECM image",
       {At("rips/disc.bin.ecm")},
       {"Converting into: " + At("rips/disc.bin WAV") + "\n"},
       1,
       InFolder("rips/disc.bin WAV/")},
      {"a sheet with the ECM file of its data file",
       {At("rips/packed.bin.ecm"), At("rips/packed.cue")},
       {At("rips/packed.bin.ecm") + " is converted with " + At("rips/packed.cue") +
            ", which names it.\n",
        "Converting into: " + At("rips/packed WAV") + "\n"},
       1,
       InFolder("rips/packed WAV/")},
      {"a folder with the disc that holds it",
       {In(Cd, "BONUS"), Cd},
       {In(Cd, "BONUS") + " is converted with " + Cd + ", which holds it.\n", Into + CdWav + "\n"},
       1,
       {"Music/tolvane/" + CdWav + "/BONUS.wav", "Music/tolvane/" + CdWav + "/ROOT.wav"}},
      // Beside their sources, and where nothing can be made beside them
      // (where a folder of a disc is named after itself): in another case
      // too.
      {"names that meet",
       {Cue, At("rips/disc"), In(Cd, "BONUS"), In(OtherCd, "bonus")},
       {"Converting into: " + At("rips/disc WAV") + "\n",
        "Converting into: " + At("rips/disc 2 WAV") + "\n", Into + "BONUS WAV\n",
        Into + "bonus 2 WAV\n"},
       4,
       [&] {
         std::vector<std::string> Written = Image;
         Written.insert(Written.end(), {"Music/tolvane/BONUS WAV/BONUS.wav",
                                        "Music/tolvane/bonus 2 WAV/OTHER BONUS.wav",
                                        "rips/disc 2 WAV/FOLDER.wav"});
         return Written;
       }()},
      // No folder made for them is left behind, but one there before.
      {"nothing converted",
       {At("rips/notes.txt"), At("rips/gone"), At("rips/Vol.2")},
       {"ERROR reading disc: " + At("rips/notes.txt") +
            ": not a disc image tolvane reads (ISO, BIN/CUE, NRG, MDS/MDF, CCD/IMG, CDI, TOC, "
            "ECM)\n",
        "ERROR reading directory: " + At("rips/gone") + ": " + std::strerror(ENOENT) + "\n",
        "Converting into: " + At("rips/Vol.2 WAV") + "\n"},
       3,
       {"rips/Vol.2 WAV/TONE.wav"},
       true,
       {"rips/notes WAV"}},
      {"no Music folder",
       {Cd, At("rips/Vol.2")},
       {"ERROR: there is no Music folder to convert into (it is offline)\n",
        "Converting into: " + At("rips/Vol.2 WAV") + "\n"},
       1,
       {"rips/Vol.2 WAV/TONE.wav"},
       false},
      // Ctrl+Z answers the question it is typed at, as P; the next run asks
      // again, and the window still waits for Enter.
      {"Ctrl+Z at the question",
       {At("rips/Vol.2"), At("rips/Other")},
       {ExistingFileQuestion + "\nSkipped\n", ExistingFileQuestion + "Overwritten...DONE\n"},
       2,
       {"rips/Other WAV/OTHER.wav"},
       true,
       {},
       "\x1Ao\n\nleft",
       true,
       "left"},
      // Elsewhere an input that has ended stays so.
      {"Ctrl+Z at the question, not at a console",
       {At("rips/Vol.2"), At("rips/Other")},
       {ExistingFileQuestion + "\nSkipped\n", ExistingFileQuestion + "\nSkipped\n"},
       2,
       {},
       true,
       {},
       "\x1Ao\n\nleft",
       false,
       "o\n\nleft"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    auto Memory = std::make_unique<TMemoryTarget>(TNameRules::Windows);
    TMemoryTarget& Target = *Memory;
    for (const std::string& Folder : Case.Earlier) Target.MakeFolders(At(Folder));
    if (Case.Typed != "\n")
      for (const char* File : {"rips/Vol.2 WAV/TONE.wav", "rips/Other WAV/OTHER.wav"})
        Target.Files[At(File)] = "earlier";
    struct TReadOnlyDiscs : TForwardingTarget {
      using TForwardingTarget::TForwardingTarget;
      std::string MakeFolders(const std::string& Path) override {
        return CannotBeWritten(Path) ? std::strerror(EROFS) : Inner->MakeFolders(Path);
      }
    };
    TTypedInput Typed(Case.Typed);
    std::istream Input(&Typed);
    TCapturedRun Run;
    Run.State.In = &Input;
    Run.State.InIsTerminal = Case.Console;
    Run.State.OwnConsole = true;
    Run.State.Now = [] { return 0.5; };
    Run.State.Target = std::make_unique<TReadOnlyDiscs>(std::move(Memory));
    Run.State.MusicFolder = [&](std::string* Error) {
      if (!Case.HasMusic) *Error = "it is offline";
      return Case.HasMusic ? Music : "";
    };
    Run.State.VolumeLabel = [](const std::string& Root) {
      return Root == "D:\\" ? std::string("LABEL") : std::string();
    };
    Run.State.SystemFiles = Files;
    Run.State.ProbeSource = [&Files](const std::string& Path) {
      TDirEntry Entry;
      std::vector<TDirEntry> Entries;
      std::string Error;
      if (Files->LookupFile(Path, &Entry)) return TPathKind::File;
      return TFolderOfFiles(*Files).ListDirectory(Path, &Entries, &Error) ? TPathKind::Directory
                                                                          : TPathKind::Missing;
    };
    Run.State.OpenMedia = [&Files](const std::string& Source,
                                   std::string* Error) -> std::unique_ptr<TSourceMedia> {
      TDirEntry Entry;
      if (Files->LookupFile(Source, &Entry)) return TDiscImageMedia::Open(*Files, Source, Error);
      return std::make_unique<TFolderOfFiles>(*Files);
    };
    Run.Program(Case.Dropped);
    const std::string Text = Run.Text();
    size_t Where = 0;
    for (const std::string& Line : Case.Lines) {
      Where = Text.find(Line, Where);
      ASSERT_NE(std::string::npos, Where) << Line << "\n" << Text;
    }
    EXPECT_EQ(Case.Runs, Occurrences(Text, "Converting into: ")) << Text;
    EXPECT_EQ(Close, Text.substr(Text.size() - std::min(Text.size(), Close.size()))) << Text;
    EXPECT_EQ(Case.Left, Typed.Left());
    std::vector<std::string> Written, Expected;
    for (const auto& [Path, Bytes] : Target.Files)
      if (Bytes != "earlier") Written.push_back(Path);
    for (const std::string& File : Case.Files) Expected.push_back(At(File));
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Expected, Written);
    // Every folder of a drop holds a file, or was there before.
    for (const std::string& Folder : Target.Folders) {
      const auto Holds = [&Folder](const auto& File) { return LiesInside(File.first, Folder); };
      const bool Before = std::any_of(Case.Earlier.begin(), Case.Earlier.end(),
                                      [&](const std::string& E) { return At(E) == Folder; });
      if (Folder.size() > 4 && Folder.compare(Folder.size() - 4, 4, " WAV") == 0 && !Before) {
        EXPECT_TRUE(std::any_of(Target.Files.begin(), Target.Files.end(), Holds)) << Folder;
      }
    }
  }
}

}  // namespace
