#include "sample/sample.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <ostream>

#include "sample/byte_order.h"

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

bool IsVolumeFile(const std::string& Name, uint64_t Size) {
  return Name.size() == 4 && Name[0] == 'F' && Size == VolumeFileSize;
}

std::string VolumeName(std::string_view Bytes) {
  std::string Name(Trim(Bytes));
  // On this platform "/" is the separator and a zero byte ends a path.
  ReplaceChar(&Name, '/', '_');
  ReplaceChar(&Name, '\0', '_');
  return GuardDirectoryName(std::move(Name));
}

std::string NormalizeName(std::string_view Name) {
  std::string Result;
  Result.reserve(Name.size());
  for (char C : Trim(Name)) {
    switch (C) {
      case '/': Result += '_'; break;
      case '?': Result += '_'; break;
      case '<': Result += '['; break;
      case '>': Result += ']'; break;
      case '*': Result += '#'; break;
      case '"': Result += "inches"; break;
      case '\0': Result += '_'; break;  // a zero byte cannot be part of a path
      default: Result += C;
    }
  }
  return Result;
}

std::string GuardDirectoryName(std::string Name) {
  if (Name == ".") return "_";
  if (Name == "..") return "__";
  return Name;
}

bool IsStereoHalf(std::string_view Name) {
  if (Name.size() < 16) return false;
  return Name.substr(14, 2) == "-L" || Name.substr(14, 2) == "-R";
}

bool IsConvertibleSample(const TSampleContext& Context, const std::string& Path) {
  std::string Error;
  std::unique_ptr<TSourceFile> File = Context.Media->OpenFile(Path, &Error);
  if (!File) {
    *Context.Console << "Cannot open file \"" << Path << "\". " << Error << '\n';
    return false;
  }
  uint8_t Head[SampleTestReadSize];
  size_t Read = File->ReadAt(0, Head, sizeof Head);
  return Read >= SampleHeaderSize &&
         std::equal(SampleSignature.begin(), SampleSignature.end(), Head) &&
         !(Head[SampleNameField + 14] == '-' && Head[SampleNameField + 15] == 'R');
}

TAxkSample::TAxkSample(const TSampleContext& Context, const std::string& Path,
                       bool AsPartner)
    : FilePath(Path), Context(Context) {
  std::string Error;
  Stream = Context.Media->OpenFile(Path, &Error);
  if (!Stream) {
    OpenFailed = true;
    return;
  }

  // Bytes a short file does not hold read as zero.
  uint8_t Header[HeaderReadSize] = {};
  Stream->ReadAt(0, Header, sizeof Header);
  auto Text = [&Header](size_t Offset, size_t Size) {
    return std::string_view(reinterpret_cast<const char*>(Header) + Offset, Size);
  };
  SampleName = Text(SampleNameField, SampleNameSize);
  FolderName = Text(FolderNameField, FolderNameSize);
  Loaded = false;
  DataOffset = ReadBigEndian32(Header + DataOffsetField);
  DataLength = ReadBigEndian32(Header + DataLengthField);
  SampleRate = ReadBigEndian32(Header + SampleRateField);
  LoopStart = ReadBigEndian32(Header + LoopStartField);
  LoopLength = ReadBigEndian32(Header + LoopLengthField);
  SetMono();
  LoopFlag = Header[LoopFlagField];

  // Stereo resolution, first part: is this a stereo half, and where is its
  // right half?
  Stereo = IsStereoHalf(SampleName.View());
  std::string PartnerPath = FindPartnerFile();

  BaseName = SampleName.View().substr(0, 14);

  // Second part: a stereo sample has two channels.
  if (Stereo) {
    ByteRate = 4 * SampleRate;
    BlockAlign = 4;
    Channels = 2;
  }

  BaseName = NormalizeName(BaseName.View());
  FolderName = NormalizeName(FolderName.View());
  FolderName = GuardDirectoryName(FolderName.Str());

  // Third part: a left half loads its right half, which must carry the same
  // name. A partner never pairs itself, so a run of left halves with equal
  // sizes cannot chain through the disc.
  if (SampleName.View().substr(14, 2) == "-L" && !PartnerPath.empty() && !AsPartner) {
    Partner = std::make_unique<TAxkSample>(Context, PartnerPath, true);
    if (Partner->OpenFailed || Partner->BaseName != BaseName) SetMono();
  } else if (!AsPartner) {
    // Only a left half with its partner is written as a pair.
    SetMono();
  }

  LoadData();
}

TAxkSample::~TAxkSample() {
  Clear();
  Partner.reset();
  Stream.reset();
}

void TAxkSample::SetMono() {
  Stereo = false;
  ByteRate = 2 * SampleRate;
  BlockAlign = 2;
  Channels = 1;
}

bool TAxkSample::LoadData() {
  // The buffer never exceeds what the file holds from DataOffset on, so a
  // header claiming gigabytes allocates nothing it cannot fill.
  const uint64_t FileSize = Stream->Size();
  const uint64_t Available = FileSize > DataOffset ? FileSize - DataOffset : 0;
  const size_t Wanted = size_t(std::min<uint64_t>(DataLength, Available));
  Data.reset(new (std::nothrow) uint8_t[Wanted ? Wanted : 1]);
  const size_t Read = Data ? Stream->ReadAt(DataOffset, Data.get(), Wanted) : 0;
  Loaded = Read == DataLength;
  if (!Loaded) {
    // Keep what was read: the report, the header and the file then describe
    // the audio actually recovered.
    *Context.Console << "read error at: " << Read << '\n';
    DataLength = uint32_t(Read);
  }
  SwapBytes16(Data.get(), DataLength);
  SetWavHeader(*Context.WavHeader, SampleRate, Channels, DataLength, ByteRate,
               BlockAlign, LoopFlag);
  return Loaded;
}

void TAxkSample::Clear() {
  Data.reset();
  Loaded = false;
  DataLength = 0;
  SampleName = "";
  SampleRate = 0;
  BlockAlign = 0;
  ByteRate = 0;
  DataOffset = 0;
  BaseName = "";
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
    if (C >= '0' && C <= '9') Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
    else break;
    Value = Value * Base + Digit;  // at most three digits: no overflow
  }
  return Negative ? -Value : Value;
}

std::string PartnerCandidate(const std::string& Name) {
  std::string Candidate;
  if (Name.size() == 4 && Name[0] == 'F') {
    Candidate = "F" + Format3(ReadFileNumber(std::string_view(Name).substr(1, 3)) + 1);
  } else if (Name.size() == 12 && Name.compare(0, 4, "SMP_") == 0) {
    Candidate = Name.substr(0, 9) + Format3(ReadFileNumber(std::string_view(Name).substr(9, 3)) + 1);
  } else {
    return "";
  }
  ReplaceChar(&Candidate, ' ', '0');
  return Candidate;
}

std::string TAxkSample::FindPartnerFile() {
  // The right half sits in the file after this one in the disc's
  // numbering, and its file is as long as this one's data end.
  const size_t Slash = FilePath.find_last_of('/');
  const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  const std::string Candidate = PartnerCandidate(FilePath.substr(NameStart));
  TDirEntry Entry;
  if (!Candidate.empty()) {
    const std::string Path = FilePath.substr(0, NameStart) + Candidate;
    if (Context.Media->LookupFile(Path, &Entry) &&
        Entry.Size == uint64_t(DataOffset) + DataLength)
      return Path;
  }
  ClearStereo();
  return "";
}

bool InterleaveStereo(TAxkSample& Sample) {
  if (!Sample.Stereo) return false;
  // Frames come from the left half. A right half that holds fewer words
  // (shorter, or cut short by a read error) is followed by silence; the
  // bytes of an odd length that no frame fills are zero.
  const size_t Frames = Sample.DataLength / 2;
  const TAxkSample* Right = Sample.Partner.get();
  const size_t RightWords = Right ? std::min<size_t>(Right->DataLength / 2, Frames) : 0;
  const size_t Length = 2 * size_t(Sample.DataLength);
  std::unique_ptr<uint8_t[]> Buffer(new (std::nothrow) uint8_t[Length ? Length : 1]);
  if (!Buffer) return false;
  const uint8_t* L = Sample.Data.get();
  const uint8_t* R = Right ? Right->Data.get() : nullptr;
  uint8_t* Out = Buffer.get();
  for (size_t I = 0; I < RightWords; ++I, Out += 4) {
    std::memcpy(Out, L + 2 * I, 2);
    std::memcpy(Out + 2, R + 2 * I, 2);
  }
  for (size_t I = RightWords; I < Frames; ++I, Out += 4) {
    std::memcpy(Out, L + 2 * I, 2);
    Out[2] = Out[3] = 0;
  }
  std::memset(Out, 0, Buffer.get() + Length - Out);
  Sample.Data = std::move(Buffer);
  Sample.DataLength = uint32_t(Length);
  return true;
}
