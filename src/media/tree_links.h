// The Rock Ridge symbolic links of a volume's primary tree, followed.
//
// A link names a path by the Rock Ridge names of its levels (a level of
// no Rock Ridge name by its primary name): relative to the directory that
// holds the link, or, absolute, from the root of the disc, which is the
// whole world a link on a disc can name. It is followed as the system
// follows a link in a folder, through the links met on the way, at most
// MaxLinksFollowed along one path, and leads to the file at its end. One
// that leads to a directory is not followed (as the walk of a folder
// enters no link); one that loops, that goes above the root, that meets a
// name the disc does not hold or a file where a directory should be, or
// that the disc writes in a way not read, leads to no file.
#ifndef TOLVANE_MEDIA_TREE_LINKS_H_
#define TOLVANE_MEDIA_TREE_LINKS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "media/tree_pairing.h"

// The links followed along one path, as Linux follows them.
constexpr uint32_t MaxLinksFollowed = 40;

// Makes the last entry of Tree's Entries, an entry of directory Dir, a
// link to Text (levels joined by "/", a "/" first from the root); an
// empty Text leads nowhere.
void AddLink(TTree* Tree, uint32_t Dir, std::string_view Text);

// Sets the file each link of Tree leads to, once the whole tree is read.
void ResolveLinks(TTree* Tree);

#endif  // TOLVANE_MEDIA_TREE_LINKS_H_
