#include "media/containers/raw_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/iso9660.h"
#include "media/raw_sector.h"

namespace {

// Whether a volume descriptor begins in the user data of one of the first
// blocks of a descriptor set, from sector 16 on, in File's sectors of
// Format whose sector 0 begins at byte Start: a damaged block 16 is read
// past.
bool HoldsDescriptor(TSourceFile& File, const TTrackFormat& Format, uint64_t Start = 0) {
  for (uint32_t Block = FirstDescriptorBlock; Block < FirstDescriptorBlock + ProbedDescriptors;
       ++Block) {
    uint8_t Bytes[IsoBlockSize];
    if (File.ReadAt(Start + Block * Format.FrameSize() + Format.DataOffset, Bytes, sizeof Bytes) ==
            sizeof Bytes &&
        HasStandardId(Bytes))
      return true;
  }
  return false;
}

// A layout of one session whose track lies in the container's own file.
TDiscLayout OwnFile(TLayoutTrack Track) {
  TDiscLayout Layout;
  Layout.Files = {{"", true}};
  Layout.Sessions = {{1, {std::move(Track)}}};
  return Layout;
}

// ---- A raw BIN scanned for its data -------------------------------------

// Frames from one header the scan reads to the next: two seconds, less
// than any track may be (four seconds), so that no track lies between.
constexpr uint64_t ScanStride = PregapSectors;
constexpr uint64_t ShortestTrack = 4 * SectorsPerSecond;
// The least jump in the addresses of two runs that a gap between sessions
// makes, which no BIN holds: a later session's lead-out (30 s), the next
// lead-in (60 s) and its first track's pregap (2 s). The first session's
// lead-out is 90 s.
constexpr int64_t SessionGap = 30 * 75 + 60 * 75 + 150;
// A disc holds at most 99 tracks.
constexpr size_t MaxRuns = 99;

// Frames back to back whose headers say one data track: one mode, and
// addresses that count up with the frames.
struct TDataRun {
  uint64_t First = 0, Last = 0;  // the frames of the file with headers
  uint8_t Mode = 0;
  int64_t Time = 0;  // the header's time of frame First

  // The disc address of the file's frame 0, were the file of this run
  // alone: what a gap that the file leaves out changes.
  int64_t Shift() const { return Time - int64_t(PregapSectors) - int64_t(First); }
};

// The frames of File whose sync pattern and header it holds whole.
uint64_t FrameCount(TSourceFile& File, uint64_t FrameSize) {
  const uint64_t Size = File.Size();
  return Size < SyncSize + HeaderSize ? 0 : (Size - SyncSize - HeaderSize) / FrameSize + 1;
}

// The header of a data sector (mode 1 or 2) at frame Frame of File; none
// for audio, an empty sector of mode 0, and a sector whose header is
// damaged.
std::optional<TRawHeader> DataHeader(TSourceFile& File, uint64_t FrameSize, uint64_t Frame) {
  uint8_t Head[SyncSize + HeaderSize];
  if (File.ReadAt(Frame * FrameSize, Head, sizeof Head) != sizeof Head) return std::nullopt;
  const std::optional<TRawHeader> Header = ParseRawHeader(Head);
  if (!Header || (Header->Mode != 1 && Header->Mode != 2)) return std::nullopt;
  return Header;
}

// The data runs of File in frames of FrameSize, in one pass forward: the
// header of one frame every ScanStride frames, and where two of them do
// not continue one another (a run ends or begins between them, or one of
// them is damaged), the header of every frame between. A run is kept when
// at least two headers say it: a sync pattern that audio holds by chance
// makes none.
std::vector<TDataRun> ScanDataRuns(TSourceFile& File, uint64_t FrameSize) {
  std::vector<TDataRun> Runs;
  const uint64_t Frames = FrameCount(File, FrameSize);
  if (Frames == 0) return Runs;
  std::optional<TDataRun> Run;
  auto Continues = [](const TDataRun& R, uint64_t Frame, const TRawHeader& Header) {
    return R.Mode == Header.Mode && R.Time + int64_t(Frame - R.First) == int64_t(Header.Time);
  };
  auto Visit = [&](uint64_t Frame, const std::optional<TRawHeader>& Header) {
    if (!Header) return;
    if (Run && Continues(*Run, Frame, *Header)) {
      Run->Last = Frame;
      return;
    }
    if (Run && Run->Last > Run->First) Runs.push_back(*Run);
    // A header that damage made odd leaves the run it lies in going on.
    if (!Runs.empty() && Continues(Runs.back(), Frame, *Header) &&
        Frame - Runs.back().Last < ShortestTrack) {
      Run = Runs.back();
      Runs.pop_back();
      Run->Last = Frame;
      return;
    }
    Run = TDataRun{Frame, Frame, Header->Mode, int64_t(Header->Time)};
  };
  uint64_t At = 0;
  std::optional<TRawHeader> Here = DataHeader(File, FrameSize, 0);
  Visit(0, Here);
  while (At + 1 < Frames && Runs.size() < MaxRuns) {
    const uint64_t Next = std::min(At + ScanStride, Frames - 1);
    const std::optional<TRawHeader> There = DataHeader(File, FrameSize, Next);
    const bool Same = Here && There ? Run && Continues(*Run, Next, *There) : !Here && !There;
    if (!Same)
      for (uint64_t Frame = At + 1; Frame < Next; ++Frame)
        Visit(Frame, DataHeader(File, FrameSize, Frame));
    Visit(Next, There);
    Here = There;
    At = Next;
  }
  if (Run && Run->Last > Run->First && Runs.size() < MaxRuns) Runs.push_back(*Run);
  return Runs;
}

// The layout of File from its data runs, in frames of 2352 bytes and
// Subchannel more. Each run is a data track at the address its headers
// say, its volume from its first frame or two seconds in (a pregap of
// data sectors); header-less frames after a run are its own (damaged or
// empty sectors) up to the next run, unless they are as many as a track
// holds: then they are an audio track. Those before the first run are its
// pregap, or as many as a track holds, audio. A run whose addresses jump
// from the last one's by a gap between sessions begins a session, and so
// does the first run after audio where its addresses leave such a gap.
TDiscLayout LayoutOfRuns(TSourceFile& File, const std::vector<TDataRun>& Runs, size_t Subchannel) {
  TDiscLayout Layout;
  Layout.Files = {{"", true}};
  const uint64_t FrameSize = RawSectorSize + Subchannel;
  const uint64_t Frames = FrameCount(File, FrameSize);
  // The next track, of frames From up to To (Frames: to the end of the
  // file), numbered in the file's order.
  unsigned Number = 0;
  auto Track = [&](const TTrackFormat& Format, uint64_t From, uint64_t To) {
    TLayoutTrack Made = TrackInFile(0, WithSubchannel(Format, Subchannel), From * FrameSize,
                                    To >= Frames ? ToFileEnd : To - From);
    Made.Number = ++Number;
    return Made;
  };
  auto Add = [&](bool NewSession, TLayoutTrack Made) {
    if (NewSession || Layout.Sessions.empty())
      Layout.Sessions.push_back({unsigned(Layout.Sessions.size() + 1), {}});
    Layout.Sessions.back().Tracks.push_back(std::move(Made));
  };
  const bool LeadingAudio = Runs[0].First >= ShortestTrack;
  if (LeadingAudio) Add(false, Track(RawAudio, 0, Runs[0].First));
  for (size_t I = 0; I < Runs.size(); ++I) {
    const TDataRun& Run = Runs[I];
    const uint64_t Next = I + 1 < Runs.size() ? Runs[I + 1].First : Frames;
    const bool AudioAfter = Next - (Run.Last + 1) >= ShortestTrack;
    const uint64_t From = I == 0 && !LeadingAudio ? 0 : Run.First;
    const TTrackFormat Format = Run.Mode == 1 ? RawMode1 : RawMode2;
    // The volume starts at the run's first frame, or after its pregap;
    // a run without one starts at its first frame of address 0 or more.
    uint64_t Start =
        Run.Time < int64_t(PregapSectors)
            ? std::min(uint64_t(int64_t(PregapSectors) - Run.Time), Run.Last - Run.First)
            : 0;
    for (const uint64_t Pregap : {uint64_t(0), uint64_t(PregapSectors)})
      if (HoldsDescriptor(File, WithSubchannel(Format, Subchannel),
                          (Run.First + Pregap) * FrameSize)) {
        Start = Pregap;
        break;
      }
    TLayoutTrack Data = Track(Format, From, AudioAfter ? Run.Last + 1 : Next);
    Data.PregapHeld = uint32_t(Run.First - From + Start);
    if (Run.Time + int64_t(Start) >= int64_t(PregapSectors))
      Data.Address = uint32_t(Run.Time + int64_t(Start) - int64_t(PregapSectors));
    const int64_t Before = I > 0 ? Runs[I - 1].Shift() : 0;
    Add((I > 0 || LeadingAudio) && Run.Shift() - Before >= SessionGap, std::move(Data));
    if (AudioAfter) Add(false, Track(RawAudio, Run.Last + 1, Next));
  }
  return Layout;
}

}  // namespace

bool ReadIsoImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string*) {
  if (!HoldsDescriptor(File, CookedMode1)) return false;
  *Layout = OwnFile(TrackInFile(0, CookedMode1, 0));
  return true;
}

std::optional<TRawStart> FindRawStart(TSourceFile& File) {
  for (const size_t Subchannel : {size_t(0), FullSubchannelSize}) {
    for (const uint32_t Pregap : {uint32_t(0), uint32_t(PregapSectors)}) {
      const uint64_t FrameSize = RawSectorSize + Subchannel;
      uint8_t Frame[RawSectorSize];
      if (File.ReadAt((Pregap + FirstDescriptorBlock) * FrameSize, Frame, sizeof Frame) !=
              sizeof Frame ||
          std::memcmp(Frame, SyncPattern, SyncSize) != 0)
        continue;
      std::optional<TTrackFormat> Format;
      if (Frame[ModeByteOffset] == 1) Format = RawMode1;
      if (Frame[ModeByteOffset] == 2) Format = RawMode2;
      if (Format && HasStandardId(Frame + Format->DataOffset))
        return TRawStart{WithSubchannel(*Format, Subchannel), Pregap};
    }
  }
  return std::nullopt;
}

bool ReadRawImage(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string*) {
  // Subchannel data after each sector first where the file's size says so.
  const uint64_t Size = File.Size();
  const bool Subchannel = Size % RawSubchannelSectorSize == 0 && Size % RawSectorSize != 0;
  for (const size_t Bytes :
       {Subchannel ? FullSubchannelSize : 0, Subchannel ? 0 : FullSubchannelSize}) {
    const std::vector<TDataRun> Runs = ScanDataRuns(File, RawSectorSize + Bytes);
    if (Runs.empty()) continue;
    *Layout = LayoutOfRuns(File, Runs, Bytes);
    return true;
  }
  // Headers that say no run: the volume's sector 16 tells the format.
  const std::optional<TRawStart> Start = FindRawStart(File);
  if (!Start) return false;
  TLayoutTrack Track = TrackInFile(0, Start->Format, 0);
  Track.PregapHeld = Start->PregapHeld;
  *Layout = OwnFile(std::move(Track));
  return true;
}

bool ReadDrive(TSourceFile& Device, std::string_view, TDiscLayout* Layout, std::string*) {
  if (!HoldsDescriptor(Device, CookedMode1)) return false;
  // A drive reads the disc by its addresses.
  TLayoutTrack First = TrackInFile(0, CookedMode1, 0);
  First.Address = 0;
  *Layout = OwnFile(First);
  const std::optional<uint32_t> Last = Device.LastSessionStart();
  if (!Last || *Last == 0) return true;
  Layout->Sessions[0].Tracks[0].Extents[0].Sectors = *Last;
  TLayoutTrack Later = TrackInFile(0, CookedMode1, uint64_t(*Last) * UserDataSize);
  Later.Number = 0;  // the drive does not say
  Later.Address = *Last;
  Layout->Sessions.push_back({2, {std::move(Later)}});
  return true;
}
