// The POSIX target: files that reach their path whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/target.h"
#include "testing.h"

namespace {

TEST(PosixTarget, AFileReachesItsPathOnlyWhenReplaced) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  const std::string Path = Dir / "A.wav";
  WriteFile(Path, "earlier");
  std::string Error;
  std::unique_ptr<TTargetFile> File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File) << Error;
  ASSERT_TRUE(File->Write("xxxx-body", 9, &Error)) << Error;
  ASSERT_TRUE(File->WriteAt(0, "head", 4, &Error)) << Error;
  // While it is written nothing new shows in the folder: the file has no
  // name yet.
  EXPECT_EQ(std::vector<std::string>{"A.wav"}, ListFiles(Dir.Path()));
  EXPECT_EQ("earlier", ReadFile(Path));
  ASSERT_TRUE(Target->Replace(std::move(File), Path, &Error)) << Error;
  EXPECT_EQ("head-body", ReadFile(Path));
  EXPECT_EQ(std::vector<std::string>{"A.wav"}, ListFiles(Dir.Path()));

  // Space reserved for more than is written is no part of the file.
  File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File);
  File->Reserve(1 << 20);
  ASSERT_TRUE(File->Write("short", 5, &Error));
  ASSERT_TRUE(Target->Replace(std::move(File), Path, &Error)) << Error;
  EXPECT_EQ("short", ReadFile(Path));

  File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File);
  ASSERT_TRUE(File->Write("gone", 4, &Error));
  Target->Remove(std::move(File));
  EXPECT_EQ("short", ReadFile(Path));
  EXPECT_EQ(std::vector<std::string>{"A.wav"}, ListFiles(Dir.Path()));
}

TEST(PosixTarget, FoldersExistenceAndNameRules) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  Target->MakeFolders(Dir / "a//b/c");
  struct stat St;
  EXPECT_EQ(0, stat((Dir / "a/b/c").c_str(), &St));
  EXPECT_TRUE(Target->Exists(Dir / "a/b"));
  EXPECT_EQ(0, symlink("nowhere", (Dir / "dangling").c_str()));
  EXPECT_TRUE(Target->Exists(Dir / "dangling"));
  EXPECT_FALSE(Target->Exists(Dir / "none"));
  // The scratch folder lies on the system's own file system; a folder not
  // made yet takes the rules of the one above it.
  EXPECT_EQ(TNameRules::Posix, Target->NameRules(Dir / "not/made/yet"));
}

}  // namespace
