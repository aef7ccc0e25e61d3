#include "media/toc_ecm_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/raw_sector.h"
#include "os/byte_order.h"

namespace {

// ---- ECM ---------------------------------------------------------------

// The bytes of the image one unit of each type of record takes: a byte,
// a mode 1 sector, a mode 2 sector of form 1 or 2 without sync and header.
constexpr size_t UnitSize[] = {1, 2352, 2336, 2336};
// The most units of one record.
constexpr uint64_t MostUnits = uint64_t(1) << 31;

bool AllZero(const uint8_t* Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (Bytes[I] != 0) return false;
  return true;
}

// Whether the sector Size bytes at Sector are as EncodeRawSector would
// make them of Kind from their own user data.
bool Rebuilds(const uint8_t* Sector, size_t Size, TRawSectorKind Kind) {
  uint8_t Copy[2352];
  std::memcpy(Copy, Sector, Size);
  EncodeRawSector(Copy, Kind);
  return std::memcmp(Copy, Sector, Size) == 0;
}

// The type of record the image's bytes at At (Left of them) begin.
int SectorType(const uint8_t* At, size_t Left) {
  // Mode 1: sync, mode 1 and 8 zero bytes at 2068, then EDC and parity.
  if (Left >= 2352 && std::memcmp(At, SyncPattern, SyncSize) == 0 && At[15] == 1 &&
      AllZero(At + 2068, 8))
    return ReadLittleEndian32(At + 2064) == ComputeEdc(At, 2064) &&
                   Rebuilds(At, 2352, TRawSectorKind::Mode1)
               ? 1
               : 0;
  // Mode 2 from its subheader on, the subheader given twice.
  if (Left >= 2336 && std::memcmp(At, At + 4, 4) == 0) {
    // Form 1: the EDC of bytes 0-2055 at 2056, then the parity.
    if (!(At[2] & SubmodeForm2) && ReadLittleEndian32(At + 2056) == ComputeEdc(At, 2056) &&
        Rebuilds(At, 2336, TRawSectorKind::Mode2Headerless))
      return 2;
    // Form 2: the EDC of bytes 0-2331 at 2332.
    if (ReadLittleEndian32(At + 2332) == ComputeEdc(At, 2332)) return 3;
  }
  return 0;
}

// Whether At begins a raw mode 2 sector's sync pattern and header.
bool Mode2Header(const uint8_t* At, size_t Left) {
  return Left >= 16 && std::memcmp(At, SyncPattern, SyncSize) == 0 && At[15] == 2;
}

// A record's head: type, then (count - 1), 5 bits and then 7 at a time.
std::string Head(int Type, uint64_t Count) {
  uint32_t Rest = uint32_t(Count - 1);
  std::string Bytes(1, char((Rest >= 32 ? 0x80 : 0) | (Rest & 31) << 2 | Type));
  for (Rest >>= 5; Rest != 0; Rest >>= 7) Bytes += char((Rest >= 128 ? 0x80 : 0) | (Rest & 127));
  return Bytes;
}

// ---- TOC ---------------------------------------------------------------

// The audio track that comes first where the options ask for it.
constexpr uint32_t AudioSectors = 300;

// Sectors as MM:SS:FF, 75 to the second.
std::string Msf(size_t Sectors) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02zu:%02zu:%02zu", Sectors / 75 / 60, Sectors / 75 % 60,
                Sectors % 75);
  return Text;
}

// A DATAFILE line as cdrdao writes it: the offset where there is one, the
// length in sectors and, in its comment, in bytes.
std::string DataFileLine(const std::string& Name, size_t Offset, size_t Sectors, size_t Frame) {
  std::string Line = "DATAFILE \"" + Name + "\" ";
  if (Offset > 0) Line += "#" + std::to_string(Offset) + " ";
  return Line + Msf(Sectors) + " // length in bytes: " + std::to_string(Sectors * Frame) + "\n";
}

}  // namespace

void EncodeEcm(std::string_view Image, const std::function<void(std::string_view)>& Write) {
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Image.data());
  std::string Out("ECM\0", 4);
  // The run being gathered: its type, first byte and units.
  int Type = -1;
  size_t Start = 0;
  uint64_t Units = 0;
  constexpr size_t Piece = 1 << 20;
  auto Put = [&](size_t At, size_t Count) {
    for (size_t Part = 0; Count > 0; At += Part, Count -= Part) {
      Part = std::min(Count, Piece);
      Out.append(Image.data() + At, Part);
      if (Out.size() >= Piece) {
        Write(Out);
        Out.clear();
      }
    }
  };
  // What each record keeps: its bytes; a mode 1 sector's address (bytes
  // 12-14) and user data; a mode 2 sector's subheader and user data,
  // after the subheader's first copy.
  auto Flush = [&] {
    if (Units == 0) return;
    Out += Head(Type, Units);
    if (Type == 0) return Put(Start, Units);
    for (size_t At = Start, I = 0; I < Units; ++I, At += UnitSize[Type]) {
      if (Type == 1) {
        Put(At + 12, 3);
        Put(At + 16, 2048);
      } else {
        Put(At + 4, 4 + (Type == 2 ? 2048 : 2324));
      }
    }
  };
  size_t KeepAsBytes = 0;
  for (size_t At = 0; At < Image.size();) {
    int Found = 0;
    if (KeepAsBytes > 0) {
      --KeepAsBytes;
    } else if (Type >= 2 && Mode2Header(Bytes + At, Image.size() - At)) {
      KeepAsBytes = 15;
    } else {
      Found = SectorType(Bytes + At, Image.size() - At);
    }
    if (Found == Type && Units < MostUnits) {
      ++Units;
    } else {
      Flush();
      Type = Found;
      Start = At;
      Units = 1;
    }
    At += UnitSize[Found];
  }
  Flush();
  // The end: type 0, count - 1 = 0xFFFFFFFF; then the image's EDC.
  Out += "\xFC\xFF\xFF\xFF\x3F";
  uint8_t Edc[4];
  WriteLittleEndian32(Edc, ComputeEdc(Bytes, Image.size()));
  Out.append(reinterpret_cast<const char*>(Edc), 4);
  Write(Out);
}

std::string EncodeEcm(std::string_view Image) {
  std::string Encoded;
  EncodeEcm(Image, [&Encoded](std::string_view Piece) { Encoded += Piece; });
  return Encoded;
}

size_t TocSectorSize(const std::string& Mode) {
  if (Mode == "MODE1_RAW" || Mode == "MODE2_RAW") return 2352;
  if (Mode == "MODE2" || Mode == "MODE2_FORM_MIX") return 2336;
  return 2048;
}

uint32_t TocTrackAddress(const TTocOptions& Options) {
  return (Options.AudioFirst ? AudioSectors : 0) + (Options.Pregap ? 150 : 0);
}

TTocImage MakeTocImage(const std::string& Sectors, const TTocOptions& Options) {
  const size_t SectorSize = TocSectorSize(Options.Mode);
  const size_t Count = Sectors.size() / SectorSize;
  const bool Subchannel = !Options.Subchannel.empty();
  const size_t Frame = SectorSize + (Subchannel ? 96 : 0);
  std::string Frames;
  for (size_t At = 0; At < Count * SectorSize; At += SectorSize)
    Frames += Sectors.substr(At, SectorSize) + std::string(Subchannel ? 96 : 0, '\x5A');

  TTocImage Image;
  Image.Toc = Options.Mode.rfind("MODE2", 0) == 0 ? "CD_ROM_XA\n" : "CD_ROM\n";
  Image.Toc += "\n// the tests' TOC of a data track\n";
  std::string Data;
  if (Options.AudioFirst) {
    // 588 samples of 4 bytes a sector.
    Data = std::string(AudioSectors * 2352, '\x55');
    Image.Toc +=
        "\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\nFILE \"data.bin\" 0 " +
        std::to_string(AudioSectors * 588) + "\n";
  }
  if (Options.Offset) Data += std::string(1000, '\x33');
  const size_t DataAt = Data.size();
  Image.Toc +=
      "\nTRACK " + Options.Mode + (Subchannel ? " " + Options.Subchannel : "") + "\nNO COPY\n";
  if (Options.Pregap) Image.Toc += "PREGAP 00:02:00\n";
  if (Options.Split) {
    constexpr size_t First = 20;
    Data += Frames.substr(0, First * Frame);
    Image.Toc += DataFileLine("data.bin", DataAt, First, Frame) + "DATAFILE \"second.bin\"\n";
    Image.Files.push_back({"second.bin", Frames.substr(First * Frame)});
  } else {
    Data += Frames;
    Image.Toc += DataFileLine("data.bin", DataAt, Count, Frame);
  }
  Image.Files.insert(Image.Files.begin(), {"data.bin", Data});
  return Image;
}
