#include "media/folder_media.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "os/windows_paths.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sample/synth.h"
#include "testing.h"

namespace {

// FIFOs and symbolic links as Linux makes them; Windows' attributes below.
#ifndef _WIN32

TEST(FolderMedia, ListsEveryEntryWithKindSizeAndHiddenFlag) {
  TScratchDir Dir;
  WriteBytes(Dir / "b", "12345");
  WriteBytes(Dir / "B", "");
  WriteBytes(Dir / ".dot", "x");
  WriteBytes(Dir / "\xff", "xy");
  WriteBytes(Dir / "sub/inner", "");
  ASSERT_EQ(0, mkfifo((Dir / "fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink("b", (Dir / "to-file").c_str()));
  ASSERT_EQ(0, symlink("sub", (Dir / "to-dir").c_str()));
  ASSERT_EQ(0, symlink("missing", (Dir / "dangling").c_str()));

  TFolderMedia Media;
  struct TSeen {
    std::string Name;
    TEntryKind Kind;
    uint64_t Size;
    bool Hidden;
  };
  std::vector<TSeen> Seen;
  std::vector<TDirEntry> Entries;
  std::string Error;
  ASSERT_TRUE(Media.ListDirectory(Dir.Path(), &Entries, &Error)) << Error;
  for (const TDirEntry& E : Entries) Seen.push_back({E.Name, E.Kind, E.Size, E.Hidden});
  const std::vector<TSeen> Expected = {
      {".dot", TEntryKind::File, 1, true},     {"B", TEntryKind::File, 0, false},
      {"b", TEntryKind::File, 5, false},       {"dangling", TEntryKind::Other, 0, false},
      {"fifo", TEntryKind::Other, 0, false},   {"sub", TEntryKind::Directory, 0, false},
      {"to-dir", TEntryKind::Other, 0, false}, {"to-file", TEntryKind::File, 5, false},
      {"\xff", TEntryKind::File, 2, false},
  };
  ASSERT_EQ(Expected.size(), Seen.size());
  for (size_t I = 0; I < Seen.size(); ++I) {
    EXPECT_EQ(Expected[I].Name, Seen[I].Name);
    EXPECT_EQ(Expected[I].Kind, Seen[I].Kind) << Seen[I].Name;
    EXPECT_EQ(Expected[I].Size, Seen[I].Size) << Seen[I].Name;
    EXPECT_EQ(Expected[I].Hidden, Seen[I].Hidden) << Seen[I].Name;
  }
  EXPECT_FALSE(Media.ListDirectory(Dir / "none", &Entries, &Error));
  EXPECT_EQ("No such file or directory", Error);
  // A folder listed whole leaves no reason behind.
  EXPECT_TRUE(Media.ListDirectory(Dir / "sub", &Entries, &Error));
  EXPECT_EQ("", Error);
}

TEST(FolderMedia, OpensOnlyRegularFilesAndReadsShortAtTheEnd) {
  TScratchDir Dir;
  WriteBytes(Dir / "data", "0123456789");
  ASSERT_EQ(0, mkfifo((Dir / "fifo").c_str(), 0644));
  TFolderMedia Media;
  std::string Error;
  // A FIFO would block a plain open until a writer came.
  EXPECT_EQ(nullptr, Media.OpenFile(Dir / "fifo", TShare::Read, &Error));
  EXPECT_EQ("Not a regular file", Error);
  EXPECT_EQ(nullptr, Media.OpenFile(Dir.Path(), TShare::Read, &Error));
  EXPECT_EQ("Is a directory", Error);
  EXPECT_EQ(nullptr, Media.OpenFile(Dir / "none", TShare::Read, &Error));
  EXPECT_EQ("No such file or directory", Error);

  auto File = Media.OpenFile(Dir / "data", TShare::Read, &Error);
  ASSERT_NE(nullptr, File);
  EXPECT_EQ(10u, File->Size());
  char Buffer[8] = {};
  EXPECT_EQ(3u, File->ReadAt(7, Buffer, sizeof Buffer));
  EXPECT_EQ("789", std::string(Buffer, 3));
  EXPECT_EQ(0u, File->ReadAt(100, Buffer, sizeof Buffer));
  // A file is read through the system's cache, which fails a page at a
  // time, and there is no read past it; it is no CD drive.
  EXPECT_EQ(File->FailureUnit(), (TFailureUnit{4096, false}));
  EXPECT_EQ(File->LastSessionStart(), std::nullopt);
}

TEST(FolderMedia, LookupFindsRegularFilesHiddenOrNot) {
  TScratchDir Dir;
  WriteBytes(Dir / ".F008", "1234");
  WriteBytes(Dir / "sub/x", "");
  TFolderMedia Media;
  TDirEntry Entry;
  ASSERT_TRUE(Media.LookupFile(Dir / ".F008", &Entry));
  EXPECT_EQ(".F008", Entry.Name);
  EXPECT_EQ(4u, Entry.Size);
  EXPECT_TRUE(Entry.Hidden);
  EXPECT_FALSE(Media.LookupFile(Dir / "sub", &Entry));
  EXPECT_FALSE(Media.LookupFile(Dir / "none", &Entry));
}

#else
void PutSample(const std::string& Path, const TSynthSample& S) {
  WriteBytes(Path, BuildSampleFile(S));
}

TEST(FolderMedia, TheAttributeFilterOfTheWalk) {
  TScratchDir Source, Target;
  PutSample(Source / "PLAIN", Tone("PLAIN", 100));
  PutSample(Source / "READONLY", Tone("READONLY", 100));
  PutSample(Source / "HIDDEN", Tone("HIDDEN", 100));
  PutSample(Source / "SYSTEM", Tone("SYSTEM", 100));
  PutSample(Source / ".DOTTED", Tone("DOTTED", 100));  // no special meaning here
  PutSample(Source / "SUB\\INNER", Tone("INNER", 100));
  PutSample(Source / "HIDDENDIR\\SECRET", Tone("SECRET", 100));
  PutSample(Source / "SYSTEMDIR\\SECRET", Tone("SECRET2", 100));
  PutSample(Source / "SUB\\HIDDENFILE", Tone("SECRET3", 100));
  ASSERT_TRUE(SetAttributes(Source / "READONLY", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetAttributes(Source / "HIDDEN", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetAttributes(Source / "SYSTEM", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(
      SetAttributes(Source / "HIDDENDIR", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(
      SetAttributes(Source / "SYSTEMDIR", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetAttributes(Source / "SUB\\HIDDENFILE", FILE_ATTRIBUTE_HIDDEN));

  std::vector<TDirEntry> Entries;
  std::string Error;
  ASSERT_TRUE(ListFolder(Source.Path(), &Entries, &Error)) << Error;
  std::string Listed;
  for (const TDirEntry& Entry : Entries)
    Listed += Entry.Name + (Entry.Kind == TEntryKind::Directory ? "/" : "") +
              (Entry.Hidden ? " hidden" : "") + "\n";
  // Sorted byte by byte, as on Linux.
  EXPECT_EQ(
      ".DOTTED\nHIDDEN hidden\nHIDDENDIR/ hidden\nPLAIN\nREADONLY\nSUB/\nSYSTEM hidden\n"
      "SYSTEMDIR/ hidden\n",
      Listed);
  EXPECT_EQ(BuildSampleFile(Tone("PLAIN", 100)).size(), Entries[3].Size);

  TCapturedRun Run;
  Run.Program({Source.Path(), Target.Path(), "-r"});
  EXPECT_EQ(4, Run.State.FilesViewed);
  EXPECT_EQ(1, Run.State.Directories);
  EXPECT_EQ((std::vector<std::string>{"DOTTED.wav", "INNER.wav", "PLAIN.wav", "READONLY.wav"}),
            ListFiles(Target.Path()));
  EXPECT_NE(std::string::npos, Run.Text().find("...entering " + Source.Path() + "\\SUB\n"));
}

TEST(FolderMedia, LinksToFoldersAreNotFollowed) {
  TScratchDir Source, Target;
  PutSample(Source / "elsewhere\\OUTSIDE", Tone("OUTSIDE", 100));
  const std::wstring Link = SystemPath(Source / "linkdir");
  if (!CreateSymbolicLinkW(Link.c_str(), SystemPath(Source / "elsewhere").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */) ||
      !(GetFileAttributesW(Link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
      GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no directory links here (Wine does not make them)";
  std::vector<TDirEntry> Entries;
  std::string Error;
  ASSERT_TRUE(ListFolder(Source.Path(), &Entries, &Error)) << Error;
  ASSERT_EQ(2u, Entries.size());
  EXPECT_EQ("linkdir", Entries[1].Name);
  EXPECT_EQ(TEntryKind::Other, Entries[1].Kind);
}
#endif

}  // namespace
