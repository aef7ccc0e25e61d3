// Paths as tolvane builds them: the user's argument, then the separator
// and one name per level. The separator is the platform's: "/" here, "\"
// on Windows, where "/" separates levels as well.
#ifndef TOLVANE_OS_PATH_H_
#define TOLVANE_OS_PATH_H_

#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
constexpr char PathSeparator = '\\';
#else
constexpr char PathSeparator = '/';
#endif

// True for a character that separates two levels of a path.
constexpr bool IsPathSeparator(char C) {
#ifdef _WIN32
  return C == '\\' || C == '/';
#else
  return C == '/';
#endif
}

// Whether the system hides a name that begins with "." (Linux does;
// Windows hides by attribute only). A disc's names follow the same rule,
// so that a tree reads alike as a folder and as an image.
#ifdef _WIN32
constexpr bool DotNamesAreHidden = false;
#else
constexpr bool DotNamesAreHidden = true;
#endif

// Makes the system take every path that begins with one of Arguments (the
// source and the target as the user gave them, which begin every path a
// run builds) as that argument's absolute, canonical form, made here once,
// followed by the rest of the path as it is, but that a run of separators
// counts as one. So the names after it, from a listing or a disc, reach
// the system untouched. Linux takes every path as it is: nothing to do
// there. On Windows the full path of a whole path would drop a listed
// name's trailing dots and blanks, and take "CON" or "aux.x" for a device.
void AnchorArgumentPaths(const std::vector<std::string>& Arguments);

// Whether the system reads a disc's Rock Ridge names (Linux does; Windows
// shows a disc's Joliet names, else its ISO-9660 names), so that an image
// reads as the system shows the disc.
#ifdef _WIN32
constexpr bool RockRidgeNamesAreRead = false;
#else
constexpr bool RockRidgeNamesAreRead = true;
#endif

// Dir, the separator and Name.
std::string JoinPath(std::string_view Dir, std::string_view Name);

// The root of a drive as Windows writes it: "D:", "D:\\" or "D:/"; never on
// Linux.
bool IsDriveRoot(std::string_view Path);

// Where the last level of Path begins: just after its last separator, or
// 0 when it has none.
size_t NameStart(std::string_view Path);
// The folder part of Path with its last separator ("a/b/" of "a/b/c"), or
// empty.
std::string_view FolderPart(std::string_view Path);
// The last level of Path ("c" of "a/b/c").
std::string_view NamePart(std::string_view Path);

// Path with every run of separators made one separator, the platform's,
// as a file system reads it.
std::string WithOneSeparator(std::string_view Path);

// Path as the system compares paths: every run of separators one
// separator, none at the end, and on Windows, whose names are case-blind,
// in upper case. Two paths that give the same name one file or folder.
std::string ComparedPath(std::string_view Path);
// Whether Path lies below the folder Folder (not Folder itself), the two
// compared so.
bool LiesInside(std::string_view Path, std::string_view Folder);

#endif  // TOLVANE_OS_PATH_H_
