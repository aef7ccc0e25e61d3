#include "media/ecm_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/raw_frame.h"
#include "media/raw_sector.h"
#include "media/sector_source.h"
#include "os/byte_order.h"

namespace {

// A record's head: its type in bits 0-1 of the first byte, (count - 1)
// from bit 2 on, FirstCountBits of it in the first byte and
// FurtherCountBits in each further one, while bit 7 says another follows.
constexpr uint8_t TypeMask = 0x03;
constexpr unsigned TypeBits = 2;
constexpr unsigned FirstCountBits = 5;
constexpr unsigned FurtherCountBits = 7;
constexpr uint8_t FurtherCountMask = 0x7F;
constexpr uint8_t AnotherHeadByte = 0x80;
// (count - 1) has 32 bits: 5 + 7 + 7 + 7 + 6.
constexpr size_t MostHeadBytes = 5;
// The (count - 1) of the head that ends the records.
constexpr uint64_t EndOfRecords = 0xFFFFFFFF;

// The types of record, by which Units below is indexed; the last, 3,
// holds mode 2 form 2 sectors.
constexpr uint8_t ByteRecord = 0;
constexpr uint8_t Mode1Record = 1;
constexpr uint8_t Form1Record = 2;

// A mode 1 sector keeps header bytes 12-14, its address.
constexpr size_t StoredAddressSize = 3;

// One unit of a record of each type: its bytes in the image and as stored,
// and where its user data begin in each and how long they are (none in a
// byte).
struct TUnitLayout {
  size_t Decoded, Stored;
  size_t DecodedData, StoredData, DataSize;
};
constexpr TUnitLayout Units[] = {
    {1, 1, 0, 0, 0},
    {RawSectorSize, StoredAddressSize + UserDataSize, Mode1DataOffset, StoredAddressSize,
     UserDataSize},
    {Mode2SectorSize, SubheaderCopySize + UserDataSize, Mode2SectorDataOffset, SubheaderCopySize,
     UserDataSize},
    {Mode2SectorSize, SubheaderCopySize + Form2DataSize, Mode2SectorDataOffset, SubheaderCopySize,
     Form2DataSize},
};

// The index keeps a record at least this many bytes of the image apart,
// from which a read walks the heads to its own.
constexpr uint64_t IndexStride = 256 * 1024;
// The bytes of the ECM file read at a time for heads and reduced
// sectors: more than the sectors a track reads in one go hold.
constexpr size_t WindowSize = 256 * 1024;

// A record as indexed: the units the file holds of it (one cut by the
// file's end holds those before the end), where they are stored, and
// where in the image they begin.
struct TRecord {
  uint8_t Type = ByteRecord;
  uint64_t Count = 0;
  bool Whole = true;     // the file holds every unit its head counts
  uint64_t Data = 0;     // the byte of the ECM file its first unit is stored at
  uint64_t Decoded = 0;  // the byte of the image it begins at

  const TUnitLayout& Unit() const { return Units[Type]; }
  uint64_t End() const { return Decoded + Count * Unit().Decoded; }
  uint64_t NextHead() const { return Data + Count * Unit().Stored; }
};

class TEcmFile final : public TReducedSectorFile {
 public:
  explicit TEcmFile(std::shared_ptr<TSourceFile> Encoded)
      : Encoded(std::move(Encoded)), Window(WindowSize) {}

  // The one pass over the record heads, which keeps a record of each
  // stretch of IndexStride bytes of the image; false with the system's
  // reason when the file cannot be read.
  bool Index(std::string* Error) {
    uint64_t Head = EcmSignatureSize, Decoded = 0;
    TRecord Record;
    while (ReadRecord(Head, Decoded, &Record)) {
      if (Checkpoints.empty() || Record.Decoded >= Checkpoints.back().Decoded + IndexStride)
        Checkpoints.push_back(Record);
      Decoded = Record.End();
      Head = Record.NextHead();
      if (!Record.Whole) break;
    }
    if (!Failure.empty()) {
      *Error = Failure;
      return false;
    }
    DecodedSize = Decoded;
    return true;
  }

  uint64_t Size() const override { return DecodedSize; }

  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    Failure.clear();
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    size_t Done = 0;
    TRecord Record;
    while (Done < Count && Find(Position + Done, &Record)) {
      const uint64_t Offset = Position + Done - Record.Decoded;
      const TUnitLayout& Unit = Record.Unit();
      if (Record.Type == ByteRecord) {
        const size_t Part = size_t(std::min<uint64_t>(Count - Done, Record.Count - Offset));
        const size_t Got = Encoded->ReadAt(Record.Data + Offset, Out + Done, Part);
        Done += Got;
        if (Got < Part) {
          Failure = Encoded->LastReadError();
          break;
        }
        continue;
      }
      const size_t Within = size_t(Offset % Unit.Decoded);
      const size_t Part = std::min(Count - Done, Unit.Decoded - Within);
      if (!CopySector(Record, Offset / Unit.Decoded, Within, Part, Out + Done)) break;
      Done += Part;
    }
    return Done;
  }

  std::string LastReadError() const override { return Failure; }
  // A failure of the ECM file costs what it costs there; it has no read
  // past the cache.
  TFailureUnit FailureUnit() const override { return {Encoded->FailureUnit().Bytes, false}; }
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadAt(Position, Buffer, Count);
  }

  TSectorRun ReadReduced(uint64_t Byte, const TTrackFormat& Format, size_t Count,
                         uint8_t* Frames) override {
    const size_t FrameSize = Format.FrameSize();
    TRecord Record;
    uint64_t Sector = 0;
    size_t Done = 0;
    while (Done < Count &&
           HoldsReduced(Byte + Done * FrameSize + Format.DataOffset, Format, &Record, &Sector)) {
      const TUnitLayout& Unit = Record.Unit();
      // The sectors of the record that follow a frame apart, as many as
      // the window holds.
      size_t Run = 1;
      if (FrameSize == Unit.Decoded)
        Run = size_t(
            std::min<uint64_t>({Count - Done, Record.Count - Sector, WindowSize / Unit.Stored}));
      size_t Held = 0;
      const uint8_t* Stored =
          StoredBytes(Record.Data + Sector * Unit.Stored, Run * Unit.Stored, &Held);
      if (!Stored || Held < Run * Unit.Stored) break;
      for (size_t I = 0; I < Run; ++I)
        std::memcpy(Frames + (Done + I) * FrameSize + Format.DataOffset,
                    Stored + I * Unit.Stored + Unit.StoredData, UserDataSize);
      Done += Run;
    }
    if (Done > 0) return {Done, true};
    // Up to the next sector held reduced.
    size_t Whole = std::min<size_t>(1, Count);
    while (Whole < Count &&
           !HoldsReduced(Byte + Whole * FrameSize + Format.DataOffset, Format, &Record, &Sector))
      ++Whole;
    return {Whole, false};
  }

 private:
  // The record whose head is at Head, its first unit being the image's
  // byte Decoded; false at the head that ends the records, and where no
  // head can be read there: at the file's end, for a head longer than
  // MostHeadBytes or counting more than 32 bits, or one whose first unit
  // the file does not hold.
  bool ReadRecord(uint64_t Head, uint64_t Decoded, TRecord* Record) {
    size_t Held = 0;
    const uint8_t* Bytes = StoredBytes(Head, MostHeadBytes, &Held);
    if (!Bytes) return false;
    uint64_t CountLess1 = (Bytes[0] >> TypeBits) & ((1u << FirstCountBits) - 1);
    unsigned Bits = FirstCountBits;
    size_t Used = 1;
    for (uint8_t Byte = Bytes[0]; Byte & AnotherHeadByte; Bits += FurtherCountBits) {
      if (Used == Held || Used == MostHeadBytes) return false;
      Byte = Bytes[Used++];
      CountLess1 |= uint64_t(Byte & FurtherCountMask) << Bits;
    }
    if (CountLess1 >= EndOfRecords) return false;
    Record->Type = Bytes[0] & TypeMask;
    Record->Data = Head + Used;
    Record->Decoded = Decoded;
    const uint64_t FileSize = Encoded->Size();
    const uint64_t Room =
        FileSize > Record->Data ? (FileSize - Record->Data) / Record->Unit().Stored : 0;
    Record->Count = std::min(CountLess1 + 1, Room);
    Record->Whole = Record->Count == CountLess1 + 1;
    return Record->Count > 0;
  }

  // Count bytes of the ECM file from At on, or as many as it holds, in
  // the window; *Held says how many the window holds from At. Null where
  // the file holds none there, or a read fails.
  const uint8_t* StoredBytes(uint64_t At, size_t Count, size_t* Held) {
    const uint64_t FileSize = Encoded->Size();
    if (At >= FileSize) return nullptr;
    const size_t Needed = size_t(std::min<uint64_t>(Count, FileSize - At));
    if (At < WindowStart || At + Needed > WindowStart + WindowHeld) {
      WindowStart = At;
      WindowHeld = Encoded->ReadAt(At, Window.data(), Window.size());
      if (WindowHeld < Needed) {
        Failure = Encoded->LastReadError();
        return nullptr;
      }
    }
    *Held = size_t(WindowStart + WindowHeld - At);
    return Window.data() + (At - WindowStart);
  }

  // The record that holds the image's byte Position, into *Record; false
  // beyond the image, or where a head cannot be read again. A read goes
  // on from the record it read last or the one before that; else the
  // heads are walked from the indexed record before Position.
  bool Find(uint64_t Position, TRecord* Record) {
    if (Position >= DecodedSize) return false;
    for (const TRecord* Known : {&Cursor, &Behind})
      if (Position >= Known->Decoded && Position < Known->End()) {
        *Record = *Known;
        return true;
      }
    if (Cursor.Count == 0 || Position < Cursor.End() || Position - Cursor.End() >= IndexStride) {
      const auto After = std::upper_bound(
          Checkpoints.begin(), Checkpoints.end(), Position,
          [](uint64_t At, const TRecord& Indexed) { return At < Indexed.Decoded; });
      Cursor = *(After - 1);
      Behind = TRecord();
    }
    while (Position >= Cursor.End()) {
      TRecord Next;
      if (!ReadRecord(Cursor.NextHead(), Cursor.End(), &Next)) return false;
      Behind = Cursor;
      Cursor = Next;
    }
    *Record = Cursor;
    return true;
  }

  // Whether the user data of a sector of Format that begin at the image's
  // byte UserData are those of a sector a record holds reduced, of the
  // same mode: then its record and its sector there.
  bool HoldsReduced(uint64_t UserData, const TTrackFormat& Format, TRecord* Record,
                    uint64_t* Sector) {
    if (!Find(UserData, Record)) return false;
    const bool Mode2 =
        Format.Kind == TTrackKind::Mode2Form1 || Format.Kind == TTrackKind::Mode2Form2;
    const bool SameMode = Record->Type == Mode1Record ? Format.Kind == TTrackKind::Mode1
                                                      : Record->Type != ByteRecord && Mode2;
    const TUnitLayout& Unit = Record->Unit();
    const uint64_t Offset = UserData - Record->Decoded;
    *Sector = Offset / Unit.Decoded;
    return SameMode && Offset % Unit.Decoded == Unit.DecodedData;
  }

  // Copies Part bytes from byte Within of the sector Sector of Record:
  // user data straight from the record, anything else from the sector
  // rebuilt, its EDC and parity only where the bytes reach them.
  bool CopySector(const TRecord& Record, uint64_t Sector, size_t Within, size_t Part,
                  uint8_t* Out) {
    const TUnitLayout& Unit = Record.Unit();
    const uint64_t At = Record.Data + Sector * Unit.Stored;
    const bool Checks = Within + Part > Unit.DecodedData + Unit.DataSize;
    if (At != RebuiltAt || (Checks && !RebuiltChecks)) {
      size_t Held = 0;
      const uint8_t* Stored = StoredBytes(At, Unit.Stored, &Held);
      if (!Stored || Held < Unit.Stored) return false;
      if (Within >= Unit.DecodedData && !Checks) {
        std::memcpy(Out, Stored + Unit.StoredData + (Within - Unit.DecodedData), Part);
        return true;
      }
      Rebuild(Record.Type, Stored, Checks);
      RebuiltAt = At;
      RebuiltChecks = Checks;
    }
    std::memcpy(Out, Rebuilt + Within, Part);
    return true;
  }

  // The sector of Type stored at Stored in Rebuilt, with Checks its EDC
  // and parity too.
  void Rebuild(uint8_t Type, const uint8_t* Stored, bool Checks) {
    const TUnitLayout& Unit = Units[Type];
    std::memset(Rebuilt, 0, sizeof Rebuilt);
    if (Type == Mode1Record) {
      std::memcpy(Rebuilt, SyncPattern, SyncSize);
      std::memcpy(Rebuilt + HeaderAddressOffset, Stored, StoredAddressSize);
      Rebuilt[ModeByteOffset] = 1;
      std::memcpy(Rebuilt + Mode1DataOffset, Stored + Unit.StoredData, Unit.DataSize);
      if (Checks) EncodeRawSector(Rebuilt, TRawSectorKind::Mode1);
      return;
    }
    // A mode 2 sector without sync pattern and header: the subheader
    // twice, then the user data.
    std::memcpy(Rebuilt, Stored, SubheaderCopySize);
    std::memcpy(Rebuilt + SubheaderCopySize, Stored, SubheaderCopySize);
    std::memcpy(Rebuilt + Unit.DecodedData, Stored + Unit.StoredData, Unit.DataSize);
    if (!Checks) return;
    if (Type == Form1Record) {
      // Form 1 as its subheader says it: the encoder stores a sector as
      // form 1 only where form 1's EDC and parity hold.
      EncodeRawSector(Rebuilt, TRawSectorKind::Mode2Headerless);
      return;
    }
    constexpr size_t EdcAt = Form2EdcOffset - Mode2SectorStart;
    WriteLittleEndian32(Rebuilt + EdcAt, ComputeEdc(Rebuilt, EdcAt));
  }

  std::shared_ptr<TSourceFile> Encoded;
  std::vector<TRecord> Checkpoints;  // in the order of the image
  uint64_t DecodedSize = 0;
  // The record read last, and the one before it.
  TRecord Cursor, Behind;
  std::vector<uint8_t> Window;
  uint64_t WindowStart = 0;
  size_t WindowHeld = 0;
  // The sector rebuilt last, by where it is stored, and whether with its
  // EDC and parity.
  uint8_t Rebuilt[RawSectorSize];
  uint64_t RebuiltAt = UINT64_MAX;
  bool RebuiltChecks = false;
  std::string Failure;
};

}  // namespace

bool IsEcmFile(TSourceFile& File) {
  char Head[EcmSignatureSize];
  return File.ReadAt(0, Head, sizeof Head) == sizeof Head &&
         std::memcmp(Head, EcmSignature, sizeof Head) == 0;
}

std::shared_ptr<TSourceFile> OpenEcmFile(std::shared_ptr<TSourceFile> Encoded, std::string* Error) {
  auto File = std::make_shared<TEcmFile>(std::move(Encoded));
  if (!File->Index(Error)) return nullptr;
  return File;
}
