#include "media/containers/toc_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "media/containers/container_text.h"

namespace {

// A sector of audio holds 588 samples of 4 bytes.
constexpr uint64_t SamplesPerSector = 588;
constexpr uint64_t BytesPerSample = 4;
// Minutes of MM:SS:FF: far beyond any disc, short of any overflow.
constexpr uint64_t MaxMinutes = 10000;
// Far beyond any disc: a number past it does not read.
constexpr uint64_t MaxNumber = uint64_t(1) << 48;
// How deep CD_TEXT blocks nest: a language map and language blocks with
// binary data inside the block.
constexpr unsigned MaxNesting = 8;

// The modes of tracks (and of ZERO's data), with the format their sectors
// lie in; MODE0 names only ZERO's.
struct TTocMode {
  const char* Name;
  TTrackFormat Format;
  bool OfTracks;
};
constexpr TTrackFormat CookedMode2Form2{TTrackKind::Mode2Form2, Form2DataSize, 0, 0};
constexpr TTrackFormat ZeroMode0{TTrackKind::Mode2Formless, Mode2SectorSize, 0, 0};
constexpr TTocMode Modes[] = {
    {"AUDIO", RawAudio, true},
    {"MODE1", CookedMode1, true},
    {"MODE1_RAW", RawMode1, true},
    {"MODE2", HeaderlessMode2, true},
    {"MODE2_FORM1", CookedMode2, true},
    {"MODE2_FORM2", CookedMode2Form2, true},
    // Form 1 and form 2 sectors mixed, with their subheaders: read as MODE2.
    {"MODE2_FORM_MIX", HeaderlessMode2, true},
    {"MODE2_RAW", RawMode2, true},
    {"MODE0", ZeroMode0, false},
};

const TTocMode* FindMode(std::string_view Name, bool OfTracks) {
  for (const TTocMode& Mode : Modes)
    if (Name == Mode.Name && (Mode.OfTracks || !OfTracks)) return &Mode;
  return nullptr;
}

bool IsSubchannelMode(std::string_view Name) { return Name == "RW" || Name == "RW_RAW"; }

enum class TToken { Word, Number, String, Hash, Colon, Open, Close, Comma, End, Bad };

// The TOC's text as tokens: words, numbers, strings (their escapes
// undone), the marks # : { } , and the end; whitespace and // comments
// between them are passed over.
class TLexer {
 public:
  explicit TLexer(std::string_view Text) : Text(Text) { Next(); }

  TToken Kind = TToken::End;
  std::string Value;  // a word's or string's text
  uint64_t Number = 0;
  unsigned Line = 1;  // of the token

  void Next() {
    SkipSpace();
    Value.clear();
    if (At == Text.size()) {
      Kind = TToken::End;
      return;
    }
    const char C = Text[At];
    if (IsDigit(C)) return ReadNumber();
    if (std::isalpha(static_cast<unsigned char>(C)) || C == '_') return ReadWord();
    if (C == '"') return ReadString();
    ++At;
    switch (C) {
      case '#':
        Kind = TToken::Hash;
        return;
      case ':':
        Kind = TToken::Colon;
        return;
      case '{':
        Kind = TToken::Open;
        return;
      case '}':
        Kind = TToken::Close;
        return;
      case ',':
        Kind = TToken::Comma;
        return;
    }
    Kind = TToken::Bad;
  }

  bool IsWord(std::string_view Word) const { return Kind == TToken::Word && Value == Word; }

 private:
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }

  void SkipSpace() {
    while (At < Text.size()) {
      const char C = Text[At];
      if (C == '\n') {
        ++Line;
        ++At;
      } else if (C == ' ' || C == '\t' || C == '\r') {
        ++At;
      } else if (C == '/' && At + 1 < Text.size() && Text[At + 1] == '/') {
        while (At < Text.size() && Text[At] != '\n') ++At;
      } else {
        return;
      }
    }
  }

  void ReadNumber() {
    Kind = TToken::Number;
    Number = 0;
    for (; At < Text.size() && IsDigit(Text[At]); ++At) {
      Number = Number * 10 + uint64_t(Text[At] - '0');
      if (Number > MaxNumber) Kind = TToken::Bad;
    }
  }

  void ReadWord() {
    Kind = TToken::Word;
    const size_t Start = At;
    while (At < Text.size() &&
           (std::isalnum(static_cast<unsigned char>(Text[At])) || Text[At] == '_'))
      ++At;
    Value = Text.substr(Start, At - Start);
  }

  // Up to the closing quote on the same line: \" is a quote, \ and three
  // octal digits the byte they give, any other \ itself.
  void ReadString() {
    Kind = TToken::String;
    for (++At; At < Text.size() && Text[At] != '"' && Text[At] != '\n'; ++At) {
      if (Text[At] != '\\') {
        Value += Text[At];
      } else if (At + 1 < Text.size() && Text[At + 1] == '"') {
        Value += '"';
        ++At;
      } else if (At + 3 < Text.size() && IsOctal(Text[At + 1]) && IsOctal(Text[At + 2]) &&
                 IsOctal(Text[At + 3])) {
        Value += char((Text[At + 1] - '0') << 6 | (Text[At + 2] - '0') << 3 | (Text[At + 3] - '0'));
        At += 3;
      } else {
        Value += '\\';
      }
    }
    if (At == Text.size() || Text[At] != '"') {
      Kind = TToken::Bad;
      return;
    }
    ++At;
  }

  static bool IsOctal(char C) { return C >= '0' && C <= '7'; }

  std::string_view Text;
  size_t At = 0;
};

// Sectors to hold Units units of which UnitsPerSector make a sector.
uint64_t SectorsOf(uint64_t Units, uint64_t UnitsPerSector) {
  return (Units + UnitsPerSector - 1) / UnitsPerSector;
}

class TTocParser {
 public:
  explicit TTocParser(std::string_view Text) : Lex(Text) {}

  TTocFile Parse() {
    TTocFile Toc;
    if (!Header() || !Lex.IsWord("TRACK")) return Toc;
    for (bool First = true; Lex.IsWord("TRACK"); First = false) {
      Line = Lex.Line;
      Lex.Next();
      // A TOC from its first TRACK of a mode on.
      if (First && (Lex.Kind != TToken::Word || !FindMode(Lex.Value, true))) return Toc;
      if (!Track()) {
        Toc.Status = TTocStatus::Damaged;
        Toc.Line = Line;
        return Toc;
      }
    }
    Toc.Status = Status();
    if (Toc.Status == TTocStatus::Found) Toc.Layout = std::move(Layout);
    return Toc;
  }

 private:
  // The header before the first TRACK; false where something else comes.
  bool Header() {
    for (;;) {
      if (Lex.IsWord("CATALOG")) {
        Lex.Next();
        if (Lex.Kind != TToken::String) return false;
        Lex.Next();
      } else if (Lex.IsWord("CD_DA") || Lex.IsWord("CD_ROM") || Lex.IsWord("CD_ROM_XA") ||
                 Lex.IsWord("CD_I")) {
        Lex.Next();
      } else if (Lex.IsWord("CD_TEXT")) {
        Lex.Next();
        if (!SkipBlock()) return false;
      } else {
        return true;
      }
    }
  }

  // A block { ... } and the blocks inside it, passed over.
  bool SkipBlock() {
    if (Lex.Kind != TToken::Open) return false;
    unsigned Depth = 0;
    do {
      if (Lex.Kind == TToken::Open && ++Depth > MaxNesting) return false;
      if (Lex.Kind == TToken::Close) --Depth;
      if (Lex.Kind == TToken::End || Lex.Kind == TToken::Bad) return false;
      Lex.Next();
    } while (Depth > 0);
    return true;
  }

  // A number; false where none comes.
  bool TakeNumber(uint64_t* Number) {
    if (Lex.Kind != TToken::Number) return false;
    *Number = Lex.Number;
    Lex.Next();
    return true;
  }

  // MM:SS:FF in sectors, or with Plain a plain number, into *Sectors or
  // *Plain (which is set when the number is plain).
  bool Length(uint64_t* Sectors, std::optional<uint64_t>* Plain) {
    uint64_t Minutes = 0, Seconds = 0, Frames = 0;
    if (!TakeNumber(&Minutes)) return false;
    if (Lex.Kind != TToken::Colon) {
      if (!Plain) return false;
      *Plain = Minutes;
      return true;
    }
    Lex.Next();
    if (!TakeNumber(&Seconds) || Lex.Kind != TToken::Colon) return false;
    Lex.Next();
    if (!TakeNumber(&Frames) || Minutes >= MaxMinutes || Seconds >= 60 ||
        Frames >= SectorsPerSecond)
      return false;
    *Sectors = (Minutes * 60 + Seconds) * SectorsPerSecond + Frames;
    return true;
  }

  // A start or length in samples.
  bool TakeSamples(uint64_t* Samples) {
    uint64_t Sectors = 0;
    std::optional<uint64_t> Plain;
    if (!Length(&Sectors, &Plain)) return false;
    *Samples = Plain ? *Plain : Sectors * SamplesPerSector;
    return true;
  }

  // A length in sectors whose plain number counts units of which
  // UnitsPerSector make a sector.
  bool Sectors(uint64_t UnitsPerSector, uint64_t* Sectors) {
    std::optional<uint64_t> Plain;
    if (!Length(Sectors, &Plain)) return false;
    if (Plain) *Sectors = SectorsOf(*Plain, UnitsPerSector);
    return true;
  }

  // An optional #OFFSET, into *Offset.
  bool Offset(uint64_t* Offset) {
    *Offset = 0;
    if (Lex.Kind != TToken::Hash) return true;
    Lex.Next();
    return TakeNumber(Offset);
  }

  // One track, from its mode after TRACK to the next TRACK or the end.
  bool Track() {
    const TTocMode* Mode = Lex.Kind == TToken::Word ? FindMode(Lex.Value, true) : nullptr;
    if (!Mode) return false;
    Lex.Next();
    TLayoutTrack Track;
    Track.Number = ++Numbered;
    Track.Format = Mode->Format;
    if (Lex.Kind == TToken::Word && IsSubchannelMode(Lex.Value)) {
      Track.Format = WithSubchannel(Track.Format, FullSubchannelSize);
      Lex.Next();
    }
    const bool Audio = Track.Format.Kind == TTrackKind::Audio;
    bool Unnamed = false;
    const uint64_t Frame = Track.Format.FrameSize();
    std::optional<uint64_t> Start;  // the end of the pregap, in sectors
    // The sectors of the statements so far; none after one that runs to
    // its file's end.
    std::optional<uint64_t> Held = 0;
    auto Add = [&](const TTrackExtent& Extent) {
      if (!Held) return;
      Track.Extents.push_back(Extent);
      if (Extent.Sectors == ToFileEnd)
        Held.reset();
      else
        *Held += Extent.Sectors;
    };
    while (Lex.Kind != TToken::End && !Lex.IsWord("TRACK")) {
      Line = Lex.Line;
      const std::string Word = Lex.Kind == TToken::Word ? Lex.Value : "";
      Lex.Next();
      uint64_t Count = 0, At = 0;
      if (Word == "ISRC") {
        if (Lex.Kind != TToken::String) return false;
        Lex.Next();
      } else if (Word == "NO") {
        if (!Lex.IsWord("COPY") && !Lex.IsWord("PRE_EMPHASIS")) return false;
        Lex.Next();
      } else if (Word == "COPY" || Word == "PRE_EMPHASIS" || Word == "TWO_CHANNEL_AUDIO" ||
                 Word == "FOUR_CHANNEL_AUDIO") {
      } else if (Word == "CD_TEXT") {
        if (!SkipBlock()) return false;
      } else if (Word == "PREGAP") {
        if (!Length(&Count, nullptr)) return false;
        Add({NoFile, 0, Count});
        Start = Held;
      } else if (Word == "FILE" || Word == "AUDIOFILE") {
        // An audio file must be named: an empty name would stand for the
        // TOC file itself.
        if (!Audio || Lex.Kind != TToken::String || Lex.Value.empty()) return false;
        const size_t File = FileIndex(&Layout, Lex.Value);
        Lex.Next();
        if (Lex.IsWord("SWAP")) Lex.Next();
        uint64_t First = 0, Samples = 0;
        if (!Offset(&At) || !TakeSamples(&First)) return false;
        Count = ToFileEnd;
        if (Lex.Kind == TToken::Number) {
          if (!TakeSamples(&Samples)) return false;
          if (Samples > 0) Count = SectorsOf(Samples, SamplesPerSector);
        }
        Add({File, At + First * BytesPerSample, Count});
      } else if (Word == "DATAFILE") {
        if (Lex.Kind != TToken::String) return false;
        const std::string Name = Lex.Value;
        Lex.Next();
        if (!Offset(&At)) return false;
        Count = ToFileEnd;
        if (Lex.Kind == TToken::Number && !Sectors(Frame, &Count)) return false;
        // A track whose DATAFILE names no file is left out.
        Unnamed = Unnamed || Name.empty();
        if (!Name.empty()) Add({FileIndex(&Layout, Name), At, Count});
      } else if (Word == "SILENCE") {
        if (!Audio || !Sectors(SamplesPerSector, &Count)) return false;
        Add({NoFile, 0, Count});
      } else if (Word == "ZERO") {
        TTrackFormat Zeros = Track.Format;
        if (const TTocMode* Of = Lex.Kind == TToken::Word ? FindMode(Lex.Value, false) : nullptr) {
          Zeros = Of->Format;
          Lex.Next();
          if (Lex.Kind == TToken::Word && IsSubchannelMode(Lex.Value)) {
            Zeros = WithSubchannel(Zeros, FullSubchannelSize);
            Lex.Next();
          }
        }
        if (!Sectors(Zeros.FrameSize(), &Count)) return false;
        Add({NoFile, 0, Count});
      } else if (Word == "START") {
        if (Lex.Kind == TToken::Number) {
          if (!Length(&Count, nullptr)) return false;
          Start = Count;
        } else {
          if (!Held) return false;
          Start = Held;
        }
      } else if (Word == "END" || Word == "INDEX") {
        if (Lex.Kind == TToken::Number && !Length(&Count, nullptr)) return false;
      } else {
        return false;
      }
    }
    Track.PregapHeld = uint32_t(std::min<uint64_t>(Start.value_or(0), UINT32_MAX));
    if (!Unnamed)
      Tracks.push_back(std::move(Track));
    else
      Nameless = Nameless || IsDataTrack(Track.Format);
    return true;
  }

  TTocStatus Status() {
    bool Data = false, Form2 = false;
    for (const TLayoutTrack& Track : Tracks) {
      Data = Data || IsDataTrack(Track.Format);
      Form2 = Form2 || Track.Format.Kind == TTrackKind::Mode2Form2;
    }
    Layout.Sessions = {{1, std::move(Tracks)}};
    if (Data) return TTocStatus::Found;
    if (Nameless) return TTocStatus::NoFileName;
    return Form2 ? TTocStatus::OnlyForm2 : TTocStatus::NoDataTrack;
  }

  TLexer Lex;
  TDiscLayout Layout;
  std::vector<TLayoutTrack> Tracks;
  bool Nameless = false;  // a data track's DATAFILE names no file
  unsigned Line = 0;      // of the statement being read
  unsigned Numbered = 0;  // tracks so far, those left out too
};

}  // namespace

TTocFile ParseTocFile(std::string_view Text) { return TTocParser(Text).Parse(); }

bool ReadTocFile(TSourceFile& File, std::string_view, TDiscLayout* Layout, std::string* Error) {
  const std::string Text = ContainerText(File);
  if (Text.empty()) return false;
  TTocFile Toc = ParseTocFile(Text);
  switch (Toc.Status) {
    case TTocStatus::NotAToc:
      return false;
    case TTocStatus::Damaged:
      *Error = "the TOC file is damaged at line " + std::to_string(Toc.Line);
      return false;
    case TTocStatus::NoDataTrack:
      *Error = "the TOC file has no data track";
      return false;
    case TTocStatus::OnlyForm2:
      *Error = "the TOC file's data track is MODE2_FORM2, which holds no volume";
      return false;
    case TTocStatus::NoFileName:
      *Error = "the TOC file's DATAFILE names no file";
      return false;
    case TTocStatus::Found:
      break;
  }
  *Layout = std::move(Toc.Layout);
  return true;
}
