#include "testing.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run/run.h"

namespace fs = std::filesystem;

TScratchDir::TScratchDir() {
  std::string Pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) abort();
  Root = Pattern;
}

TScratchDir::~TScratchDir() {
  std::error_code Ignored;
  // Tests may leave read-only folders behind; open them up first.
  for (auto It = fs::recursive_directory_iterator(Root, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
  }
  fs::remove_all(Root, Ignored);
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::error_code Ignored;
  fs::create_directories(fs::path(Path).parent_path(), Ignored);
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& Path) {
  std::error_code Ignored;
  return fs::exists(fs::symlink_status(Path, Ignored));
}

std::vector<std::string> ListFiles(const std::string& Dir) {
  std::vector<std::string> Files;
  std::error_code Ignored;
  for (auto It = fs::recursive_directory_iterator(Dir, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    // Links are named as themselves, never by what they point to.
    if (!fs::is_directory(It->symlink_status(Ignored)))
      Files.push_back(It->path().lexically_relative(Dir).string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string LittleEndian(const std::vector<int16_t>& Samples) {
  std::string Bytes;
  for (int16_t V : Samples) {
    Bytes += char(uint16_t(V) & 0xFF);
    Bytes += char(uint16_t(V) >> 8);
  }
  return Bytes;
}

std::string InChild(const std::function<std::string()>& Body, int* Status) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return "no pipe";
  pid_t Child = fork();
  if (Child < 0) return "no child";
  if (Child == 0) {
    close(Pipe[0]);
    const std::string Text = Body();
    const bool Sent = write(Pipe[1], Text.data(), Text.size()) == ssize_t(Text.size());
    _exit(Sent ? 0 : 1);
  }
  close(Pipe[1]);
  std::string Text;
  char Buffer[4096];
  for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, size_t(N));
  close(Pipe[0]);
  waitpid(Child, Status, 0);
  return Text;
}

std::string DropRootRights() {
  if (getuid() != 0) return "";
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
    return "root's rights cannot be given up here (setuid to nobody failed)";
  return "";
}

TCapturedRun& TCapturedRun::Program(const std::vector<std::string>& Args) {
  Status = RunProgram(State, Args);
  return *this;
}
