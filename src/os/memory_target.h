// Fakes of the target for the tests and the fuzz targets: a target held in
// memory, and a target that hands its calls to another. Built into the
// test library, not into the program.
#ifndef TOLVANE_OS_MEMORY_TARGET_H_
#define TOLVANE_OS_MEMORY_TARGET_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os/target.h"

// Folders and files in memory, under paths as the program builds them;
// runs of separators count as one, as on a file system. A file can be
// created only in a folder that was made; it shows at its path once it is
// committed. Names are compared byte by byte under either rules.
class TMemoryTarget : public TTarget {
 public:
  explicit TMemoryTarget(TNameRules Rules = TNameRules::Posix) : Rules(Rules) {}

  std::string MakeFolders(const std::string& Path) override;
  void RemoveEmptyFolder(const std::string& Path) override;
  bool Exists(const std::string& Path) override;
  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override;
  TNameRules NameRules(const std::string&) override { return Rules; }

  // The committed files by path (separator runs made one), and the
  // folders made.
  std::map<std::string, std::string> Files;
  std::set<std::string> Folders;
  // Files created and neither committed nor dropped yet.
  int OpenFiles = 0;

 private:
  class TFile;
  TNameRules Rules;
};

// A target that hands every call to another, the system's unless given:
// a test overrides the one call it changes.
class TForwardingTarget : public TTarget {
 public:
  explicit TForwardingTarget(std::unique_ptr<TTarget> Inner = OpenSystemTarget())
      : Inner(std::move(Inner)) {}
  std::string MakeFolders(const std::string& Path) override { return Inner->MakeFolders(Path); }
  void RemoveEmptyFolder(const std::string& Path) override { Inner->RemoveEmptyFolder(Path); }
  bool Exists(const std::string& Path) override { return Inner->Exists(Path); }
  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    return Inner->CreateTemporary(Path, Error);
  }
  TNameRules NameRules(const std::string& Path) override { return Inner->NameRules(Path); }

  std::unique_ptr<TTarget> Inner;
};

// A target file that hands every call to another: a test overrides the
// one call it changes.
class TForwardingTargetFile : public TTargetFile {
 public:
  explicit TForwardingTargetFile(std::unique_ptr<TTargetFile> Inner) : Inner(std::move(Inner)) {}
  bool Write(const void* Bytes, size_t Count, std::string* Error) override {
    return Inner->Write(Bytes, Count, Error);
  }
  bool WriteAt(uint64_t Position, const void* Bytes, size_t Count, std::string* Error) override {
    return Inner->WriteAt(Position, Bytes, Count, Error);
  }
  void Reserve(uint64_t Bytes) override { Inner->Reserve(Bytes); }
  bool Commit(const std::string& Path, std::string* Error) override {
    return Inner->Commit(Path, Error);
  }

  std::unique_ptr<TTargetFile> Inner;
};

#endif  // TOLVANE_OS_MEMORY_TARGET_H_
