// How an input of the sample fuzz target holds two files: the left file's
// bytes, this mark, the right file's bytes.
#ifndef TOLVANE_FUZZ_SAMPLE_INPUT_H_
#define TOLVANE_FUZZ_SAMPLE_INPUT_H_

#include <string_view>

constexpr std::string_view RightHalfMark = "#RIGHT#HALF#";

#endif  // TOLVANE_FUZZ_SAMPLE_INPUT_H_
