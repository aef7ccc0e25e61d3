#include "media/containers/ccd_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "media/containers/container_text.h"

namespace {

// A CCD's first section; the file's first bytes are looked at for it
// before the rest is read.
constexpr std::string_view FirstSection = "[clonecd]";
constexpr size_t StartSize = 64;

// The points of the table of contents that are no track: A2 says where
// the session's lead-out begins.
constexpr unsigned LeadOutPoint = 0xA2;
constexpr unsigned MaxTrack = 99, MaxSession = 99;
// Far beyond any disc's last sector.
constexpr int64_t MaxAddress = int64_t(1) << 32;
// The control byte's bit of a data track.
constexpr unsigned DataControl = 0x04;
// The MODE of a [TRACK N] whose sectors are mode 2.
constexpr int64_t Mode2 = 2;

std::string Lower(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out) C = char(std::tolower(static_cast<unsigned char>(C)));
  return Out;
}

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.front())))
    Text.remove_prefix(1);
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back())))
    Text.remove_suffix(1);
  return Text;
}

// A value's number: hexadecimal after "0x", else decimal, perhaps
// negative; none when it is no number.
std::optional<int64_t> Number(std::string_view Value) {
  const std::string Text(Value);
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  char* End = nullptr;
  const int64_t Parsed = std::strtoll(Text.c_str(), &End, Hex ? 16 : 10);
  if (Text.empty() || End != Text.c_str() + Text.size()) return std::nullopt;
  return Parsed;
}

// One [Entry N] of the table of contents, as far as it says.
struct TEntry {
  int64_t Session = 1;
  std::optional<int64_t> Point, Control, Plba;
  std::optional<int64_t> PMin, PSec, PFrame;

  // Where on the disc its point lies: PLBA, else PMin, PSec and PFrame
  // counted from two seconds before LBA 0.
  std::optional<int64_t> Address() const {
    if (Plba) return Plba;
    const auto Small = [](const std::optional<int64_t>& Field) {
      return Field && *Field >= 0 && *Field < 256;
    };
    if (!Small(PMin) || !Small(PSec) || !Small(PFrame)) return std::nullopt;
    return (*PMin * 60 + *PSec) * int64_t(SectorsPerSecond) + *PFrame - int64_t(PregapSectors);
  }
};

// What a CCD says, section by section.
struct TCcdText {
  std::vector<TEntry> Entries;
  std::map<int64_t, int64_t> Modes;  // [TRACK N] MODE, by track number
  bool Scrambled = false;
};

TCcdText ParseText(std::string_view Text) {
  TCcdText Parsed;
  std::string Section;
  int64_t TrackSection = 0;
  while (!Text.empty()) {
    const size_t End = std::min(Text.find('\n'), Text.size());
    const std::string_view Line = Trim(Text.substr(0, End));
    Text.remove_prefix(std::min(End + 1, Text.size()));
    if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
      Section = Lower(Trim(Line.substr(1, Line.size() - 2)));
      if (Section.compare(0, 5, "entry") == 0) Parsed.Entries.emplace_back();
      TrackSection = Section.compare(0, 5, "track") == 0
                         ? Number(Trim(std::string_view(Section).substr(5))).value_or(0)
                         : 0;
      continue;
    }
    const size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos) continue;
    const std::string Key = Lower(Trim(Line.substr(0, Equals)));
    const std::optional<int64_t> Value = Number(Trim(Line.substr(Equals + 1)));
    if (Section == "disc" && Key == "datatracksscrambled")
      Parsed.Scrambled = Value.value_or(0) != 0;
    if (TrackSection > 0 && Key == "mode" && Value) Parsed.Modes[TrackSection] = *Value;
    if (Section.compare(0, 5, "entry") != 0 || Parsed.Entries.empty()) continue;
    TEntry& Entry = Parsed.Entries.back();
    if (Key == "session" && Value) Entry.Session = *Value;
    if (Key == "point") Entry.Point = Value;
    if (Key == "control") Entry.Control = Value;
    if (Key == "plba") Entry.Plba = Value;
    if (Key == "pmin") Entry.PMin = Value;
    if (Key == "psec") Entry.PSec = Value;
    if (Key == "pframe") Entry.PFrame = Value;
  }
  return Parsed;
}

// A session as its entries give it: its tracks by number, each with where
// it starts and whether it holds data, and where its lead-out begins.
struct TCcdSession {
  std::map<int64_t, std::pair<int64_t, bool>> Tracks;
  std::optional<int64_t> LeadOut;
};

// Whether the file begins with its first section, after a byte order
// mark and blank lines.
bool BeginsAsCcd(TSourceFile& File) {
  std::string Start(StartSize, '\0');
  Start.resize(File.ReadAt(0, Start.data(), Start.size()));
  std::string_view Text = Start;
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  Text = Trim(Text);
  return Lower(Text.substr(0, FirstSection.size())) == FirstSection;
}

}  // namespace

bool ReadCcdFile(TSourceFile& File, std::string_view Name, TDiscLayout* Layout,
                 std::string* Error) {
  if (!BeginsAsCcd(File)) return false;
  const std::string Text = ContainerText(File);
  if (Text.empty()) return false;
  const TCcdText Parsed = ParseText(Text);
  if (Parsed.Scrambled) {
    *Error = "the CCD file says its data tracks are scrambled, which tolvane cannot read";
    return false;
  }
  std::map<int64_t, TCcdSession> Sessions;
  for (const TEntry& Entry : Parsed.Entries) {
    const std::optional<int64_t> At = Entry.Address();
    if (!Entry.Point || !At || Entry.Session < 1 || Entry.Session > int64_t(MaxSession)) continue;
    TCcdSession& Session = Sessions[Entry.Session];
    if (*Entry.Point == int64_t(LeadOutPoint)) Session.LeadOut = At;
    if (*Entry.Point >= 1 && *Entry.Point <= int64_t(MaxTrack))
      Session.Tracks[*Entry.Point] = {*At, (Entry.Control.value_or(0) & DataControl) != 0};
  }
  TDiscLayout Made;
  // The IMG beside the descriptor: its name with ".img".
  Made.Files = {{WithExtension(Name, ".img"), false}};
  // The IMG holds the tracks back to back, in the disc's order.
  uint64_t Offset = 0;
  for (const auto& [Number, Session] : Sessions) {
    if (Session.Tracks.empty()) continue;
    if (!Session.LeadOut) {
      *Error = "the CCD file's session " + std::to_string(Number) + " has no lead-out entry";
      return false;
    }
    TLayoutSession Made1{unsigned(Number), {}};
    for (auto Track = Session.Tracks.begin(); Track != Session.Tracks.end(); ++Track) {
      const auto Next = std::next(Track);
      const int64_t Start = Track->second.first;
      const int64_t End = Next == Session.Tracks.end() ? *Session.LeadOut : Next->second.first;
      if (Start < 0 || End <= Start) {
        *Error = "the CCD file's track " + std::to_string(Track->first) + " ends before it begins";
        return false;
      }
      if (End > MaxAddress) {
        *Error = "the CCD file's track " + std::to_string(Track->first) + " lies beyond any disc";
        return false;
      }
      const auto Mode = Parsed.Modes.find(Track->first);
      const TTrackFormat Format = !Track->second.second                                 ? RawAudio
                                  : Mode != Parsed.Modes.end() && Mode->second == Mode2 ? RawMode2
                                                                                        : RawMode1;
      TLayoutTrack Made2 = TrackInFile(0, Format, Offset, uint64_t(End - Start));
      Made2.Number = unsigned(Track->first);
      Made2.FormatUncertain = Track->second.second;
      Made2.Address = uint32_t(Start);
      Made1.Tracks.push_back(std::move(Made2));
      Offset += uint64_t(End - Start) * RawSectorSize;
    }
    Made.Sessions.push_back(std::move(Made1));
  }
  return TakeIfDataTrack(std::move(Made), "the CCD file", Layout, Error);
}
