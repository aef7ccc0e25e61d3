// Writes the seed corpora of the fuzz targets, built from synthetic tones
// as the tests build theirs:
//   DIR/sample/  inputs of the sample target: one file, or a stereo pair
//                joined by RightHalfMark;
//   DIR/disc/N/  small disc folders, the last with symbolic links of
//                every kind, which scripts/fuzz.sh turns into the images
//                that seed the image target;
//   DIR/image/   images written here: one whose Joliet directory claims
//                0xFFFFFFFF bytes, with data after it, raw images with
//                each sector's EDC and parity: of one session, with its
//                primary descriptor damaged (read through its Joliet
//                one), of two sessions (the second's descriptors whole or
//                damaged), and of audio, then data; cdrdao TOC files with
//                their data files, ECM files of images, and an image of
//                each format of the burning programs (NRG, MDS and its
//                MDF, CCD and its IMG, CDI) of two sessions (a
//                descriptor's data files follow it after the image
//                target's mark "#FILE#", and a data file given alone its
//                descriptor);
//   DIR/image-large/
//                images too large for the fuzzer's inputs, which
//                scripts/fuzz.sh runs once each within a time limit: a
//                directory of 160,000 files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "media/image_formats_testing.h"
#include "media/raw_sector.h"
#include "media/toc_ecm_testing.h"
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

// A symbolic link at Path to Target.
bool PutLink(const std::filesystem::path& Path, const std::string& Target) {
  std::error_code Failed;
  std::filesystem::create_directories(Path.parent_path(), Failed);
  std::filesystem::create_symlink(Target, Path, Failed);
  return !Failed;
}

// A disc of a volume-name file, mono and looped samples, a stereo pair in
// F-numbered files and a second volume in a subfolder; the last variant
// holds symbolic links besides: to a file (relative, up a level, from
// the root, through other links and through a link to a folder), to a
// folder, dangling, out of the disc, and loops.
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
  if (Variant > 1)
    for (const auto& [Link, Target] : std::vector<std::pair<std::string, std::string>>{
             {"LINKS/REL", "../SMP_0001.001"},
             {"LINKS/ABS", "/F007"},
             {"LINKS/CHAIN", "REL"},
             {"LINKS/TODIR", "../SUB"},
             {"LINKS/THROUGH", "TODIR/DEEPER/SMP_0002.001"},
             {"LINKS/DANGLING", "NOWHERE"},
             {"LINKS/OUT", "../../OUTSIDE"},
             {"LINKS/LOOP1", "LOOP2"},
             {"LINKS/LOOP2", "LOOP1"},
             {"SUB/DEEPER/UP", "../../F008"}})
      Ok = Ok && PutLink(Dir / Link, Target);
  return Ok;
}

// A volume written here, for seeds that no mastering tool makes: a
// primary tree and a Joliet tree of the same directories, ASCII names in
// both. Files of the same bytes share one extent, as a deduplicating tool
// writes them. No path tables: the reader does not read them.
struct TSeedFile {
  std::string Iso, Joliet, Bytes;
};
struct TSeedDir {
  std::string Iso, Joliet;
  std::vector<TSeedFile> Files;
  std::vector<TSeedDir> Dirs;
  // The length its record in the Joliet tree claims, when not its own.
  std::optional<uint32_t> JolietClaims;
};

constexpr size_t Block = 2048;
// A volume descriptor: type at 0, "CD001" and version 1 from 1, the escape
// sequences of a Joliet descriptor at 88, the volume space size at 80
// (both-endian), the volume set size at 120 and sequence number at 124
// and the block size at 128 (both-endian, 16 bits), the root directory's
// record at 156.
constexpr size_t EscapesAt = 88, SpaceSizeAt = 80, SetSizeAt = 120, SequenceAt = 124;
constexpr size_t BlockSizeAt = 128, RootRecordAt = 156;
// A directory record: length at 0, extent at 2 and data length at 10
// (both-endian), flags at 25, volume sequence number at 28 (both-endian,
// 16 bits), name length at 32, the name from 33, padded to an even length.
constexpr size_t ExtentAt = 2, LengthAt = 10, FlagsAt = 25, RecordSequenceAt = 28;
constexpr size_t NameLengthAt = 32, NameAt = 33;
constexpr char DirectoryFlag = 0x02;

void Both32(std::string* Bytes, size_t At, uint32_t Value) {
  for (int I = 0; I < 4; ++I) {
    (*Bytes)[At + I] = char(Value >> (8 * I));
    (*Bytes)[At + 7 - I] = char(Value >> (8 * I));
  }
}

void Both16(std::string* Bytes, size_t At, uint16_t Value) {
  (*Bytes)[At] = (*Bytes)[At + 3] = char(Value);
  (*Bytes)[At + 1] = (*Bytes)[At + 2] = char(Value >> 8);
}

std::string Record(uint32_t Extent, uint32_t Length, char Flags, const std::string& Id) {
  std::string Bytes(NameAt + Id.size() + (Id.size() % 2 == 0 ? 1 : 0), '\0');
  Bytes[0] = char(Bytes.size());
  Both32(&Bytes, ExtentAt, Extent);
  Both32(&Bytes, LengthAt, Length);
  Bytes[FlagsAt] = Flags;
  Both16(&Bytes, RecordSequenceAt, 1);
  Bytes[NameLengthAt] = char(Id.size());
  Bytes.replace(NameAt, Id.size(), Id);
  return Bytes;
}

std::string Ucs2(const std::string& Ascii) {
  std::string Bytes;
  for (char C : Ascii) Bytes += std::string(1, '\0') + C;
  return Bytes;
}

// A volume whose blocks are numbered from Base on, as a later session's
// are: its image holds its own blocks alone.
class TSeedVolume {
 public:
  explicit TSeedVolume(uint32_t Base = 0) : Base(Base) {}

  std::string Write(const TSeedDir& Root) {
    // Block 16 the primary descriptor, 17 the Joliet one, 18 the
    // terminator, then the files, then each tree's directories.
    Next = 19;
    PlaceFiles(Root);
    for (int Tree = 0; Tree < 2; ++Tree) PlaceDirs(Root, Tree);
    Image.assign(size_t(Next) * Block, '\0');
    for (const auto& [Bytes, At] : Data) Image.replace(size_t(At) * Block, Bytes.size(), Bytes);
    for (int Tree = 0; Tree < 2; ++Tree) {
      WriteDirs(Root, Root, Tree);
      std::string Descriptor(Block, '\0');
      Descriptor[0] = char(Tree == 0 ? 1 : 2);
      Descriptor.replace(1, 6, std::string("CD001\x01", 6));
      if (Tree == 1) Descriptor.replace(EscapesAt, 3, "%/E");
      Both32(&Descriptor, SpaceSizeAt, Base + Next);
      Both16(&Descriptor, SetSizeAt, 1);
      Both16(&Descriptor, SequenceAt, 1);
      Both16(&Descriptor, BlockSizeAt, uint16_t(Block));
      const std::string RootRecord =
          Record(Base + Places.at({&Root, Tree}).first, Places.at({&Root, Tree}).second,
                 DirectoryFlag, std::string(1, '\0'));
      Descriptor.replace(RootRecordAt, RootRecord.size(), RootRecord);
      Image.replace((16 + size_t(Tree)) * Block, Block, Descriptor);
    }
    Image.replace(18 * Block, 7,
                  std::string("\xFF"
                              "CD001\x01",
                              7));
    return Image;
  }

 private:
  static uint32_t Blocks(size_t Bytes) { return uint32_t((Bytes + Block - 1) / Block); }

  void PlaceFiles(const TSeedDir& Dir) {
    for (const TSeedFile& File : Dir.Files)
      if (Data.emplace(File.Bytes, Next).second)
        Next += std::max<uint32_t>(1, Blocks(File.Bytes.size()));
    for (const TSeedDir& Sub : Dir.Dirs) PlaceFiles(Sub);
  }

  // The records of Dir's children in Tree, before their extents are known.
  std::vector<std::string> Names(const TSeedDir& Dir, int Tree) const {
    std::vector<std::string> Ids;
    for (const TSeedFile& File : Dir.Files)
      Ids.push_back(Tree == 0 ? File.Iso + ";1" : Ucs2(File.Joliet));
    for (const TSeedDir& Sub : Dir.Dirs) Ids.push_back(Tree == 0 ? Sub.Iso : Ucs2(Sub.Joliet));
    return Ids;
  }

  // Packs records into blocks: a record never crosses a block's end.
  static std::string Pack(const std::vector<std::string>& Records) {
    std::string Bytes;
    for (const std::string& R : Records) {
      if (Bytes.size() % Block + R.size() > Block) Bytes.resize(Blocks(Bytes.size()) * Block, '\0');
      Bytes += R;
    }
    Bytes.resize(Blocks(Bytes.size()) * Block, '\0');
    return Bytes;
  }

  void PlaceDirs(const TSeedDir& Dir, int Tree) {
    std::vector<std::string> Records = {Record(0, 0, 0, std::string(1, '\0')),
                                        Record(0, 0, 0, std::string(1, '\1'))};
    for (const std::string& Id : Names(Dir, Tree)) Records.push_back(Record(0, 0, 0, Id));
    const uint32_t Length = uint32_t(Pack(Records).size());
    Places[{&Dir, Tree}] = {Next, Length};
    Next += Blocks(Length);
    for (const TSeedDir& Sub : Dir.Dirs) PlaceDirs(Sub, Tree);
  }

  void WriteDirs(const TSeedDir& Dir, const TSeedDir& Parent, int Tree) {
    const auto [At, Length] = Places.at({&Dir, Tree});
    const auto [ParentAt, ParentLength] = Places.at({&Parent, Tree});
    std::vector<std::string> Records = {
        Record(Base + At, Length, DirectoryFlag, std::string(1, '\0')),
        Record(Base + ParentAt, ParentLength, DirectoryFlag, std::string(1, '\1'))};
    const std::vector<std::string> Ids = Names(Dir, Tree);
    size_t Id = 0;
    for (const TSeedFile& File : Dir.Files)
      Records.push_back(
          Record(Base + Data.at(File.Bytes), uint32_t(File.Bytes.size()), 0, Ids[Id++]));
    for (const TSeedDir& Sub : Dir.Dirs) {
      const auto [SubAt, SubLength] = Places.at({&Sub, Tree});
      const uint32_t Claimed = Tree == 1 && Sub.JolietClaims ? *Sub.JolietClaims : SubLength;
      Records.push_back(Record(Base + SubAt, Claimed, DirectoryFlag, Ids[Id++]));
    }
    const std::string Bytes = Pack(Records);
    Image.replace(size_t(At) * Block, Bytes.size(), Bytes);
    for (const TSeedDir& Sub : Dir.Dirs) WriteDirs(Sub, Dir, Tree);
  }

  uint32_t Base = 0;
  uint32_t Next = 0;
  std::map<std::string, uint32_t> Data;  // the first block of each file's bytes
  std::map<std::pair<const TSeedDir*, int>, std::pair<uint32_t, uint32_t>> Places;
  std::string Image;
};

// The seed disc's second variant in both trees, its blocks numbered from
// Base on; its Joliet directory SUB claims SubClaims bytes when given.
std::string SeedVolume(std::optional<uint32_t> SubClaims, uint32_t Base = 0) {
  TSynthSample Looped = KitTone("LOOP", 200);
  Looped.LoopFlag = 1;
  Looped.LoopLength = 100;
  TSeedDir Deeper{"DEEPER",
                  "Deeper",
                  {{"SMP_0002.001", "SMP_0002.001", BuildSampleFile(KitTone("DEEP", 100))}},
                  {},
                  std::nullopt};
  TSeedDir Sub{"SUB", "Sub", {{"F002", "F002", BuildVolumeFile("SECOND")}}, {Deeper}, SubClaims};
  TSeedDir Root{"",
                "",
                {{"F001", "F001", BuildVolumeFile("SEED VOLUME")},
                 {"F007", "F007", BuildSampleFile(KitTone("PAIR          -L", 150))},
                 {"F008", "F008", BuildSampleFile(KitTone("PAIR          -R", 150))},
                 {"SMP_0001.001", "SMP_0001.001", BuildSampleFile(Looped)}},
                {Sub},
                std::nullopt};
  return TSeedVolume(Base).Write(Root);
}

// The seed volume with its Joliet directory SUB claiming 0xFFFFFFFF
// bytes, with a quarter megabyte of noise after the volume where such a
// claim would lead a reader that believed it.
std::string HugeJolietDirectory() {
  std::string Image = SeedVolume(0xFFFFFFFF);
  std::mt19937 Random(18);
  for (int I = 0; I < (1 << 18); ++I) Image += char(Random());
  return Image;
}

// Volume as a raw image given alone, each block a 2352-byte sector of
// Kind (mode 1, or mode 2 form 1) with its real EDC and parity, so that
// the fuzzer's changes meet the sector check and its correction; its
// first sector at the disc's block Base. The user data of the blocks
// Damaged are overwritten after their checks are made: more than the
// parity can mend.
std::string RawImage(const std::string& Volume, TRawSectorKind Kind, uint32_t Base = 0,
                     const std::vector<size_t>& Damaged = {}) {
  const bool Mode2 = Kind == TRawSectorKind::Mode2;
  std::string Raw;
  for (size_t At = 0; At < Volume.size(); At += Block) {
    uint8_t Frame[RawSectorSize] = {};
    std::memcpy(Frame, SyncPattern, SyncSize);
    const unsigned Address = Base + unsigned(At / Block) + 150;  // after the pregap
    const unsigned Bcd[3] = {Address / 75 / 60, Address / 75 % 60, Address % 75};
    for (int I = 0; I < 3; ++I)
      Frame[HeaderAddressOffset + I] = uint8_t(Bcd[I] / 10 << 4 | Bcd[I] % 10);
    Frame[ModeByteOffset] = Mode2 ? 2 : 1;
    if (Mode2) Frame[SubmodeOffset] = Frame[SubmodeOffset + SubheaderCopySize] = 0x08;  // data
    const size_t Data = Mode2 ? Mode2DataOffset : Mode1DataOffset;
    std::memcpy(Frame + Data, Volume.data() + At, std::min(Block, Volume.size() - At));
    EncodeRawSector(Frame, Kind);
    if (std::find(Damaged.begin(), Damaged.end(), At / Block) != Damaged.end())
      std::memset(Frame + Data, 0x33, Block);
    Raw.append(reinterpret_cast<const char*>(Frame), RawSectorSize);
  }
  return Raw;
}

// A disc of two sessions as a raw BIN given alone, each the seed volume,
// the second's blocks numbered from where it lies on the disc (the gap
// between sessions is in no BIN); the second session's blocks Damaged
// damaged beyond their parity (16 its primary descriptor, 17 its Joliet
// one).
std::string TwoSessions(const std::vector<size_t>& Damaged) {
  const std::string First = SeedVolume({});
  const uint32_t Later = uint32_t(First.size() / Block) + 11400;
  return RawImage(First, TRawSectorKind::Mode1) +
         RawImage(SeedVolume({}, Later), TRawSectorKind::Mode1, Later, Damaged);
}

// An Enhanced CD's BIN without its sheet: four seconds of audio sectors
// (no sync pattern), then the data of the session after them.
std::string AudioThenData() {
  constexpr uint32_t AudioSectors = 300, Later = AudioSectors + 11400;
  return std::string(AudioSectors * RawSectorSize, '\x55') +
         RawImage(SeedVolume({}, Later), TRawSectorKind::Mode1, Later);
}

// Volume's raw mode 2 sectors without their sync pattern and header.
std::string HeaderlessImage(const std::string& Volume) {
  const std::string Raw = RawImage(Volume, TRawSectorKind::Mode2);
  std::string Sectors;
  for (size_t At = 0; At < Raw.size(); At += RawSectorSize)
    Sectors += Raw.substr(At + Mode2SectorStart, Mode2SectorSize);
  return Sectors;
}

// A descriptor and the files it names, as one input of the image target.
std::string WithFiles(const TTocImage& Image) {
  std::string Input = Image.Toc;
  for (const auto& [Name, Bytes] : Image.Files) Input += "#FILE#" + Name + "\n" + Bytes;
  return Input;
}

// TOC files of the seed volume: of raw mode 1 sectors; of mode 2 sectors
// of 2336 bytes with subchannel, after an audio track; of the user data
// alone after a pregap, at an offset, in two files.
std::vector<std::pair<std::string, std::string>> TocSeeds(const std::string& Volume) {
  TTocOptions Raw;
  Raw.Mode = "MODE1_RAW";
  TTocOptions Mode2;
  Mode2.Mode = "MODE2";
  Mode2.Subchannel = "RW";
  Mode2.AudioFirst = true;
  TTocOptions Cooked;
  Cooked.Pregap = Cooked.Offset = Cooked.Split = true;
  return {{"mode1-raw.toc", WithFiles(MakeTocImage(RawImage(Volume, TRawSectorKind::Mode1), Raw))},
          {"mode2.toc", WithFiles(MakeTocImage(HeaderlessImage(Volume), Mode2))},
          {"mode1-split.toc", WithFiles(MakeTocImage(Volume, Cooked))}};
}

// ECM files of the seed volume: as an ISO image and as raw mode 1 and
// mode 2 images, and a CUE sheet beside the ECM file of its BIN.
std::vector<std::pair<std::string, std::string>> EcmSeeds(const std::string& Volume) {
  const std::string Mode2 = EncodeEcm(RawImage(Volume, TRawSectorKind::Mode2));
  return {{"iso.ecm", EncodeEcm(Volume)},
          {"mode1.bin.ecm", EncodeEcm(RawImage(Volume, TRawSectorKind::Mode1))},
          {"mode2.bin.ecm", Mode2},
          {"sheet-of-ecm.cue",
           "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
           "#FILE#disc.bin.ecm\n" +
               Mode2}};
}

// One directory of Count files in both trees, all of the same bytes (no
// sample), their primary and Joliet names unlike.
std::string LargeDirectory(size_t Count) {
  TSeedDir Root;
  Root.Files.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    char Iso[16], Joliet[24];
    std::snprintf(Iso, sizeof Iso, "F%07zu.TXT", I);
    std::snprintf(Joliet, sizeof Joliet, "File %06zu.txt", I);
    Root.Files.push_back({Iso, Joliet, "no sample here\n"});
  }
  return TSeedVolume().Write(Root);
}

// The seed volume, and again a session later, in each format of the
// burning programs, as an input of the image target: a descriptor with
// its data file after the mark, and a data file given alone (the image's
// name) with the descriptor that names it.
std::vector<std::pair<std::string, std::string>> FormatSeeds(const std::string& Volume) {
  auto Disc = [&](const TTrackFormat& Format) {
    return TFixtureDisc{{DataTrack(Volume, Format)},
                        {DataTrack(Volume, Format, uint32_t(Volume.size() / Block) + 11400)}};
  };
  auto Beside = [](const TFixtureImage& Image, size_t Given, size_t Other) {
    return FixtureBytes(Image[Given]) + "#FILE#" + Image[Other].Name + "\n" +
           FixtureBytes(Image[Other]);
  };
  const TTrackFormat Mode2Subchannel = WithSubchannel(RawMode2, FullSubchannelSize);
  const TFixtureImage Mds = MakeMds(Disc(Mode2Subchannel)), Ccd = MakeCcd(Disc(RawMode1));
  TFixtureImage NamingTheImage = Mds;
  std::string& Name = NamingTheImage[0].Pieces.back().Bytes;
  Name.replace(Name.rfind("*.mdf"), 5, "disc.iso");
  return {
      {"nrg-dao.nrg",
       FixtureBytes(MakeNrg(Disc(RawMode1), TNrgWriting::DiscAtOnce, TNrgFooter::Ner5)[0])},
      {"nrg-tao-old.nrg",
       FixtureBytes(MakeNrg(Disc(CookedMode1), TNrgWriting::TrackAtOnce, TNrgFooter::Nero)[0])},
      {"cdi-v2.cdi", FixtureBytes(MakeCdi(Disc(CookedMode1), TCdiVersion::Two)[0])},
      {"cdi-v3.5.cdi", FixtureBytes(MakeCdi(Disc(RawMode2), TCdiVersion::ThreeAndHalf)[0])},
      {"mds-mdf", Beside(Mds, 0, 1)},
      {"mdf-mds", Beside(NamingTheImage, 1, 0)},
      {"ccd-img", Beside(Ccd, 0, 1)},
  };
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
  for (int Variant = 0; Variant < 3; ++Variant)
    Ok = WriteDisc(Dir / "disc" / std::to_string(Variant), Variant) && Ok;
  Ok = Put(Dir / "image" / "joliet-ffffffff.iso", HugeJolietDirectory()) && Ok;
  Ok = Put(Dir / "image" / "mode1.bin", RawImage(SeedVolume({}), TRawSectorKind::Mode1)) && Ok;
  Ok = Put(Dir / "image" / "mode2.bin", RawImage(SeedVolume({}), TRawSectorKind::Mode2)) && Ok;
  Ok = Put(Dir / "image" / "primary-lost.bin",
           RawImage(SeedVolume({}), TRawSectorKind::Mode1, 0, {16})) &&
       Ok;
  Ok = Put(Dir / "image" / "two-sessions.bin", TwoSessions({})) && Ok;
  Ok = Put(Dir / "image" / "two-sessions-last-lost.bin", TwoSessions({16, 17})) && Ok;
  Ok = Put(Dir / "image" / "audio-then-data.bin", AudioThenData()) && Ok;
  for (const auto& Seeds :
       {TocSeeds(SeedVolume({})), EcmSeeds(SeedVolume({})), FormatSeeds(SeedVolume({}))})
    for (const auto& [Name, Bytes] : Seeds) Ok = Put(Dir / "image" / Name, Bytes) && Ok;
  Ok = Put(Dir / "image-large" / "directory-160000.iso", LargeDirectory(160000)) && Ok;
  if (!Ok) {
    std::fprintf(stderr, "tolvane_fuzz_seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
