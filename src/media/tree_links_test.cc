#include "media/tree_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/tree_testing.h"

namespace {

// The links of one tree of Rock Ridge names, each row a link: where it
// lies, its target as the disc writes it, and the path of the file it
// leads to, or "nothing". The tree holds dir/file.smp and
// dir/sub/deep.smp besides, and a chain of links c00 to c40, each to the
// next, the last to dir/file.smp.
TEST(TreeLinks, FollowedAsTheSystemFollowsThem) {
  struct TCase {
    const char* Link;
    const char* Target;
    const char* LeadsTo;
  };
  const TCase Cases[] = {
      {"dir/rel", "file.smp", "dir/file.smp"},
      {"dir/dot", "./file.smp", "dir/file.smp"},
      {"dir/slashes", "sub//deep.smp", "dir/sub/deep.smp"},
      {"abs", "/dir/file.smp", "dir/file.smp"},
      {"other/up", "../dir/file.smp", "dir/file.smp"},
      // A link to a folder is not followed, but a path leads through it.
      {"todir", "dir", "nothing"},
      {"through", "todir/sub/deep.smp", "dir/sub/deep.smp"},
      // A link on the path is followed from where it lies.
      {"other/twice", "../dir/rel", "dir/file.smp"},
      {"dangling", "nowhere", "nothing"},
      {"loop1", "loop2", "nothing"},
      {"loop2", "loop1", "nothing"},
      {"self", "self", "nothing"},
      // Above the root is out of the disc, from a relative link or the root.
      {"out", "../outside.smp", "nothing"},
      {"rootup", "/../dir/file.smp", "nothing"},
      {"pastfile", "dir/file.smp/x", "nothing"},
      {"slashfile", "dir/file.smp/", "nothing"},
      {"root", "/", "nothing"},
      {"broken", "", "nothing"},
      // 40 links along one path are followed, 41 are not.
      {"c01", "c02", "dir/file.smp"},
      {"c00", "c01", "nothing"},
  };
  std::vector<TPlannedEntry> Plan = {{"dir/file.smp", 40, 100}, {"dir/sub/deep.smp", 41, 200}};
  for (const TCase& Case : Cases) Plan.push_back({Case.Link, 50, 0, 0, Case.Target});
  std::vector<std::string> Chain;
  for (int I = 2; I <= 40; ++I)
    Chain.push_back(std::string(I < 10 ? "c0" : "c") + std::to_string(I));
  for (size_t I = 0; I < Chain.size(); ++I)
    Plan.push_back(
        {Chain[I], 50, 0, 0, I + 1 < Chain.size() ? Chain[I + 1].c_str() : "dir/file.smp"});
  TTree Tree = BuildTree(PrimaryTree, true, Plan);
  ResolveLinks(&Tree);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Link);
    const TTreeLink* Found = nullptr;
    for (const TTreeLink& Link : Tree.Links)
      if (PathOf(Tree, Link.Entry) == Case.Link) Found = &Link;
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Target == NoIndex ? "nothing" : PathOf(Tree, Found->Target), Case.LeadsTo);
  }
}

}  // namespace
