// Fuzz target: the bytes of a disc image through the disc reader, its
// listings and its reads, and then through a whole recursive conversion.
//
// The bytes are a file of the memory media, opened by the disc reader as
// the program opens an image, and the conversion writes into a target in
// memory: nothing touches the file system. After FileMark they hold the
// files beside the image, such as a descriptor names: each its name up to
// a line feed, then its bytes up to the next mark.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "media/disc_image.h"
#include "media/memory_media.h"
#include "os/memory_target.h"
#include "run/run.h"
#include "run/run_state.h"

namespace {

const std::string Image = "/disc.iso";
constexpr std::string_view FileMark = "#FILE#";
// A name of a file beside the image is at most this long.
constexpr size_t MaxName = 64;
// Bytes read from one file: enough to pass every header and a stretch of
// data, little enough to keep each run short.
constexpr size_t ReadLimit = 1 << 20;

// Lists the image's root and everything below it, looks every file up
// again, and reads each one: in pieces from the start, and past its end.
// Each directory of each tree lies at a block of its own, so a walk that
// lists more directories than two trees of the image's blocks could hold
// has met a loop; every listing is sorted by name, each name once.
void WalkMedia(TSourceMedia& Media, size_t ImageSize) {
  static thread_local std::string Buffer(64 * 1024, '\0');
  const size_t MostDirectories = 2 * (ImageSize / 2048 + 1);
  size_t Listed = 0;
  std::vector<std::string> Pending = {Image};
  while (!Pending.empty()) {
    const std::string Dir = std::move(Pending.back());
    Pending.pop_back();
    std::vector<TDirEntry> Entries;
    std::string Error;
    if (Media.ListDirectory(Dir, &Entries, &Error) && ++Listed > MostDirectories)
      FuzzFailure("the image's folders nest without end: " + Dir);
    for (size_t I = 0; I < Entries.size(); ++I) {
      const TDirEntry& Entry = Entries[I];
      if (Entry.Name.empty() || Entry.Name == "." || Entry.Name == ".." ||
          Entry.Name.find('/') != std::string::npos)
        FuzzFailure("a listing gave the name \"" + Entry.Name + "\" in " + Dir);
      if (I > 0 && !(Entries[I - 1].Name < Entry.Name))
        FuzzFailure("a listing is not in order of names, each once: " + Dir + "/" + Entry.Name);
      const std::string Path = Dir + "/" + Entry.Name;
      if (Entry.Kind == TEntryKind::Directory) {
        Pending.push_back(Path);
        continue;
      }
      if (Entry.Kind != TEntryKind::File) continue;
      TDirEntry Looked;
      if (!Media.LookupFile(Path, &Looked) || Looked.Size != Entry.Size)
        FuzzFailure("a listed file is not found again by its path: " + Path);
      std::unique_ptr<TSourceFile> File = Media.OpenFile(Path, TShare::Read, &Error);
      if (!File) continue;  // an unreadable file is reported by the program
      if (File->Size() != Entry.Size) FuzzFailure("an open file's size differs: " + Path);
      uint64_t Position = 0;
      while (Position < std::min<uint64_t>(File->Size(), ReadLimit)) {
        const size_t N = File->ReadAt(Position, Buffer.data(), Buffer.size());
        if (N > Buffer.size()) FuzzFailure("a read returned more than it was asked");
        if (N == 0) break;
        Position += N;
      }
      if (File->ReadAt(File->Size(), Buffer.data(), 1) != 0)
        FuzzFailure("a read past the end returned bytes: " + Path);
    }
  }
}

// The disc reader on the bytes, as the program opens an image file: the
// image, and the files after it beside it.
std::unique_ptr<TSourceMedia> OpenImage(const uint8_t* Bytes, size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Bytes), Size);
  TMemoryMedia Files;
  size_t Mark = Input.find(FileMark);
  Files.AddFile(Image, std::string(Input.substr(0, Mark)));
  while (Mark != std::string_view::npos) {
    const size_t Start = Mark + FileMark.size();
    const size_t Line = Input.find('\n', Start);
    if (Line == std::string_view::npos) break;
    Mark = Input.find(FileMark, Line);
    const std::string_view Name = Input.substr(Start, Line - Start);
    if (Name.empty() || Name.size() > MaxName || Name.find('/') != std::string_view::npos ||
        Name == "." || Name == "..")
      continue;
    const size_t End = Mark == std::string_view::npos ? Input.size() : Mark;
    Files.AddFile("/" + std::string(Name), std::string(Input.substr(Line + 1, End - Line - 1)));
  }
  std::string Error;
  return TDiscImageMedia::Open(Files, Image, &Error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size) {
  if (std::unique_ptr<TSourceMedia> Media = OpenImage(Bytes, Size)) WalkMedia(*Media, Size);

  // The whole program on the image, answering every question with
  // "overwrite all".
  std::unique_ptr<TSourceMedia> Media = OpenImage(Bytes, Size);
  if (!Media) return 0;
  std::ostringstream Console;
  std::istringstream Answers("A\n");
  TRunState State(Console, Answers);
  State.Media = std::move(Media);
  auto Target = std::make_unique<TMemoryTarget>();
  TMemoryTarget& Written = *Target;
  State.Target = std::move(Target);
  RunProgram(State, {Image, "/wav", "-r"});
  if (Written.OpenFiles != 0) FuzzFailure("a file of the target was left open");
  return 0;
}
