// Helpers shared by the tests: scratch folders, whole-file reads and
// writes, and running the program with a captured console.
#ifndef TOLVANE_TESTING_H_
#define TOLVANE_TESTING_H_

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/memory_target.h"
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

// Writes Bytes to Path, creating missing parent directories (named apart
// from the Win32 calls that share the tests' translation units on Windows).
void WriteBytes(const std::string& Path, const std::string& Bytes);
// The bytes of Path, or empty when it cannot be read.
std::string ReadBytes(const std::string& Path);
bool PathExists(const std::string& Path);
// Every entry below Dir that is not a directory (links included, not
// followed) as a path relative to it with "/" between levels, sorted.
std::vector<std::string> ListFiles(const std::string& Dir);

// The little-endian bytes of Samples, as the WAV data must hold them.
std::string LittleEndian(const std::vector<int16_t>& Samples);

// Count bytes of noise, the same for the same Seed.
std::string RandomBytes(size_t Count, unsigned Seed);

// Path with "/" as written in a test, in the platform's separator.
std::string NativePath(std::string Path);

// The existing-file question, as the console shows it.
inline const std::string ExistingFileQuestion =
    "What to do? - (O)verwrite, Overwrite (A)ll, Abor(T), (S)kip, Ski(P) All :";

// How often Part occurs in Text, overlapping occurrences included.
size_t Occurrences(const std::string& Text, const std::string& Part);

// Text with every occurrence of From made To.
std::string Replaced(std::string Text, const std::string& From, const std::string& To);

// The lines a terminal shows once Bytes are written to it, one byte a
// column: a backspace moves back a column, a carriage return to the start
// of the line, a line feed to the next line; a line's trailing blanks
// are dropped. *Widest, when given, is the most columns a line reached.
std::vector<std::string> TerminalLines(const std::string& Bytes, size_t* Widest = nullptr);

#ifdef _WIN32
// Windows only. UTF-8 as UTF-16.
std::wstring WideText(const std::string& Utf8);
// Sets the attributes of the file or folder at Path; false when it cannot.
bool SetAttributes(const std::string& Path, unsigned long Attributes);
// What the system says about its own error code; the texts differ between
// Windows versions and Wine.
std::string SystemText(unsigned long Code);

// A file held open by another program, as it opened it.
class THeldFile {
 public:
  THeldFile(const std::string& Path, unsigned long Access, unsigned long Share);
  ~THeldFile() { Release(); }
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;
  bool Held() const;
  void Release();

 private:
  void* Handle;
};
#else
// Runs Body in a forked child and returns the text it returned, with the
// child's wait status in *Status. The child ends without running the
// parent's destructors, whatever Body does.
std::string InChild(const std::function<std::string()>& Body, int* Status);
// For a child of root: gives up root's rights and becomes "nobody", for
// whom permission bits hold. Returns empty, or why that cannot be had.
std::string DropRootRights();
// What such a child returns when it cannot test what it was asked to:
// CannotTest, then the reason; the test then skips.
inline const std::string CannotTest = "cannot test: ";
inline bool SaysCannotTest(const std::string& Text) {
  return Text.compare(0, CannotTest.size(), CannotTest) == 0;
}
#endif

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
