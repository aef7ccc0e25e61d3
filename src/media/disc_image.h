// A CD as the source media: an ISO-9660 image, a raw BIN, the CUE sheet
// of one, an image of another format (NRG, MDS/MDF, CCD/IMG, CDI), or the
// drive itself (a block device).
//
// The disc is read where it lies: listings come from the directory records
// in the image, and a file's bytes are read from the image at the file's
// sectors, so nothing is extracted and the image is never loaded whole.
// Nothing the image holds is trusted: every length and position read from
// it is checked, and a damaged image gives listings and reads of what is
// sound, with the reason for the rest, never a crash or an endless walk.
#ifndef TOLVANE_MEDIA_DISC_IMAGE_H_
#define TOLVANE_MEDIA_DISC_IMAGE_H_

#include <memory>
#include <string>
#include <vector>

#include "media/media.h"
#include "os/path.h"

// How a system lists a disc: whether it reads Rock Ridge names (Linux
// does; Windows, and its Explorer, show the Joliet names, else the
// ISO-9660 names), and whether a name that begins with "." is hidden, as
// in one of its folders (Linux hides it, Windows does not). The defaults
// are this system's.
struct TListingRules {
  bool RockRidgeNames = RockRidgeNamesAreRead;
  bool HideDotNames = DotNamesAreHidden;
};

// Paths are the source argument exactly as given, then "/" and one name
// per level inside the disc; any other path is not on the disc.
//
// Every file and directory that the primary tree or the Joliet tree holds
// is listed, once: an entry both trees hold is one entry. Its name is its
// Rock Ridge name where the listing rules read those (Linux's do), else
// its Joliet name, else its primary name; under Windows's rules, which
// read no Rock Ridge, its Joliet name, else its primary name. A primary
// name loses its ";1" version and the trailing "." of a name without
// extension, a Joliet name a final ";1" only, a Rock Ridge name nothing.
// Where two entries of a directory would share a name, the one the other
// tree holds alone is listed under its identifier as stored, version
// included. Listings are sorted by these names, byte by byte, as a
// folder's are (this reader once gave them in the order of the directory
// records, which ISO-9660 sorts by names padded with blanks). An entry
// with the hidden (existence) flag is listed as Hidden, and so is a name
// beginning with "." where the rules hide such names, as the system does
// in a folder. (tree_pairing.h says how the trees' entries are paired.)
// A Rock Ridge symbolic link that leads to a file of the disc is listed
// as that file, under the rules of either system; any other is neither
// file nor directory (tree_links.h).
//
// Where the primary tree carries Rock Ridge, directories that the
// mastering tool moved out of a tree too deep for ISO-9660 are listed
// where they were, and the folder they were moved into is hidden when it
// holds nothing else.
//
// Damage is said, never passed over. A volume descriptor that cannot be
// read costs only itself: the volume is read through the others (the
// Joliet one, an enhanced one of ISO 9660:1999), and a warning names it;
// on a disc of several sessions whose last session has no descriptor that
// reads, the newest session that reads is read, and a warning says so. A
// directory that lies outside its volume, or beyond the end of a cut
// image, cannot be listed and says so; one with records that do not parse
// lists the rest and says that a record is damaged; a file whose extents
// lie past its volume or overlap one another is listed and cannot be
// opened, with that reason (this reader once passed such a file over as
// no file at all). An image shorter than its volume is read as far as it
// goes: a file that the end of the image cuts has the size of the bytes
// that are there, and one that lies wholly beyond the end cannot be
// opened. A drive ends where its device ends, as its size at the opening
// says, as an image ends with its file; the texts then say "the disc"
// where they say "the image".
class TDiscImageMedia : public TSourceMedia {
 public:
  // Opens the image that the file Source of Files is, or that it names
  // when it is a CUE sheet, or with Drive the disc in the drive that the
  // block device Source is, and reads the whole tree of its volume. The
  // image and its BIN are read through Files only: a folder of the
  // system's, or the memory media of a test. The disc is listed by Rules.
  // Returns null, with the reason in *Error, when the file is no disc
  // image or cannot be read at all.
  static std::unique_ptr<TDiscImageMedia> Open(TSourceMedia& Files, const std::string& Source,
                                               std::string* Error, bool Drive = false,
                                               const TListingRules& Rules = TListingRules());
  ~TDiscImageMedia() override;

  bool ListDirectory(const std::string& Dir, std::vector<TDirEntry>* Entries,
                     std::string* Error) override;
  std::unique_ptr<TSourceFile> OpenFile(const std::string& Path, TShare Share,
                                        std::string* Error) override;
  bool LookupFile(const std::string& Path, TDirEntry* Entry) override;
  // A drive is Optical, an image file Disk.
  TSourceKind Kind() const override;
  // In this order, those there are: the session read in place of the last
  // one, which cannot be read; the descriptor that cannot be read, and the
  // trees read without it; "the image is cut short: ..." (on a drive "the
  // disc is cut short: ...") when the end of the image cuts a file or a
  // directory of the volume, which is known once the whole tree is read
  // (not, as once, whenever the image is shorter than its volume:
  // mastering tools end a volume with empty blocks that copies may leave
  // out).
  std::vector<std::string> Warnings() const override;
  // The descriptor beside the image given through which the disc is read,
  // when the image is the data file of one (an MDF given alone, read
  // through its MDS).
  std::string Descriptor() const override;
  // Raw sectors of the disc that their parity corrected since the image
  // was opened, its descriptors and directories included, each once.
  uint64_t CorrectedSectors() const override;
  // The salvage of the image's files, which every read of them goes
  // through (the drive's on a drive), tells Watch.
  void WatchSalvage(TSalvageWatch* Watch) override;

 private:
  struct TDisc;  // the open image and the tree read from it

  explicit TDiscImageMedia(std::unique_ptr<TDisc> Disc);

  std::unique_ptr<TDisc> Disc;
};

#endif  // TOLVANE_MEDIA_DISC_IMAGE_H_
