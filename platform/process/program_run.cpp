/*
 * Spawns the program and reaps that one child, both as steps whose failure comes back as a value,
 * so a failed wait gives 127 too. argv must not be empty.
 */
#include "platform/process/program_run.h"

extern char** environ;

namespace wp {

int runProgram(const SystemCalls& sys, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      sys.stepOr("spawn", argv.front(), ENOENT, [&](Sys s) { return s.posixSpawnp(&pid, args[0], args.data(), environ); });
  if (spawned != 0) return 127;
  int status = 0;
  for (;;) {
    const pid_t done = sys.stepOr("wait", argv.front(), pid_t{-1}, [&](Sys s) { return s.waitpid(pid, &status, 0); });
    if (done == pid) break;
    // A signal handler can cut the wait short while the child still runs, so wait again.
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGTERM (15) gives 143.
  return 128 + WTERMSIG(status);
}

}  // namespace wp
