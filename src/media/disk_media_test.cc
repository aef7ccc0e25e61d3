#include "media/disk_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing.h"

namespace {

TEST(DiskMedia, ListsEveryEntryWithKindSizeAndHiddenFlag) {
  TScratchDir Dir;
  WriteFile(Dir / "b", "12345");
  WriteFile(Dir / "B", "");
  WriteFile(Dir / ".dot", "x");
  WriteFile(Dir / "\xff", "xy");
  WriteFile(Dir / "sub/inner", "");
  ASSERT_EQ(0, mkfifo((Dir / "fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink("b", (Dir / "to-file").c_str()));
  ASSERT_EQ(0, symlink("sub", (Dir / "to-dir").c_str()));
  ASSERT_EQ(0, symlink("missing", (Dir / "dangling").c_str()));

  TDiskMedia Media;
  struct TSeen {
    std::string Name;
    TEntryKind Kind;
    uint64_t Size;
    bool Hidden;
  };
  std::vector<TSeen> Seen;
  for (const TDirEntry& E : Media.ListDirectory(Dir.Path()))
    Seen.push_back({E.Name, E.Kind, E.Size, E.Hidden});
  const std::vector<TSeen> Expected = {
      {".dot", TEntryKind::File, 1, true},       {"B", TEntryKind::File, 0, false},
      {"b", TEntryKind::File, 5, false},         {"dangling", TEntryKind::Other, 0, false},
      {"fifo", TEntryKind::Other, 0, false},     {"sub", TEntryKind::Directory, 0, false},
      {"to-dir", TEntryKind::Other, 0, false},   {"to-file", TEntryKind::File, 5, false},
      {"\xff", TEntryKind::File, 2, false},
  };
  ASSERT_EQ(Expected.size(), Seen.size());
  for (size_t I = 0; I < Seen.size(); ++I) {
    EXPECT_EQ(Expected[I].Name, Seen[I].Name);
    EXPECT_EQ(Expected[I].Kind, Seen[I].Kind) << Seen[I].Name;
    EXPECT_EQ(Expected[I].Size, Seen[I].Size) << Seen[I].Name;
    EXPECT_EQ(Expected[I].Hidden, Seen[I].Hidden) << Seen[I].Name;
  }
  EXPECT_TRUE(Media.ListDirectory(Dir / "none").empty());
}

TEST(DiskMedia, OpensOnlyRegularFilesAndReadsShortAtTheEnd) {
  TScratchDir Dir;
  WriteFile(Dir / "data", "0123456789");
  ASSERT_EQ(0, mkfifo((Dir / "fifo").c_str(), 0644));
  TDiskMedia Media;
  std::string Error;
  // A FIFO would block a plain open until a writer came.
  EXPECT_EQ(nullptr, Media.OpenFile(Dir / "fifo", &Error));
  EXPECT_EQ("Not a regular file", Error);
  EXPECT_EQ(nullptr, Media.OpenFile(Dir.Path(), &Error));
  EXPECT_EQ("Is a directory", Error);
  EXPECT_EQ(nullptr, Media.OpenFile(Dir / "none", &Error));
  EXPECT_EQ("No such file or directory", Error);

  auto File = Media.OpenFile(Dir / "data", &Error);
  ASSERT_NE(nullptr, File);
  EXPECT_EQ(10u, File->Size());
  char Buffer[8] = {};
  EXPECT_EQ(3u, File->ReadAt(7, Buffer, sizeof Buffer));
  EXPECT_EQ("789", std::string(Buffer, 3));
  EXPECT_EQ(0u, File->ReadAt(100, Buffer, sizeof Buffer));
}

TEST(DiskMedia, LookupFindsRegularFilesHiddenOrNot) {
  TScratchDir Dir;
  WriteFile(Dir / ".F008", "1234");
  WriteFile(Dir / "sub/x", "");
  TDiskMedia Media;
  TDirEntry Entry;
  ASSERT_TRUE(Media.LookupFile(Dir / ".F008", &Entry));
  EXPECT_EQ(".F008", Entry.Name);
  EXPECT_EQ(4u, Entry.Size);
  EXPECT_TRUE(Entry.Hidden);
  EXPECT_FALSE(Media.LookupFile(Dir / "sub", &Entry));
  EXPECT_FALSE(Media.LookupFile(Dir / "none", &Entry));
}

}  // namespace
