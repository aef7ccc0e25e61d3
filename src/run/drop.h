// The things dropped onto the program, as Explorer starts it on a console
// window of its own: which of them are converted, which go with another,
// and the folder each is converted into.
#ifndef TOLVANE_RUN_DROP_H_
#define TOLVANE_RUN_DROP_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "run/run_state.h"

// One dropped item and whether it is converted on its own.
struct TDroppedItem {
  std::string Source;  // as dropped
  // The dropped item it is converted with, or empty; that item names it
  // (a sheet its data file) rather than holding it (a folder its folder).
  std::string With;
  bool Named = false;
};

// The items of a drop in the order dropped, decided before anything is
// converted: a folder that lies inside another dropped folder or drive
// goes with the outermost of them, whose walk converts it; a file that a
// dropped image file names (a CUE sheet's BIN: ImageDataFiles) goes with
// that image, whatever the order dropped. A file inside a dropped folder
// is converted on its own: a folder's walk opens no disc image.
std::vector<TDroppedItem> PlanDrop(TRunState& State, const std::vector<std::string>& Sources);

// The folder that a dropped item is converted into, or why there is none.
struct TDropFolder {
  std::string Path;   // empty when there is none
  std::string Error;  // then why: there is no Music folder
  bool Made = false;  // not there before this run
};

// The folder for Source, one item of a drop: "NAME WAV" beside it, NAME
// being a folder's name or a file's without its last extension; for a
// drive, or where that folder cannot be made (it is made here to know),
// in the user's Music folder, "tolvane", then "NAME WAV", NAME a drive's
// volume label, else its letter. Where an earlier item of the drop has
// claimed that folder in *Claimed (names compared under the target's
// rules), "NAME 2 WAV", "NAME 3 WAV"; the folder chosen is claimed. A
// folder there from an earlier drop is used.
TDropFolder ChooseDropFolder(TRunState& State, const std::string& Source,
                             std::unordered_set<std::string>* Claimed);

#endif  // TOLVANE_RUN_DROP_H_
