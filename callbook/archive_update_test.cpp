// callbookd-update's performer in process, the network stood in for by an
// HttpClient that serves archives from memory: every step of the file
// layer a run takes failing in turn (each archive is then its old version
// or its new one, whole, and the next run completes), and a full disk named
// in words.
#include "callbook/archive_update.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include "callbook/update_plan.h"
#include "testing/fault_sweep.h"
#include "testing/licence_data_generator.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace wp {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kOldComplete = 1796536800;  // a Sunday
constexpr std::int64_t kNewComplete = kOldComplete + 7 * kDay;

// A site in memory that answers as the licence database's does: 304 to a
// request its file does not pass, 404 for a file it does not have.
class SiteInMemory : public HttpClient {
 public:
  struct File {
    std::string bytes;
    std::int64_t time;
  };
  std::map<std::string, File> files;  // by URL

  HttpAnswer get(const HttpRequest& request, HttpBody& body) override {
    const auto f = files.find(request.url);
    if (f == files.end()) return {404, {}, ""};
    const std::string etag = "\"" + std::to_string(f->second.time) + "\"";
    if (request.ifNoneMatch == etag || (request.ifNoneMatch.empty() && request.ifModifiedSince &&
                                        *request.ifModifiedSince >= f->second.time))
      return {304, f->second.time, etag};
    body.write(f->second.bytes);
    return {200, f->second.time, etag};
  }
};

// The bytes of an archive of `lines` generated licences (its daily file
// with `daily`).
std::string archiveOf(TempDir& tmp, std::size_t lines, bool daily) {
  writeLicenceData(tmp.file("EN.dat"), tmp.file("HD.dat"), tmp.file("dEN.dat"), tmp.file("dHD.dat"), lines);
  writeZipArchiveFromFiles(tmp.file("a.zip"), {{"EN.dat", tmp.file(daily ? "dEN.dat" : "EN.dat")},
                                               {"HD.dat", tmp.file(daily ? "dHD.dat" : "HD.dat")}});
  return tmp.read("a.zip");
}

class ArchiveUpdate : public ::testing::Test {
 protected:
  ArchiveUpdate() {
    settings_.base = "https://site.example/uls";
    settings_.retries = 0;
    oldSet_ = {{"l_amat.zip", {archiveOf(scratch_, 4, false), kOldComplete}},
               {"l_am_mon.zip", {archiveOf(scratch_, 5, true), kOldComplete + kDay}},
               {"l_am_tue.zip", {archiveOf(scratch_, 6, true), kOldComplete + 2 * kDay}}};
    newSet_ = {{"l_amat.zip", {archiveOf(scratch_, 7, false), kNewComplete}},
               {"l_am_sun.zip", {archiveOf(scratch_, 8, true), kNewComplete + kDay}}};
    for (const auto& [name, f] : newSet_) site_.files[archiveUrl(settings_.base, name)] = f;
  }

  // The directory as the old run left it.
  void putOldSet() {
    for (const std::string& name : fileNamesIn(dir_.path())) std::remove(dir_.file(name).c_str());
    for (const auto& [name, f] : oldSet_) {
      dir_.write(name, f.bytes);
      std::filesystem::last_write_time(
          dir_.file(name), std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{f.time}}));
      dir_.write("." + name + ".etag", "\"" + std::to_string(f.time) + "\"\n");
    }
  }

  UpdateOutcome run(FileFaults* faults, std::string* said = nullptr) {
    Files files(dir_.path(), faults);
    std::FILE* out = std::tmpfile();
    UpdateProgress progress(out, false);
    const std::atomic<bool> stop{false};
    struct Close {
      std::FILE* f;
      ~Close() { std::fclose(f); }
    } close{out};
    const UpdateOutcome outcome = updateArchives(files, site_, settings_, stop, progress);
    if (said) {
      std::rewind(out);
      char buffer[4096];
      while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) said->append(buffer, n);
    }
    return outcome;
  }

  TempDir dir_, scratch_;
  UpdateSettings settings_;
  SiteInMemory site_;
  std::map<std::string, SiteInMemory::File> oldSet_, newSet_;
};

TEST_F(ArchiveUpdate, EveryFileStepFailingInTurnLeavesEachArchiveOldOrNewAndTheNextRunCompletes) {
  FaultPlan faults;
  const auto check = [&](const FaultRun& r) {
    SCOPED_TRACE("step " + std::to_string(r.step) + " of " + std::to_string(r.steps));
    for (const std::string& name : archiveNames()) {
      const bool wasOld = oldSet_.count(name) > 0, isNew = newSet_.count(name) > 0;
      if (!dir_.exists(name)) {
        EXPECT_TRUE(!wasOld || !isNew) << name << " is gone, though it has a new version";
        continue;
      }
      const std::string bytes = dir_.read(name);
      EXPECT_TRUE((wasOld && bytes == oldSet_[name].bytes) || (isNew && bytes == newSet_[name].bytes))
          << name << " is neither its old version nor its new one";
    }
    // The next run, without a fault, brings the new set, and only it (an
    // entity tag whose write failed after its archive's rename may be
    // missing: that costs a download at most, never a file kept too long).
    run(nullptr);
    std::set<std::string> archives, tags;
    for (const std::string& name : fileNamesIn(dir_.path())) (name[0] == '.' ? tags : archives).insert(name);
    std::set<std::string> expected;
    for (const auto& [name, f] : newSet_) {
      expected.insert(name);
      EXPECT_EQ(dir_.read(name), f.bytes) << name;
    }
    EXPECT_EQ(archives, expected);
    for (const std::string& tag : tags)
      EXPECT_TRUE(expected.count(tag.substr(1, tag.size() - 6)) == 1 && tag.ends_with(".etag"))
          << tag << " belongs to no archive";
  };
  const std::uint64_t steps = sweepFaults(faults, EIO, [&] { putOldSet(); }, [&] { run(&faults); }, check);
  EXPECT_GT(steps, 20u) << "the run's renames, flushes and removals are steps of the seam";
}

// Fails every write of the file layer as a full disk does.
class FullDisk : public FaultPlan {
 public:
  int beforeStep(std::string_view what, std::string_view subject) override {
    FaultPlan::beforeStep(what, subject);
    return what == "write" ? ENOSPC : 0;
  }
};

TEST_F(ArchiveUpdate, AFullDiskIsNamedInWordsAndChangesNothing) {
  putOldSet();
  std::map<std::string, std::string> before;
  for (const std::string& name : fileNamesIn(dir_.path())) before[name] = dir_.read(name);
  FullDisk full;
  std::string said;
  const UpdateOutcome outcome = run(&full, &said);
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.changed());
  EXPECT_NE(said.find(archiveUrl(settings_.base, "l_amat.zip") + ": write " + dir_.file(".l_amat.zip.part") +
                      ": No space left on device (injected fault) (error 61)"),
            std::string::npos)
      << said;
  std::map<std::string, std::string> after;
  for (const std::string& name : fileNamesIn(dir_.path())) after[name] = dir_.read(name);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace wp
