#include "packaging/windows/path_list.h"

#include <gtest/gtest.h>

namespace {

const std::wstring Folder = L"C:\\Users\\Ann\\AppData\\Local\\Programs\\tolvane";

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
    EXPECT_TRUE(AddToPath(Value, Folder));
    EXPECT_EQ(Case.Added, Value);
    EXPECT_TRUE(RemoveFromPath(Value, Folder));
    EXPECT_EQ(Case.Before, Value);
  }
}

TEST(PathList, AddKeepsAValueThatHasTheFolder) {
  for (std::wstring Value :
       {std::wstring(L"C:\\bin;c:\\users\\ann\\appdata\\local\\programs\\TOLVANE\\;D:\\x"),
        Folder}) {
    const std::wstring Before = Value;
    EXPECT_FALSE(AddToPath(Value, Folder));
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
    EXPECT_EQ(Case.Before != Case.After, RemoveFromPath(Value, Folder)) << Case.Before;
    EXPECT_EQ(Case.After, Value);
  }
}

}  // namespace
