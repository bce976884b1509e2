#include "platform/system/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "testing/fault_plan.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

// The platform sources that make system calls of their own, outside the
// seam: the terminal (keys, screen, signals) and code not routed yet. Every
// other source of platform/ goes through system_calls.h only.
const std::set<std::string> kOutsideTheSeam = {
    "terminal_platform.cpp",
    "terminal_renderer.cpp", "archive_reader.cpp", "platform.cpp",
};

// The calls of the seam's table, as a free call would be written.
const std::regex kRawCall(
    R"((^|[^\w.>:])(::)?(open|close|read|pread|write|pwrite|fsync|fdatasync|fstat|stat|lstat|readlink|rename|)"
    R"(renameat2?|unlink|unlinkat|mkdir|chmod|fchmod|chown|fchown|lchown|ftruncate|truncate|posix_fallocate|)"
    R"(fallocate|sync_file_range|faccessat|access|opendir|readdir|closedir|flock|fcntl|socket|connect|bind|)"
    R"(listen|accept4?|send|recv|poll|getsockopt|pipe2?|link|symlink|dup2?|futimens|kill|waitpid|posix_spawnp?)\s*\()");

std::string withoutComments(const std::string& line) {
  const auto slash = line.find("//");
  return slash == std::string::npos ? line : line.substr(0, slash);
}

// A system call written outside the seam escapes every fault sweep; this
// finds one by its name, called as a free function.
TEST(SystemCalls, NoSourceOfTheSeamCallsTheSystemDirectly) {
  int looked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(WP_PLATFORM_DIR)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".cpp" || name.ends_with("_test.cpp") || kOutsideTheSeam.count(name)) continue;
    ++looked;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      const std::string code = withoutComments(line);
      EXPECT_FALSE(std::regex_search(code, m, kRawCall))
          << name << ":" << number << " calls " << m.str(3) << " outside system_calls.h: " << line;
    }
  }
  EXPECT_GT(looked, 0) << "the file layer's sources are in " << WP_PLATFORM_DIR;
}

TEST(SystemCalls, AStepAsksThePlanAndAFaultIsTheSystemsFailure) {
  FaultPlan plan;
  const SystemCalls sys(&plan);
  int ran = 0;
  EXPECT_EQ(sys.step("stat", "x", [&](Sys) { return ++ran; }), 1);
  plan.failAt(1, ENOSPC);
  EXPECT_THROW(sys.step("write", "x", [&](Sys) { return ++ran; }), DosError);
  plan.failAt(1, ECONNREFUSED);
  errno = 0;
  EXPECT_EQ(sys.stepOr("connect", "sock", -1, [&](Sys) { return ++ran; }), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(ran, 1) << "a failed step runs no call";
  EXPECT_EQ(plan.steps(), 3u);
}

// A plan that refuses every best-effort call: nothing promised depends on
// one, and the steps counted stay the same.
class RefusesBestEffort : public FaultPlan {
 public:
  int beforeBestEffort(std::string_view what, std::string_view) override {
    seen.insert(std::string(what));
    return EIO;
  }
  std::set<std::string> seen;
};

TEST(SystemCalls, RefusedBestEffortCallsChangeNothingPromised) {
  TempDir dir;
  dir.write("WP/0A.WP", "old\r\n");
  std::uint64_t plainSteps = 0;
  const auto run = [&](FaultPlan& plan) {
    Files files(dir.path(), &plan);
    {
      const Files::Lock lock = files.lockBoard("WP\\VARNEL.LCK");
      files.replace("WP\\0A.WP", "new\r\n");
      files.append("WP\\0A.WP", "more\r\n");
    }
    return plan.steps();
  };
  {
    FaultPlan plain;
    plainSteps = run(plain);
  }
  fs::remove(dir.file("WP/VARNEL.LCK"));
  dir.write("WP/0A.WP", "old\r\n");
  RefusesBestEffort refusing;
  EXPECT_EQ(run(refusing), plainSteps);
  EXPECT_EQ(dir.read("WP/0A.WP"), "new\r\nmore\r\n");
  EXPECT_TRUE(refusing.seen.count("write")) << "the lock file's text is a courtesy";
}

}  // namespace
}  // namespace wp
