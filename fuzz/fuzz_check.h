// Checks shared by the fuzz targets: what the writer left in the scratch
// target, and a hard stop when it is not what the sample promised.
#ifndef TOLVANE_FUZZ_FUZZ_CHECK_H_
#define TOLVANE_FUZZ_FUZZ_CHECK_H_

#include <string>
#include <vector>

// Stops the fuzzer with Message: libFuzzer saves the input that led here.
[[noreturn]] void FuzzFailure(const std::string& Message);

// Every entry below Dir that is not a directory, as paths relative to Dir.
std::vector<std::string> FilesBelow(const std::string& Dir);
// Removes everything inside Dir, leaving Dir itself.
void EmptyDirectory(const std::string& Dir);
// A fresh directory for one fuzz target's output, under TMPDIR or /tmp.
std::string MakeScratchDirectory(const char* Purpose);
// A temporary name the writer uses: ".NAME.tolvane-PID-N" beside NAME.
bool IsTemporaryName(const std::string& RelativePath);

#endif  // TOLVANE_FUZZ_FUZZ_CHECK_H_
