#pragma once
// Test support for the command-line tests: a built program run as a child
// without a terminal, a board copied from the demo, and a whole directory
// tree read into memory, to compare two runs byte for byte.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testing/child_process.h"
#include "testing/reporting_platform.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp::cli_test {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
  // The lines of standard output.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      result.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs `program` with `args` in `dir`, standard input /dev/null, standard
// output and error to files of `scratch`.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const TempDir& scratch, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all{"-C", dir};
  all.insert(all.end(), args.begin(), args.end());
  const std::string out = scratch.file("stdout.txt");
  const std::string err = scratch.file("stderr.txt");
  ProgramRun run;
  {
    ChildProcess child(program, all, env, err, out);
    const std::optional<int> status = child.wait(120000);
    run.status = status.value_or(-1);
  }
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

// Every file under `root` by its relative path, with its bytes.
inline std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = slurp(entry.path().string());
  }
  return files;
}

// A copy of the demo board in `dir`/`name`; returns its path.
inline std::string copyDemo(const TempDir& dir, const std::string& name) {
  const std::string to = dir.file(name);
  fs::copy(DEMO_BOARD, to, fs::copy_options::recursive);
  return to;
}

// A report line as the unattended platform writes it: line ends made
// blanks, trailing blanks left out.
inline std::string asPrinted(std::string line) {
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace wp::cli_test
