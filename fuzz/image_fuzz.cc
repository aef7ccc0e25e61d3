// Fuzz target: the bytes of a disc image through the media the program
// opens for it, its listings and its reads, and then through a whole
// recursive conversion into a scratch target.
//
// The bytes are written to a file and opened with OpenSourceMedia, exactly
// as a source argument naming an image is. A build whose media cannot read
// images gives the folder media for it, which lists a plain file as
// nothing, so the target then runs but finds nothing; scripts/fuzz.sh says
// so and skips it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "media/media.h"
#include "run/run.h"
#include "run/run_state.h"

namespace {

// A real disc nests folders eight deep; a listing that goes on far past
// that is a loop in the image, on which the program's walk would never
// end.
constexpr int DepthLimit = 64;
// Bytes read from one file: enough to pass every header and a stretch of
// data, little enough to keep each run short.
constexpr size_t ReadLimit = 1 << 20;

struct TScratch {
  std::string Dir = MakeScratchDirectory("image");
  std::string Image = Dir + "/disc.iso";
  std::string Target = Dir + "/wav";
};

TScratch& Scratch() {
  static TScratch S;
  return S;
}

void WriteImage(const std::string& Path, const uint8_t* Bytes, size_t Size) {
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) FuzzFailure("cannot write the image file");
  for (size_t Done = 0; Done < Size;) {
    const ssize_t N = write(Fd, Bytes + Done, Size - Done);
    if (N <= 0) FuzzFailure("cannot write the image file");
    Done += size_t(N);
  }
  close(Fd);
}

// Lists Dir and everything below it, looks every file up again, and reads
// each one: in pieces from the start, and past its end.
void WalkMedia(TSourceMedia& Media, const std::string& Dir, int Depth) {
  if (Depth > DepthLimit) FuzzFailure("the image's folders nest without end: " + Dir);
  static thread_local std::string Buffer(64 * 1024, '\0');
  // A damaged directory can hold two files of one name; a path then leads
  // to the first of them.
  std::map<std::string, uint64_t> FirstSize;
  std::vector<TDirEntry> Entries;
  std::string Error;
  Media.ListDirectory(Dir, &Entries, &Error);
  for (const TDirEntry& Entry : Entries) {
    if (Entry.Name.empty() || Entry.Name == "." || Entry.Name == ".." ||
        Entry.Name.find('/') != std::string::npos)
      FuzzFailure("a listing gave the name \"" + Entry.Name + "\" in " + Dir);
    const std::string Path = Dir + "/" + Entry.Name;
    if (Entry.Kind == TEntryKind::Directory) {
      WalkMedia(Media, Path, Depth + 1);
      continue;
    }
    if (Entry.Kind != TEntryKind::File) continue;
    const uint64_t Size = FirstSize.emplace(Entry.Name, Entry.Size).first->second;
    TDirEntry Looked;
    if (!Media.LookupFile(Path, &Looked) || Looked.Size != Size)
      FuzzFailure("a listed file is not found again by its path: " + Path);
    std::unique_ptr<TSourceFile> File = Media.OpenFile(Path, TShare::Read, &Error);
    if (!File) continue;  // an unreadable file is reported by the program
    if (File->Size() != Size) FuzzFailure("an open file's size differs: " + Path);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scratch();
  std::atexit([] {
    std::error_code Ignored;
    std::filesystem::remove_all(Scratch().Dir, Ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size) {
  TScratch& S = Scratch();
  WriteImage(S.Image, Bytes, Size);

  std::string Error;
  if (std::unique_ptr<TSourceMedia> Media = OpenSourceMedia(S.Image, &Error))
    WalkMedia(*Media, S.Image, 0);

  // The whole program on the image, answering every question with
  // "overwrite all"; what it writes is thrown away after each run.
  std::ostringstream Console;
  std::istringstream Answers("A\n");
  TRunState State(Console, Answers);
  RunProgram(State, {S.Image, S.Target, "-r"});
  for (const std::string& F : FilesBelow(S.Target))
    if (IsTemporaryName(F)) FuzzFailure("temporary file left behind: " + F);
  std::error_code Ignored;
  std::filesystem::remove_all(S.Target, Ignored);
  return 0;
}
