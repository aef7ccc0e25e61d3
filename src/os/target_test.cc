// The system's target, on Linux and on Windows: a file reaches its path
// whole, only when it is committed, or not at all.
#include "os/target.h"

#include <gtest/gtest.h>

#include "os/source_files.h"
#include "testing.h"

namespace {

TEST(SystemTarget, AFileReachesItsPathOnlyWhenCommitted) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  const std::string Path = Dir / "A.wav";
  WriteBytes(Path, "earlier");
  std::string Error;
  std::unique_ptr<TTargetFile> File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File) << Error;
  ASSERT_TRUE(File->Write("xxxx-body", 9, &Error)) << Error;
  ASSERT_TRUE(File->WriteAt(0, "head", 4, &Error)) << Error;
  ASSERT_TRUE(File->Write("-tail", 5, &Error)) << Error;  // appends after a positioned write
  // While it is written, nothing new shows to the walk: the file has no
  // name yet, or a hidden one.
  std::vector<TDirEntry> Entries;
  ASSERT_TRUE(ListFolder(Dir.Path(), &Entries, &Error)) << Error;
  for (const TDirEntry& Entry : Entries)
    EXPECT_TRUE(Entry.Name == "A.wav" || (Entry.Hidden && IsTemporaryName(Entry.Name)))
        << Entry.Name;
  EXPECT_EQ("earlier", ReadBytes(Path));
  ASSERT_TRUE(File->Commit(Path, &Error)) << Error;
  File.reset();
  EXPECT_EQ("head-body-tail", ReadBytes(Path));
  EXPECT_EQ(std::vector<std::string>{"A.wav"}, ListFiles(Dir.Path()));
  ASSERT_TRUE(ListFolder(Dir.Path(), &Entries, &Error)) << Error;
  ASSERT_EQ(1u, Entries.size());
  EXPECT_FALSE(Entries[0].Hidden);

  // Space reserved for more than is written is no part of the file.
  File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File) << Error;
  File->Reserve(1 << 20);
  ASSERT_TRUE(File->Write("short", 5, &Error));
  ASSERT_TRUE(File->Commit(Path, &Error)) << Error;
  File.reset();
  EXPECT_EQ("short", ReadBytes(Path));

  // Dropped without a commit, the file is gone and the path untouched.
  File = Target->CreateTemporary(Path, &Error);
  ASSERT_TRUE(File) << Error;
  ASSERT_TRUE(File->Write("gone", 4, &Error));
  File.reset();
  EXPECT_EQ("short", ReadBytes(Path));
  EXPECT_EQ(std::vector<std::string>{"A.wav"}, ListFiles(Dir.Path()));
}

TEST(SystemTarget, ACommitThatFailsLeavesNothing) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  // A folder in the way of the file.
  Target->MakeFolders(Dir / "A.wav");
  WriteBytes(Dir / "A.wav/inside", "keep");
  std::string Error;
  std::unique_ptr<TTargetFile> File = Target->CreateTemporary(Dir / "A.wav", &Error);
  ASSERT_TRUE(File) << Error;
  ASSERT_TRUE(File->Write("data", 4, &Error));
  EXPECT_FALSE(File->Commit(Dir / "A.wav", &Error));
  EXPECT_NE("", Error);
  File.reset();
  EXPECT_EQ(std::vector<std::string>{"A.wav/inside"}, ListFiles(Dir.Path()));
}

// A folder is made with every level above it, or says why not; an empty
// one is removed again, one that holds anything stays.
TEST(SystemTarget, FoldersMadeAndRemovedWhenEmpty) {
  TScratchDir Dir;
  std::unique_ptr<TTarget> Target = OpenSystemTarget();
  EXPECT_EQ("", Target->MakeFolders(Dir / NativePath("a/b/c")));
  EXPECT_EQ("", Target->MakeFolders(Dir / NativePath("a/b")));  // there already
  WriteBytes(Dir / "file", "in the way");
  EXPECT_NE("", Target->MakeFolders(Dir / "file"));
  EXPECT_NE("", Target->MakeFolders(Dir / NativePath("file/below")));
  Target->RemoveEmptyFolder(Dir / NativePath("a/b"));
  Target->RemoveEmptyFolder(Dir / "file");
  EXPECT_EQ(TPathKind::Directory, ProbePath(Dir / NativePath("a/b/c")));
  Target->RemoveEmptyFolder(Dir / NativePath("a/b/c"));
  EXPECT_EQ(TPathKind::Missing, ProbePath(Dir / NativePath("a/b/c")));
  EXPECT_EQ(TPathKind::Directory, ProbePath(Dir / NativePath("a/b")));
  EXPECT_EQ(std::vector<std::string>{"file"}, ListFiles(Dir.Path()));
}

TEST(TemporaryNames, AreHiddenAndKnownAgain) {
  const std::string Name = TemporaryName(JoinPath("dir", "A.wav"), 1234, 5);
  EXPECT_EQ(JoinPath("dir", ".A.wav.tolvane-1234-5"), Name);
  EXPECT_TRUE(IsTemporaryName(NamePart(Name)));
  for (const char* Other : {"A.wav", ".A.wav", ".A.wav.tolvane-", ".A.wav.tolvane-12",
                            ".A.wav.tolvane-12-", "A.wav.tolvane-1-2", ".A.wav.tolvane-1-2x"})
    EXPECT_FALSE(IsTemporaryName(Other)) << Other;
}

}  // namespace
