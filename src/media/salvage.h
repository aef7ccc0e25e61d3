// Reading a damaged disc: every file of the source is read through a
// salvage, which reads again what failed, as few times as it can, and
// keeps what it learnt for the rest of the run.
//
// The policy. A read that fails costs what the medium takes to give up,
// on a drive one to several seconds of its own retries for every request
// that fails, so the salvage asks for as few failing reads as it can. A
// file that has a read past the system's cache (a drive's) is read past
// it from its first read, in reads of up to LongReadBytes: a read that
// fails is then one failed request, not the kernel's retries page by
// page. Where a read fails, its units (the disc's sectors of 2048 bytes
// on a drive or in a disc image, a file's pages of 4096 bytes in a
// folder) are read alone from where it stopped, up to the first that
// fails and at most to the end of that read; a unit that fails is tried
// ReadTries times, and once RunToTryOnce units in a row have failed, each
// further unit of that run is tried once; after a unit that failed the
// next is read alone, and once one reads, the reading goes on in long
// reads. A unit that failed is known bad for the rest of the run and
// never asked for again: a read stops before it, and a read that begins
// in it fails at once, with the reason it failed with. An isolated bad
// sector so costs four failed requests (the read that met it and three
// tries), a run of N >= 16 bad sectors N + 33 (1.17 a sector for 200,
// 1.03 for 1000), and each read that failed up to 511 good sectors read
// alone before its first bad one. (A raw sector that its check finds
// damaged for good is not read again either: sector_source.h.)
#ifndef TOLVANE_MEDIA_SALVAGE_H_
#define TOLVANE_MEDIA_SALVAGE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "os/buffer.h"
#include "os/source_files.h"

constexpr int ReadTries = 3;
constexpr int RunToTryOnce = 16;
// The longest read past the cache, through the salvage's buffer.
constexpr size_t LongReadBytes = size_t(1) << 20;
// The largest unit read alone. A file that gives a larger one (none that
// tolvane reads does: a page, a device's sector and a disc's sector are all
// smaller) is salvaged in parts of this size read through the cache, as a
// read past it takes whole units only; each part that never reads is one
// unit lost.
constexpr size_t MaxFailureUnit = size_t(64) << 10;

// The unit a salvage reads a file in that gives Given: Given, but as above
// for one larger than MaxFailureUnit.
TFailureUnit SalvageUnit(const TFailureUnit& Given);

// The units of a file known not to read, by their numbers (a unit's first
// byte over the unit's size), as runs of units that failed alike, each with
// its reason. It grows with the damage met, never with a size the disc
// claims.
class TDamageMap {
 public:
  // Why Unit does not read; null when it is not known bad.
  const std::string* Reason(uint64_t Unit) const;
  // The first unit known bad from Unit on; UINT64_MAX when there is none.
  uint64_t NextFrom(uint64_t Unit) const;
  // How many units right before Unit are known bad, one after another.
  uint64_t RunBefore(uint64_t Unit) const;
  void Add(uint64_t Unit, const std::string& Reason);

 private:
  struct TRun {
    uint64_t End;  // the unit after the run
    std::string Reason;
  };
  std::map<uint64_t, TRun> Runs;  // by their first units
};

// What the salvage of a source has done so far: the units it read alone,
// and of them those that never read.
struct TSalvageCounts {
  uint64_t Tried = 0;
  uint64_t Lost = 0;
};

// Told of a salvage as it goes: when a read has failed, and after every
// read of a unit alone.
class TSalvageWatch {
 public:
  virtual ~TSalvageWatch() = default;
  virtual void Salvaging(const TSalvageCounts& SoFar) = 0;
};

// What the files of one source share in their salvage: the counts, who
// watches, and the buffer of the reads past the cache and of the units
// read alone, made at the first of them.
class TSalvage {
 public:
  void Watch(TSalvageWatch* Watcher) { Watching = Watcher; }
  const TSalvageCounts& Counts() const { return SoFar; }
  // LongReadBytes on a page; null when they cannot be had.
  uint8_t* Buffer();
  // Counts a unit read alone for the first time, and one lost.
  void CountTried() { ++SoFar.Tried; }
  void CountLost() { ++SoFar.Lost; }
  // Tells the watch.
  void Tell() const {
    if (Watching) Watching->Salvaging(SoFar);
  }

 private:
  TSalvageCounts SoFar;
  TSalvageWatch* Watching = nullptr;
  std::unique_ptr<TAlignedBuffer> Bytes;
};

// File read through the salvage above, in SalvageUnit(Unit), which its
// FailureUnit then says. A read stops short at the first unit that does
// not read, with that unit's reason, or at the end of the file.
std::unique_ptr<TSourceFile> SalvagedFile(std::unique_ptr<TSourceFile> File,
                                          const TFailureUnit& Unit,
                                          std::shared_ptr<TSalvage> Salvage);

#endif  // TOLVANE_MEDIA_SALVAGE_H_
