#include "os/mount_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "testing.h"

namespace {

std::string Joined(const std::vector<std::string>& Args) {
  std::string Text;
  for (const std::string& Arg : Args) Text += (Text.empty() ? "" : " ") + Arg;
  return Text;
}

constexpr long FuseMagic = 0x65735546;

}  // namespace

bool RunCommand(const std::vector<std::string>& Args, std::string* Output) {
  char Log[] = "/tmp/tolvane-command-XXXXXX";
  const int LogFd = mkstemp(Log);
  if (LogFd < 0) return false;
  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDONLY);
    dup2(Null, 0);
    dup2(LogFd, 1);
    dup2(LogFd, 2);
    std::vector<char*> Argv;
    for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  close(LogFd);
  int Status = -1;
  while (Child > 0 && waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (Output) *Output = ReadBytes(Log);
  unlink(Log);
  return Child > 0 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

TLoopDevice::TLoopDevice(const std::string& Image, bool ReadOnly, unsigned SectorSize) {
  std::vector<std::string> Command = {"losetup", "--find", "--show"};
  if (ReadOnly) Command.push_back("--read-only");
  if (SectorSize) Command.insert(Command.end(), {"--sector-size", std::to_string(SectorSize)});
  Command.push_back(Image);
  if (RunCommand(Command, &Device)) {
    while (!Device.empty() && Device.back() == '\n') Device.pop_back();
  } else {
    Error = Device;
    Device.clear();
  }
}

TLoopDevice::~TLoopDevice() {
  if (!Device.empty()) RunCommand({"losetup", "--detach", Device});
}

bool IsFuseMount(const std::string& Folder) {
  struct statfs Fs;
  return statfs(Folder.c_str(), &Fs) == 0 && long(Fs.f_type) == FuseMagic;
}

TFuseMount::TFuseMount(const std::vector<std::string>& Command, const std::string& Folder,
                       bool Serves)
    : Folder(Folder) {
  if (!Serves) {
    if (!RunCommand(Command, &Error)) Error = Joined(Command) + ": " + Error;
  } else {
    Server = fork();
    if (Server == 0) {
      const int Null = open("/dev/null", O_RDWR);
      for (int Fd : {0, 1, 2}) dup2(Null, Fd);
      std::vector<char*> Argv;
      for (const std::string& Arg : Command) Argv.push_back(const_cast<char*>(Arg.c_str()));
      Argv.push_back(nullptr);
      execv(Argv[0], Argv.data());
      _exit(127);
    }
    // Until the mount is there, or the server has given up.
    for (int Wait = 0; Wait < 200 && !IsFuseMount(Folder); ++Wait) {
      if (waitpid(Server, nullptr, WNOHANG) == Server) {
        Server = -1;
        break;
      }
      poll(nullptr, 0, 50);
    }
  }
  if (Error.empty() && !IsFuseMount(Folder)) Error = Joined(Command) + ": nothing mounted";
}

TFuseMount::~TFuseMount() {
  if (IsFuseMount(Folder) && !RunCommand({"umount", Folder}))
    RunCommand({"umount", "--lazy", Folder});
  if (Server > 0) {
    kill(Server, SIGTERM);
    waitpid(Server, nullptr, 0);
  }
}

std::string WhyNoFuse(bool* MaySkip) {
  *MaySkip = true;
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  return WhyNoLoopDevices(MaySkip);
}

std::string WhyNoLoopDevices(bool* MaySkip) {
  const bool Ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
  *MaySkip = true;
  if (access("/dev/loop-control", F_OK) != 0) return "no loop devices";
  *MaySkip = !Ci;
  if (geteuid() != 0) return "loop devices and mounts need root";
  return "";
}
