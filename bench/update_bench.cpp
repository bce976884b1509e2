// update_bench [DIR]: callbookd-update against the local archive server
// (testing/archive_server.py) on a site of national-size data, each figure
// against curl measured in the same run:
//
//  - a first download into an empty directory (the complete archive,
//    checked with the loader, and the daily ones after it), against
//    `curl -o` of the complete archive alone, and against that download
//    followed by `callbookd --check` of it (what checking it costs anyway);
//  - a run with nothing new (eight conditional requests answered 304),
//    against eight conditional `curl -z FILE -o /dev/null` of the same
//    files, one after another;
// best of three each, the archive in the page cache before either is timed.
//
// Without DIR the data (1,500,000 entity lines with their header lines) is
// generated into update-bench/ of the current directory and kept there for
// later runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/licence_data_generator.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

double bestOfThree(const std::function<void()>& setUp, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    setUp();
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

int runToEnd(const std::string& program, const std::vector<std::string>& args) {
  wp::ChildProcess child(program, args, {}, "/dev/null");
  return child.wait(3600000).value_or(-1);
}

// The site: the complete archive of `dir`, and the daily one for each
// weekday, published after it.
void makeSite(const std::string& dir, const std::string& site) {
  fs::create_directories(site + "/complete");
  fs::create_directories(site + "/daily");
  fs::copy_file(dir + "/l_amat.zip", site + "/complete/l_amat.zip", fs::copy_options::overwrite_existing);
  const auto published = fs::last_write_time(site + "/complete/l_amat.zip");
  int day = 1;
  for (const char* d : kDays) {
    const std::string daily = site + "/daily/l_am_" + d + ".zip";
    fs::copy_file(dir + "/l_am_mon.zip", daily, fs::copy_options::overwrite_existing);
    fs::last_write_time(daily, published + std::chrono::hours(24 * day++));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = fs::absolute(argc > 1 ? argv[1] : "update-bench");
  if (!fs::exists(dir + "/l_amat.zip") || !fs::exists(dir + "/l_am_mon.zip")) {
    std::fprintf(stderr, "generating %s (1,500,000 entity lines, then the archives)...\n", dir.c_str());
    fs::create_directories(dir + "/data");
    wp::writeLicenceData(dir + "/data/EN.dat", dir + "/data/HD.dat", dir + "/data/dEN.dat", dir + "/data/dHD.dat",
                         1500000);
    wp::writeZipArchiveFromFiles(dir + "/l_amat.zip", {{"EN.dat", dir + "/data/EN.dat"}, {"HD.dat", dir + "/data/HD.dat"}});
    wp::writeZipArchiveFromFiles(dir + "/l_am_mon.zip",
                                 {{"EN.dat", dir + "/data/dEN.dat"}, {"HD.dat", dir + "/data/dHD.dat"}});
    fs::remove_all(dir + "/data");
  }
  wp::TempDir tmp;
  makeSite(dir, tmp.file("site"));
  wp::ChildProcess server("/usr/bin/python3", {ARCHIVE_SERVER, tmp.file("site"), tmp.file("port"),
                                               tmp.file("requests.log"), tmp.file("faults")});
  for (int i = 0; i < 3000 && !tmp.exists("port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!tmp.exists("port")) {
    std::fprintf(stderr, "update_bench: the archive server did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(std::stoi(tmp.read("port")));
  const std::string data = tmp.file("data"), copy = tmp.file("l_amat.zip");
  runToEnd("/usr/bin/cat", {tmp.file("site/complete/l_amat.zip")});  // into the page cache

  const double first = bestOfThree([&] { fs::remove_all(data); },
                                   [&] { runToEnd(UPDATE_PATH, {"--base", base, data}); });
  const double curlFirst = bestOfThree([&] { fs::remove(copy); }, [&] {
    runToEnd("/usr/bin/curl", {"-s", "-o", copy, base + "/complete/l_amat.zip"});
  });
  const double check = bestOfThree([] {}, [&] { runToEnd(CALLBOOKD_PATH, {"--check", copy}); });
  const double noOp = bestOfThree([] {}, [&] { runToEnd(UPDATE_PATH, {"--base", base, data}); });
  const double curlNoOp = bestOfThree([] {}, [&] {
    runToEnd("/usr/bin/curl", {"-s", "-z", data + "/l_amat.zip", "-o", "/dev/null", base + "/complete/l_amat.zip"});
    for (const char* d : kDays) {
      const std::string name = std::string("l_am_") + d + ".zip";
      runToEnd("/usr/bin/curl", {"-s", "-z", data + "/" + name, "-o", "/dev/null", base + "/daily/" + name});
    }
  });
  std::printf("complete archive: %.1f MiB\n", double(fs::file_size(dir + "/l_amat.zip")) / (1 << 20));
  std::printf("first download:  callbookd-update %.2f s (fetch and check, 8 files), curl -o of l_amat.zip %.2f s: "
              "ratio %.2f\n", first, curlFirst, first / curlFirst);
  std::printf("                 against curl -o then callbookd --check of it %.2f s: ratio %.2f\n",
              curlFirst + check, first / (curlFirst + check));
  std::printf("no-op run:       callbookd-update %.3f s, 8 conditional curl requests %.3f s: ratio %.2f\n", noOp,
              curlNoOp, noOp / curlNoOp);
  return 0;
}
