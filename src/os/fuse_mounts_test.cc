// The name rules of FUSE mounts: their entries in /proc/self/mountinfo as
// real mounts wrote them, the boot sectors that decide for plain "fuse",
// and whole runs onto mounts of ntfs-3g, exfat-fuse and a pass-through.
#include "os/fuse_mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "os/mount_testing.h"
#include "sample/synth.h"
#include "testing.h"

namespace {

// Lines of /proc/self/mountinfo, each written by a real mount: ntfs-3g and
// exfat-fuse over loop devices, ntfs-3g on image files (one with a blank in
// its name), fusefat on an image file and over a loop device (with a blank
// in its mount point), and a pass-through of a folder written with
// python3-fusepy; then an ext4 root.
const char MountInfo[] =
    "50 32 7:0 / /tmp/fx/m1 rw,relatime - fuseblk /dev/loop0 "
    "rw,user_id=0,group_id=0,allow_other,blksize=4096\n"
    "51 32 7:1 / /tmp/fx/m2 rw,nosuid,nodev,relatime - fuseblk /dev/loop1 "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,blksize=4096\n"
    "52 32 0:44 / /tmp/fx/m3 ro,relatime - fuse /tmp/fx/ntfs.img "
    "ro,user_id=0,group_id=0,allow_other\n"
    "53 32 0:45 / /tmp/fx/m5 rw,nosuid,nodev,relatime - fuse.fusefat fusefat "
    "rw,user_id=0,group_id=0\n"
    "54 32 0:46 / /tmp/fx/m7 rw,nosuid,nodev,relatime - fuse /tmp/fx/src7 "
    "rw,user_id=0,group_id=0\n"
    "55 32 0:47 / /tmp/fx/m\\0408 rw,nosuid,nodev,relatime - fuse.fusefat fusefat "
    "rw,user_id=0,group_id=0\n"
    "57 32 0:48 / /tmp/fx/m10 ro,relatime - fuse /tmp/fx/n\\040tfs.img "
    "ro,user_id=0,group_id=0,allow_other\n"
    "32 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n";

// Other FUSE file systems as they list themselves, and a plain "fuse"
// mount named after its program.
const char OtherMounts[] =
    "60 32 0:50 / /home/me/server rw,nosuid,nodev,relatime shared:40 - fuse.sshfs "
    "me@host:/srv rw,user_id=1000,group_id=1000\n"
    "61 32 0:51 / /home/me/cloud rw,nosuid,nodev,relatime shared:41 - fuse.rclone remote: "
    "rw,user_id=1000,group_id=1000\n"
    "62 32 0:52 / /home/me/vault rw,nosuid,nodev,relatime shared:42 - fuse.gocryptfs "
    "/home/me/.vault rw,user_id=1000,group_id=1000,max_read=131072\n"
    "63 32 0:53 / /home/me/mirror rw,nosuid,nodev,relatime - fuse PassThrough "
    "rw,user_id=0,group_id=0\n"
    "64 32 7:5 / /media/disk rw,relatime - fuseblk.ext4 /dev/loop5 rw,user_id=0,group_id=0\n";

// A boot sector: 512 zero bytes with each field at its offset.
std::string Sector(const std::map<size_t, std::string>& Fields) {
  std::string Bytes(512, '\0');
  for (const auto& [Offset, Field] : Fields) Bytes.replace(Offset, Field.size(), Field);
  return Bytes;
}

const std::string Ntfs = Sector({{3, "NTFS    "}, {510, "\x55\xaa"}});

TEST(FuseMounts, EntriesOfRealMounts) {
  // The start of each source, as the system would read it.
  const std::map<std::string, std::string> Starts = {
      {"/tmp/fx/ntfs.img", Ntfs}, {"/tmp/fx/n tfs.img", Ntfs},
      {"/tmp/fx/src7", ""},                            // a folder: not read
      {"/home/me/.vault", Ntfs},  {"/dev/loop5", ""},  // ext4 has no boot sector
  };
  std::vector<std::string> Read;
  const TReadSourceStart ReadStart = [&](const std::string& Source) {
    Read.push_back(Source);
    const auto Found = Starts.find(Source);
    return Found == Starts.end() ? std::string() : Found->second;
  };
  const std::string Lines = std::string(MountInfo) + OtherMounts;
  struct {
    unsigned Major, Minor;
    std::string Type, Source;
    TNameRules Rules;
    bool SourceRead;
  } Cases[] = {
      {7, 0, "fuseblk", "/dev/loop0", TNameRules::Windows, false},
      {7, 1, "fuseblk", "/dev/loop1", TNameRules::Windows, false},
      {0, 44, "fuse", "/tmp/fx/ntfs.img", TNameRules::Windows, true},
      {0, 45, "fuse.fusefat", "fusefat", TNameRules::Windows, false},
      {0, 46, "fuse", "/tmp/fx/src7", TNameRules::Posix, true},
      {0, 47, "fuse.fusefat", "fusefat", TNameRules::Windows, false},
      {0, 48, "fuse", "/tmp/fx/n tfs.img", TNameRules::Windows, true},
      {254, 0, "ext4", "/dev/vda1", TNameRules::Posix, false},
      // Never by their source, though one is there to read.
      {0, 50, "fuse.sshfs", "me@host:/srv", TNameRules::Posix, false},
      {0, 51, "fuse.rclone", "remote:", TNameRules::Posix, false},
      {0, 52, "fuse.gocryptfs", "/home/me/.vault", TNameRules::Posix, false},
      // No path: not looked for in the current folder.
      {0, 53, "fuse", "PassThrough", TNameRules::Posix, false},
      {7, 5, "fuseblk.ext4", "/dev/loop5", TNameRules::Posix, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Major) + ":" + std::to_string(Case.Minor));
    TMountEntry Entry;
    ASSERT_TRUE(FindMount(Lines, Case.Major, Case.Minor, &Entry));
    EXPECT_EQ(Case.Type, Entry.Type);
    EXPECT_EQ(Case.Source, Entry.Source);
    Read.clear();
    EXPECT_EQ(Case.Rules, FuseMountRules(Entry, ReadStart));
    EXPECT_EQ(Case.SourceRead ? std::vector<std::string>{Case.Source} : std::vector<std::string>{},
              Read);
  }
  TMountEntry Entry;
  EXPECT_FALSE(FindMount(Lines, 0, 4, &Entry));  // not "0:44"
  EXPECT_FALSE(FindMount(Lines, 44, 0, &Entry));
  EXPECT_FALSE(FindMount("", 7, 0, &Entry));
  EXPECT_FALSE(FindMount("50 32 7:0 / /m rw\n", 7, 0, &Entry));  // no type
}

TEST(FuseMounts, BootSectors) {
  const std::string End = "\x55\xaa";
  struct {
    const char* What;
    std::string Bytes;
    bool Windows;
  } Cases[] = {
      {"NTFS", Ntfs, true},
      {"exFAT", Sector({{3, "EXFAT   "}, {510, End}}), true},
      {"FAT12", Sector({{38, "\x29"}, {54, "FAT12   "}, {510, End}}), true},
      {"FAT16", Sector({{38, "\x29"}, {54, "FAT16   "}, {510, End}}), true},
      {"FAT, its kind not named", Sector({{38, "\x28"}, {54, "FAT     "}, {510, End}}), true},
      {"FAT32", Sector({{66, "\x29"}, {82, "FAT32   "}, {510, End}}), true},
      {"nothing", Sector({}), false},
      {"FAT32 without its signature", Sector({{82, "FAT32   "}, {510, End}}), false},
      {"FAT16 without the end mark", Sector({{38, "\x29"}, {54, "FAT16   "}}), false},
      {"FAT32's name in FAT16's record", Sector({{38, "\x29"}, {82, "FAT32   "}, {510, End}}),
       false},
      {"NTFS one byte off", Sector({{4, "NTFS    "}, {510, End}}), false},
      {"cut short", Ntfs.substr(0, 511), false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Windows, IsWindowsBootSector(Case.Bytes)) << Case.What;
}

// The disc of every run: names that the rules change, names alike but for
// case, in ASCII and in UTF-8, and names in Latin-1.
void PutDisc(const TScratchDir& Source) {
  const char* Names[] = {"A:B",          "PIANO",     "Piano",  "\xc3\x89TUDE",
                         "\xc3\xa9TUDE", "\xe9t\xe9", "COM\xb9"};
  for (int Number = 1; Number <= 7; ++Number)
    WriteBytes(Source / ("SMP_" + std::to_string(Number)),
               BuildSampleFile(Tone(Names[Number - 1], 100 * Number)));
}

// The files each kind of rules gives the disc, and the data bytes each holds.
// The Windows rules write Latin-1 bytes (\xe9, a Latin-1 "é") as UTF-8,
// which NTFS and exFAT hold, and make "COM¹" a device's name.
const std::vector<std::pair<std::string, size_t>> WindowsFiles = {
    {"A_B.wav", 100},
    {"COM\xc2\xb9_.wav", 700},
    {"PIANO.wav", 200},
    {"Piano 2.wav", 300},
    {"\xc3\x89TUDE.wav", 400},
    {"\xc3\xa9TUDE 2.wav", 500},
    {"\xc3\xa9t\xc3\xa9.wav", 600},
};
const std::vector<std::pair<std::string, size_t>> PosixFiles = {
    {"A:B.wav", 100},       {"COM\xb9.wav", 700},      {"PIANO.wav", 200},
    {"Piano.wav", 300},     {"\xc3\x89TUDE.wav", 400}, {"\xc3\xa9TUDE.wav", 500},
    {"\xe9t\xe9.wav", 600},
};

// The program converting the disc onto real FUSE mounts, each of a file
// system made for the run in a scratch folder.
TEST(FuseMounts, ConversionsOntoRealMounts) {
  TOLVANE_NEED_FUSE();
  struct {
    const char* What;
    std::vector<std::string> Make;   // the command that makes the image, without it
    bool Loop;                       // mounted from a loop device over the image
    std::vector<std::string> Mount;  // the command, without source and mount point
    TNameRules Rules;
  } Cases[] = {
      {"ntfs-3g over a loop device",
       {"mkntfs", "--force", "--quick", "--quiet"},
       true,
       {"ntfs-3g"},
       TNameRules::Windows},
      {"exfat-fuse over a loop device",
       {"mkfs.exfat"},
       true,
       {"mount.exfat-fuse"},
       TNameRules::Windows},
      // Plain "fuse", told by the image's boot sector.
      {"ntfs-3g on an image file",
       {"mkntfs", "--force", "--quick", "--quiet"},
       false,
       {"ntfs-3g"},
       TNameRules::Windows},
      // Plain "fuse" too, with a folder of Linux's own files as its source.
      {"a pass-through of a folder",
       {},
       false,
       {"/usr/bin/python3", TOLVANE_SOURCE_DIR "/src/os/fuse_passthrough.py"},
       TNameRules::Posix},
  };
  TScratchDir Source;
  PutDisc(Source);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TScratchDir Scratch;
    const std::string Mounted = Scratch / "mounted";
    std::string Under = Scratch / "under";  // what the mount serves
    ASSERT_EQ(0, mkdir(Mounted.c_str(), 0755));
    if (Case.Make.empty()) {
      ASSERT_EQ(0, mkdir(Under.c_str(), 0755));
    } else {
      // A blank in the image's name, which mountinfo writes as "\040".
      Under = Scratch / "stick image.img";
      WriteBytes(Under, "");
      ASSERT_EQ(0, truncate(Under.c_str(), 16 << 20));
      std::vector<std::string> Make = Case.Make;
      Make.push_back(Under);
      std::string Output;
      ASSERT_TRUE(RunCommand(Make, &Output)) << Make[0] << ": " << Output;
    }
    std::unique_ptr<TLoopDevice> Loop;
    if (Case.Loop) {
      Loop = std::make_unique<TLoopDevice>(Under);
      ASSERT_NE("", Loop->Device) << Loop->Error;
    }
    std::vector<std::string> Mount = Case.Mount;
    Mount.insert(Mount.end(), {Loop ? Loop->Device : Under, Mounted});
    TFuseMount Fuse(Mount, Mounted, Case.Make.empty());
    ASSERT_EQ("", Fuse.Error);

    EXPECT_EQ(Case.Rules, OpenSystemTarget()->NameRules(Mounted + "/out/not yet"));
    const std::string Target = Mounted + "/out";
    TCapturedRun Run;
    Run.Program({Source.Path(), Target});
    EXPECT_EQ(0, Run.State.ErrorFiles) << Run.Text();
    const auto& Files = Case.Rules == TNameRules::Windows ? WindowsFiles : PosixFiles;
    std::vector<std::string> Names;
    for (const auto& File : Files) Names.push_back(File.first);
    EXPECT_EQ(Names, ListFiles(Target)) << Run.Text();
    for (const auto& File : Files)
      EXPECT_EQ(44 + File.second, ReadBytes(Target + "/" + File.first).size()) << File.first;
  }
}

}  // namespace
