#include "media/memory_media.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "os/path.h"

namespace {

// Paths are kept with "/" between levels, whichever separator the
// program joined them with.
std::string Key(std::string_view Path) {
  std::string Made(Path);
  for (char& C : Made)
    if (IsPathSeparator(C)) C = '/';
  return Made;
}

TDirEntry Entry(const std::string& Name, TEntryKind Kind, uint64_t Size) {
  TDirEntry E;
  E.Name = Name;
  E.Size = Size;
  E.Kind = Kind;
  E.Hidden = !Name.empty() && Name[0] == '.';
  return E;
}

}  // namespace

size_t ReadsReaching(const TReadLog& Log, const std::vector<TByteRange>& Ranges) {
  return size_t(std::count_if(Log.begin(), Log.end(), [&Ranges](const TReadRequest& Read) {
    return std::any_of(Ranges.begin(), Ranges.end(), [&Read](const TByteRange& Range) {
      return Read.Position < Range.End && Read.Position + Read.Count > Range.Start;
    });
  }));
}

TMemoryFile::TMemoryFile(std::string Bytes, std::vector<TByteRange> Failing,
                         std::shared_ptr<TReadLog> Log)
    : TMemoryFile(std::make_shared<const std::string>(std::move(Bytes)), std::move(Failing),
                  std::move(Log)) {}

TMemoryFile::TMemoryFile(std::shared_ptr<const std::string> Bytes, std::vector<TByteRange> Failing,
                         std::shared_ptr<TReadLog> Log)
    : Bytes(std::move(Bytes)), Failing(std::move(Failing)), Log(std::move(Log)) {}

size_t TMemoryFile::ReadAt(uint64_t Position, void* Buffer, size_t Count) {
  if (Log) Log->push_back({Position, Count});
  const uint64_t Size = Bytes->size();
  uint64_t End = Position < Size ? Position + std::min<uint64_t>(Count, Size - Position) : Position;
  // The read stops at the first failing byte it reaches.
  Failed = false;
  for (const TByteRange& Range : Failing) {
    if (Range.Start < End && Range.End > Position) {
      End = std::max(Position, Range.Start);
      Failed = true;
    }
  }
  const size_t N = size_t(End - Position);
  if (N > 0) std::memcpy(Buffer, Bytes->data() + Position, N);
  return N;
}

std::string TMemoryFile::LastReadError() const { return Failed ? std::strerror(EIO) : ""; }

void TMemoryMedia::AddFile(const std::string& Path, std::string Bytes) {
  Files[Key(Path)].Bytes = std::make_shared<const std::string>(std::move(Bytes));
}

void TMemoryMedia::FailReads(const std::string& Path, uint64_t Start, uint64_t End) {
  Files[Key(Path)].Failing.push_back({Start, End});
}

void TMemoryMedia::SetLastSession(const std::string& Path, uint32_t Block) {
  Files[Key(Path)].Session = Block;
}

std::shared_ptr<const TReadLog> TMemoryMedia::LogReads(const std::string& Path) {
  std::shared_ptr<TReadLog>& Log = Files[Key(Path)].Log;
  if (!Log) Log = std::make_shared<TReadLog>();
  return Log;
}

bool TMemoryMedia::ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                                 std::string* Error) {
  std::string Prefix = Key(Dir);
  if (Prefix.empty() || Prefix.back() != '/') Prefix += '/';
  Entries->clear();
  Error->clear();
  std::set<std::string> Folders;
  for (auto It = Files.lower_bound(Prefix);
       It != Files.end() && It->first.compare(0, Prefix.size(), Prefix) == 0; ++It) {
    if (!It->second.Bytes) continue;
    const std::string Rest = It->first.substr(Prefix.size());
    const size_t Separator = Rest.find('/');
    if (Separator == std::string::npos)
      Entries->push_back(Entry(Rest, TEntryKind::File, It->second.Bytes->size()));
    else if (Folders.insert(Rest.substr(0, Separator)).second)
      Entries->push_back(Entry(Rest.substr(0, Separator), TEntryKind::Directory, 0));
  }
  SortByName(Entries);
  if (Entries->empty()) {
    *Error = std::strerror(ENOENT);
    return false;
  }
  return true;
}

std::unique_ptr<TSourceFile> TMemoryMedia::OpenFile(const std::string& Path, TShare,
                                                    std::string* Error) {
  const std::string At = Key(Path);
  auto It = Files.find(At);
  if (It == Files.end() || !It->second.Bytes) {
    // A folder of the media is no file.
    auto Below = Files.lower_bound(At + '/');
    const bool Folder =
        Below != Files.end() && Below->first.compare(0, At.size() + 1, At + '/') == 0;
    *Error = std::strerror(Folder ? EISDIR : ENOENT);
    return nullptr;
  }
  auto File = std::make_unique<TMemoryFile>(It->second.Bytes, It->second.Failing, It->second.Log);
  File->SetFailureUnit(Unit);
  File->SetLastSessionStart(It->second.Session);
  return File;
}

bool TMemoryMedia::LookupFile(const std::string& Path, TDirEntry* Found) {
  auto It = Files.find(Key(Path));
  if (It == Files.end() || !It->second.Bytes) return false;
  *Found = Entry(std::string(NamePart(Path)), TEntryKind::File, It->second.Bytes->size());
  return true;
}
