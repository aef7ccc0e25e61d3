// Helpers shared by the tests: scratch folders, whole-file reads and
// writes, and running the program with a captured console.
#ifndef TOLVANE_TESTING_H_
#define TOLVANE_TESTING_H_

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/path.h"
#include "os/target.h"
#include "run/run_state.h"

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  const std::string& Path() const { return Root; }
  std::string operator/(const std::string& Name) const { return Root + PathSeparator + Name; }

 private:
  std::string Root;
};

// Writes Bytes to Path, creating missing parent directories.
void WriteFile(const std::string& Path, const std::string& Bytes);
// The bytes of Path, or empty when it cannot be read.
std::string ReadFile(const std::string& Path);
bool PathExists(const std::string& Path);
// Every entry below Dir that is not a directory (links included, not
// followed) as a path relative to it with "/" between levels, sorted.
std::vector<std::string> ListFiles(const std::string& Dir);

// The little-endian bytes of Samples, as the WAV data must hold them.
std::string LittleEndian(const std::vector<int16_t>& Samples);

#ifndef _WIN32
// Runs Body in a forked child and returns the text it returned, with the
// child's wait status in *Status. The child ends without running the
// parent's destructors, whatever Body does.
std::string InChild(const std::function<std::string()>& Body, int* Status);
// For a child of root: gives up root's rights and becomes "nobody", for
// whom permission bits hold. Returns empty, or why that cannot be had.
std::string DropRootRights();
#endif

// A target that hands every call to another, the system's unless given:
// a test overrides the one call it changes.
class TForwardingTarget : public TTarget {
 public:
  explicit TForwardingTarget(std::unique_ptr<TTarget> Inner = OpenSystemTarget())
      : Inner(std::move(Inner)) {}
  void MakeFolders(const std::string& Path) override { Inner->MakeFolders(Path); }
  bool Exists(const std::string& Path) override { return Inner->Exists(Path); }
  std::unique_ptr<TTargetFile> CreateTemporary(const std::string& Path,
                                               std::string* Error) override {
    return Inner->CreateTemporary(Path, Error);
  }
  bool Replace(std::unique_ptr<TTargetFile> File, const std::string& Path,
               std::string* Error) override {
    return Inner->Replace(std::move(File), Path, Error);
  }
  void Remove(std::unique_ptr<TTargetFile> File) override { Inner->Remove(std::move(File)); }
  TNameRules NameRules(const std::string& Path) override { return Inner->NameRules(Path); }

  std::unique_ptr<TTarget> Inner;
};

// The program run with a console fed from Input and captured in Output,
// and standard error captured in Error.
struct TCapturedRun {
  std::istringstream Input;
  std::ostringstream Output;
  std::ostringstream Error;
  TRunState State{Output, Input};
  int Status = -1;

  explicit TCapturedRun(const std::string& Answers = "") : Input(Answers) { State.Err = &Error; }
  // Runs from banner to reminder.
  TCapturedRun& Program(const std::vector<std::string>& Args);
  std::string Text() const { return Output.str(); }
};

#endif  // TOLVANE_TESTING_H_
