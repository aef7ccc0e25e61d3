// Linux only, for the tests: commands run as a user would run them, loop
// devices over image files, and FUSE mounts, each undone when its object
// goes, whatever the test made of it.
#ifndef TOLVANE_OS_MOUNT_TESTING_H_
#define TOLVANE_OS_MOUNT_TESTING_H_

#include <sys/types.h>

#include <string>
#include <vector>

// Runs Args with no input and its output kept in *Output; true when it
// ends with status 0. The output goes through a file, not a pipe: a mount
// command leaves a server behind that may keep its output open.
bool RunCommand(const std::vector<std::string>& Args, std::string* Output = nullptr);

// A loop device over an image file, detached when the object goes; Device
// is empty, and Error says why, when none could be had. Its logical
// sectors are the system's 512 bytes unless SectorSize says otherwise (a
// CD drive's are 2048).
class TLoopDevice {
 public:
  explicit TLoopDevice(const std::string& Image, bool ReadOnly = false, unsigned SectorSize = 0);
  ~TLoopDevice();
  TLoopDevice(const TLoopDevice&) = delete;
  TLoopDevice& operator=(const TLoopDevice&) = delete;
  std::string Device, Error;
};

// Whether Folder is the root of a FUSE mount.
bool IsFuseMount(const std::string& Folder);

// A FUSE mount, made by a command that returns once it is mounted or by a
// program that serves it until it is unmounted (Serves); unmounted when
// the object goes. Error says why nothing was mounted.
class TFuseMount {
 public:
  TFuseMount(const std::vector<std::string>& Command, const std::string& Folder, bool Serves);
  ~TFuseMount();
  TFuseMount(const TFuseMount&) = delete;
  TFuseMount& operator=(const TFuseMount&) = delete;
  std::string Error;

 private:
  std::string Folder;
  pid_t Server = -1;
};

// Why the FUSE and loop-device tests cannot run on this machine; empty
// when they can. Without /dev/fuse or loop devices they are skipped (and
// outside CI without root); in CI, where both are there, anything else
// that stops them fails the test instead (*MaySkip false).
std::string WhyNoFuse(bool* MaySkip);

// In a GoogleTest test that needs FUSE and loop devices: skips it as
// WhyNoFuse says it may be skipped, and fails it otherwise.
#define TOLVANE_NEED_FUSE()                                                                \
  do {                                                                                     \
    bool MaySkip = true;                                                                   \
    const std::string Missing = WhyNoFuse(&MaySkip);                                       \
    if (!Missing.empty() && MaySkip) GTEST_SKIP() << Missing;                              \
    ASSERT_EQ("", Missing) << "CI has /dev/fuse and loop devices: the FUSE runs must run"; \
  } while (false)

// The same for the tests of loop devices alone: skipped without loop
// devices (and outside CI without root); in CI, where they are there,
// anything else that stops them fails the test.
std::string WhyNoLoopDevices(bool* MaySkip);

#endif  // TOLVANE_OS_MOUNT_TESTING_H_
