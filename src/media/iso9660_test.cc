#include "media/iso9660.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Writes Value at At in both byte orders, little-endian first, as ISO-9660
// stores its 32-bit numbers.
void PutBoth32(TBytes* Block, size_t At, uint32_t Value) {
  for (int I = 0; I < 4; ++I) {
    (*Block)[At + I] = uint8_t(Value >> (8 * I));
    (*Block)[At + 7 - I] = uint8_t(Value >> (8 * I));
  }
}

// A directory record: length, extent, data length, flags, the name and,
// after the padding byte of an even-length name, the system use area.
TBytes Record(const std::string& Name, uint32_t Block, uint32_t Length, uint8_t Flags = 0,
              const std::string& SystemUse = "") {
  const size_t Padding = Name.size() % 2 == 0 ? 1 : 0;
  TBytes Raw(33 + Name.size() + Padding + SystemUse.size(), 0);
  Raw[0] = uint8_t(Raw.size());
  PutBoth32(&Raw, 2, Block);
  PutBoth32(&Raw, 10, Length);
  Raw[25] = Flags;
  Raw[32] = uint8_t(Name.size());
  std::copy(Name.begin(), Name.end(), Raw.begin() + 33);
  std::copy(SystemUse.begin(), SystemUse.end(), Raw.begin() + 33 + Name.size() + Padding);
  return Raw;
}

TBytes Join(const std::vector<TBytes>& Parts) {
  TBytes All;
  for (const TBytes& Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

struct TSeen {
  std::string Name;
  uint32_t Block;
  uint32_t Length;
  uint8_t Flags;
  std::string SystemUse;
  bool operator==(const TSeen& Other) const {
    return Name == Other.Name && Block == Other.Block && Length == Other.Length &&
           Flags == Other.Flags && SystemUse == Other.SystemUse;
  }
};

std::ostream& operator<<(std::ostream& Out, const TSeen& Seen) {
  return Out << '"' << Seen.Name << "\" " << Seen.Block << '+' << Seen.Length << " flags "
             << int(Seen.Flags) << " use " << Seen.SystemUse.size();
}

// The records of Directory, and in *Parsed whether every one parsed.
std::vector<TSeen> Records(const TBytes& Directory, bool* Parsed = nullptr) {
  std::vector<TSeen> Seen;
  const bool All =
      ForEachRecord(Directory.data(), Directory.size(), [&Seen](const TDirectoryRecord& R) {
        Seen.push_back(
            {std::string(reinterpret_cast<const char*>(R.Name), R.NameLength), R.Extent.Block,
             R.Extent.Length, R.Flags,
             std::string(reinterpret_cast<const char*>(R.SystemUse), R.SystemUseLength)});
      });
  if (Parsed) *Parsed = All;
  return Seen;
}

TEST(Iso9660Test, VolumeDescriptors) {
  auto Descriptor = [](uint8_t Type, const std::string& Escape, uint8_t Version = 1) {
    TBytes Block(IsoBlockSize, 0);
    Block[0] = Type;
    std::copy_n("CD001", 5, Block.begin() + 1);
    Block[6] = Version;
    for (int I = 0; I < 4; ++I) Block[80 + I] = uint8_t(0x1234 >> (8 * I));  // volume blocks
    std::copy(Escape.begin(), Escape.end(), Block.begin() + 88);
    const TBytes Root = Record(std::string(1, '\0'), 23, 4096, DirectoryFlag);
    std::copy(Root.begin(), Root.end(), Block.begin() + 156);
    return Block;
  };
  struct TCase {
    const char* Label;
    TBytes Block;
    std::optional<TDescriptorType> Type;  // none: no descriptor at all
    bool Joliet;
    bool Enhanced = false;
  };
  TBytes NoId = Descriptor(1, "");
  NoId[5] = '2';
  const TCase Cases[] = {
      {"primary", Descriptor(1, ""), TDescriptorType::Primary, false},
      {"Joliet level 1", Descriptor(2, "%/@"), TDescriptorType::Supplementary, true},
      {"Joliet level 2", Descriptor(2, "%/C"), TDescriptorType::Supplementary, true},
      {"Joliet level 3", Descriptor(2, "%/E"), TDescriptorType::Supplementary, true},
      {"supplementary, not Joliet", Descriptor(2, "%/F"), TDescriptorType::Supplementary, false},
      {"enhanced (ISO 9660:1999)", Descriptor(2, "", 2), TDescriptorType::Supplementary, false,
       true},
      {"Joliet of version 2", Descriptor(2, "%/E", 2), TDescriptorType::Supplementary, true},
      {"a primary one of version 2", Descriptor(1, "", 2), TDescriptorType::Primary, false},
      {"Joliet's sequence in a primary one", Descriptor(1, "%/E"), TDescriptorType::Primary, false},
      {"boot record", Descriptor(0, ""), TDescriptorType::BootRecord, false},
      {"terminator", Descriptor(255, ""), TDescriptorType::Terminator, false},
      {"no standard identifier", NoId, std::nullopt, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::optional<TVolumeDescriptor> Parsed = ParseVolumeDescriptor(Case.Block.data());
    ASSERT_EQ(Parsed.has_value(), Case.Type.has_value());
    if (!Parsed) continue;
    EXPECT_EQ(Parsed->Type, *Case.Type);
    EXPECT_EQ(Parsed->Joliet, Case.Joliet);
    EXPECT_EQ(Parsed->Enhanced, Case.Enhanced);
    if (Parsed->Type == TDescriptorType::Primary ||
        Parsed->Type == TDescriptorType::Supplementary) {
      EXPECT_EQ(Parsed->Root.Block, 23u);
      EXPECT_EQ(Parsed->Root.Length, 4096u);
      EXPECT_EQ(Parsed->VolumeBytes, 0x1234u * 2048);
    }
  }
}

// Records are read block by block: a zero length ends a block's records,
// and a record that does not fit its block, whose name does not fit the
// record, or whose two byte orders disagree, is damage, passed over
// without losing the records after it.
TEST(Iso9660Test, DirectoryRecords) {
  const TBytes Self = Record(std::string(1, '\0'), 20, 2048, DirectoryFlag);
  const TBytes File = Record("F001.;1", 30, 16);
  const TBytes Dir = Record("VOL1", 31, 2048, DirectoryFlag, "RR\x05\x01\x81");
  auto Pad = [](TBytes Bytes, size_t Size) {
    Bytes.resize(Size, 0);
    return Bytes;
  };
  TBytes NameTooLong = File;
  NameTooLong[32] = 40;
  TBytes TooShort = File;
  TooShort[0] = 33;
  TBytes NoName = Record("", 30, 16);
  TBytes ExtentsDisagree = File, LengthsDisagree = File;
  ExtentsDisagree[9] = 1;    // the big-endian extent
  LengthsDisagree[10] = 17;  // the little-endian data length
  // Records that fill the first block up to 20 bytes before its end.
  TBytes Filler;
  std::vector<TSeen> SeenFiller;
  for (int I = 0; I < 8; ++I) {
    const std::string Name(I < 7 ? 221 : 183, char('A' + I));
    const TBytes Raw = Record(Name, 40 + I, 1);
    Filler.insert(Filler.end(), Raw.begin(), Raw.end());
    SeenFiller.push_back({Name, uint32_t(40 + I), 1, 0, ""});
  }
  ASSERT_EQ(Self.size() + Filler.size(), IsoBlockSize - 20);
  const TSeen SeenSelf{std::string(1, '\0'), 20, 2048, DirectoryFlag, ""};
  const TSeen SeenFile{"F001.;1", 30, 16, 0, ""};
  const TSeen SeenDir{"VOL1", 31, 2048, DirectoryFlag, "RR\x05\x01\x81"};
  struct TCase {
    const char* Label;
    TBytes Directory;
    std::vector<TSeen> Expected;
    bool Parsed = true;
  };
  const TCase Cases[] = {
      {"records in a row", Join({Self, File, Dir}), {SeenSelf, SeenFile, SeenDir}},
      {"zero padding ends the block's records",
       Join({Pad(Join({Self, File}), IsoBlockSize), Dir}),
       {SeenSelf, SeenFile, SeenDir}},
      {"a record across the block boundary",
       Join({Self, Filler, TBytes(File.begin(), File.begin() + 20), Dir}),
       [&] {
         std::vector<TSeen> Seen = {SeenSelf};
         Seen.insert(Seen.end(), SeenFiller.begin(), SeenFiller.end());
         Seen.push_back(SeenDir);
         return Seen;
       }(),
       false},
      {"a name longer than its record", Join({Self, NameTooLong, Dir}), {SeenSelf, SeenDir}, false},
      {"a record shorter than the smallest",
       Join({Self, TooShort, Dir}),
       {SeenSelf, SeenDir},
       false},
      {"a record without a name", Join({Self, NoName, Dir}), {SeenSelf, SeenDir}, false},
      {"extents that disagree", Join({Self, ExtentsDisagree, Dir}), {SeenSelf, SeenDir}, false},
      {"lengths that disagree",
       Join({Self, LengthsDisagree, Dir, File}),
       {SeenSelf, SeenDir, SeenFile},
       false},
      {"a record's length set to zero inside the block",
       [&] {
         TBytes Zeroed = Join({Self, File, Dir});
         Zeroed[Self.size()] = 0;
         return Zeroed;
       }(),
       {SeenSelf, SeenDir},
       false},
      {"bytes after the padding that are no record",
       Join({Self, File, TBytes(3, 0), TBytes(40, 0x41)}),
       {SeenSelf, SeenFile}},
      {"damage in one block, the next read",
       Join({Pad(Join({Self, LengthsDisagree}), IsoBlockSize), Dir}),
       {SeenSelf, SeenDir},
       false},
      {"bytes that end inside a record", TBytes(Dir.begin(), Dir.end() - 1), {}, false},
      {"no bytes", {}, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    bool Parsed = !Case.Parsed;
    EXPECT_EQ(Records(Case.Directory, &Parsed), Case.Expected);
    EXPECT_EQ(Parsed, Case.Parsed);
  }
  // What a record's flags and its two special names say.
  ForEachRecord(Self.data(), Self.size(), [](const TDirectoryRecord& R) {
    EXPECT_TRUE(R.IsSelf());
    EXPECT_FALSE(R.IsParent());
  });
  const TBytes Parent = Record("\x01", 19, 2048, DirectoryFlag);
  ForEachRecord(Parent.data(), Parent.size(),
                [](const TDirectoryRecord& R) { EXPECT_TRUE(R.IsParent()); });
  TBytes Interleaved = File;
  Interleaved[26] = 1;
  ForEachRecord(Interleaved.data(), Interleaved.size(),
                [](const TDirectoryRecord& R) { EXPECT_TRUE(R.Interleaved); });
}

// A Joliet name becomes UTF-8, on Windows too: whatever the ANSI code page,
// no two names become one.
TEST(Iso9660Test, JolietNamesAsUtf8) {
  struct TCase {
    const char* Label;
    std::string Ucs2;  // big-endian
    std::string Utf8;
  };
  // clang-format off
  const TCase Cases[] = {
      {"ASCII", std::string("\0P\0i\0a\0n\0o", 10), "Piano"},
      {"Latin-1", std::string("\0F\0l\0\xFC\0g\0e\0l", 12), "Fl\xC3\xBCgel"},
      {"three bytes", std::string("\x65\xE5\x67\x2C", 4), "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"beyond code page 1252", std::string("\x4E\x2D\x56\xFD", 4),
       "\xE4\xB8\xAD\xE5\x9B\xBD"},
      {"no look-alike", std::string("\x01\x41\0O\0D\0Z", 8), "\xC5\x81ODZ"},
      {"a surrogate pair", std::string("\xD8\x3C\xDF\xB9", 4), "\xF0\x9F\x8E\xB9"},
      {"a high surrogate alone", std::string("\xD8\x3C\0A", 4), "\xEF\xBF\xBD" "A"},
      {"a low surrogate alone", std::string("\xDF\xB9\0A", 4), "\xEF\xBF\xBD" "A"},
      {"a high surrogate at the end", std::string("\0A\xD8\x3C", 4), "A\xEF\xBF\xBD"},
      {"a trailing odd byte", std::string("\0A\0", 3), "A"},
      {"a zero character", std::string("\0A\0\0", 4), std::string("A\0", 2)},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(JolietText(reinterpret_cast<const uint8_t*>(Case.Ucs2.data()), Case.Ucs2.size()),
              Case.Utf8);
  }
}

// The three names of a record: the primary name loses its version and the
// dot of a name without extension, the Joliet name a final ";1" only, the
// Rock Ridge name nothing; in each a separator or zero byte becomes "_".
TEST(Iso9660Test, PrimaryJolietAndRockRidgeNames) {
  struct TCase {
    std::string Stored;
    bool Joliet;
    std::string Identifier, Name;
  };
  // clang-format off
  const TCase Cases[] = {
      {"F001;1", false, "F001;1", "F001"},
      {"SMP_0012.009;1", false, "SMP_0012.009;1", "SMP_0012.009"},
      {"NOEXT.;1", false, "NOEXT.;1", "NOEXT"},
      {"NOEXT.", false, "NOEXT.", "NOEXT"},
      {"F01.;2", false, "F01.;2", "F01"},
      {"lower.case", false, "lower.case", "lower.case"},
      {"A;B", false, "A;B", "A;B"},  // no version: not digits
      {"A;", false, "A;", "A"},
      {"A/B", false, "A_B", "A_B"},
      {std::string("A\0B", 3), false, "A_B", "A_B"},
      {std::string("\0G\0r\0a\0n\0d\0;\0" "1", 14), true, "Grand;1", "Grand"},
      {std::string("\0F\0\x30\0\x31\0.\0;\0" "1", 12), true, "F01.;1", "F01."},
      {std::string("\0F\0\x30\0\x31\0.", 8), true, "F01.", "F01."},
      {std::string("\0x\0;\0" "2", 6), true, "x;2", "x;2"},
      {std::string("\0.\0h\0i\0d\0d\0e\0n", 14), true, ".hidden", ".hidden"},
      {std::string("\0a\0/\0b", 6), true, "a_b", "a_b"},
  };
  // clang-format on
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Identifier);
    const TBytes Raw = Record(Case.Stored, 30, 1);
    ForEachRecord(Raw.data(), Raw.size(), [&Case](const TDirectoryRecord& R) {
      const std::string Identifier = StoredIdentifier(R, Case.Joliet);
      EXPECT_EQ(Identifier, Case.Identifier);
      EXPECT_EQ(Case.Joliet ? JolietName(Identifier) : IsoName(Identifier), Case.Name);
    });
  }
  EXPECT_EQ(RockRidgeName("F01."), "F01.");
  EXPECT_EQ(RockRidgeName("f001;1"), "f001;1");
  EXPECT_EQ(RockRidgeName(std::string("a/b\0c", 5)), "a_b_c");
}

TEST(Iso9660Test, XaForm2Files) {
  // The XA record: group and user ids, attributes, "XA", file number,
  // five reserved bytes.
  auto Xa = [](uint8_t High, uint8_t Low, const char* Signature = "XA") {
    return std::string("\0\0\0\0", 4) + char(High) + char(Low) + Signature + std::string(6, '\0');
  };
  struct TCase {
    const char* Label;
    std::string SystemUse;
    bool Form2;
  };
  const TCase Cases[] = {
      {"form 1", Xa(0x08, 0x00), false},
      {"form 2", Xa(0x10, 0x00), true},
      {"interleaved", Xa(0x28, 0x00), true},
      {"CD audio", Xa(0x40, 0x00), true},
      {"no signature", Xa(0x10, 0x00, "RR"), false},
      {"area too short", Xa(0x10, 0x00).substr(0, 13), false},
      {"no area", "", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const TBytes Raw = Record("TRACK.XA;1", 30, 2048, 0, Case.SystemUse);
    ForEachRecord(Raw.data(), Raw.size(),
                  [&Case](const TDirectoryRecord& R) { EXPECT_EQ(IsXaForm2(R), Case.Form2); });
  }
}

// Rock Ridge's names and relocation entries and the protocol's own: where
// the entries start, where they continue, where they end.
TEST(Iso9660Test, SuspEntries) {
  const std::string Sp("SP\x07\x01\xBE\xEF\x00", 7);
  const std::string Cl("CL\x0C\x01\x19\0\0\0\0\0\0\x19", 12);
  const std::string Pl("PL\x0C\x01\x17\0\0\0\0\0\0\x17", 12);
  const std::string Re("RE\x04\x01", 4);
  const std::string Ce(
      "CE\x1C\x01"
      "\x2A\0\0\0\0\0\0\x2A"
      "\x10\0\0\0\0\0\0\x10"
      "\xED\0\0\0\0\0\0\xED",
      28);
  // clang-format off
  const std::string Nm("NM\x09\x01\x00" "d8_x", 9);
  // clang-format on
  const std::string St("ST\x04\x01", 4);
  struct TCase {
    const char* Label;
    std::string Area;
    std::optional<uint32_t> ChildLink, ParentLink;
    bool Relocated;
    std::optional<uint32_t> ContinuationBlock;
    std::optional<std::string> Name = "d8_x";
  };
  const TCase Cases[] = {
      {"a link to a moved directory", Nm + Cl, 0x19, std::nullopt, false, std::nullopt},
      {"a moved directory's parent", Pl, std::nullopt, 0x17, false, std::nullopt, std::nullopt},
      {"a moved directory", Nm + Re, std::nullopt, std::nullopt, true, std::nullopt},
      {"a continuation", Nm + Ce, std::nullopt, std::nullopt, false, 0x2A},
      {"entries after the terminator", St + Cl, std::nullopt, std::nullopt, false, std::nullopt,
       std::nullopt},
      {"an entry longer than the area", Re + Cl.substr(0, 11), std::nullopt, std::nullopt, true,
       std::nullopt, std::nullopt},
      {"an entry shorter than its header", std::string("ZZ\x02\x01", 4) + Re, std::nullopt,
       std::nullopt, false, std::nullopt, std::nullopt},
      {"a CL entry too short for its number", std::string("CL\x08\x01\x19\0\0\0", 8) + Re,
       std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
      {"padding after the entries", Re + std::string(3, '\0'), std::nullopt, std::nullopt, true,
       std::nullopt, std::nullopt},
      // clang-format off
      {"a name in parts", std::string("NM\x07\x01\x01" "d8", 7) + std::string("NM\x07\x01\x00" "_x", 7),
       std::nullopt, std::nullopt, false, std::nullopt},
      {"a name in parts on either side of other entries",
       std::string("NM\x07\x01\x01" "d8", 7) + Re + std::string("NM\x07\x01\x00" "_x", 7),
       std::nullopt, std::nullopt, true, std::nullopt},
      {"an NM entry after the last part", Nm + std::string("NM\x07\x01\x00" "zz", 7),
       std::nullopt, std::nullopt, false, std::nullopt},
      {"the name \".\"", std::string("NM\x05\x01\x02", 5), std::nullopt, std::nullopt, false,
       std::nullopt, std::nullopt},
      {"an empty NM entry", std::string("NM\x05\x01\x00", 5), std::nullopt, std::nullopt, false,
       std::nullopt, ""},
      // clang-format on
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TSuspEntries Entries;
    ParseSuspEntries(reinterpret_cast<const uint8_t*>(Case.Area.data()), Case.Area.size(),
                     &Entries);
    EXPECT_EQ(Entries.ChildLink, Case.ChildLink);
    EXPECT_EQ(Entries.ParentLink, Case.ParentLink);
    EXPECT_EQ(Entries.Relocated, Case.Relocated);
    EXPECT_EQ(Entries.Name, Case.Name);
    ASSERT_EQ(Entries.Continuation.has_value(), Case.ContinuationBlock.has_value());
    if (Entries.Continuation) {
      EXPECT_EQ(Entries.Continuation->Block, *Case.ContinuationBlock);
      EXPECT_EQ(Entries.Continuation->Offset, 0x10u);
      EXPECT_EQ(Entries.Continuation->Length, 0xEDu);
    }
  }

  // A name that goes on in a continuation area: the second area's part is
  // added to the first's.
  TSuspEntries Split;
  const std::string First = std::string(
                                "NM\x07\x01\x01"
                                "d8",
                                7) +
                            Ce;
  const std::string Second = std::string(
                                 "NM\x07\x01\x00"
                                 "_x",
                                 7) +
                             St;
  ParseSuspEntries(reinterpret_cast<const uint8_t*>(First.data()), First.size(), &Split);
  ParseSuspEntries(reinterpret_cast<const uint8_t*>(Second.data()), Second.size(), &Split);
  EXPECT_EQ(Split.Name, "d8_x");
  EXPECT_FALSE(Split.NameGoesOn);

  // The root's "." record says whether and where every record's entries
  // start.
  const std::string Xa = std::string("\0\0\0\0\x08\x00XA", 8) + std::string(6, '\0');
  struct TStartCase {
    const char* Label;
    std::string SystemUse;
    std::optional<size_t> Start;
  };
  const TStartCase Starts[] = {
      {"SP first", Sp + Ce, 0},
      {"SP after the XA record", Xa + Sp, 14},
      {"SP asking to skip bytes", std::string("SP\x07\x01\xBE\xEF\x0E", 7), 14},
      {"no SP", Xa, std::nullopt},
      {"SP with wrong check bytes", std::string("SP\x07\x01\xBE\xEE\x00", 7), std::nullopt},
      {"SP cut short", Sp.substr(0, 6), std::nullopt},
      {"no area", "", std::nullopt},
  };
  for (const TStartCase& Case : Starts) {
    SCOPED_TRACE(Case.Label);
    const TBytes Raw = Record(std::string(1, '\0'), 20, 2048, DirectoryFlag, Case.SystemUse);
    ForEachRecord(Raw.data(), Raw.size(),
                  [&Case](const TDirectoryRecord& R) { EXPECT_EQ(SuspStart(R), Case.Start); });
  }
}

// An SL entry of Flags whose component records are Components, each its
// flags and its bytes.
std::string SlEntry(uint8_t Flags, const std::vector<std::pair<uint8_t, std::string>>& Components) {
  std::string Body;
  for (const auto& [ComponentFlags, Bytes] : Components)
    Body += std::string(1, char(ComponentFlags)) + char(Bytes.size()) + Bytes;
  return std::string("SL") + char(5 + Body.size()) + '\x01' + char(Flags) + Body;
}

// A symbolic link's target from its SL entries, as genisoimage and xorriso
// write them: the root, ".." and "." as flags of their components, a
// component or the target going on in the next record or entry.
TEST(Iso9660Test, SymbolicLinkTargets) {
  std::string TooLong;
  for (int I = 0; I < 25; ++I) TooLong += SlEntry(1, {{0, std::string(200, 'x')}});
  struct TCase {
    const char* Label;
    std::string Area;
    std::optional<std::string> Link;
  };
  const TCase Cases[] = {
      {"a relative target", SlEntry(0, {{0, "file.txt"}}), "file.txt"},
      {"from the root", SlEntry(0, {{8, ""}, {0, "dir"}, {0, "file.txt"}}), "/dir/file.txt"},
      {"up a level", SlEntry(0, {{4, ""}, {0, "dir"}, {0, "file.txt"}}), "../dir/file.txt"},
      {"the directory itself", SlEntry(0, {{2, ""}, {0, "x"}}), "./x"},
      {"a component in parts", SlEntry(0, {{1, "fi"}, {0, "le"}}), "file"},
      {"the target in two entries", SlEntry(1, {{0, "a"}}) + SlEntry(0, {{0, "b"}}), "a/b"},
      {"a component across two entries", SlEntry(1, {{1, "fi"}}) + SlEntry(0, {{0, "le"}}), "file"},
      {"a host, a kind not read", SlEntry(0, {{0x20, ""}, {0, "x"}}), ""},
      {"the root after a component", SlEntry(0, {{0, "a"}, {8, ""}}), ""},
      // clang-format off
      {"a component longer than its entry", std::string("SL\x0A\x01\x00\x00\x05" "abc", 10), ""},
      // clang-format on
      {"longer than a path", TooLong, ""},
      {"no SL entry", std::string("RE\x04\x01", 4), std::nullopt},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TSuspEntries Entries;
    ParseSuspEntries(reinterpret_cast<const uint8_t*>(Case.Area.data()), Case.Area.size(),
                     &Entries);
    EXPECT_EQ(Entries.Link, Case.Link);
  }
}

}  // namespace
