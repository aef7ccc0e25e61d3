#include "packaging/windows/path_list.h"

#include <gtest/gtest.h>

namespace {

const std::wstring Folder = L"C:\\Users\\Ann\\AppData\\Local\\Programs\\tolvane";

// Entries as they stand, as in a value of type REG_SZ.
std::wstring AsWritten(std::wstring_view Entry) { return std::wstring(Entry); }

TEST(PathList, SameFolder) {
  struct TCase {
    std::wstring_view A, B;
    bool Same;
  };
  const TCase Cases[] = {
      {L"C:\\Tools", L"C:\\Tools", true},
      {L"c:\\tools", L"C:\\TOOLS", true},
      {L"C:\\Tools\\", L"C:\\Tools", true},
      {L"C:\\Tools/", L"C:\\Tools\\\\", true},
      {L"C:\\Tools", L"C:\\Tool", false},
      {L"C:\\Tools", L"C:\\Tools\\bin", false},
      {L"C:\\Tools", L"%USERPROFILE%\\Tools", false},
      // Outside A to Z the characters are compared as they are.
      {L"C:\\\u00e9", L"C:\\\u00c9", false},
      {L"C:\\\u00e9", L"C:\\\u00e9", true},
      // An empty entry is no folder, not even "\".
      {L"", L"", false},
      {L"", L"\\", false},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Case.Same, SameFolder(Case.A, Case.B)) << std::wstring(Case.A);
}

// Adding the folder and taking it out again gives back the value exactly,
// and taking it out of a value that has it in the middle keeps the rest.
TEST(PathList, AddThenRemoveGivesBackTheValue) {
  struct TCase {
    std::wstring Before, Added;
  };
  const TCase Cases[] = {
      {L"", Folder},
      {L"C:\\bin", L"C:\\bin;" + Folder},
      {L"C:\\bin;", L"C:\\bin;;" + Folder},
      {L"C:\\bin;;%SystemRoot%\\x", L"C:\\bin;;%SystemRoot%\\x;" + Folder},
      {L";", L";;" + Folder},
  };
  for (const TCase& Case : Cases) {
    std::wstring Value = Case.Before;
    EXPECT_TRUE(AddToPath(Value, Folder, AsWritten));
    EXPECT_EQ(Case.Added, Value);
    EXPECT_TRUE(RemoveFromPath(Value, Folder, AsWritten));
    EXPECT_EQ(Case.Before, Value);
  }
}

TEST(PathList, AddKeepsAValueThatHasTheFolder) {
  for (std::wstring Value :
       {std::wstring(L"C:\\bin;c:\\users\\ann\\appdata\\local\\programs\\TOLVANE\\;D:\\x"),
        Folder}) {
    const std::wstring Before = Value;
    EXPECT_FALSE(AddToPath(Value, Folder, AsWritten));
    EXPECT_EQ(Before, Value);
  }
}

TEST(PathList, RemoveTakesOutEveryEntryOfTheFolderAndNothingElse) {
  struct TCase {
    std::wstring Before, After;
  };
  const TCase Cases[] = {
      {Folder + L";C:\\bin", L"C:\\bin"},
      {L"C:\\bin;" + Folder + L";D:\\x", L"C:\\bin;D:\\x"},
      {Folder + L"\\;C:\\bin;" + Folder, L"C:\\bin"},
      {Folder, L""},
      // Another folder whose name begins like it stays.
      {L"C:\\bin;" + Folder + L"2", L"C:\\bin;" + Folder + L"2"},
  };
  for (const TCase& Case : Cases) {
    std::wstring Value = Case.Before;
    EXPECT_EQ(Case.Before != Case.After, RemoveFromPath(Value, Folder, AsWritten)) << Case.Before;
    EXPECT_EQ(Case.After, Value);
  }
}

// An entry that names the folder through a variable names it: the folder
// is not added again, and is taken out in that form; an entry that only
// looks alike once expanded stays.
TEST(PathList, EntriesAreComparedExpanded) {
  const TExpandEntry Expand = [](std::wstring_view Entry) {
    std::wstring Expanded(Entry);
    const std::wstring Variable = L"%LOCALAPPDATA%";
    if (Expanded.compare(0, Variable.size(), Variable) == 0)
      Expanded.replace(0, Variable.size(), L"C:\\Users\\Ann\\AppData\\Local");
    return Expanded;
  };
  const std::wstring Written = L"C:\\bin;%LOCALAPPDATA%\\Programs\\tolvane\\;D:\\x";
  std::wstring Value = Written;
  EXPECT_FALSE(AddToPath(Value, Folder, Expand));
  EXPECT_EQ(Written, Value);
  EXPECT_TRUE(AddToPath(Value, Folder, AsWritten));  // where nothing is expanded
  EXPECT_TRUE(RemoveFromPath(Value, Folder, Expand));
  EXPECT_EQ(L"C:\\bin;D:\\x", Value);
  Value = L"%OTHER%\\Programs\\tolvane";
  EXPECT_FALSE(RemoveFromPath(Value, Folder, Expand));
}

}  // namespace
