// The names tolvane gives the folders and files it writes, by the rules of
// the file system they go to, and the claims by which no two samples of a
// run share a file. Every output name is made here.
#ifndef TOLVANE_RUN_TARGET_NAMES_H_
#define TOLVANE_RUN_TARGET_NAMES_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "os/target.h"

// The name that Name, a normalised 8-bit name from a disc (a volume's, a
// sample's folder or a sample's file stem), takes as one level of a target
// path under Rules, with Extension (".wav" for a file) after it:
// - the program's text of the disc's bytes (on Windows their characters in
//   the ANSI code page), then Extension; under Windows rules on Linux, a
//   name whose bytes are no UTF-8 is taken in code page 1252, as such a
//   file system holds names in Unicode only;
// - "." and ".." become "_" and "__", a separator or a zero byte "_";
// - Windows rules (Windows, and FAT, exFAT or NTFS on Linux): "\" ":" "|"
//   "/" "?" "*" "<" ">", the double quote and control characters 0 to 31
//   become "_"; a trailing "." or blank becomes "_"; a device name (CON,
//   PRN, AUX, NUL, COM0-9, LPT0-9, COM or LPT with a superscript 1, 2 or
//   3, CONIN$, CONOUT$, in any case, alone or before an extension) gets
//   "_" after it: "CON.wav" -> "CON_.wav";
// - where the system hides a name that begins with "." (Linux), such a
//   name gets "_" in front, whatever the rules.
std::string OutputName(std::string_view Name, TNameRules Rules, std::string_view Extension = "");
// The same for a name that is the program's text already (a dropped
// folder's, a drive's label), which no code page is applied to.
std::string OutputNameOfText(std::string_view Text, TNameRules Rules,
                             std::string_view Extension = "");

// The key under which a run claims the output path Path: runs of
// separators count as one, and under Windows rules the path is in upper
// case (UpperCaseUtf8), as such a file system compares names.
std::string ClaimKey(std::string_view Path, TNameRules Rules);

// The path in Dir, a folder under Rules, of the WAV file for Stem (a
// sample's normalised file stem), claimed for this run in Claimed: the
// first sample that maps to a path has it; a later one takes it with " 2"
// before ".wav", or " 3", and so on, the smallest number not claimed yet.
// So no sample of a run writes over another, and a second run of the same
// disc gives the same names.
std::string ClaimOutputPath(std::unordered_set<std::string>* Claimed, const std::string& Dir,
                            std::string_view Stem, TNameRules Rules);

#endif  // TOLVANE_RUN_TARGET_NAMES_H_
