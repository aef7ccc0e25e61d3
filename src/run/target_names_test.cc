#include "run/target_names.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "media/memory_media.h"
#include "os/path.h"
#include "os/text.h"
#include "os/unicode.h"
#include "sample/sample.h"
#ifdef _WIN32
#include "os/windows_paths.h"
#endif
#include "sample/synth.h"
#include "testing.h"

namespace {

// A name that begins with "." where the system hides such names (Linux),
// and where it does not (Windows).
std::string Dot(const char* Hidden, const char* Shown) {
  return DotNamesAreHidden ? Hidden : Shown;
}

// Where a name comes from on a disc: a sample file's name field (the
// output file's stem), its folder-name field, or a volume-name file.
enum class TDiscName { Sample, Folder, Volume };

// The level of a target path that Stored, the 16 bytes a disc holds, gives
// under Rules: read as the sample layer reads it (a sample's stem and
// folder name from a sample file loaded as the walk loads it, a volume's
// name trimmed), then named for the target.
std::string TargetLevel(TDiscName Kind, const std::string& Stored, TNameRules Rules) {
  if (Kind == TDiscName::Volume) return OutputName(VolumeName(Stored), Rules);
  TSynthSample Synth = Tone(Kind == TDiscName::Sample ? Stored : "X", 8);
  if (Kind == TDiscName::Folder) Synth.FolderName = Stored;
  TMemoryMedia Media;
  Media.AddFile("/disc/S", BuildSampleFile(Synth));
  const TAxkSample Sample(Media, "/disc/S");
  if (Kind == TDiscName::Sample) return OutputName(Sample.FileStem(), Rules, ".wav");
  return OutputName(Sample.FolderName().View(), Rules);
}

// The bytes of a disc's names to the names of the target's files and
// folders, under the Linux rules (on Linux) and under the Windows rules
// (on both systems). Sample and folder names get the sample layer's
// replacements (a blank-trimmed name; "/" "?" and a zero byte "_", "<" ">"
// "[" "]", "*" "#", a double quote "inches"); a volume name is trimmed
// only; then the target's rules apply to all three.
TEST(OutputName, LinuxAndWindowsRules) {
  const TDiscName Sample = TDiscName::Sample, Folder = TDiscName::Folder,
                  Volume = TDiscName::Volume;
  struct {
    TDiscName Kind;
    std::string Stored;  // padded with blanks to 16 bytes
    std::string Posix, Windows;
  } Cases[] = {
      // clang-format off
      {Sample, "PIANO C3", "PIANO C3.wav", "PIANO C3.wav"},
      {Volume, "  VOLUME 1", "VOLUME 1", "VOLUME 1"},
      {Folder, "   BRASS", "BRASS", "BRASS"},
      // The sample layer's replacements; a volume name keeps its bytes.
      {Sample, "A/B?C<D>E*F", "A_B_C[D]E#F.wav", "A_B_C[D]E#F.wav"},
      {Sample, "12\" KICK", "12inches KICK.wav", "12inches KICK.wav"},
      // Each quote grows the name by five; the stem keeps 16 bytes.
      {Sample, "\"\"\"", "inchesinchesinch.wav", "inchesinchesinch.wav"},
      {Volume, "Q?*<>\"", "Q?*<>\"", "Q_____"},
      {Sample, std::string("\x01 A\0B \x1f", 8), "A_B.wav", "A_B.wav"},
      // Only the first 14 bytes: the stereo mark is not part of the name.
      {Sample, "ABCDEFGHIJKLMN-L", "ABCDEFGHIJKLMN.wav", "ABCDEFGHIJKLMN.wav"},
      // Names that would climb out of their folder, or split into two.
      {Folder, ".", "_", "_"},
      {Folder, "  ..", "__", "__"},
      {Volume, "..", "__", "__"},
      {Volume, "A/B", "A_B", "A_B"},
      {Volume, std::string("\0\0\tDRUMS/KITS\r\n ", 16), "DRUMS_KITS", "DRUMS_KITS"},
      {Volume, std::string("A\0B", 3), "A_B", "A_B"},
      {Folder, std::string("A\0B", 3), "A_B", "A_B"},
      {Folder, "../../etc", "_.._.._etc", Dot("_.._.._etc", ".._.._etc")},
      // A leading dot would hide the name on Linux.
      {Sample, "", "_.wav", Dot("_.wav", ".wav")},
      {Sample, ".HIDDEN", "_.HIDDEN.wav", Dot("_.HIDDEN.wav", ".HIDDEN.wav")},
      {Folder, "...", "_...", Dot("_.._", ".._")},
      // Characters Windows does not allow in a name.
      {Sample, "A\\B:C|D", "A\\B:C|D.wav", "A_B_C_D.wav"},
      {Volume, std::string("A\x01\x1f\x7f" "B", 5), std::string("A\x01\x1f\x7f" "B", 5), "A__\x7f" "B"},
      {Folder, "KIT.", "KIT.", "KIT_"},
      {Folder, "KIT..", "KIT..", "KIT._"},
      // Device names, in any case, alone or before an extension.
      {Sample, "CON", "CON.wav", "CON_.wav"},
      {Folder, "con", "con", "con_"},
      {Sample, "Nul.X", "Nul.X.wav", "Nul_.X.wav"},
      {Sample, "AUX .X", "AUX .X.wav", "AUX_ .X.wav"},
      {Volume, "PRN", "PRN", "PRN_"},
      {Sample, "COM0", "COM0.wav", "COM0_.wav"},
      {Folder, "lpt9", "lpt9", "lpt9_"},
      {Sample, "CONIN$", "CONIN$.wav", "CONIN$_.wav"},
      {Volume, "conout$", "conout$", "conout$_"},
      {Folder, "CON.", "CON.", "CON_"},
      // Not device names.
      {Sample, "CONSOLE", "CONSOLE.wav", "CONSOLE.wav"},
      {Sample, "COM10", "COM10.wav", "COM10.wav"},
      {Sample, "LPT", "LPT.wav", "LPT.wav"},
      {Sample, "CON 2", "CON 2.wav", "CON 2.wav"},
      {Volume, "XCON", "XCON", "XCON"},
  };
  // clang-format on
  for (const auto& Case : Cases) {
    const std::string Stored =
        Case.Kind == TDiscName::Volume ? BuildVolumeFile(Case.Stored) : NameField(Case.Stored);
#ifndef _WIN32
    EXPECT_EQ(Case.Posix, TargetLevel(Case.Kind, Stored, TNameRules::Posix)) << Case.Stored;
#endif
    EXPECT_EQ(Case.Windows, TargetLevel(Case.Kind, Stored, TNameRules::Windows)) << Case.Stored;
  }
}

// Under Windows rules the name's characters count: on Linux, bytes that
// are no UTF-8 are taken in code page 1252 (NTFS and exFAT hold Unicode
// names only), on Windows the ANSI code page's; then COM and LPT with a
// superscript 1, 2 or 3 are device names too. Under the Linux rules the
// bytes stay as they are.
TEST(OutputName, CharactersOfTheNameUnderWindowsRules) {
  struct {
    std::string Stored;
    const char* Extension;
    std::string Linux, In1252, In932;
  } Cases[] = {
      // clang-format off
      {"\xe9t\xe9", ".wav", "\xc3\xa9t\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9.wav"},
      // In 932 the last byte is a lead byte without its second byte.
      {"\x80 \x9d", "", "\xe2\x82\xac \xc2\x9d", "\xe2\x82\xac \xc2\x9d", "\xe2\x82\xac \xc2\x9d"},
      // UTF-8 on Linux; two characters of the code page on Windows.
      {"caf\xc3\xa9", "", "caf\xc3\xa9", "caf\xc3\x83\xc2\xa9", "caf\xef\xbe\x83\xef\xbd\xa9"},
      // Superscript digits; in code page 932 the bytes are katakana.
      {"COM\xb9", ".wav", "COM\xc2\xb9_.wav", "COM\xc2\xb9_.wav", "COM\xef\xbd\xb9.wav"},
      {"lpt\xb2", "", "lpt\xc2\xb2_", "lpt\xc2\xb2_", "lpt\xef\xbd\xb2"},
      {"LPT\xb3.X", "", "LPT\xc2\xb3_.X", "LPT\xc2\xb3_.X", "LPT\xef\xbd\xb3.X"},
      {"COM\xc2\xb9", "", "COM\xc2\xb9_", "COM\xc3\x82\xc2\xb9", "COM\xef\xbe\x82\xef\xbd\xb9"},
      // Not device names.
      {"COM\xbc", "", "COM\xc2\xbc", "COM\xc2\xbc", "COM\xef\xbd\xbc"},
      {"COM\xb9\xb9", "", "COM\xc2\xb9\xc2\xb9", "COM\xc2\xb9\xc2\xb9", "COM\xef\xbd\xb9\xef\xbd\xb9"},
      // clang-format on
  };
#ifdef _WIN32
  if (GetACP() != 1252 && GetACP() != 932)
    GTEST_SKIP() << "the cases are those of code pages 1252 and 932; this system's is " << GetACP();
#endif
  for (const auto& Case : Cases) {
#ifdef _WIN32
    const std::string& Expected = GetACP() == 932 ? Case.In932 : Case.In1252;
#else
    const std::string& Expected = Case.Linux;
    EXPECT_EQ(Case.Stored + Case.Extension,
              OutputName(Case.Stored, TNameRules::Posix, Case.Extension));
#endif
    EXPECT_EQ(Expected, OutputName(Case.Stored, TNameRules::Windows, Case.Extension))
        << Case.Stored;
  }
}

TEST(OutputName, ClaimKeys) {
  EXPECT_EQ(NativePath("t/VOL/KIT/A.wav"), ClaimKey("t//VOL///KIT/A.wav", TNameRules::Posix));
  EXPECT_EQ(NativePath("T/VOL/KIT/A.WAV"), ClaimKey("t/vol//Kit/A.wav", TNameRules::Windows));
  // Characters in UTF-8 fold; bytes of no UTF-8 sequence are kept.
  EXPECT_EQ(NativePath("/\xc3\x89\xc3\x89\xe9.WAV"),
            ClaimKey("/\xc3\xa9\xc3\x89\xe9.wav", TNameRules::Windows));
  EXPECT_EQ(NativePath("/\xc3\xa9.wav"), ClaimKey("/\xc3\xa9.wav", TNameRules::Posix));
}

TEST(OutputName, ClaimsNumberTheNamesASampleWouldShare) {
  std::unordered_set<std::string> Claimed;
  const std::string Dir = NativePath("t/KIT");
  EXPECT_EQ(JoinPath(Dir, "PAD.wav"), ClaimOutputPath(&Claimed, Dir, "PAD", TNameRules::Posix));
  EXPECT_EQ(JoinPath(Dir, "PAD 2.wav"), ClaimOutputPath(&Claimed, Dir, "PAD", TNameRules::Posix));
  // The number goes after the rules: "CON_ 2.wav".
  EXPECT_EQ(JoinPath(Dir, "CON_.wav"), ClaimOutputPath(&Claimed, Dir, "CON", TNameRules::Windows));
  EXPECT_EQ(JoinPath(Dir, "con_ 2.wav"),
            ClaimOutputPath(&Claimed, Dir, "con", TNameRules::Windows));
}

// A sample file of DataBytes bytes of a tone, named Name, in Folder.
void PutSample(const std::string& Path, const std::string& Name, size_t DataBytes,
               const std::string& Folder = "") {
  TSynthSample S = Tone(Name, DataBytes);
  S.FolderName = Folder;
  WriteBytes(Path, BuildSampleFile(S));
}

// Whole runs on Linux; Windows' own are at the end.
#ifndef _WIN32
// The system's target, with the name rules of a file system that Linux
// cannot mount here (FAT, exFAT, NTFS).
class TWindowsRulesTarget : public TForwardingTarget {
 public:
  TNameRules NameRules(const std::string&) override { return TNameRules::Windows; }
};

// Whole runs over small discs: which file every sample ends up in. Each
// sample's data length tells which sample a file holds.
TEST(OutputNames, EverySampleGetsAFileOfItsOwn) {
  using TDisc = std::function<void(const TScratchDir& Source)>;
  struct {
    const char* What;
    TDisc Disc;
    std::vector<std::string> Files;  // and the data bytes each one holds
    std::vector<size_t> DataBytes;
    std::string Console;  // a part of the console text
    bool WindowsRules = false;
  } Cases[] = {
      {"names alike in their first 14 characters",
       [](const TScratchDir& S) {
         PutSample(S / "SMP_0001.001", "STRINGS VEL 101", 100);
         PutSample(S / "SMP_0001.002", "STRINGS VEL 102", 200);
         PutSample(S / "SMP_0001.003", "STRINGS VEL 103", 300);
       },
       {"STRINGS VEL 10 2.wav", "STRINGS VEL 10 3.wav", "STRINGS VEL 10.wav"},
       {200, 300, 100},
       // The report line keeps the name the sample has.
       "-> STRINGS VEL 10   Size: 100         22050 Hz Mono...DONE\n"
       "-> STRINGS VEL 10   Size: 200         22050 Hz Mono...DONE\n"
       "-> STRINGS VEL 10   Size: 300         22050 Hz Mono...DONE\n"},
      {"one name in two folders of one volume",
       [](const TScratchDir& S) {
         WriteBytes(S / "F001", BuildVolumeFile("VOL"));
         PutSample(S / "A/SMP_1", "PAD", 100, "KIT");
         PutSample(S / "B/SMP_1", "PAD", 200, "KIT");
         PutSample(S / "B/SMP_2", "PAD", 300);
       },
       {"VOL/KIT/PAD 2.wav", "VOL/KIT/PAD.wav", "VOL/PAD.wav"},
       {200, 100, 300},
       ""},
      {"a volume of blanks leads to the same folder as none",
       [](const TScratchDir& S) {
         PutSample(S / "SMP_1", "TONE", 100);
         WriteBytes(S / "sub/F001", std::string(16, ' '));
         PutSample(S / "sub/SMP_2", "TONE", 200);
       },
       {"TONE 2.wav", "TONE.wav"},
       {200, 100},
       ""},
      {"a numbered name that a later sample has as its own",
       [](const TScratchDir& S) {
         PutSample(S / "SMP_1", "TONE", 100);
         PutSample(S / "SMP_2", "TONE", 200);
         PutSample(S / "SMP_3", "TONE 2", 300);
       },
       {"TONE 2 2.wav", "TONE 2.wav", "TONE.wav"},
       {300, 200, 100},
       ""},
      {"names that would be hidden",
       [](const TScratchDir& S) {
         WriteBytes(S / "F001", BuildVolumeFile(".VOL"));
         PutSample(S / "SMP_1", "", 100);
         PutSample(S / "SMP_2", "", 200);
         PutSample(S / "SMP_3", ".HIDDEN", 300);
         PutSample(S / "SMP_4", "IN", 400, ".KIT");
         PutSample(S / "SMP_5", "DOT", 500, ".");
         PutSample(S / "SMP_6", "DOTS", 600, "..");
       },
       {"_.VOL/_ 2.wav", "_.VOL/_.HIDDEN.wav", "_.VOL/_.KIT/IN.wav", "_.VOL/_.wav",
        "_.VOL/_/DOT.wav", "_.VOL/__/DOTS.wav"},
       {200, 300, 400, 100, 500, 600},
       "-> .HIDDEN          Size: 300 "},
      {"names alike but for case, where case counts",
       [](const TScratchDir& S) {
         PutSample(S / "SMP_1", "Piano", 100);
         PutSample(S / "SMP_2", "PIANO", 200);
         PutSample(S / "SMP_3", "A:B", 300);
       },
       {"A:B.wav", "PIANO.wav", "Piano.wav"},
       {300, 200, 100},
       ""},
      {"names on FAT, exFAT or NTFS",
       [](const TScratchDir& S) {
         WriteBytes(S / "F001", BuildVolumeFile("AUX"));
         PutSample(S / "SMP_1", "Piano", 100);
         PutSample(S / "SMP_2", "PIANO", 200);
         PutSample(S / "SMP_3", "A:B|C\\D", 300);
         PutSample(S / "SMP_4", "A_B_C_D", 400);
         PutSample(S / "SMP_5", "CON", 500);
         PutSample(S / "SMP_6", "X\x01Y\x1bZ", 600, "KIT.");
         // "kit_" is the folder "KIT_" there.
         PutSample(S / "SMP_7", "X_Y_Z", 700, "kit_");
         PutSample(S / "SMP_8", "nul.x", 800, "Com1");
       },
       {"AUX_/A_B_C_D 2.wav", "AUX_/A_B_C_D.wav", "AUX_/CON_.wav", "AUX_/Com1_/nul_.x.wav",
        "AUX_/KIT_/X_Y_Z.wav", "AUX_/PIANO 2.wav", "AUX_/Piano.wav", "AUX_/kit_/X_Y_Z 2.wav"},
       {400, 300, 500, 800, 600, 200, 100, 700},
       "-> A:B|C\\D          Size: 300 ",
       true},
      {"names alike in upper case on FAT, exFAT or NTFS",
       [](const TScratchDir& S) {
         PutSample(S / "SMP_01", "\xc3\x89TUDE", 100);  // ÉTUDE
         PutSample(S / "SMP_02", "\xc3\xa9TUDE", 200);  // éTUDE
         PutSample(S / "SMP_03", "\xc5\xa0", 300);      // Š
         PutSample(S / "SMP_04", "\xc5\xa1", 400);      // š
         PutSample(S / "SMP_05", "\xc5\xb8", 500);      // Ÿ
         PutSample(S / "SMP_06", "\xc3\xbf", 600);      // ÿ
         PutSample(S / "SMP_07", "\xef\xbc\xa1", 700);  // full-width Ａ
         PutSample(S / "SMP_08", "\xef\xbd\x81", 800);  // full-width ａ
         // The Kelvin sign is a capital of its own: not the one of "k".
         PutSample(S / "SMP_09", "\xe2\x84\xaa", 900);
         PutSample(S / "SMP_10", "k", 1000);
       },
       {"k.wav", "\xc3\x89TUDE.wav", "\xc3\xa9TUDE 2.wav", "\xc3\xbf 2.wav", "\xc5\xa0.wav",
        "\xc5\xa1 2.wav", "\xc5\xb8.wav", "\xe2\x84\xaa.wav", "\xef\xbc\xa1.wav",
        "\xef\xbd\x81 2.wav"},
       {1000, 100, 200, 600, 300, 400, 500, 900, 700, 800},
       "",
       true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Source, Target;
    Case.Disc(Source);
    TCapturedRun Run;
    if (Case.WindowsRules) Run.State.Target = std::make_unique<TWindowsRulesTarget>();
    Run.Program({Source.Path(), Target.Path(), "-r"});
    const std::string Text = Run.Text();
    EXPECT_NE(std::string::npos, Text.find(Case.Console)) << Text;
    // No sample is asked about, skipped or failed.
    EXPECT_EQ(std::string::npos, Text.find("File already exists")) << Text;
    EXPECT_EQ(0, Run.State.ErrorFiles);
    EXPECT_EQ(int32_t(Case.Files.size()), Run.State.WrittenFiles);
    ASSERT_EQ(Case.Files, ListFiles(Target.Path()));
    for (size_t I = 0; I < Case.Files.size(); ++I)
      EXPECT_EQ(44 + Case.DataBytes[I], ReadBytes(Target / Case.Files[I]).size()) << Case.Files[I];
  }
}

// The system's target as NTFS or exFAT through ntfs-3g or exfat-fuse
// make it: names under the Windows rules, and a path whose bytes are no
// UTF-8 refused, as those drivers refuse it (EILSEQ).
class TUnicodeNamesTarget : public TWindowsRulesTarget {
 public:
  std::string MakeFolders(const std::string& Path) override {
    if (!IsUtf8(Path)) return std::strerror(EILSEQ);
    return Inner->MakeFolders(Path);
  }
  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    if (IsUtf8(Path)) return Inner->CreateTemporary(Path, Error);
    *Error = std::strerror(EILSEQ);
    return nullptr;
  }
};

// Names of Latin-1 bytes on a file system whose names are Unicode: each
// is created in UTF-8, as code page 1252 reads the bytes; the report line
// keeps the disc's bytes, a path shows the name as created. Superscript
// digits, from such a byte or from UTF-8, make device names.
TEST(OutputNames, LatinBytesOnAUnicodeFileSystem) {
  TScratchDir Source, Target;
  WriteBytes(Source / "F001", BuildVolumeFile("VOL \xc4"));
  PutSample(Source / "SMP_1", "\xe9t\xe9", 100, "K\xf6");
  PutSample(Source / "SMP_2", "caf\xc3\xa9", 200);  // UTF-8 already
  PutSample(Source / "SMP_3", "COM\xb9", 300, "LPT\xc2\xb2");
  PutSample(Source / "SMP_4", "\x80", 400);
  const std::vector<std::string> Files = {
      "VOL \xc3\x84/K\xc3\xb6/\xc3\xa9t\xc3\xa9.wav", "VOL \xc3\x84/LPT\xc2\xb2_/COM\xc2\xb9_.wav",
      "VOL \xc3\x84/caf\xc3\xa9.wav", "VOL \xc3\x84/\xe2\x82\xac.wav"};
  const size_t DataBytes[] = {100, 300, 200, 400};
  for (const char* Answers : {"", "s\n"}) {
    TCapturedRun Run(Answers);
    Run.State.Target = std::make_unique<TUnicodeNamesTarget>();
    Run.Program({Source.Path(), Target.Path()});
    const std::string Text = Run.Text();
    EXPECT_NE(std::string::npos, Text.find("-> \xe9t\xe9              Size: 100 ")) << Text;
    EXPECT_NE(std::string::npos, Text.find("-> COM\xb9             Size: 300 ")) << Text;
    EXPECT_EQ(std::string::npos, Text.find("ERROR")) << Text;
    EXPECT_EQ(Files, ListFiles(Target.Path()));
    if (*Answers == '\0') {
      EXPECT_EQ(0, Run.State.ErrorFiles);
      continue;
    }
    // Converted again: the question names the file as it was created.
    EXPECT_NE(std::string::npos, Text.find("File already exists: " + Target.Path() +
                                           "/VOL \xc3\x84/K\xc3\xb6/" + "\xc3\xa9t\xc3\xa9.wav\n"))
        << Text;
  }
  for (size_t I = 0; I < Files.size(); ++I)
    EXPECT_EQ(44 + DataBytes[I], ReadBytes(Target / Files[I]).size()) << Files[I];
}

// Three samples of one 14-character name, converted again and again into
// one target: the names stay the same, and files of earlier runs are asked
// about as always.
TEST(OutputNames, ConvertingTwiceGivesTheSameNames) {
  TScratchDir Source, Target;
  PutSample(Source / "SMP_0001.001", "STRINGS VEL 101", 100);
  PutSample(Source / "SMP_0001.002", "STRINGS VEL 102", 200);
  PutSample(Source / "SMP_0001.003", "STRINGS VEL 103", 300);
  const std::vector<std::string> Names = {"STRINGS VEL 10 2.wav", "STRINGS VEL 10 3.wav",
                                          "STRINGS VEL 10.wav"};
  struct {
    const char* Answers;
    size_t Questions;
    int ErrorFiles;
  } Runs[] = {
      {"", 0, 0},     // the first run writes all three
      {"A\n", 1, 0},  // overwrite all: asked once
      {"", 1, 3},     // no answer: skip all
      {"o\no\no\n", 3, 0},
  };
  for (const auto& Again : Runs) {
    SCOPED_TRACE(Again.Answers);
    TCapturedRun Run(Again.Answers);
    Run.Program({Source.Path(), Target.Path()});
    const std::string Text = Run.Text();
    EXPECT_EQ(Again.Questions, Occurrences(Text, ExistingFileQuestion)) << Text;
    EXPECT_EQ(Again.ErrorFiles, Run.State.ErrorFiles);
    EXPECT_EQ(Names, ListFiles(Target.Path()));
    EXPECT_EQ(244u, ReadBytes(Target / Names[0]).size());
    EXPECT_EQ(344u, ReadBytes(Target / Names[1]).size());
    EXPECT_EQ(144u, ReadBytes(Target / Names[2]).size());
  }

  // A file that another program left under a numbered name is asked
  // about; skipping it does not move the sample on to another number.
  TScratchDir Fresh;
  WriteBytes(Fresh / "STRINGS VEL 10 2.wav", "someone else's");
  TCapturedRun Run("s\n");
  Run.Program({Source.Path(), Fresh.Path()});
  EXPECT_NE(
      std::string::npos,
      Run.Text().find(std::string("-> STRINGS VEL 10   Size: 200         22050 Hz Mono... \n") +
                      "File already exists: " + Fresh.Path() + "//STRINGS VEL 10 2.wav\n"))
      << Run.Text();
  EXPECT_EQ("someone else's", ReadBytes(Fresh / "STRINGS VEL 10 2.wav"));
  EXPECT_EQ(Names, ListFiles(Fresh.Path()));
  EXPECT_EQ(1, Run.State.ErrorFiles);
}

#endif

// Windows: names through the ANSI code page, and what the system is asked
// to create.
#ifdef _WIN32
// An 8-bit name in each code page; where its bytes are no text of it, the
// whole name in code page 1252. The code page is a parameter, as Wine
// cannot make every one the system's (nor has it code page 54936).
TEST(OutputNames, DiscNamesInACodePageOrWholeIn1252) {
  const bool HasGb18030 = IsValidCodePage(54936);
  struct {
    unsigned CodePage;
    std::string Name, Text;
  } Cases[] = {
      {1252, "\xe9t\xe9 \x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
      // The five bytes 1252 leaves undefined are characters of their own.
      {1252, "\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {65001, "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // Not UTF-8: one byte of no character takes the whole name to 1252,
      // rather than to U+FFFD, which would make "\xe9" and "\xe8" one name.
      {65001, "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
      {65001, "\xe8t\xe9", "\xc3\xa8t\xc3\xa9"},
      {65001, "\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},
      // Double-byte: most bytes are characters, distinct ones; a lead byte
      // without its trail byte is none.
      {932, "\x82\xa0", "\xe3\x81\x82"},
      {932, "COM\xb9", "COM\xef\xbd\xb9"},  // a half-width katakana
      {932, "\x82", "\xe2\x80\x9a"},
      {932, "\x81 X", "\xc2\x81 X"},
      {54936, "\xd6\xd0", HasGb18030 ? "\xe4\xb8\xad" : "\xc3\x96\xc3\x90"},
      {54936, "\x81", "\xc2\x81"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Text, TextInCodePage(Case.Name, Case.CodePage))
        << Case.CodePage << " " << Case.Name;
}

TEST(OutputNames, DiscNamesInTheAnsiCodePage) {
  // What the volume, folder and sample names below become in the ANSI code
  // page; in 932 "\xf6" and "\xe9 " are a lead byte without its trail byte.
  struct {
    unsigned CodePage;
    std::string Volume, Folder, Sample;
  } Known[] = {
      {1252, "VOL \xc3\x84", "K\xc3\xb6", "\xc3\xa9t\xc3\xa9"},
      {932, "VOL \xef\xbe\x84", "K\xc3\xb6", "\xc3\xa9t\xc3\xa9"},
  };
  const auto* Names = std::find_if(std::begin(Known), std::end(Known),
                                   [](const auto& K) { return K.CodePage == GetACP(); });
  if (Names == std::end(Known))
    GTEST_SKIP() << "the cases are those of code pages 1252 and 932; this system's is " << GetACP();

  // The names of a sample, its folder and its volume reach the file system
  // and the console as the ANSI code page has them; the source folder's
  // name has characters of no code page, as an argument may.
  TScratchDir Scratch;
  const std::string Source = Scratch / "Quelle \xe6\x97\xa5\xe6\x9c\xac";
  const std::string Target = Scratch / "Ziel \xe6\x97\xa5";
  WriteBytes(Source + "\\F001", BuildVolumeFile("VOL \xc4"));
  PutSample(Source + "\\SMP_\xc3\xa9", "\xe9t\xe9", 100, "K\xf6");
  PutSample(Source + "\\SMP_B", "B", 100);
  PutSample(Source + "\\SMP_1", "1", 100);
  TCapturedRun Run;
  Run.Program({Source, Target});
  EXPECT_NE(
      std::string::npos,
      Run.Text().find("...entering " + Source +
                      "\n"
                      "-> 1                Size: 100         22050 Hz Mono...DONE\n"
                      "-> B                Size: 100         22050 Hz Mono...DONE\n"
                      "-> " +
                      Names->Sample + "              Size: 100         22050 Hz Mono...DONE\n"))
      << Run.Text();
  EXPECT_EQ((std::vector<std::string>{
                Names->Volume + "/1.wav", Names->Volume + "/B.wav",
                Names->Volume + "/" + Names->Folder + "/" + Names->Sample + ".wav"}),
            ListFiles(Target));
}

// The system's target, keeping every path a file is put at: what tolvane
// asks the system to create, which Wine (laxer than Windows about
// streams, devices and trailing dots) does not show by itself.
class TRecordingTarget : public TForwardingTarget {
 public:
  std::vector<std::string> Replaced;
  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    std::unique_ptr<TTargetFile> File = Inner->CreateTemporary(Path, Error);
    if (!File) return nullptr;
    return std::make_unique<TFile>(std::move(File), &Replaced);
  }

 private:
  struct TFile : TForwardingTargetFile {
    TFile(std::unique_ptr<TTargetFile> Inner, std::vector<std::string>* Replaced)
        : TForwardingTargetFile(std::move(Inner)), Replaced(Replaced) {}
    bool Commit(const std::string& Path, std::string* Error) override {
      Replaced->push_back(Path);
      return Inner->Commit(Path, Error);
    }
    std::vector<std::string>* Replaced;
  };
};

TEST(OutputNames, DiscNamesNeverLeaveTheirFileOrFolder) {
  // Code pages whose characters for the bytes below are known.
  const bool Superscripts = GetACP() == 1252 || GetACP() == 932;
  struct TSample {
    std::string Name, Folder;
  };
  struct {
    const char* What;
    std::string Volume;  // empty: no volume file
    std::vector<TSample> Samples;
    std::vector<std::string> Files;  // relative to the target, "\" between levels
  } Cases[] = {
      {"backslashes would climb out", "", {{"..\\..\\..\\X", "..\\UP"}}, {".._UP\\.._.._.._X.wav"}},
      {"a colon would make a stream or a drive path",
       "C:",
       {{"A:B", "KIT:$DATA"}},
       {"C_\\KIT_$DATA\\A_B.wav"}},
      {"bars and control characters",
       "",
       {{"A|B\x07"
         "C",
         "K\x1fIT"}},
       {"K_IT\\A_B_C.wav"}},
      {"device names, in any case, with or without extension",
       "NUL",
       {{"CON", "aux"}, {"com1", ""}, {"LPT9", ""}, {"CONIN$", "PRN.X"}, {"conout$", ""}},
       {"NUL_\\aux_\\CON_.wav", "NUL_\\com1_.wav", "NUL_\\LPT9_.wav", "NUL_\\PRN_.X\\CONIN$_.wav",
        "NUL_\\conout$_.wav"}},
      {"names that are no devices",
       "",
       {{"CONSOLE", "COM10"}, {"XCON", ""}},
       {"COM10\\CONSOLE.wav", "XCON.wav"}},
      {"trailing dots would be dropped",
       "V.",
       {{"PADS.", "PADS."}, {"PADS", "PADS"}},
       {"V_\\PADS_\\PADS..wav", "V_\\PADS\\PADS.wav"}},
      {"names that differ only in case are one file",
       "",
       {{"Kick", "Drums"}, {"KICK", "Drums"}, {"kick", "Drums"}},
       {"Drums\\Kick.wav", "Drums\\KICK 2.wav", "Drums\\kick 3.wav"}},
      // The bytes of superscript digits in code page 1252, katakana in 932.
      {"superscript digits make device names", "",
       Superscripts ? std::vector<TSample>{{"COM\xb9", "lpt\xb2"}, {"LPT\xb3.X", ""}}
                    : std::vector<TSample>{},
       GetACP() == 1252
           ? std::vector<std::string>{"lpt\xc2\xb2_\\COM\xc2\xb9_.wav", "LPT\xc2\xb3_.X.wav"}
       : GetACP() == 932 ? std::vector<std::string>{"lpt\xef\xbd\xb2\\COM\xef\xbd\xb9.wav",
                                                    "LPT\xef\xbd\xb3.X.wav"}
                         : std::vector<std::string>{}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Source, Target;
    if (!Case.Volume.empty()) WriteBytes(Source / "F001", BuildVolumeFile(Case.Volume));
    int Number = 0;
    for (const TSample& Sample : Case.Samples)
      PutSample(Source / ("SMP_0001.00" + std::to_string(++Number)), Sample.Name, 100,
                Sample.Folder);
    auto Recording = std::make_unique<TRecordingTarget>();
    TRecordingTarget& Asked = *Recording;
    TCapturedRun Run;
    Run.State.Target = std::move(Recording);
    Run.Program({Source.Path(), Target.Path()});
    std::vector<std::string> Relative;
    for (const std::string& Path : Asked.Replaced) {
      // Without a folder name the path has "\\" as built: one level here.
      std::string Name;
      for (char C : Path.substr(Target.Path().size()))
        if (C != '\\' || (!Name.empty() && Name.back() != '\\')) Name += C;
      Relative.push_back(Name);
      // The long form is what the system gets: no level of it is changed
      // on the way (no dot dropped, no device or stream taken).
      EXPECT_EQ(SystemPath(Target.Path()) + L"\\" + WideText(Name), SystemPath(Path)) << Path;
    }
    EXPECT_EQ(Case.Files, Relative) << Run.Text();
    std::vector<std::string> Written = Case.Files;
    for (std::string& File : Written)
      for (char& C : File)
        if (C == '\\') C = '/';
    std::sort(Written.begin(), Written.end());
    EXPECT_EQ(Written, ListFiles(Target.Path()));
  }
}
// Letters of the code page beyond ASCII in names alike but for case: the
// second name is numbered, where without the fold it would meet the first
// one's file (or, after an earlier run, replace it).
TEST(OutputNames, NamesAlikeInUpperCaseAreOneName) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "the cases are those of code page 1252; this system's is " << GetACP();
  TScratchDir Source, Target;
  const char* Names[] = {"\xc9TUDE", "\xe9TUDE", "\x8a", "\x9a", "\x9f", "\xff", "\x8c", "\x9c"};
  for (int Number = 1; Number <= 8; ++Number)
    PutSample(Source / ("SMP_0001.00" + std::to_string(Number)), Names[Number - 1], 100 * Number);
  TCapturedRun Run;
  Run.Program({Source.Path(), Target.Path()});
  EXPECT_EQ(0, Run.State.ErrorFiles) << Run.Text();
  const std::vector<std::pair<std::string, size_t>> Files = {
      {"\xc3\x89TUDE.wav", 100},    // ÉTUDE
      {"\xc3\xa9TUDE 2.wav", 200},  // éTUDE
      {"\xc3\xbf 2.wav", 600},      // ÿ after Ÿ
      {"\xc5\x92.wav", 700},        // Œ
      {"\xc5\x93 2.wav", 800},      // œ
      {"\xc5\xa0.wav", 300},        // Š
      {"\xc5\xa1 2.wav", 400},      // š
      {"\xc5\xb8.wav", 500},        // Ÿ
  };
  std::vector<std::string> Expected;
  for (const auto& File : Files) Expected.push_back(File.first);
  ASSERT_EQ(Expected, ListFiles(Target.Path())) << Run.Text();
  for (const auto& File : Files)
    EXPECT_EQ(44 + File.second, ReadBytes(Target / File.first).size()) << File.first;
  // Full-width letters, which a double-byte code page holds, fold too.
  EXPECT_EQ(ClaimKey("C:\\x\\\xef\xbc\xa1.wav", TNameRules::Windows),
            ClaimKey("C:\\X\\\xef\xbd\x81.WAV", TNameRules::Windows));
}
#endif

}  // namespace
