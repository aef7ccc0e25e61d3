// ISO-9660 as it lies in the sectors of a disc: volume descriptors,
// directory records and their names, the CD-XA record, and the System Use
// Sharing Protocol entries with which Rock Ridge names files and relocates
// deep directories.
//
// Everything here is a pure function over bytes that the caller has read:
// nothing reads a disc, and every length and position inside the bytes is
// checked against the bytes given, so any bytes at all are safe input.
#ifndef TOLVANE_MEDIA_ISO9660_H_
#define TOLVANE_MEDIA_ISO9660_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The logical block of ISO-9660: one sector's user data. Extents are
// counted in these.
constexpr size_t IsoBlockSize = 2048;

// The volume descriptors start at block 16 of the volume, one per block,
// up to the terminator; a damaged volume's are read up to MaxDescriptors.
constexpr uint32_t FirstDescriptorBlock = 16;
constexpr uint32_t MaxDescriptors = 64;
// A volume is told by the standard identifier in one of the first blocks
// of its set: the primary descriptor's, or where that block is damaged,
// one of those after it (a boot record, the Joliet or enhanced ones).
constexpr uint32_t ProbedDescriptors = 4;

enum class TDescriptorType : uint8_t {
  BootRecord = 0,
  Primary = 1,
  Supplementary = 2,
  Partition = 3,
  Terminator = 255,
};

// The first block of a directory or file and its length in bytes.
struct TExtent {
  uint32_t Block = 0;
  uint32_t Length = 0;
};

struct TVolumeDescriptor {
  TDescriptorType Type = TDescriptorType::Terminator;
  // A supplementary descriptor whose escape sequences name Joliet's UCS-2.
  bool Joliet = false;
  // A supplementary descriptor of version 2 without Joliet's escape
  // sequences: the enhanced volume descriptor of ISO 9660:1999, whose root
  // is a tree of ISO names (genisoimage -iso-level 4 points it at the
  // primary descriptor's own root).
  bool Enhanced = false;
  // The extent of the root directory, from the record inside the
  // descriptor (primary and supplementary descriptors only).
  TExtent Root;
  // The volume space size: the blocks of the volume, in bytes.
  uint64_t VolumeBytes = 0;
};

// Whether Block (IsoBlockSize bytes) carries the standard identifier
// "CD001" of a volume descriptor at byte 1.
bool HasStandardId(const uint8_t* Block);

// The descriptor that Block (IsoBlockSize bytes) holds; none when it has
// no standard identifier.
std::optional<TVolumeDescriptor> ParseVolumeDescriptor(const uint8_t* Block);

// The file flags of a directory record.
constexpr uint8_t HiddenFlag = 0x01;  // "existence": not shown to the user
constexpr uint8_t DirectoryFlag = 0x02;
constexpr uint8_t AssociatedFlag = 0x04;   // a resource fork or the like
constexpr uint8_t MultiExtentFlag = 0x80;  // more records of this file follow

// One directory record, pointing into the bytes it was parsed from.
struct TDirectoryRecord {
  TExtent Extent;
  uint8_t Flags = 0;
  // The file is recorded interleaved (a unit size or gap is set).
  bool Interleaved = false;
  const uint8_t* Name = nullptr;  // as stored, NameLength bytes
  size_t NameLength = 0;
  // The system use area after the name: the CD-XA record, Rock Ridge.
  const uint8_t* SystemUse = nullptr;
  size_t SystemUseLength = 0;

  // The records of the directory itself (a name of one zero byte) and of
  // its parent (one byte 1).
  bool IsSelf() const { return NameLength == 1 && Name[0] == 0; }
  bool IsParent() const { return NameLength == 1 && Name[0] == 1; }
};

// Calls Visit for each directory record in the Size bytes of a directory's
// extent, which start at a block boundary. Records never cross a block
// boundary: a zero length ends a block's records (a record that parses
// after it is damage). A record parses when it
// is whole in its block and in the bytes given, its name (at least one
// byte) fits in it, and the two byte orders of its extent and data length
// agree; one that does not is damage, after which the records of its
// block go on at the next place where one parses (its volume sequence
// number alike in both byte orders too). Returns false when a record did
// not parse.
bool ForEachRecord(const uint8_t* Bytes, size_t Size,
                   const std::function<void(const TDirectoryRecord&)>& Visit);

// A Joliet name: UCS-2 big-endian (with UTF-16 surrogate pairs) as the
// program's text, UTF-8 on every system. Such a name only finds a file or
// a folder of the disc, as the system's own listing of the disc would; it
// never becomes an output name, so it is kept whole, never narrowed to a
// code page that would make distinct names one. A surrogate without its
// other half becomes U+FFFD; a trailing odd byte, half a character, is
// left out.
std::string JolietText(const uint8_t* Raw, size_t Length);

// The identifier a record stores, as the program's text: the bytes of a
// primary identifier, the UCS-2 of a Joliet one through JolietText. A name
// is one level of a path, so a separator and a zero byte become "_".
std::string StoredIdentifier(const TDirectoryRecord& Record, bool Joliet);

// The name a primary identifier goes by: "NAME.EXT;1" without its version
// (";" and digits) and without the "." that a name without an extension
// keeps ("NOEXT.;1" is "NOEXT"); the case stays as stored. Always the
// start of the identifier.
std::string_view IsoName(std::string_view Identifier);

// The name a Joliet identifier goes by: the identifier without a final
// ";1", which some tools add; any other ";" or "." stays. Always the start
// of the identifier.
std::string_view JolietName(std::string_view Identifier);

// A Rock Ridge name, taken as stored but for separators and zero bytes,
// which become "_" as in every name.
std::string RockRidgeName(std::string_view Stored);

// Whether a record's CD-XA attributes mark a file whose sectors hold no
// 2048-byte user data: mode 2 form 2 (audio, video), interleaved, or CD
// audio.
bool IsXaForm2(const TDirectoryRecord& Record);

// The longest target of a symbolic link that is read, as Linux's paths.
constexpr size_t MaxLinkText = 4095;

// System Use Sharing Protocol (SUSP) entries of one record, as far as
// reading a Rock Ridge tree needs them.
constexpr uint8_t NameContinues = 0x01;  // NM flags: the name goes on in the next NM entry
constexpr uint8_t NameIsCurrent = 0x02;  // the name is "." (the directory itself)
constexpr uint8_t NameIsParent = 0x04;   // the name is ".."
struct TSuspContinuation {               // "CE": the entries go on elsewhere
  uint32_t Block = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
};
struct TSuspEntries {
  // "SP", in the root's "." record only: the disc uses SUSP, and the bytes
  // to skip at the start of every other system use area.
  std::optional<uint8_t> SkipBytes;
  // Rock Ridge relocation: "CL" in the record left where a deep directory
  // was names the directory's new first block; "PL" in the ".." record of
  // the moved directory names its original parent; "RE" marks the moved
  // directory's record in the relocation folder.
  std::optional<uint32_t> ChildLink;
  std::optional<uint32_t> ParentLink;
  bool Relocated = false;
  // "NM": the record's alternate name, put together from its NM entries
  // as long as each says the name goes on; none without an NM entry. An
  // NM entry flagged current or parent names "." or ".." and gives none.
  std::optional<std::string> Name;
  bool NameGoesOn = false;  // the last NM entry read asked for more
  // "SL": the record is a symbolic link to this target, put together from
  // its SL entries: the components joined by "/", a "/" first for a target
  // from the root, "." and ".." as such, a component that goes on in the
  // next one joined to it. Empty where the target is longer than
  // MaxLinkText or holds a component of a kind not read (the root of a
  // volume set, a host).
  std::optional<std::string> Link;
  bool LinkPartGoesOn = false;  // the last component read asked for more
  bool LinkBroken = false;
  std::optional<TSuspContinuation> Continuation;
};

// Reads the SUSP entries of one area (a system use area after its skipped
// bytes, or a continuation area) into *Entries; entries found before stay.
// Stops at the terminator "ST", at an entry too short or too long for the
// area, and at the area's end. A later "CE" replaces an earlier one.
void ParseSuspEntries(const uint8_t* Area, size_t Length, TSuspEntries* Entries);

// Where the SUSP entries of every record begin in its system use area,
// when the disc uses SUSP: found from the "SP" entry of the root
// directory's "." record, at the start of its area or after a CD-XA
// record. None when the disc has no SUSP.
std::optional<size_t> SuspStart(const TDirectoryRecord& RootSelf);

#endif  // TOLVANE_MEDIA_ISO9660_H_
