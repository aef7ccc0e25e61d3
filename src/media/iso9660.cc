#include "media/iso9660.h"

#include <algorithm>
#include <cstring>

#include "os/byte_order.h"
#include "os/path.h"
#include "os/text.h"

namespace {

// A volume descriptor: its type at 0, the standard identifier at 1, its
// version at 6 (2 for the enhanced descriptor of ISO 9660:1999), the
// escape sequences of a supplementary descriptor at 88, the volume space
// size (little-endian half) at 80 and the root directory's record at 156.
constexpr size_t StandardIdOffset = 1;
constexpr char StandardId[] = "CD001";
constexpr size_t StandardIdSize = sizeof StandardId - 1;
constexpr size_t VersionOffset = 6;
constexpr uint8_t EnhancedVersion = 2;
constexpr size_t VolumeSpaceSizeOffset = 80;
constexpr size_t EscapeSequencesOffset = 88;
constexpr size_t RootRecordOffset = 156;

// A directory record: its length at 0, the first block of its extent at 2
// and the extent's data length at 10 (both-endian: little-endian, then the
// same big-endian), the flags at 25, the interleave unit size and gap at
// 26 and 27, the volume sequence number at 28 (both-endian, 16 bits), the
// name length at 32 and the name from 33 on. After the name, padded to an
// even position, comes the system use area.
constexpr size_t ExtentOffset = 2;
constexpr size_t DataLengthOffset = 10;
constexpr size_t FlagsOffset = 25;
constexpr size_t UnitSizeOffset = 26;
constexpr size_t InterleaveGapOffset = 27;
constexpr size_t SequenceOffset = 28;
constexpr size_t NameLengthOffset = 32;
constexpr size_t NameOffset = 33;
constexpr size_t MinRecordLength = NameOffset + 1;

// The CD-XA record at the start of the system use area: attributes
// (big-endian) at 4, the signature "XA" at 6.
constexpr size_t XaRecordSize = 14;
constexpr size_t XaAttributesOffset = 4;
constexpr size_t XaSignatureOffset = 6;
constexpr unsigned XaForm2 = 0x1000;
constexpr unsigned XaInterleaved = 0x2000;
constexpr unsigned XaAudio = 0x4000;

// A SUSP entry: signature (two letters), length, version, then its data.
// "SP" holds the check bytes BE EF and the skip length; "CL" and "PL" a
// both-endian block number; "CE" three both-endian numbers: block, offset
// and length of the continuation area; "NM" its flags, then that part of
// the name.
constexpr size_t SuspHeaderSize = 4;
constexpr size_t NmFlagsOffset = 4;
constexpr size_t NmNameOffset = 5;
constexpr size_t SpEntrySize = 7;
constexpr size_t LinkEntrySize = 12;
constexpr size_t CeEntrySize = 28;
constexpr size_t SlComponentsOffset = 5;
constexpr size_t ComponentHeaderSize = 2;
// The flags of an SL component: it goes on in the next one; it is ".",
// "..", or the root; the other bits are kinds not read.
constexpr uint8_t ComponentGoesOn = 0x01;
constexpr uint8_t ComponentCurrent = 0x02;
constexpr uint8_t ComponentParent = 0x04;
constexpr uint8_t ComponentRoot = 0x08;
constexpr uint8_t ComponentKindsRead = 0x0F;

bool Signature(const uint8_t* Entry, const char* Letters) {
  return Entry[0] == uint8_t(Letters[0]) && Entry[1] == uint8_t(Letters[1]);
}

// One NM entry: its part of the name is added while the name goes on; an
// entry after the last part is passed over.
void AddNamePart(uint8_t Flags, const uint8_t* Part, size_t Length, TSuspEntries* Entries) {
  if (Entries->Name && !Entries->NameGoesOn) return;
  if (Flags & (NameIsCurrent | NameIsParent)) {
    Entries->Name.reset();
    Entries->NameGoesOn = false;
    return;
  }
  if (!Entries->Name) Entries->Name.emplace();
  Entries->Name->append(reinterpret_cast<const char*>(Part), Length);
  Entries->NameGoesOn = (Flags & NameContinues) != 0;
}

// One SL entry of Length bytes: its components added to the link's
// target.
void AddLinkPart(const uint8_t* Entry, size_t Length, TSuspEntries* Entries) {
  if (!Entries->Link) Entries->Link.emplace();
  std::string& Text = *Entries->Link;
  for (size_t At = SlComponentsOffset; At + ComponentHeaderSize <= Length;) {
    const uint8_t Flags = Entry[At];
    const size_t Size = Entry[At + 1];
    const char* Content = reinterpret_cast<const char*>(Entry + At + ComponentHeaderSize);
    At += ComponentHeaderSize + Size;
    if (Entries->LinkBroken) return;
    const bool Root = (Flags & ComponentRoot) != 0;
    if (At > Length || (Flags & ~ComponentKindsRead) || (Root && !Text.empty())) {
      Entries->LinkBroken = true;
      Text.clear();
      return;
    }
    if (!Entries->LinkPartGoesOn && !Text.empty() && Text.back() != '/') Text += '/';
    if (Root)
      Text += '/';
    else if (Flags & ComponentCurrent)
      Text += '.';
    else if (Flags & ComponentParent)
      Text += "..";
    else
      Text.append(Content, Size);
    Entries->LinkPartGoesOn = (Flags & ComponentGoesOn) != 0;
    if (Text.size() > MaxLinkText) {
      Entries->LinkBroken = true;
      Text.clear();
    }
  }
}

}  // namespace

bool HasStandardId(const uint8_t* Block) {
  return std::memcmp(Block + StandardIdOffset, StandardId, StandardIdSize) == 0;
}

std::optional<TVolumeDescriptor> ParseVolumeDescriptor(const uint8_t* Block) {
  if (!HasStandardId(Block)) return std::nullopt;
  TVolumeDescriptor Descriptor;
  Descriptor.Type = TDescriptorType(Block[0]);
  if (Descriptor.Type != TDescriptorType::Primary &&
      Descriptor.Type != TDescriptorType::Supplementary)
    return Descriptor;
  const uint8_t* Root = Block + RootRecordOffset;
  Descriptor.Root = {ReadLittleEndian32(Root + ExtentOffset),
                     ReadLittleEndian32(Root + DataLengthOffset)};
  Descriptor.VolumeBytes =
      uint64_t(ReadLittleEndian32(Block + VolumeSpaceSizeOffset)) * IsoBlockSize;
  // Joliet's three levels: "%/@", "%/C" and "%/E".
  const uint8_t* Escape = Block + EscapeSequencesOffset;
  Descriptor.Joliet = Descriptor.Type == TDescriptorType::Supplementary && Escape[0] == '%' &&
                      Escape[1] == '/' &&
                      (Escape[2] == '@' || Escape[2] == 'C' || Escape[2] == 'E');
  Descriptor.Enhanced = Descriptor.Type == TDescriptorType::Supplementary && !Descriptor.Joliet &&
                        Block[VersionOffset] == EnhancedVersion;
  return Descriptor;
}

namespace {

// Whether the record at Offset of Size bytes parses: whole in its block
// and in the bytes, a name of at least one byte that fits in it, and the
// two byte orders of its extent and data length alike. Looking for a
// record again after damage (Again), its volume sequence number must read
// alike in both orders too.
bool Parses(const uint8_t* Bytes, size_t Size, size_t Offset, bool Again) {
  const size_t InBlock = Offset % IsoBlockSize;
  const size_t Length = Bytes[Offset];
  if (Length < MinRecordLength || InBlock + Length > IsoBlockSize || Length > Size - Offset)
    return false;
  const uint8_t* Raw = Bytes + Offset;
  const size_t NameLength = Raw[NameLengthOffset];
  return NameLength > 0 && NameOffset + NameLength <= Length &&
         ReadLittleEndian32(Raw + ExtentOffset) == ReadBigEndian32(Raw + ExtentOffset + 4) &&
         ReadLittleEndian32(Raw + DataLengthOffset) ==
             ReadBigEndian32(Raw + DataLengthOffset + 4) &&
         (!Again ||
          ReadLittleEndian16(Raw + SequenceOffset) == ReadBigEndian16(Raw + SequenceOffset + 2));
}

}  // namespace

bool ForEachRecord(const uint8_t* Bytes, size_t Size,
                   const std::function<void(const TDirectoryRecord&)>& Visit) {
  bool Parsed = true;
  size_t Offset = 0;
  while (Offset < Size) {
    const size_t BlockEnd = Offset - Offset % IsoBlockSize + IsoBlockSize;
    const size_t End = std::min(BlockEnd, Size);
    const bool Padding = Bytes[Offset] == 0;
    if (Padding || !Parses(Bytes, Size, Offset, false)) {
      // Damage, or the padding that ends the block's records: the records
      // after it in its block are found where one parses, which in padding
      // only damage leaves.
      do ++Offset;
      while (Offset < End && (Bytes[Offset] == 0 || !Parses(Bytes, Size, Offset, true)));
      if (!Padding || Offset < End) Parsed = false;
      if (Offset == End) Offset = BlockEnd;
      continue;
    }
    const uint8_t* Raw = Bytes + Offset;
    const size_t Length = Raw[0];
    const size_t NameLength = Raw[NameLengthOffset];
    Offset += Length;
    TDirectoryRecord Record;
    Record.Extent = {ReadLittleEndian32(Raw + ExtentOffset),
                     ReadLittleEndian32(Raw + DataLengthOffset)};
    Record.Flags = Raw[FlagsOffset];
    Record.Interleaved = Raw[UnitSizeOffset] != 0 || Raw[InterleaveGapOffset] != 0;
    Record.Name = Raw + NameOffset;
    Record.NameLength = NameLength;
    // The name is padded to an even length of what precedes the area.
    const size_t Area = NameOffset + NameLength + (NameLength % 2 == 0 ? 1 : 0);
    if (Area < Length) {
      Record.SystemUse = Raw + Area;
      Record.SystemUseLength = Length - Area;
    }
    Visit(Record);
  }
  return Parsed;
}

std::string JolietText(const uint8_t* Raw, size_t Length) {
  std::u16string Units(Length / 2, u'\0');
  for (size_t I = 0; I < Units.size(); ++I) Units[I] = char16_t(ReadBigEndian16(Raw + 2 * I));
  return Utf8FromUtf16(Units);
}

namespace {

// A name is one level of a path: a separator or a zero byte becomes "_".
std::string OneLevel(std::string Name) {
  for (char& C : Name)
    if (IsPathSeparator(C) || C == '\0') C = '_';
  return Name;
}

}  // namespace

std::string StoredIdentifier(const TDirectoryRecord& Record, bool Joliet) {
  return OneLevel(Joliet
                      ? JolietText(Record.Name, Record.NameLength)
                      : std::string(reinterpret_cast<const char*>(Record.Name), Record.NameLength));
}

std::string_view IsoName(std::string_view Identifier) {
  std::string_view Name = Identifier;
  const size_t Semicolon = Name.rfind(';');
  if (Semicolon != std::string_view::npos &&
      std::all_of(Name.begin() + Semicolon + 1, Name.end(),
                  [](char C) { return C >= '0' && C <= '9'; }))
    Name = Name.substr(0, Semicolon);
  if (!Name.empty() && Name.back() == '.') Name.remove_suffix(1);
  return Name;
}

std::string_view JolietName(std::string_view Identifier) {
  constexpr std::string_view Version = ";1";
  if (Identifier.size() >= Version.size() &&
      Identifier.substr(Identifier.size() - Version.size()) == Version)
    Identifier.remove_suffix(Version.size());
  return Identifier;
}

std::string RockRidgeName(std::string_view Stored) { return OneLevel(std::string(Stored)); }

bool IsXaForm2(const TDirectoryRecord& Record) {
  if (Record.SystemUseLength < XaRecordSize) return false;
  const uint8_t* Xa = Record.SystemUse;
  if (Xa[XaSignatureOffset] != 'X' || Xa[XaSignatureOffset + 1] != 'A') return false;
  const unsigned Attributes = ReadBigEndian16(Xa + XaAttributesOffset);
  return (Attributes & (XaForm2 | XaInterleaved | XaAudio)) != 0;
}

void ParseSuspEntries(const uint8_t* Area, size_t Length, TSuspEntries* Entries) {
  size_t At = 0;
  while (Length - At >= SuspHeaderSize) {
    const uint8_t* Entry = Area + At;
    const size_t EntryLength = Entry[2];
    if (EntryLength < SuspHeaderSize || EntryLength > Length - At) return;
    if (Signature(Entry, "ST")) return;
    if (Signature(Entry, "SP") && EntryLength >= SpEntrySize && Entry[4] == 0xBE &&
        Entry[5] == 0xEF)
      Entries->SkipBytes = Entry[6];
    else if (Signature(Entry, "CL") && EntryLength >= LinkEntrySize)
      Entries->ChildLink = ReadLittleEndian32(Entry + 4);
    else if (Signature(Entry, "PL") && EntryLength >= LinkEntrySize)
      Entries->ParentLink = ReadLittleEndian32(Entry + 4);
    else if (Signature(Entry, "RE"))
      Entries->Relocated = true;
    else if (Signature(Entry, "NM") && EntryLength >= NmNameOffset)
      AddNamePart(Entry[NmFlagsOffset], Entry + NmNameOffset, EntryLength - NmNameOffset, Entries);
    else if (Signature(Entry, "SL") && EntryLength >= SlComponentsOffset)
      AddLinkPart(Entry, EntryLength, Entries);
    else if (Signature(Entry, "CE") && EntryLength >= CeEntrySize)
      Entries->Continuation =
          TSuspContinuation{ReadLittleEndian32(Entry + 4), ReadLittleEndian32(Entry + 12),
                            ReadLittleEndian32(Entry + 20)};
    At += EntryLength;
  }
}

std::optional<size_t> SuspStart(const TDirectoryRecord& RootSelf) {
  // The "SP" entry opens the area, or follows a CD-XA record.
  for (const size_t At : {size_t(0), XaRecordSize}) {
    if (RootSelf.SystemUseLength < At + SpEntrySize) continue;
    TSuspEntries Entries;
    ParseSuspEntries(RootSelf.SystemUse + At, SpEntrySize, &Entries);
    if (Entries.SkipBytes) return At + *Entries.SkipBytes;
  }
  return std::nullopt;
}
