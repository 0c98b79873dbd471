#include "platform/host/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zv {

bool openWithDesktop(const std::filesystem::path& file, std::string& problem) {
  // An absolute path never reads as an option of xdg-open.
  std::error_code ec;
  std::string path = std::filesystem::absolute(file, ec).string();
  if (ec) path = file.string();
  std::string program = "xdg-open";
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    problem = "xdg-open: " + std::string(std::strerror(rc));
    return false;
  }
  // xdg-open ends once the browser has the file; its status says whether it found one.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = "xdg-open found no program to show it";
    return false;
  }
  return true;
}

}  // namespace zv
