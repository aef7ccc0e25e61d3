// Windows only: the path a system call is given for one of the program's
// paths and where its folders begin, the text of a disc name in a code
// page, the kind of a listed entry by its find data, the drive a file lies
// on and the opening of a file there, the rename that commits a target
// file, and the console's control handler. Declared for
// the tests, which check what tolvane asks the system for, not only what
// the system (or Wine, which is laxer, has fewer code pages, makes no
// reparse points and has no console to interrupt) does with it.
#ifndef TOLVANE_OS_WINDOWS_PATHS_H_
#define TOLVANE_OS_WINDOWS_PATHS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "os/source_files.h"
#include "os/target.h"

// The long-path form in UTF-16 that the system is given for Path:
// "\\?\C:\..." or "\\?\UNC\server\share\...". Below a source or target
// argument (AnchorArgumentPaths), the argument's canonical form and then
// the rest of Path as it is, but that every run of separators counts as
// one. Otherwise Path's full path as the system makes it (a bare drive,
// "D:", is its root); a path in the long form is taken as it is and one in
// the device form ("\\.\C:\...") as the long form of the same, but for
// runs of separators.
std::wstring SystemPath(const std::string& Path);

// Where the folders of a path in the long form begin: after "\\?\C:\",
// "\\?\Volume{...}\", "\\?\UNC\server\share\" or
// "\\?\GLOBALROOT\Device\NAME\"; the whole path when it is no more than
// that, and 0 for a path in no long form.
size_t RootLength(std::wstring_view Path);

// An 8-bit name from a disc in code page CodePage as the program's text
// (TextFromDiscName gives the ANSI code page): where its bytes form no
// text of that code page (in UTF-8, 65001, or a double-byte code page such
// as 932, a byte sequence that is no character), the whole name is taken
// in code page 1252, so that distinct names stay distinct.
std::string TextInCodePage(std::string_view Name, unsigned CodePage);

// The kind and size of an entry of a folder's listing at Path from its find
// data: its attributes, the tag of a reparse point (the find data's
// dwReserved0) and the size listed. A folder that is a reparse point is a
// link, never walked, only when its tag is a name surrogate (a mount point,
// a symbolic link, a WSL link): one that the cloud fills on demand, a
// deduplicated or a compressed one is a folder. A file that is a reparse
// point counts as what it leads to. Declared for the tests, as Wine makes
// no such folders.
void ClassifyListed(const std::wstring& Path, unsigned long Attributes, unsigned long ReparseTag,
                    uint64_t ListedSize, TDirEntry* Entry);

// What the system says of the drive that holds the file at Path: whether
// it is a CD drive (GetDriveTypeW's DRIVE_CDROM), and the bytes of its
// sectors (GetDiskFreeSpaceW's; 0 when it does not say).
struct TDriveOfFile {
  bool CdDrive = false;
  unsigned long SectorBytes = 0;
};
TDriveOfFile DriveOfFile(const std::string& Path);

// Opens the file at Path as OpenSourceFile does, for a file on Drive: on a
// CD drive whose sectors are a power of two up to 4096 bytes, the file is
// opened a second time without the system's buffering
// (FILE_FLAG_NO_BUFFERING) and fails in those sectors, read past the cache
// there; any other file fails in pages of 4096 bytes, through the cache.
// OpenSourceFile passes DriveOfFile(Path); declared for the tests, which
// have no scratched CD: they open a file of a disk as if on a CD drive.
std::unique_ptr<TSourceFile> OpenSourceFileOn(const std::string& Path, TShare Share,
                                              std::string* Error, const TDriveOfFile& Drive);

// Renames the open file Handle to Name, a full name in the system's own
// form ("\\??\\C:\\..."), replacing a file of that name: 0, or the system's
// error code. The system's target commits its files so, each to a name in
// its own folder (SetFileInformationByHandle with FILE_RENAME_INFO).
using TRenameOpenFile = unsigned long (*)(void* Handle, const std::wstring& Name);
unsigned long RenameOpenFile(void* Handle, const std::wstring& Name);

// The system's target, committing its files through Rename: for the tests,
// which make a rename fail as another program that holds the file makes
// it fail (Wine cannot).
std::unique_ptr<TTarget> OpenSystemTarget(TRenameOpenFile Rename);

// What RemoveTemporaryOnInterrupt installs: at Ctrl+C, Ctrl+Break, the
// console window closing, log-off or shut-down it removes the temporary
// file being written and ends the process with the exit code of Ctrl+C.
// Other events are left to the next handler (returns 0).
int ConsoleControlHandler(unsigned long Event);

#endif  // TOLVANE_OS_WINDOWS_PATHS_H_
