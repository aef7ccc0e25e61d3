#include "sample/sample.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os/byte_order.h"
#include "os/path.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Removes every leading and trailing character of code 32 or lower.
std::string_view Trim(std::string_view Text) {
  auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

void ReplaceChar(std::string* Text, char From, char To) {
  std::replace(Text->begin(), Text->end(), From, To);
}

// Value right-aligned in a field of three characters.
std::string Format3(int32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%3d", Value);
  return Text;
}

}  // namespace

TStereoHalf StereoHalfOf(std::string_view SampleName) {
  if (SampleName.size() < StereoMarkOffset + 2) return TStereoHalf::None;
  const std::string_view Mark = SampleName.substr(StereoMarkOffset, 2);
  if (Mark == LeftMark) return TStereoHalf::Left;
  if (Mark == RightMark) return TStereoHalf::Right;
  return TStereoHalf::None;
}

bool IsStereoHalf(std::string_view Name) { return StereoHalfOf(Name) != TStereoHalf::None; }

bool IsVolumeFile(const std::string& Name, uint64_t Size) {
  return Name.size() == 4 && Name[0] == 'F' && Size == VolumeFileSize;
}

std::string VolumeName(std::string_view Bytes) { return std::string(Trim(Bytes)); }

std::string NormalizeName(std::string_view Name) {
  std::string Result;
  Result.reserve(Name.size());
  for (char C : Trim(Name)) {
    switch (C) {
      case '/':
        Result += '_';
        break;
      case '?':
        Result += '_';
        break;
      case '<':
        Result += '[';
        break;
      case '>':
        Result += ']';
        break;
      case '*':
        Result += '#';
        break;
      case '"':
        Result += "inches";
        break;
      case '\0':
        Result += '_';
        break;  // a zero byte cannot be part of a path
      default:
        Result += C;
    }
  }
  return Result;
}

TSampleTestResult ClassifySample(TSourceMedia& Media, const std::string& Path) {
  TSampleTestResult Result;
  std::unique_ptr<TSourceFile> File = Media.OpenFile(Path, TShare::None, &Result.OpenError);
  if (!File) return Result;
  uint8_t Head[SampleTestReadSize];
  const size_t Read = File->ReadAt(0, Head, sizeof Head);
  // A file too short for a header is no sample; one whose header cannot
  // be read says why.
  if (Read < SampleHeaderSize) {
    Result.OpenError = File->LastReadError();
    Result.HeaderLost = !Result.OpenError.empty();
    return Result;
  }
  if (!std::equal(SampleSignature.begin(), SampleSignature.end(), Head)) return Result;
  const std::string_view Name(reinterpret_cast<const char*>(Head) + SampleNameField,
                              SampleNameSize);
  Result.Kind =
      StereoHalfOf(Name) == TStereoHalf::Right ? TSampleKind::RightHalf : TSampleKind::Sample;
  return Result;
}

bool IsConvertibleSample(TSourceMedia& Media, const std::string& Path) {
  return ClassifySample(Media, Path).Kind == TSampleKind::Sample;
}

TAxkSample::TAxkSample(TSourceMedia& Media, const std::string& Path, TSampleRole Role)
    : FFilePath(Path), FRole(Role), Media(Media) {
  FStream = Media.OpenFile(Path, TShare::Read, &FOpenError);
  if (!FStream) {
    FOpenFailed = true;
    return;
  }
  FOpenError.clear();
  if (!DecodeHeader()) {
    FOpenFailed = true;
    FStream.reset();
    return;
  }
  // Stereo resolution, first part: is this a stereo half, and where is its
  // right half? A right half written alone is mono and looks for nothing.
  FStereo = Role != TSampleRole::LoneRight && IsStereoHalf(FSampleName.View());
  const std::string PartnerPath = Role != TSampleRole::LoneRight ? FindPartnerFile() : "";
  FBaseName = FSampleName.View().substr(0, StereoMarkOffset);
  // Second part: a stereo sample has two channels.
  if (FStereo) SetStereo();
  NormalizeNames();
  // Third part: a left half constructs its right half and compares.
  ResolvePartner(PartnerPath);
  LoadData();
}

std::string TAxkSample::FileStem() const {
  std::string Stem = FBaseName.Str();
  if (FRole == TSampleRole::LoneRight) Stem += RightMark;
  return Stem;
}

bool TAxkSample::DecodeHeader() {
  // Bytes a short file does not hold read as zero; a header that cannot
  // be read is as a file that cannot be opened.
  uint8_t Header[HeaderReadSize] = {};
  if (FStream->ReadAt(0, Header, sizeof Header) < SampleHeaderSize &&
      !FStream->LastReadError().empty()) {
    FOpenError = FStream->LastReadError();
    return false;
  }
  auto Text = [&Header](size_t Offset, size_t Size) {
    return std::string_view(reinterpret_cast<const char*>(Header) + Offset, Size);
  };
  FSampleName = Text(SampleNameField, SampleNameSize);
  FFolderName = Text(FolderNameField, FolderNameSize);
  FLoaded = false;
  FDataOffset = ReadBigEndian32(Header + DataOffsetField);
  FDataLength = FClaimedLength = ReadBigEndian32(Header + DataLengthField);
  FSampleRate = ReadBigEndian32(Header + SampleRateField);
  FLoopStart = ReadBigEndian32(Header + LoopStartField);
  FLoopLength = ReadBigEndian32(Header + LoopLengthField);
  SetMono();
  FLoopFlag = Header[LoopFlagField];
  return true;
}

void TAxkSample::SetMono() {
  FStereo = false;
  FChannels = 1;
}

void TAxkSample::SetStereo() { FChannels = 2; }

void TAxkSample::NormalizeNames() {
  FBaseName = NormalizeName(FBaseName.View());
  FFolderName = NormalizeName(FFolderName.View());
}

void TAxkSample::ResolvePartner(const std::string& PartnerPath) {
  // A partner never pairs itself, so a run of left halves with equal sizes
  // cannot chain through the disc.
  if (FRole == TSampleRole::Partner) return;
  if (StereoHalfOf(FSampleName.View()) == TStereoHalf::Left && !PartnerPath.empty()) {
    FPartner = std::make_unique<TAxkSample>(Media, PartnerPath, TSampleRole::Partner);
    if (FPartner->FOpenFailed || FPartner->FBaseName != FBaseName) SetMono();
  } else {
    // Only a left half with its partner is written as a pair.
    SetMono();
  }
}

bool TAxkSample::LoadData() {
  // A header may claim gigabytes that the file does not hold: what it
  // holds is known from its size before anything is read.
  const uint64_t FileSize = FStream->Size();
  const uint64_t Available = FileSize > FDataOffset ? FileSize - FDataOffset : 0;
  FLoaded = Available >= FDataLength;
  if (!FLoaded) FDataLength = uint32_t(Available);
  return FLoaded;
}

int32_t ReadFileNumber(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
  int Base = 10;
  if (I < Text.size() && (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  int32_t Value = 0;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    int Digit;
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else
      break;
    Value = Value * Base + Digit;  // at most three digits: no overflow
  }
  return Negative ? -Value : Value;
}

std::string PartnerCandidate(const std::string& Name) {
  std::string Candidate;
  if (Name.size() == 4 && Name[0] == 'F') {
    Candidate = "F" + Format3(ReadFileNumber(std::string_view(Name).substr(1, 3)) + 1);
  } else if (Name.size() == 12 && Name.compare(0, 4, "SMP_") == 0) {
    Candidate =
        Name.substr(0, 9) + Format3(ReadFileNumber(std::string_view(Name).substr(9, 3)) + 1);
  } else {
    return "";
  }
  ReplaceChar(&Candidate, ' ', '0');
  return Candidate;
}

std::string TAxkSample::FindPartnerFile() {
  // The right half sits in the file after this one in the disc's
  // numbering, and its file is as long as this one's data end.
  const std::string Candidate = PartnerCandidate(std::string(NamePart(FFilePath)));
  TDirEntry Entry;
  if (!Candidate.empty()) {
    const std::string Path = std::string(FolderPart(FFilePath)) + Candidate;
    if (Media.LookupFile(Path, &Entry) && Entry.Size == uint64_t(FDataOffset) + FDataLength)
      return Path;
  }
  ClearStereo();
  return "";
}

void InterleaveStereo(const uint8_t* Left, const uint8_t* Right, size_t Frames, size_t RightWords,
                      uint8_t* Out) {
  // Each half is as stored, most significant byte first; every frame is
  // its left word then its right word, least significant byte first.
  const size_t Paired = std::min(RightWords, Frames);
  size_t I = 0;
#if defined(__SSE2__)
  // Eight frames at a time: swap the bytes of eight words of each half,
  // then interleave the words.
  auto Swapped = [](const uint8_t* Bytes) {
    const __m128i Words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
    return _mm_or_si128(_mm_slli_epi16(Words, 8), _mm_srli_epi16(Words, 8));
  };
  for (; I + 8 <= Paired; I += 8) {
    const __m128i L = Swapped(Left + 2 * I), R = Swapped(Right + 2 * I);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 4 * I), _mm_unpacklo_epi16(L, R));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 4 * I + 16), _mm_unpackhi_epi16(L, R));
  }
#endif
  for (; I < Paired; ++I) {
    WriteLittleEndian16(Out + 4 * I, ReadBigEndian16(Left + 2 * I));
    WriteLittleEndian16(Out + 4 * I + 2, ReadBigEndian16(Right + 2 * I));
  }
  for (I = Paired; I < Frames; ++I) {
    WriteLittleEndian16(Out + 4 * I, ReadBigEndian16(Left + 2 * I));
    WriteLittleEndian16(Out + 4 * I + 2, 0);
  }
}

TSampleReader::TSampleReader(const TAxkSample& Sample, uint8_t* Buffer, size_t PieceBytes)
    : Sample(Sample), Buffer(Buffer), PieceBytes(PieceBytes) {
  if (Sample.OpenFailed()) {
    Ended = true;
    return;
  }
  auto Prepare = [](TChannel& Channel, const TAxkSample& Half) {
    Channel.File = &Half.Stream();
    Channel.DataStart = Half.DataOffset();
    Channel.Unit = std::max<uint64_t>(Channel.File->FailureUnit().Bytes, 1);
  };
  Prepare(Main, Sample);
  TotalBytes = Sample.DataLength();
  if (Sample.Stereo() && Sample.Partner()) {
    RightWords = std::min<size_t>(Sample.Partner()->DataLength() / 2, Sample.DataLength() / 2);
    Prepare(Right, *Sample.Partner());
    // The frames of the left half, and the right half's words in them.
    TotalBytes = Sample.DataLength() / 2 * 2 + 2 * uint64_t(RightWords);
  }
}

TLostData TSampleReader::Lost() const {
  TLostData Both = Main.Lost;
  Both.FirstByte = std::min(Main.Lost.FirstByte, Right.Lost.FirstByte);
  Both.Bytes += Right.Lost.Bytes;
  Both.Units += Right.Lost.Units;
  return Both;
}

std::string_view TSampleReader::Next() {
  if (Ended) return {};
  return Sample.Stereo() ? NextStereo() : NextMono();
}

size_t TSampleReader::ReadData(TChannel& Channel, uint64_t Offset, uint8_t* Out, size_t Count) {
  TSourceFile& File = *Channel.File;
  const uint64_t Base = Channel.DataStart + Offset, End = Base + Count;
  uint64_t At = Base;
  while (At < End) {
    At += File.ReadAt(At, Out + (At - Base), size_t(End - At));
    if (At == End) break;
    if (File.LastReadError().empty()) return size_t(At - Base);  // the file ends here
    // The unit the read stopped in does not read: silent, and the reading
    // goes on after it. A unit that two pieces share is counted once.
    const uint64_t UnitStart = At - At % Channel.Unit;
    const uint64_t UnitEnd = std::min(UnitStart + Channel.Unit, End);
    std::memset(Out + (At - Base), 0, size_t(UnitEnd - At));
    TLostData& Lost = Channel.Lost;
    Lost.FirstByte = std::min(Lost.FirstByte, At - Channel.DataStart);
    Lost.Bytes += UnitEnd - At;
    if (UnitStart != Channel.LastLostUnit) ++Lost.Units;
    Channel.LastLostUnit = UnitStart;
    At = UnitEnd;
  }
  return Count;
}

// The buffer holds the output piece (2 x PieceBytes) and then a piece of
// each half.
std::string_view TSampleReader::NextMono() {
  uint8_t* Out = Buffer;
  const size_t Wanted = size_t(std::min<uint64_t>(2 * PieceBytes, Sample.DataLength() - Position));
  const size_t Got = Wanted ? ReadData(Main, Position, Out, Wanted) : 0;
  if (Got < Wanted || Position + Got == Sample.DataLength()) Ended = true;
  // A lone last byte stays as stored.
  SwapBytes16(Out, Got);
  Position += Got;
  return {reinterpret_cast<const char*>(Out), Got};
}

std::string_view TSampleReader::NextStereo() {
  const uint64_t Frames = Sample.DataLength() / 2;
  if (Position == Frames) {
    // The two bytes of an odd length that no frame fills.
    Ended = true;
    if (Sample.DataLength() % 2 == 0) return {};
    Buffer[0] = Buffer[1] = 0;
    return {reinterpret_cast<const char*>(Buffer), 2};
  }
  uint8_t* Out = Buffer;
  uint8_t* Left = Buffer + 2 * PieceBytes;
  uint8_t* RightPiece = Left + PieceBytes;
  size_t Count = size_t(std::min<uint64_t>(PieceBytes / 2, Frames - Position));

  const size_t LeftGot = ReadData(Main, 2 * Position, Left, 2 * Count);
  if (LeftGot < 2 * Count) {
    // The file ends before its data do.
    Ended = true;
    Count = LeftGot / 2;
  }
  size_t Words = RightWords > Position ? std::min<size_t>(Count, RightWords - Position) : 0;
  if (Words > 0) {
    const size_t RightGot = ReadData(Right, 2 * Position, RightPiece, 2 * Words);
    if (RightGot < 2 * Words) {
      // The right channel is silent from here on.
      Words = RightGot / 2;
      RightWords = size_t(Position) + Words;
    }
  }
  InterleaveStereo(Left, RightPiece, Count, Words, Out);
  Position += Count;
  return {reinterpret_cast<const char*>(Out), 4 * Count};
}
