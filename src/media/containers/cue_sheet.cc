#include "media/containers/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "media/containers/container_text.h"

namespace {

// The modes tolvane reads, with how their sectors lie in the file: audio,
// and the data tracks whose sectors hold 2048-byte user data.
struct TSheetMode {
  const char* Name;
  TTrackFormat Format;
};
constexpr TSheetMode ReadableModes[] = {
    {"AUDIO", RawAudio},      {"MODE1/2048", CookedMode1},     {"MODE1/2352", RawMode1},
    {"MODE2/2352", RawMode2}, {"MODE2/2336", HeaderlessMode2},
};
// Data tracks in modes this program does not read: CD-i and CD+G.
constexpr const char* UnreadableModes[] = {"CDI/2336", "CDI/2352", "CDG"};

const TSheetMode* FindMode(const std::string& Mode) {
  for (const TSheetMode& Known : ReadableModes)
    if (Mode == Known.Name) return &Known;
  return nullptr;
}

// The bytes of one sector of a track in Mode, whether this program reads
// the mode or not: "AUDIO" and CD+G by their names, the others by the
// size their names end in ("MODE1/2048"); a raw sector's where the mode
// says none.
size_t ModeFrameSize(const std::string& Mode) {
  if (const TSheetMode* Known = FindMode(Mode)) return Known->Format.FrameSize();
  if (Mode == "CDG") return RawSubchannelSectorSize;
  unsigned Size = 0;
  const size_t Slash = Mode.find('/');
  if (Slash != std::string::npos && std::sscanf(Mode.c_str() + Slash + 1, "%4u", &Size) == 1 &&
      Size >= UserDataSize && Size <= RawSubchannelSectorSize)
    return Size;
  return RawSectorSize;
}

bool IsUnreadableDataMode(const std::string& Mode) {
  return std::find(std::begin(UnreadableModes), std::end(UnreadableModes), Mode) !=
         std::end(UnreadableModes);
}

bool IsSpace(char C) { return std::isspace(static_cast<unsigned char>(C)) != 0; }

// The first word of *Line, upper-cased; *Line keeps the rest after it.
std::string TakeWord(std::string_view* Line) {
  size_t Start = 0;
  while (Start < Line->size() && IsSpace((*Line)[Start])) ++Start;
  size_t End = Start;
  while (End < Line->size() && !IsSpace((*Line)[End])) ++End;
  std::string Word(Line->substr(Start, End - Start));
  Line->remove_prefix(End);
  for (char& C : Word) C = char(std::toupper(static_cast<unsigned char>(C)));
  return Word;
}

// The name on a FILE line: quoted, or up to the next space; empty for a
// line that names none (FILE "") and none when its quote is not closed.
std::optional<std::string> FileName(std::string_view Line) {
  size_t Start = 0;
  while (Start < Line.size() && IsSpace(Line[Start])) ++Start;
  if (Start == Line.size()) return "";
  if (Line[Start] == '"') {
    const size_t End = Line.find('"', Start + 1);
    if (End == std::string_view::npos) return std::nullopt;
    return std::string(Line.substr(Start + 1, End - Start - 1));
  }
  size_t End = Start;
  while (End < Line.size() && !IsSpace(Line[End])) ++End;
  return std::string(Line.substr(Start, End - Start));
}

// "MM:SS:FF" in sectors (75 to the second).
bool ParseTime(const std::string& Text, uint64_t* Sectors) {
  unsigned Minutes = 0, Seconds = 0, Frames = 0;
  char Rest = 0;
  if (std::sscanf(Text.c_str(), "%3u:%2u:%2u%c", &Minutes, &Seconds, &Frames, &Rest) != 3)
    return false;
  if (Seconds >= 60 || Frames >= SectorsPerSecond) return false;
  *Sectors = (uint64_t(Minutes) * 60 + Seconds) * SectorsPerSecond + Frames;
  return true;
}

// Adds Track to Layout in its session, which begins anew when it is not
// the last one's; returns where it went.
std::pair<size_t, size_t> AddTrack(TDiscLayout* Layout, unsigned Session, TLayoutTrack Track) {
  if (Layout->Sessions.empty() || Layout->Sessions.back().Number != Session)
    Layout->Sessions.push_back({Session, {}});
  std::vector<TLayoutTrack>& Tracks = Layout->Sessions.back().Tracks;
  Tracks.push_back(std::move(Track));
  return {Layout->Sessions.size() - 1, Tracks.size() - 1};
}

}  // namespace

TCueSheet ParseCueSheet(std::string_view Text) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (Text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
    Text.remove_prefix(ByteOrderMark.size());
  bool SawFile = false, SawTrack = false, NamelessData = false;
  std::optional<std::string> File;  // none after a FILE line that cannot be read
  std::string Mode;
  unsigned Session = 1, Number = 0;
  // The track being read has had its first INDEX, and its INDEX 01.
  bool Indexed = false, Started = false;
  // The track before, in the same file, that the next one ends (its
  // session and its place there), and the sector of its file it starts at.
  constexpr size_t NoTrack = SIZE_MAX;
  std::pair<size_t, size_t> Open{NoTrack, 0};
  uint64_t OpenStart = 0;
  // Where the track being read begins in its file: the sector and byte of
  // its first index, and the bytes of its sectors. The tracks of one file
  // may hold sectors of different sizes (audio of 2352 bytes, then data of
  // 2048), so a track's byte is the one before it ends at, not its sector
  // times its own size. FileHasTrack: a track of the file came before.
  bool FileHasTrack = false;
  uint64_t TrackByte = 0, TrackAt = 0;
  size_t TrackFrame = 0;
  TCueSheet Sheet;
  TDiscLayout& Layout = Sheet.Layout;
  while (!Text.empty()) {
    const size_t End = std::min(Text.find('\n'), Text.size());
    std::string_view Line = Text.substr(0, End);
    Text.remove_prefix(std::min(End + 1, Text.size()));
    const std::string Command = TakeWord(&Line);
    if (Command == "REM") {
      unsigned Named = 0;
      if (TakeWord(&Line) == "SESSION" && std::sscanf(TakeWord(&Line).c_str(), "%3u", &Named) == 1)
        Session = Named;
    } else if (Command == "FILE") {
      SawFile = true;
      File = FileName(Line);
      Mode.clear();
      Open.first = NoTrack;
      FileHasTrack = false;
    } else if (Command == "TRACK") {
      SawTrack = true;
      Number = 0;
      std::sscanf(TakeWord(&Line).c_str(), "%3u", &Number);
      Mode = TakeWord(&Line);
      Indexed = Started = false;
      if (IsUnreadableDataMode(Mode) && Sheet.Mode.empty()) Sheet.Mode = Mode;
    } else if (Command == "INDEX" && !Mode.empty()) {
      const std::string Index = TakeWord(&Line);
      uint64_t At = 0;
      if (!ParseTime(TakeWord(&Line), &At)) continue;
      // A track's first index ends the track before it.
      if (!Indexed && Open.first != NoTrack)
        Layout.Sessions[Open.first].Tracks[Open.second].Extents[0].Sectors =
            At > OpenStart ? At - OpenStart : 0;
      if (!Indexed) {
        Open.first = NoTrack;
        const size_t Frame = ModeFrameSize(Mode);
        TrackByte =
            FileHasTrack && At >= TrackAt ? TrackByte + (At - TrackAt) * TrackFrame : At * Frame;
        FileHasTrack = true;
        TrackAt = At;
        TrackFrame = Frame;
      }
      Indexed = true;
      const TSheetMode* Known = FindMode(Mode);
      if ((Index != "01" && Index != "1") || Started || !Known) continue;
      Started = true;
      if (!File) continue;
      if (File->empty()) {
        NamelessData = NamelessData || IsDataTrack(Known->Format);
        continue;
      }
      const uint64_t Byte =
          At >= TrackAt ? TrackByte + (At - TrackAt) * TrackFrame : At * TrackFrame;
      TLayoutTrack Track = TrackInFile(FileIndex(&Layout, *File), Known->Format, Byte);
      Track.Number = Number;
      Track.FormatUncertain = true;
      Open = AddTrack(&Layout, Session, std::move(Track));
      OpenStart = At;
    }
  }
  if (HasDataTrack(Layout))
    Sheet.Status = TSheetStatus::Found;
  else if (NamelessData)
    Sheet.Status = TSheetStatus::NoFileName;
  else if (!Sheet.Mode.empty())
    Sheet.Status = TSheetStatus::UnreadableMode;
  else
    Sheet.Status = SawFile && SawTrack ? TSheetStatus::NoDataTrack : TSheetStatus::NotASheet;
  if (Sheet.Status != TSheetStatus::UnreadableMode) Sheet.Mode.clear();
  return Sheet;
}

bool ReadCueSheet(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string* Error) {
  const std::string Text = ContainerText(File);
  if (Text.empty()) return false;
  TCueSheet Sheet = ParseCueSheet(Text);
  switch (Sheet.Status) {
    case TSheetStatus::NotASheet:
      return false;
    case TSheetStatus::NoDataTrack:
      *Error = "the CUE sheet has no data track";
      return false;
    case TSheetStatus::UnreadableMode:
      *Error = "the CUE sheet's data track is " + Sheet.Mode + ", which tolvane cannot read";
      return false;
    case TSheetStatus::NoFileName:
      *Error = "the CUE sheet's FILE line names no file";
      return false;
    case TSheetStatus::Found:
      break;
  }
  *Layout = std::move(Sheet.Layout);
  return true;
}
