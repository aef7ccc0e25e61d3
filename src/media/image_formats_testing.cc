#include "media/image_formats_testing.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "media/memory_media.h"
#include "media/raw_sector.h"

namespace {

uint8_t Bcd(unsigned Value) { return uint8_t(Value / 10 << 4 | Value % 10); }

// A disc address as minutes, seconds and frames counted from two seconds
// before LBA 0.
void Msf(uint32_t Address, uint8_t* Out, bool AsBcd) {
  const uint32_t At = Address + uint32_t(PregapSectors);
  const unsigned Parts[3] = {At / 75 / 60, At / 75 % 60, At % 75};
  for (int I = 0; I < 3; ++I) Out[I] = AsBcd ? Bcd(Parts[I]) : uint8_t(Parts[I]);
}

bool IsRaw(const TTrackFormat& Format) { return Format.SectorSize == RawSectorSize; }
bool IsMode2(const TTrackFormat& Format) {
  return Format.Kind == TTrackKind::Mode2Form1 || Format.Kind == TTrackKind::Mode2Formless;
}
bool IsAudio(const TTrackFormat& Format) { return Format.Kind == TTrackKind::Audio; }

// Pieces of the track's sectors and of bytes.
TFixturePiece Sectors(const TFixtureTrack& Track, uint32_t Pregap, uint64_t Count) {
  return {"", Track, Pregap, Count};
}
TFixturePiece Bytes(std::string Bytes) { return {std::move(Bytes), {}, 0, 0}; }

// Every track of the disc in order, with its number and its session's.
struct TNumbered {
  const TFixtureTrack* Track;
  unsigned Number, Session;
};
std::vector<TNumbered> Numbered(const TFixtureDisc& Disc) {
  std::vector<TNumbered> All;
  for (size_t S = 0; S < Disc.size(); ++S)
    for (const TFixtureTrack& Track : Disc[S])
      All.push_back({&Track, unsigned(All.size() + 1), unsigned(S + 1)});
  return All;
}

// Where a session's lead-out begins: after its last track.
uint32_t LeadOut(const TFixtureSession& Session) {
  return Session.back().Address + uint32_t(Session.back().Sectors);
}

// --- NRG: the sectors, then the chunks, then the footer (big-endian).

constexpr uint32_t NrgPregap = 150;

uint8_t NeroMode(const TTrackFormat& Format) {
  const bool Sub = Format.Subchannel != 0;
  if (IsAudio(Format)) return Sub ? 0x10 : 0x07;
  if (Format.SectorSize == UserDataSize) return IsMode2(Format) ? 0x02 : 0x00;
  if (Format.SectorSize == Mode2SectorSize) return 0x03;
  if (IsMode2(Format)) return Sub ? 0x11 : 0x06;
  return Sub ? 0x0F : 0x05;
}

// What a disc-at-once table's head says its length is: its own 22 bytes
// and an entry a track.
uint64_t DaoHeadLength(size_t Tracks, bool Wide) { return 22 + Tracks * (Wide ? 42 : 30); }

void Chunk(TFixtureBytes* Chain, const char* Id, const std::string& Body) {
  Chain->Text(Id).Be(Body.size(), 4).Text(Body);
}

// A cue sheet's entry at a disc address (LBA; may lie before 0).
void CueEntry(TFixtureBytes* Cue, uint8_t Control, unsigned Track, unsigned Index, int64_t Lba,
              bool Wide) {
  Cue->U8(Control).U8(Track == 0xAA ? 0xAA : Bcd(Track)).U8(Bcd(Index)).U8(0);
  if (Wide) {
    Cue->Be(uint32_t(int32_t(Lba)), 4);
    return;
  }
  uint8_t Time[3];
  Msf(uint32_t(Lba), Time, true);
  Cue->U8(0).U8(Time[0]).U8(Time[1]).U8(Time[2]);
}

}  // namespace

TFixtureBytes& TFixtureBytes::Text(const std::string& More) {
  Bytes += More;
  return *this;
}

TFixtureBytes& TFixtureBytes::Hex(const std::string& Digits) {
  const auto Value = [](char C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; };
  for (size_t At = 0; At + 1 < Digits.size(); At += 2) {
    while (At + 1 < Digits.size() && Digits[At] == ' ') ++At;
    if (At + 1 < Digits.size()) Bytes += char(Value(Digits[At]) << 4 | Value(Digits[At + 1]));
  }
  return *this;
}

TFixtureBytes& TFixtureBytes::Zeros(size_t Count) {
  Bytes.append(Count, '\0');
  return *this;
}

TFixtureBytes& TFixtureBytes::U8(unsigned Value) {
  Bytes += char(Value);
  return *this;
}

TFixtureBytes& TFixtureBytes::Be(uint64_t Value, int Width) {
  for (int I = Width - 1; I >= 0; --I) Bytes += char(Value >> (8 * I));
  return *this;
}

TFixtureBytes& TFixtureBytes::Le(uint64_t Value, int Width) {
  for (int I = 0; I < Width; ++I) Bytes += char(Value >> (8 * I));
  return *this;
}

TFixtureTrack DataTrack(std::string Volume, const TTrackFormat& Format, uint32_t Address) {
  TFixtureTrack Track{Format, Address, (Volume.size() + UserDataSize - 1) / UserDataSize, nullptr};
  Track.Volume = std::make_shared<const std::string>(std::move(Volume));
  return Track;
}

TFixtureTrack AudioTrack(uint64_t Sectors, uint32_t Address) {
  return {RawAudio, Address, Sectors, nullptr};
}

void MakeFixtureFrame(const TFixtureTrack& Track, int64_t Index, uint8_t* Frame) {
  const TTrackFormat& Format = Track.Format;
  std::memset(Frame, 0, Format.FrameSize());
  std::memset(Frame + Format.SectorSize, 0x5A, Format.Subchannel);
  if (!Track.Volume) {
    if (Index >= 0)
      for (size_t I = 0; I < Format.SectorSize; ++I) Frame[I] = uint8_t(Index * 31 + I * 7);
    return;
  }
  uint8_t* Data = Frame + Format.DataOffset;
  const uint64_t At = uint64_t(Index) * UserDataSize;
  if (Index >= 0 && At < Track.Volume->size())
    std::memcpy(Data, Track.Volume->data() + At,
                std::min<uint64_t>(UserDataSize, Track.Volume->size() - At));
  if (Format.SectorSize == UserDataSize) return;
  const bool Mode2 = IsMode2(Format);
  if (Mode2) {
    // The subheader, twice: a data sector of form 1.
    uint8_t* Subheader = Data - 2 * SubheaderCopySize;
    Subheader[2] = Subheader[2 + SubheaderCopySize] = 0x08;
  }
  if (!IsRaw(Format)) {
    EncodeRawSector(Frame, TRawSectorKind::Mode2Headerless);
    return;
  }
  std::memcpy(Frame, SyncPattern, SyncSize);
  Msf(uint32_t(int64_t(Track.Address) + Index), Frame + HeaderAddressOffset, true);
  Frame[ModeByteOffset] = Mode2 ? 2 : 1;
  EncodeRawSector(Frame, Mode2 ? TRawSectorKind::Mode2 : TRawSectorKind::Mode1);
}

uint64_t TFixturePiece::Size() const {
  return Pregap || Sectors ? (Pregap + Sectors) * Track.Format.FrameSize() : Bytes.size();
}

uint64_t TFixtureFile::Size() const {
  uint64_t Total = 0;
  for (const TFixturePiece& Piece : Pieces) Total += Piece.Size();
  return Total;
}

void WriteFixtureFile(const TFixtureFile& File, std::ostream& Out) {
  std::vector<uint8_t> Frame;
  for (const TFixturePiece& Piece : File.Pieces) {
    if (!Piece.Pregap && !Piece.Sectors) {
      Out << Piece.Bytes;
      continue;
    }
    Frame.resize(Piece.Track.Format.FrameSize());
    for (int64_t Index = -int64_t(Piece.Pregap); Index < int64_t(Piece.Sectors); ++Index) {
      MakeFixtureFrame(Piece.Track, Index, Frame.data());
      Out.write(reinterpret_cast<const char*>(Frame.data()), std::streamsize(Frame.size()));
    }
  }
}

std::string FixtureBytes(const TFixtureFile& File) {
  std::ostringstream Out;
  WriteFixtureFile(File, Out);
  return Out.str();
}

TFixtureImage MakeNrg(const TFixtureDisc& Disc, TNrgWriting Writing, TNrgFooter Footer) {
  const bool Wide = Footer == TNrgFooter::Ner5;
  const bool AtOnce = Writing == TNrgWriting::DiscAtOnce;
  const int Width = Wide ? 8 : 4;
  TFixtureFile Image{"disc.nrg", {}};
  TFixtureBytes Chain;
  uint64_t Offset = 0;
  unsigned Number = 1;
  for (const TFixtureSession& Session : Disc) {
    TFixtureBytes Cue, Table;
    if (AtOnce) {
      const TFixtureTrack& First = Session.front();
      const uint8_t Control = IsAudio(First.Format) ? 0x01 : 0x41;
      CueEntry(&Cue, Control, 0, 0, int64_t(First.Address) - NrgPregap, Wide);
      // The table's head: its length, the UPC, the TOC type, the first
      // and last track.
      Table.Be(DaoHeadLength(Session.size(), Wide), 4).Zeros(14).Be(0, 2);
      Table.U8(Number).U8(Number + unsigned(Session.size()) - 1);
    }
    for (const TFixtureTrack& Track : Session) {
      const uint64_t Frame = Track.Format.FrameSize();
      const uint32_t Pregap = AtOnce ? NrgPregap : 0;
      Image.Pieces.push_back(Sectors(Track, Pregap, Track.Sectors));
      const uint64_t Start = Offset + Pregap * Frame, End = Start + Track.Sectors * Frame;
      if (AtOnce) {
        const uint8_t Control = IsAudio(Track.Format) ? 0x01 : 0x41;
        CueEntry(&Cue, Control, Number, 0, int64_t(Track.Address) - NrgPregap, Wide);
        CueEntry(&Cue, Control, Number, 1, Track.Address, Wide);
        Table.Zeros(12).Be(Frame, 2).U8(NeroMode(Track.Format)).U8(0).Be(0, 2);
        Table.Be(Offset, Width).Be(Start, Width).Be(End, Width);
      } else {
        Table.Be(Start, Width).Be(End - Start, Width).Be(NeroMode(Track.Format), 4);
        Table.Be(Track.Address, 4).Be(0, Wide ? 8 : 4);
      }
      Offset = End;
      ++Number;
    }
    if (AtOnce) {
      CueEntry(&Cue, 0x01, 0xAA, 1, LeadOut(Session), Wide);
      Chunk(&Chain, Wide ? "CUEX" : "CUES", Cue.Bytes);
      Chunk(&Chain, Wide ? "DAOX" : "DAOI", Table.Bytes);
    } else {
      Chunk(&Chain, Wide ? "ETN2" : "ETNF", Table.Bytes);
    }
    Chunk(&Chain, "SINF", TFixtureBytes().Be(Session.size(), 4).Bytes);
  }
  Chunk(&Chain, "MTYP", TFixtureBytes().Be(1, 4).Bytes);  // a CD
  Chunk(&Chain, "END!", "");
  Chain.Text(Wide ? "NER5" : "NERO").Be(Offset, Width);
  Image.Pieces.push_back(Bytes(Chain.Bytes));
  return {Image};
}

// --- MDS: the header, the session blocks, each session's track blocks
// (its lead-in points A0 to A2 first), an extra block a track, one footer
// and the data file's name (little-endian).

TFixtureImage MakeMds(const TFixtureDisc& Disc) {
  constexpr size_t Header = 88, SessionBlock = 24, TrackBlock = 80, Extra = 8, Footer = 16;
  constexpr unsigned LeadInPoints = 3;
  size_t Tracks = 0;
  for (const TFixtureSession& Session : Disc) Tracks += Session.size();
  const size_t Blocks = Header + Disc.size() * SessionBlock;
  const size_t Extras = Blocks + (Tracks + LeadInPoints * Disc.size()) * TrackBlock;
  const size_t FooterAt = Extras + Tracks * Extra, NameAt = FooterAt + Footer;
  TFixtureBytes Mds;
  Mds.Text("MEDIA DESCRIPTOR").U8(1).U8(3).Le(0, 2).Le(Disc.size(), 2).Zeros(80 - 22);
  Mds.Le(Header, 4).Le(0, 4);
  TFixtureBytes Points, Lengths;
  TFixtureFile Data{"disc.mdf", {}};
  uint64_t Offset = 0;
  for (const TNumbered& Each : Numbered(Disc)) {
    const TFixtureTrack& Track = *Each.Track;
    const TTrackFormat& Format = Track.Format;
    const uint8_t Mode = IsAudio(Format)                        ? 0xA9
                         : !IsMode2(Format)                     ? 0xAA
                         : Format.SectorSize == Mode2SectorSize ? 0xAB
                                                                : 0xAC;
    uint8_t Start[3];
    Msf(Track.Address, Start, false);
    Points.U8(Mode).U8(Format.Subchannel ? 0x08 : 0).U8(IsAudio(Format) ? 0x10 : 0x14).U8(0);
    Points.U8(Each.Number).Zeros(4).U8(Start[0]).U8(Start[1]).U8(Start[2]);
    Points.Le(Extras + (Each.Number - 1) * Extra, 4).Le(Format.FrameSize(), 2).Zeros(18);
    Points.Le(Track.Address, 4).Le(Offset, 8).Le(1, 4).Le(FooterAt, 4).Zeros(24);
    Lengths.Le(Each.Number == 1 ? 150 : 0, 4).Le(Track.Sectors, 4);  // pregap, length
    Data.Pieces.push_back(Sectors(Track, 0, Track.Sectors));
    Offset += Track.Sectors * Format.FrameSize();
  }
  // Each session's blocks: its lead-in points, then its tracks'.
  size_t First = 0, At = Blocks;
  TFixtureBytes Entries;
  for (size_t S = 0; S < Disc.size(); ++S) {
    const TFixtureSession& Session = Disc[S];
    Mds.Le(uint32_t(int32_t(Session.front().Address) - 150), 4).Le(LeadOut(Session), 4);
    Mds.Le(S + 1, 2).U8(unsigned(Session.size()) + LeadInPoints).U8(LeadInPoints);
    Mds.Le(First + 1, 2).Le(First + Session.size(), 2).Le(0, 4).Le(At, 4);
    for (unsigned Point = 0xA0; Point <= 0xA2; ++Point)
      Entries.U8(0).U8(0).U8(0x14).U8(0).U8(Point).Zeros(TrackBlock - 5);
    Entries.Text(Points.Bytes.substr(First * TrackBlock, Session.size() * TrackBlock));
    First += Session.size();
    At += (Session.size() + LeadInPoints) * TrackBlock;
  }
  Mds.Text(Entries.Bytes).Text(Lengths.Bytes);
  Mds.Le(NameAt, 4).Le(0, 4).Zeros(8).Text(std::string("*.mdf", 6));
  return {{"disc.mds", {Bytes(Mds.Bytes)}}, Data};
}

// --- CCD: a text of sections; the IMG of raw sectors.

TFixtureImage MakeCcd(const TFixtureDisc& Disc) {
  std::ostringstream Entries, Tracks;
  TFixtureFile Image{"disc.img", {}};
  size_t Entry = 0;
  auto Point = [&](unsigned Session, unsigned Point, unsigned Control, uint32_t Address) {
    uint8_t At[3];
    Msf(Address, At, false);
    Entries << "[Entry " << Entry++ << "]\nSession=" << Session << "\nPoint=0x" << std::hex
            << std::setw(2) << std::setfill('0') << Point << std::dec << "\nADR=0x01\nControl=0x0"
            << Control
            << "\nTrackNo=0\nAMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\nPMin=" << unsigned(At[0])
            << "\nPSec=" << unsigned(At[1]) << "\nPFrame=" << unsigned(At[2])
            << "\nPLBA=" << Address << "\n";
  };
  const std::vector<TNumbered> All = Numbered(Disc);
  for (size_t I = 0; I < All.size(); ++I) {
    const TFixtureTrack& Track = *All[I].Track;
    const TFixtureSession& Session = Disc[All[I].Session - 1];
    if (&Track == &Session.front()) {
      Point(All[I].Session, 0xA0, 4, 0);
      Point(All[I].Session, 0xA1, 4, 0);
      Point(All[I].Session, 0xA2, 4, LeadOut(Session));
    }
    const bool Data = !IsAudio(Track.Format);
    Point(All[I].Session, All[I].Number, Data ? 4 : 0, Track.Address);
    Tracks << "[TRACK " << All[I].Number << "]\nMODE="
           << (!Data                   ? 0
               : IsMode2(Track.Format) ? 2
                                       : 1)
           << "\nINDEX 1=" << Track.Address << "\n";
    // Up to the next track of its session: the sectors between are held.
    const bool Last = I + 1 == All.size() || All[I + 1].Session != All[I].Session;
    const uint32_t End = Last ? LeadOut(Session) : All[I + 1].Track->Address;
    const uint64_t Span = End - Track.Address, Held = std::min(Track.Sectors, Span);
    Image.Pieces.push_back(Sectors(Track, 0, Held));
    Image.Pieces.push_back(Bytes(std::string((Span - Held) * RawSectorSize, '\0')));
  }
  std::ostringstream Ccd;
  Ccd << "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" << Entry
      << "\r\nSessions=" << Disc.size() << "\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n";
  for (size_t S = 1; S <= Disc.size(); ++S)
    Ccd << "[Session " << S << "]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
  Ccd << Entries.str() << Tracks.str();
  return {{"disc.ccd", {Bytes(Ccd.str())}}, Image};
}

// --- CDI: the sectors, each track's pregap first, then the header, then
// the version and the header's offset (little-endian).

TFixtureImage MakeCdi(const TFixtureDisc& Disc, TCdiVersion Version) {
  constexpr uint32_t Pregap = 150;
  const bool Three = Version != TCdiVersion::Two, Last = Version == TCdiVersion::ThreeAndHalf;
  const std::string Mark("\0\0\x01\0\0\0\xFF\xFF\xFF\xFF", 10);
  TFixtureFile Image{"disc.cdi", {}};
  TFixtureBytes Header;
  Header.Le(Disc.size(), 2);
  for (const TFixtureSession& Session : Disc) {
    Header.Le(Session.size(), 2);
    for (const TFixtureTrack& Track : Session) {
      const TTrackFormat& Format = Track.Format;
      const unsigned Mode = IsAudio(Format) ? 0 : IsMode2(Format) ? 2 : 1;
      const unsigned ReadMode = Format.SectorSize == UserDataSize      ? 0
                                : Format.SectorSize == Mode2SectorSize ? 1
                                : Format.Subchannel == 0               ? 2
                                : Format.Subchannel == QSubchannelSize ? 3
                                                                       : 4;
      Image.Pieces.push_back(Sectors(Track, Pregap, Track.Sectors));
      if (Last)
        Header.Le(1, 4).Zeros(8);
      else
        Header.Le(0, 4);
      Header.Text(Mark).Text(Mark).Zeros(4).U8(8).Text("disc.cdi").Zeros(19);
      if (Last)
        Header.Le(0x80000000, 4).Zeros(8);
      else
        Header.Le(0, 4);
      Header.Zeros(2).Le(Pregap, 4).Le(Track.Sectors, 4).Zeros(6).Le(Mode, 4).Zeros(12);
      Header.Le(Track.Address, 4).Le(Pregap + Track.Sectors, 4).Zeros(16).Le(ReadMode, 4);
      Header.Zeros(29);
      if (Three) Header.Zeros(5).Le(0xFFFFFFFF, 4).Zeros(78);
    }
    Header.Zeros(Three ? 13 : 12);
  }
  Header.Zeros(100);  // the disc's block, which the reader does not need
  const uint64_t At = Image.Size();
  const uint64_t End = At + Header.Size() + 8;
  Header.Le(Version == TCdiVersion::Two ? 0x80000004 : Three && !Last ? 0x80000005 : 0x80000006, 4);
  Header.Le(Last ? End - At : At, 4);
  Image.Pieces.push_back(Bytes(Header.Bytes));
  return {Image};
}

TFixtureImage MakeSectorsAlone(const TFixtureDisc& Disc) {
  const TFixtureTrack& Track = Disc.front().front();
  const TTrackFormat& Format = Track.Format;
  if (Format.SectorSize == UserDataSize) return {{"disc.iso", {Sectors(Track, 0, Track.Sectors)}}};
  TFixtureFile Bin{"disc.bin", {Sectors(Track, 0, Track.Sectors)}};
  if (Format.SectorSize != Mode2SectorSize) return {Bin};
  return {{"disc.cue",
           {Bytes("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n")}},
          Bin};
}

namespace {

constexpr TTrackFormat RawMode1Subchannel = WithSubchannel(RawMode1, FullSubchannelSize);
constexpr TTrackFormat RawMode2Subchannel = WithSubchannel(RawMode2, FullSubchannelSize);

template <TNrgWriting Writing, TNrgFooter Footer>
TFixtureImage Nrg(const TFixtureDisc& Disc) {
  return MakeNrg(Disc, Writing, Footer);
}
template <TCdiVersion Version>
TFixtureImage Cdi(const TFixtureDisc& Disc) {
  return MakeCdi(Disc, Version);
}

}  // namespace

const std::vector<TImageFormat>& ImageFormats() {
  using W = TNrgWriting;
  using F = TNrgFooter;
  using V = TCdiVersion;
  static const std::vector<TImageFormat> Formats = {
      {"nrg-dao-2048", CookedMode1, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2048-mode2", CookedMode2, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2336", HeaderlessMode2, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2352", RawMode1, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2352-mode2", RawMode2, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2448", RawMode1Subchannel, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-dao-2448-mode2", RawMode2Subchannel, Nrg<W::DiscAtOnce, F::Ner5>},
      {"nrg-v1-dao-2048", CookedMode1, Nrg<W::DiscAtOnce, F::Nero>},
      {"nrg-v1-dao-2336", HeaderlessMode2, Nrg<W::DiscAtOnce, F::Nero>},
      {"nrg-v1-dao-2352", RawMode1, Nrg<W::DiscAtOnce, F::Nero>},
      {"nrg-v1-dao-2448", RawMode1Subchannel, Nrg<W::DiscAtOnce, F::Nero>},
      {"nrg-tao-2048", CookedMode1, Nrg<W::TrackAtOnce, F::Ner5>},
      {"nrg-tao-2336", HeaderlessMode2, Nrg<W::TrackAtOnce, F::Ner5>},
      {"nrg-tao-2352", RawMode2, Nrg<W::TrackAtOnce, F::Ner5>},
      {"nrg-tao-2448", RawMode1Subchannel, Nrg<W::TrackAtOnce, F::Ner5>},
      {"nrg-v1-tao-2048", CookedMode1, Nrg<W::TrackAtOnce, F::Nero>},
      {"nrg-v1-tao-2336", HeaderlessMode2, Nrg<W::TrackAtOnce, F::Nero>},
      {"nrg-v1-tao-2352", RawMode1, Nrg<W::TrackAtOnce, F::Nero>},
      {"nrg-v1-tao-2448", RawMode2Subchannel, Nrg<W::TrackAtOnce, F::Nero>},
      {"mds-2048", CookedMode1, MakeMds},
      {"mds-2048-mode2", CookedMode2, MakeMds},
      {"mds-2352", RawMode1, MakeMds},
      {"mds-2352-mode2", RawMode2, MakeMds},
      {"mds-2448", RawMode1Subchannel, MakeMds},
      {"mds-2448-mode2", RawMode2Subchannel, MakeMds},
      {"ccd-2352", RawMode1, MakeCcd},
      {"ccd-2352-mode2", RawMode2, MakeCcd},
      {"cdi-v2-2048", CookedMode1, Cdi<V::Two>},
      {"cdi-v2-2336", HeaderlessMode2, Cdi<V::Two>},
      {"cdi-v2-2352", RawMode2, Cdi<V::Two>},
      {"cdi-v2-2368", WithSubchannel(RawMode1, QSubchannelSize), Cdi<V::Two>},
      {"cdi-v2-2448", RawMode2Subchannel, Cdi<V::Two>},
      {"cdi-v3-2048", CookedMode2, Cdi<V::Three>},
      {"cdi-v3-2336", HeaderlessMode2, Cdi<V::Three>},
      {"cdi-v3-2352", RawMode1, Cdi<V::Three>},
      {"cdi-v3-2368", WithSubchannel(RawMode2, QSubchannelSize), Cdi<V::Three>},
      {"cdi-v3-2448", RawMode1Subchannel, Cdi<V::Three>},
      {"cdi-v3.5-2048", CookedMode1, Cdi<V::ThreeAndHalf>},
      {"cdi-v3.5-2336", HeaderlessMode2, Cdi<V::ThreeAndHalf>},
      {"cdi-v3.5-2352", RawMode2, Cdi<V::ThreeAndHalf>},
      {"cdi-v3.5-2368", WithSubchannel(RawMode1, QSubchannelSize), Cdi<V::ThreeAndHalf>},
      {"cdi-v3.5-2448", RawMode2Subchannel, Cdi<V::ThreeAndHalf>},
  };
  return Formats;
}

const std::vector<TImageFormat>& SectorFormatsAlone() {
  static const std::vector<TImageFormat> Formats = {
      {"iso", CookedMode1, MakeSectorsAlone},
      {"bin-2336", HeaderlessMode2, MakeSectorsAlone},
      {"bin-2352", RawMode1, MakeSectorsAlone},
      {"bin-2448", RawMode1Subchannel, MakeSectorsAlone},
  };
  return Formats;
}

TContainerResult ReadAsContainer(TContainerReader Read, const std::string& Bytes,
                                 std::string_view Name) {
  TMemoryFile File(Bytes);
  TContainerResult Result;
  Result.Read = Read(File, Name, &Result.Layout, &Result.Error);
  return Result;
}

bool operator==(const TContainerResult& A, const TContainerResult& B) {
  return A.Read == B.Read && A.Layout == B.Layout && A.Error == B.Error;
}

TContainerResult Reads(TDiscLayout Layout) { return {true, std::move(Layout), ""}; }

TContainerResult Fails(std::string Error) { return {false, {}, std::move(Error)}; }

TLayoutTrack ExpectedTrack(unsigned Number, const TTrackFormat& Format, uint64_t Offset,
                           uint64_t Sectors, std::optional<uint32_t> Address, uint32_t PregapHeld,
                           bool Uncertain, size_t File) {
  TLayoutTrack Track = TrackInFile(File, Format, Offset, Sectors);
  Track.Number = Number;
  Track.Address = Address;
  Track.PregapHeld = PregapHeld;
  Track.FormatUncertain = Uncertain;
  return Track;
}

TDiscLayout ExpectedLayout(const std::vector<std::string>& Files,
                           std::vector<TLayoutSession> Sessions) {
  TDiscLayout Layout;
  for (const std::string& Name : Files) Layout.Files.push_back({Name, Name.empty()});
  Layout.Sessions = std::move(Sessions);
  return Layout;
}
