// How an input of the image fuzz target holds a disc image that lies in
// two files (a descriptor and its data file, or a data file and its
// descriptor beside it): the first file's bytes, this mark, the second
// file's bytes. The first is the image opened; the second lies beside it
// under each name a descriptor or its data file takes.
#ifndef TOLVANE_FUZZ_IMAGE_INPUT_H_
#define TOLVANE_FUZZ_IMAGE_INPUT_H_

#include <string_view>

constexpr std::string_view SecondFileMark = "#SECOND#FILE#";
// The names of the second file, beside the image "/disc.iso": an MDS's and
// a CCD's data files, and those descriptors themselves.
constexpr std::string_view SecondFileNames[] = {"/disc.mdf", "/disc.img", "/disc.mds", "/disc.ccd"};

#endif  // TOLVANE_FUZZ_IMAGE_INPUT_H_
