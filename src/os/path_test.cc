#include "os/path.h"

#include <gtest/gtest.h>

namespace {

TEST(Path, JoinAndSplit) {
  struct TCase {
    const char* Path;
    const char* Folder;
    const char* Name;
  };
#ifndef _WIN32
  EXPECT_EQ("out/KIT", JoinPath("out", "KIT"));
  EXPECT_EQ("out//A.wav", JoinPath("out/", "A.wav"));  // shown as built
  const TCase Cases[] = {
      {"disc/VOL1/F007", "disc/VOL1/", "F007"},
      {"F007", "", "F007"},
      {"/F007", "/", "F007"},
      {"disc/", "disc/", ""},
      {"a\\b", "", "a\\b"},  // a backslash is part of a name here
  };
#else
  EXPECT_EQ("out\\KIT", JoinPath("out", "KIT"));
  EXPECT_EQ("D:\\\\KIT", JoinPath("D:\\", "KIT"));  // shown as built
  const TCase Cases[] = {
      {"disc\\VOL1\\F007", "disc\\VOL1\\", "F007"},
      {"disc/VOL1/F007", "disc/VOL1/", "F007"},
      {"D:\\F007", "D:\\", "F007"},
      {"F007", "", "F007"},
  };
#endif
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Case.Folder, FolderPart(Case.Path)) << Case.Path;
    EXPECT_EQ(Case.Name, NamePart(Case.Path)) << Case.Path;
  }
}

// Which dropped paths name one place, and which lie inside another.
TEST(Path, ComparedAsTheSystemComparesThem) {
  struct TCase {
    const char* Path;
    const char* Folder;
    bool Same, Inside;
  };
#ifndef _WIN32
  const TCase Cases[] = {
      {"/rips/disc.bin", "/rips/disc.bin", true, false},
      {"/rips//disc.bin", "/rips/disc.bin", true, false},
      {"/rips/", "/rips", true, false},
      {"/rips/disc.BIN", "/rips/disc.bin", false, false},  // names here are not case-blind
      {"/rips/Vol.2", "/rips", false, true},
      {"/rips/Vol.2/KIT", "/rips/", false, true},
      {"/ripsX/Vol.2", "/rips", false, false},
      {"/media/cd", "/", false, true},
  };
#else
  const TCase Cases[] = {
      {"C:\\rips\\disc.bin", "c:/RIPS/Disc.Bin", true, false},
      {"C:\\rips\\\\disc.bin", "C:\\rips\\disc.bin", true, false},
      {"D:\\", "D:", true, false},
      {"D:\\BONUS", "D:\\", false, true},
      {"d:\\bonus\\KIT", "D:", false, true},
      {"D:\\BONUS", "D:\\BON", false, false},
      {"E:\\BONUS", "D:\\", false, false},
      {"C:\\\u00c9t\u00e9\\x", "c:\\\u00e9T\u00c9", false, true},
  };
#endif
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Case.Same, ComparedPath(Case.Path) == ComparedPath(Case.Folder)) << Case.Path;
    EXPECT_EQ(Case.Inside, LiesInside(Case.Path, Case.Folder)) << Case.Path;
  }
}

}  // namespace
