#include "media/disc_testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "media/image_formats_testing.h"
#include "media/raw_sector.h"

#ifndef _WIN32

bool RunTool(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child < 0) return false;
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDWR);
    dup2(Null, STDIN_FILENO);
    dup2(Null, STDOUT_FILENO);
    dup2(Null, STDERR_FILENO);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool MakeIso(const std::string& Tree, const std::string& Image,
             const std::vector<std::string>& Options) {
  std::vector<std::string> Args = {"genisoimage", "-quiet",         "-iso-level",
                                   "1",           "-input-charset", "utf-8"};
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.insert(Args.end(), {"-o", Image, Tree});
  return RunTool(Args);
}

bool MakeXorrisoIso(const std::string& Tree, const std::string& Image,
                    const std::vector<std::string>& Options, bool Native) {
  std::vector<std::string> Args = {"xorriso", "-abort_on", "FAILURE"};
  if (Native) {
    Args.insert(Args.end(), {"-outdev", Image});
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), {"-map", Tree, "/"});
  } else {
    Args.insert(Args.end(), {"-as", "mkisofs", "-quiet"});
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), {"-o", Image, Tree});
  }
  return RunTool(Args);
}

#endif

std::string PatternedSectors(size_t Sectors) {
  std::string Bytes(Sectors * UserDataSize, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = char(I * 7 + I / UserDataSize * 13 + 1);
  return Bytes;
}

std::string ReadSectors(TSectorSource& Sectors, uint64_t Offset, size_t Count) {
  std::string Bytes(Count, '\0');
  Bytes.resize(Sectors.Read(Offset, Bytes.data(), Count));
  return Bytes;
}

std::string WrapAsRaw(const std::string& Iso, TRawFormat Format, bool Pregap, uint32_t Base,
                      bool WithChecks) {
  const bool Headerless = Format == TRawFormat::Mode2Headerless;
  const bool Mode2 =
      Format == TRawFormat::Mode2Form1 || Format == TRawFormat::Mode2Form1Subchannel || Headerless;
  const bool Subchannel =
      Format == TRawFormat::Mode1Subchannel || Format == TRawFormat::Mode2Form1Subchannel;
  const size_t FrameSize = Headerless ? 2336 : Subchannel ? 2448 : 2352;
  const std::string Sync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
  const char SubHeader[] = {0, 0, 8, 0, 0, 0, 8, 0};  // data, form 1
  auto Bcd = [](unsigned Value) { return char(Value / 10 << 4 | Value % 10); };

  std::string Raw(Pregap ? 150 * FrameSize : 0, '\0');
  for (size_t Sector = 0; Sector * 2048 < Iso.size(); ++Sector) {
    std::string Frame(FrameSize, '\0');
    size_t Data = 0;
    if (!Headerless) {
      Frame.replace(0, 12, Sync);
      const unsigned Address = Base + unsigned(Sector) + 150;
      Frame[12] = Bcd(Address / 75 / 60);
      Frame[13] = Bcd(Address / 75 % 60);
      Frame[14] = Bcd(Address % 75);
      Frame[15] = char(Mode2 ? 2 : 1);
      Data = 16;
    }
    if (Mode2) {
      Frame.replace(Data, sizeof SubHeader, SubHeader, sizeof SubHeader);
      Data += sizeof SubHeader;
    }
    const std::string User = Iso.substr(Sector * 2048, 2048);
    Frame.replace(Data, User.size(), User);
    if (WithChecks)
      EncodeRawSector(reinterpret_cast<uint8_t*>(Frame.data()),
                      Headerless ? TRawSectorKind::Mode2Headerless
                      : Mode2    ? TRawSectorKind::Mode2
                                 : TRawSectorKind::Mode1);
    if (Subchannel) Frame.replace(2352, 96, std::string(96, '\x5A'));
    Raw += Frame;
  }
  return Raw;
}

testing::AssertionResult SameBytes(const std::string& Got, const std::string& Expected) {
  if (Got == Expected) return testing::AssertionSuccess();
  size_t At = 0;
  while (At < Got.size() && At < Expected.size() && Got[At] == Expected[At]) ++At;
  return testing::AssertionFailure()
         << Got.size() << " bytes instead of " << Expected.size() << ", differing from byte " << At;
}

void PrintTo(const TTrackFormat& Format, std::ostream* Out) {
  static const char* const Kinds[] = {"audio", "mode 1", "mode 2 form 1", "mode 2 form 2",
                                      "mode 2 formless"};
  *Out << Kinds[size_t(Format.Kind)] << " " << Format.SectorSize << "/" << Format.DataOffset;
  if (Format.Subchannel) *Out << "+" << unsigned(Format.Subchannel);
}

void PrintTo(const TLayoutTrack& Track, std::ostream* Out) {
  *Out << "track " << Track.Number << " (";
  PrintTo(Track.Format, Out);
  *Out << (Track.FormatUncertain ? ", uncertain" : "");
  if (Track.Address) *Out << ", at " << *Track.Address;
  if (Track.PregapHeld) *Out << ", pregap " << Track.PregapHeld;
  *Out << "):";
  for (const TTrackExtent& Extent : Track.Extents) {
    *Out << " [file ";
    if (Extent.File == NoFile)
      *Out << "none";
    else
      *Out << Extent.File;
    *Out << " at " << Extent.Offset << ", ";
    if (Extent.Sectors == ToFileEnd)
      *Out << "to its end]";
    else
      *Out << Extent.Sectors << " sectors]";
  }
}

void PrintTo(const TDiscLayout& Layout, std::ostream* Out) {
  *Out << "files:";
  for (const TLayoutFile& File : Layout.Files)
    *Out << " \"" << File.Name << (File.Itself ? "\" (itself)" : "\"");
  for (const TLayoutSession& Session : Layout.Sessions) {
    *Out << "; session " << Session.Number << ":";
    for (const TLayoutTrack& Track : Session.Tracks) {
      *Out << " ";
      PrintTo(Track, Out);
    }
  }
}

void PrintTo(const TContainerResult& Result, std::ostream* Out) {
  if (!Result.Read) {
    *Out << "not read: \"" << Result.Error << "\"";
    return;
  }
  PrintTo(Result.Layout, Out);
}
