// The names of one file in the trees of an ISO-9660 volume, and whether a
// name of one tree can be the form that a mastering tool derived from a
// name of the other.
//
// A Rock Ridge name is a file's whole name, and so is a Joliet name but
// where Joliet's length cut it. The other names are forms of the whole
// name, as genisoimage and xorriso derive them:
// - a Joliet name: the name with "*", "/", ":", ";", "?" and "\" made
//   "_" (by xorriso, a character beyond the 16 bits of UCS-2 too), cut to
//   64 UTF-16 units (103 with -joliet-long); where cut names collide,
//   xorriso replaces the tail of each by digits ("...a0", "...a1"), and
//   genisoimage refuses to master the disc;
// - an ISO-9660 name: upper case; the last "." separates the extension,
//   in a folder's name too ("My.Kit.v2" is "MY_KIT.V2"; genisoimage takes
//   the "." before a last one that ends the name, "dir." giving "DIR_",
//   and writes ".tar.gz" as ".TGZ" and ".ps.gz" as ".PSZ"); any other "."
//   and every character that is no d-character becomes "_" (each byte of a
//   character beyond ASCII with genisoimage, each character with xorriso);
//   at level 1 the base is cut to 8 characters and the extension to 3, at
//   levels 2 and 3 or with -l the whole to 31 or fewer. Where forms
//   collide in a folder, digits replace the tail of the base: genisoimage
//   cuts the base to 5 characters (or what the long levels leave) and
//   adds three ("KITCO000", "KITCO001"... then "KITCO00A"), keeping the
//   plain form for one of the names, not always the first; xorriso renames
//   every name of the collision, replacing as few characters as its count
//   needs by a number ("KITCOPY0", "KITCOPY1", then "KITCOP10").
// The forms agree with a name loosely: a form that cannot be told from
// another name's is a candidate for both, and the pairing decides.
#ifndef TOLVANE_MEDIA_NAME_FORMS_H_
#define TOLVANE_MEDIA_NAME_FORMS_H_

#include <string>
#include <string_view>
#include <vector>

// Whether Joliet, a Joliet name without its ";1", is whole: of fewer or
// more UTF-16 units than the 64 of a name Joliet's length cut, or the 103
// of one that -joliet-long cut.
bool IsWholeJolietName(std::string_view Joliet);

// Whether Joliet can be the Joliet form of the whole name Name (a Rock
// Ridge name: UTF-8, else taken as code page 1252).
bool IsJolietFormOf(std::string_view Joliet, std::string_view Name);

// The Joliet form of Name where nothing is cut: "*", "/", ":", ";", "?"
// and "\" made "_".
std::string JolietForm(std::string_view Name);

// The level 1 ISO-9660 form of Name, without version, where no other
// name's form collides with it: "KITCOPYO" of "KitCopyOne".
std::string PlainIsoForm(std::string_view Name);

// The names of one directory whose plain ISO-9660 forms collide, so that
// a form with digits in its tail can be theirs: the names that share their
// level 1 form with another name of the directory (names that collide at
// the longer levels share it too).
class TIsoCollisions {
 public:
  explicit TIsoCollisions(const std::vector<std::string_view>& Names);
  bool Collided(std::string_view Name) const;

 private:
  std::vector<std::string> Shared;  // the forms two names share, sorted
};

// Whether Identifier, an ISO-9660 identifier as stored (";1" and all), can
// be the form of Name: a whole name, or the start of one where Whole is
// false (a Joliet name that may be cut). A form with collision digits
// counts only where Name's plain forms Collided with another's.
bool IsIsoFormOf(std::string_view Identifier, std::string_view Name, bool Whole, bool Collided);

#endif  // TOLVANE_MEDIA_NAME_FORMS_H_
