// The editing of a PATH value: folders separated by ";". An entry is added
// at the end and taken out again so that the value is then exactly what it
// was before, every other entry kept as it stands, whatever its length.
#ifndef TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_
#define TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_

#include <string>
#include <string_view>

// Whether two PATH entries name one folder: the same but for the case of
// the letters A to Z and any trailing "\" or "/". Other characters are
// compared as they are. An empty entry names no folder.
bool SameFolder(std::wstring_view A, std::wstring_view B);

// PathValue with Folder appended as its last entry, or unchanged (false)
// when an entry names Folder already.
bool AddToPath(std::wstring& PathValue, std::wstring_view Folder);

// PathValue without the entries that name Folder, each taken out with one
// separator beside it; false when there was none.
bool RemoveFromPath(std::wstring& PathValue, std::wstring_view Folder);

#endif  // TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_
