// How an input of the sample fuzz target holds two files: the left file's
// bytes, this mark, the right file's bytes. An input may begin with
// NameMark, the two file names parted by "/", and a line end; without it
// the files are F007 and F008.
#ifndef TOLVANE_FUZZ_SAMPLE_INPUT_H_
#define TOLVANE_FUZZ_SAMPLE_INPUT_H_

#include <string_view>

constexpr std::string_view RightHalfMark = "#RIGHT#HALF#";
constexpr char NameMark = '@';

#endif  // TOLVANE_FUZZ_SAMPLE_INPUT_H_
