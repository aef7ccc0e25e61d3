#include "media/ecm_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/disc_testing.h"
#include "media/memory_media.h"
#include "media/raw_sector.h"
#include "media/toc_ecm_testing.h"

namespace {

const std::string Sync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);

// A raw sector: the sync pattern, the header Header (address and mode),
// then Rest from byte 16 on, its EDC and parity made as a disc has them.
std::string RawSector(const std::string& Header, const std::string& Rest, TRawSectorKind Kind) {
  std::string Frame = Sync + Header + Rest;
  Frame.resize(2352, '\0');
  EncodeRawSector(reinterpret_cast<uint8_t*>(Frame.data()), Kind);
  return Frame;
}

// An image of every kind of record: 5 bytes, a mode 1 sector, a mode 2
// sector of form 1 and one of form 2, and 100 bytes.
std::string ImageOfEveryRecord() {
  return "ABCDE" +
         RawSector(std::string("\x00\x02\x00\x01", 4), std::string(2048, 'a'),
                   TRawSectorKind::Mode1) +
         RawSector(std::string("\x00\x02\x01\x02", 4),
                   std::string("\x00\x00\x08\x00\x00\x00\x08\x00", 8) + std::string(2048, 'b'),
                   TRawSectorKind::Mode2) +
         RawSector(std::string("\x00\x02\x02\x02", 4),
                   std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8) + std::string(2324, 'c'),
                   TRawSectorKind::Mode2) +
         std::string(100, 'z');
}

// Its ECM file, written from the format's layout.
std::string EcmOfEveryRecord() {
  // clang-format off
  return std::string("ECM\0", 4) +
         "\x10" "ABCDE" +                                       // type 0, 5 bytes
         "\x01" + std::string("\x00\x02\x00", 3) +             // type 1, 1 sector: its address,
         std::string(2048, 'a') +                              //   its user data
         "\x3C" + Sync + std::string("\x00\x02\x01\x02", 4) +  // type 0, 16 bytes
         "\x02" + std::string("\x00\x00\x08\x00", 4) +         // type 2, 1 sector: its subheader,
         std::string(2048, 'b') +                              //   its user data
         "\x3C" + Sync + std::string("\x00\x02\x02\x02", 4) +  // type 0, 16 bytes
         "\x03" + std::string("\x00\x00\x20\x00", 4) +         // type 3, 1 sector
         std::string(2324, 'c') +
         "\x8C\x03" + std::string(100, 'z') +                  // type 0, 100 bytes
         "\xFC\xFF\xFF\xFF\x3F" +                              // the end
         "\xB4\x9E\x30\x5D";                                   // the image's EDC
  // clang-format on
}

std::shared_ptr<TSourceFile> Decoded(const std::string& Ecm,
                                     std::shared_ptr<TReadLog> Log = nullptr) {
  std::string Error;
  std::shared_ptr<TSourceFile> File =
      OpenEcmFile(std::make_shared<TMemoryFile>(Ecm, std::vector<TByteRange>{}, Log), &Error);
  EXPECT_TRUE(File) << Error;
  EXPECT_EQ(Error, "");
  return File;
}

std::string ReadFrom(TSourceFile& File, uint64_t Position, size_t Count) {
  std::string Bytes(Count, '\0');
  Bytes.resize(File.ReadAt(Position, Bytes.data(), Count));
  return Bytes;
}

// The encoder the fixtures are made with writes each type of record as
// the layout says, and the reader decodes them into the image again,
// wherever a read begins and ends.
TEST(EcmFileTest, EveryTypeOfRecord) {
  const std::string Image = ImageOfEveryRecord();
  const std::string Ecm = EcmOfEveryRecord();
  EXPECT_TRUE(SameBytes(EncodeEcm(Image), Ecm));
  const std::shared_ptr<TSourceFile> File = Decoded(Ecm);
  ASSERT_TRUE(File);
  EXPECT_EQ(File->Size(), Image.size());
  EXPECT_TRUE(SameBytes(ReadFrom(*File, 0, Image.size() + 10), Image));
  for (size_t Step : {1u, 7u, 16u, 2048u, 2352u, 5000u})
    for (size_t At = 0; At < Image.size(); At += Step + 13) {
      SCOPED_TRACE(testing::Message() << Step << " bytes at " << At);
      ASSERT_EQ(ReadFrom(*File, At, Step), Image.substr(At, Step));
    }
  EXPECT_EQ(ReadFrom(*File, Image.size(), 10), "");
}

// A file cut short, or whose heads cannot be read, ends where its
// records do; the EDC at the end is not needed.
TEST(EcmFileTest, EndsWhereItsRecordsDo) {
  const std::string Ecm = EcmOfEveryRecord();
  const size_t Mode1At = 4 + 1 + 5;  // the type 1 record's head
  const size_t Bytes100At = Ecm.size() - 4 - 5 - 102;
  struct TCase {
    const char* Label;
    std::string File;
    size_t Size;
  };
  const TCase Cases[] = {
      {"no EDC", Ecm.substr(0, Ecm.size() - 4), 5 + 3 * 2352 + 100},
      {"no end", Ecm.substr(0, Ecm.size() - 9), 5 + 3 * 2352 + 100},
      {"cut in a sector", Ecm.substr(0, Mode1At + 1000), 5},
      {"cut after a sector", Ecm.substr(0, Mode1At + 1 + 2051), 5 + 2352},
      {"cut in a record of bytes", Ecm.substr(0, Bytes100At + 2 + 60), 5 + 3 * 2352 + 60},
      {"cut in a head", Ecm.substr(0, Bytes100At + 1), 5 + 3 * 2352},
      {"a head that goes on", Ecm.substr(0, Mode1At) + std::string("\x81\x80\x80\x80\x80\x01", 6),
       5},
      {"a count of 33 bits", Ecm.substr(0, Mode1At) + std::string("\x80\x80\x80\x80\x40", 5), 5},
      {"a count past the end", Ecm.substr(0, Mode1At) + std::string("\xFD\xFF\x01", 3) + "xyz", 5},
      {"the signature alone", Ecm.substr(0, 4), 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::shared_ptr<TSourceFile> File = Decoded(Case.File);
    ASSERT_TRUE(File);
    EXPECT_EQ(File->Size(), Case.Size);
    EXPECT_EQ(ReadFrom(*File, 0, Case.Size + 100), ImageOfEveryRecord().substr(0, Case.Size));
  }
}

// One pass over the record heads indexes the file: its reads follow each
// other and read each byte once at most, in windows of 256 KiB; a long
// record is passed over.
TEST(EcmFileTest, TheIndexIsOnePassOverTheHeads) {
  struct TCase {
    const char* Label;
    std::string Image;
    size_t MostReads;
  };
  const std::string Iso = PatternedSectors(300);
  const TCase Cases[] = {
      // A record of 16 bytes and one of a sector for each sector: 620,000
      // bytes of records.
      {"MODE2/2352", WrapAsRaw(Iso, TRawFormat::Mode2Form1, false, 0, true), 3},
      // One record of sectors: its head, and the end after it.
      {"MODE1/2352", WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true), 2},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::string Ecm = EncodeEcm(Case.Image);
    auto Log = std::make_shared<TReadLog>();
    const std::shared_ptr<TSourceFile> File = Decoded(Ecm, Log);
    ASSERT_TRUE(File);
    EXPECT_EQ(File->Size(), Case.Image.size());
    EXPECT_LE(Log->size(), Case.MostReads);
    uint64_t End = 0;
    for (const TReadRequest& Read : *Log) {
      EXPECT_GE(Read.Position, End);
      End = Read.Position + Read.Count;
    }
    // Read back from the end, a sector at a time, through the index.
    for (size_t Sector = Iso.size() / 2048; Sector-- > 0;)
      ASSERT_EQ(ReadFrom(*File, Sector * 2352, 2352), Case.Image.substr(Sector * 2352, 2352))
          << Sector;
  }
}

// A track's sectors in an ECM file: the user data of those it holds
// reduced, in every raw format, and those it holds whole checked, and
// mended, as in a BIN.
TEST(EcmFileTest, ATracksSectors) {
  const std::string Iso = PatternedSectors(40);
  struct TCase {
    const char* Label;
    std::string Image;
    TTrackFormat Format;
    uint64_t Offset;
  };
  const TCase Cases[] = {
      {"MODE1/2352", WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true), RawMode1, 0},
      {"MODE1/2352 with its pregap", WrapAsRaw(Iso, TRawFormat::Mode1, true, 0, true), RawMode1,
       150 * 2352},
      {"MODE2/2352", WrapAsRaw(Iso, TRawFormat::Mode2Form1, false, 0, true), RawMode2, 0},
      {"MODE2/2336", WrapAsRaw(Iso, TRawFormat::Mode2Headerless, false, 0, true), HeaderlessMode2,
       0},
      {"MODE1 with subchannel", WrapAsRaw(Iso, TRawFormat::Mode1Subchannel, false, 0, true),
       WithSubchannel(RawMode1, 96), 0},
      {"MODE2 with subchannel", WrapAsRaw(Iso, TRawFormat::Mode2Form1Subchannel, false, 0, true),
       WithSubchannel(RawMode2, 96), 0},
      {"MODE1 without EDC and parity", WrapAsRaw(Iso, TRawFormat::Mode1), RawMode1, 0},
      {"an ISO image", Iso, CookedMode1, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const std::shared_ptr<TSourceFile> File = Decoded(EncodeEcm(Case.Image));
    ASSERT_TRUE(File);
    std::unique_ptr<TSectorSource> Sectors =
        MakeTrackSectors(TrackInFile(0, Case.Format, Case.Offset), {File}, 0);
    EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, 0, Iso.size() + 10), Iso));
    EXPECT_EQ(ReadSectors(*Sectors, 5 * 2048 + 100, 3000), Iso.substr(5 * 2048 + 100, 3000));
    EXPECT_EQ(Sectors->CorrectedSectors(), 0u);
  }
  // Sector 3 with two bytes wrong and sector 7 beyond repair: the encoder
  // keeps them as bytes.
  std::string Bin = WrapAsRaw(Iso, TRawFormat::Mode1, false, 0, true);
  Bin[3 * 2352 + 100] ^= 0x44;
  Bin[3 * 2352 + 1900] ^= 0x01;
  Bin.replace(7 * 2352 + 16, 2048, 2048, '\x77');
  const std::shared_ptr<TSourceFile> File = Decoded(EncodeEcm(Bin));
  ASSERT_TRUE(File);
  std::unique_ptr<TSectorSource> Sectors = MakeTrackSectors(TrackInFile(0, RawMode1, 0), {File}, 0);
  EXPECT_TRUE(SameBytes(ReadSectors(*Sectors, 0, Iso.size()), Iso.substr(0, 7 * 2048)));
  EXPECT_EQ(Sectors->LastReadError(), DamagedSector);
  EXPECT_EQ(Sectors->CorrectedSectors(), 1u);
  EXPECT_EQ(ReadSectors(*Sectors, 8 * 2048, 2048), Iso.substr(8 * 2048, 2048));
}

}  // namespace
