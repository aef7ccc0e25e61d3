// The editing of a PATH value: folders separated by ";". An entry is added
// at the end and taken out again so that the value is then exactly what it
// was before, every other entry kept as it stands, whatever its length.
// Entries are compared as the system reads them, their variables
// ("%LOCALAPPDATA%") expanded, but written as they stand.
#ifndef TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_
#define TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_

#include <functional>
#include <string>
#include <string_view>

// An entry as the system reads it: in a value of type REG_EXPAND_SZ with
// its variables expanded, in one of REG_SZ as it stands.
using TExpandEntry = std::function<std::wstring(std::wstring_view Entry)>;

// Whether two PATH entries name one folder: the same but for the case of
// the letters A to Z and any trailing "\" or "/". Other characters are
// compared as they are. An empty entry names no folder.
bool SameFolder(std::wstring_view A, std::wstring_view B);

// PathValue with Folder appended as its last entry, or unchanged (false)
// when an entry names Folder already, once expanded.
bool AddToPath(std::wstring& PathValue, std::wstring_view Folder, const TExpandEntry& Expand);

// PathValue without the entries that name Folder once expanded, in
// whichever form they are written, each taken out with one separator
// beside it; false when there was none.
bool RemoveFromPath(std::wstring& PathValue, std::wstring_view Folder, const TExpandEntry& Expand);

#endif  // TOLVANE_PACKAGING_WINDOWS_PATH_LIST_H_
