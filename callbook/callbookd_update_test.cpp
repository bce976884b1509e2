// callbookd-update against a real HTTP server on 127.0.0.1
// (testing/archive_server.py) that publishes generated archives as the
// licence database does, with Last-Modified, ETags and conditional answers,
// and that injects faults: what a run fetches, what it leaves alone, what it
// removes, the reload of a running callbookd, a daily the site does not
// have, servers that fail, stall, trickle or send too much (each given up
// within time-outs made small here), a stop by SIGTERM or SIGINT, and that
// every failure leaves each file old or new.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "testing/licence_data_generator.h"
#include "platform/multiplex/multiplex.h"
#include "testing/callbook_lookup.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

// 2026-12-06 06:00 UTC, a Sunday: when the first complete archive is published.
constexpr long long kSunday = 1796536800;
constexpr long long kDay = 86400;

void setTime(const std::string& path, long long epochSeconds) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds{std::chrono::seconds{epochSeconds}}));
}

long long timeOf(const std::string& path) {
  const auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// One active licence: its entity line and its header line, last action
// on `date`.
std::pair<std::string, std::string> licence(const std::string& id, const std::string& call,
                                            const std::string& first, const std::string& date) {
  const std::uint64_t n = std::stoull(id);
  return {enDatLine({.id = n, .callsign = call, .first = first, .city = "DOVER", .state = "DE", .zip = "19901"}) +
              "\r\n",
          hdDatLine({.id = n, .callsign = call, .lastAction = date}) + "\r\n"};
}

// Every file of a directory (hidden ones and those in subdirectories
// included) with its bytes and time: what "left as it was" compares.
std::map<std::string, std::pair<std::string, long long>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<std::string, long long>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      files[rel + "/"] = {"", 0};
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[rel] = {std::string(std::istreambuf_iterator<char>(in), {}), timeOf(e.path())};
  }
  return files;
}

bool waitFor(const std::function<bool()>& event) {
  for (int i = 0; i < 6000; ++i) {  // up to a minute
    if (event()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct UpdateRun {
  int status = -1;
  std::string messages;
};

class CallbookdUpdate : public ::testing::Test {
 protected:
  CallbookdUpdate() {
    tmp_.mkdir("site/complete");
    tmp_.mkdir("site/daily");
    tmp_.mkdir("data");
    tmp_.mkdir("run");
    fs::permissions(tmp_.file("run"), fs::perms::owner_all);
    server_.emplace("/usr/bin/python3",
                    std::vector<std::string>{ARCHIVE_SERVER, tmp_.file("site"), tmp_.file("port"),
                                             tmp_.file("requests.log"), tmp_.file("faults")},
                    std::vector<std::string>{}, tmp_.file("server.err"));
    if (!waitFor([&] { return tmp_.exists("port"); }))
      throw std::runtime_error("the test server did not start: " + tmp_.read("server.err"));
    base_ = "http://127.0.0.1:" + std::to_string(std::stoi(tmp_.read("port")));
  }

  std::string dir() const { return tmp_.file("data"); }
  std::string url(const std::string& name) const {
    return base_ + (name == "l_amat.zip" ? "/complete/" : "/daily/") + name;
  }
  std::string sitePath(const std::string& name) const {
    return tmp_.file(std::string("site/") + (name == "l_amat.zip" ? "complete/" : "daily/") + name);
  }

  // Publishes NAME holding the licences given, at the time given.
  void publish(const std::string& name, const std::vector<std::pair<std::string, std::string>>& lic,
               long long when) {
    std::string en, hd;
    for (const auto& [e, h] : lic) en += e, hd += h;
    writeZipArchive(sitePath(name), {{"EN.dat", en}, {"HD.dat", hd}, {"counts", "1 EN\r\n"}});
    setTime(sitePath(name), when);
  }
  void publishFiles(const std::string& name, const std::string& en, const std::string& hd,
                    long long when) {
    writeZipArchiveFromFiles(sitePath(name), {{"EN.dat", en}, {"HD.dat", hd}});
    setTime(sitePath(name), when);
  }

  UpdateRun update(std::vector<std::string> args, const std::string& directory = {}) {
    args.insert(args.begin(), {"--base", base_});
    args.push_back(directory.empty() ? dir() : directory);
    ChildProcess child(UPDATE_PATH, args, {"XDG_RUNTIME_DIR=" + tmp_.file("run")},
                       tmp_.file("update.err"));
    const std::optional<int> status = child.wait(180000);
    return {status.value_or(-1), tmp_.read("update.err")};
  }

  // The requests of the server since the last call, one "GET PATH STATUS" a line.
  std::string requests() {
    const std::string all = tmp_.exists("requests.log") ? tmp_.read("requests.log") : "";
    const std::string recent = all.substr(seen_);
    seen_ = all.size();
    return recent;
  }

  void expectInDirAsPublished(const std::vector<std::string>& names) {
    std::set<std::string> expected;
    for (const std::string& n : names) {
      expected.insert(n);
      expected.insert("." + n + ".etag");
      EXPECT_EQ(tmp_.read("data/" + n), tmp_.read(sitePath(n).substr(tmp_.path().size() + 1))) << n;
      EXPECT_EQ(timeOf(dir() + "/" + n), timeOf(sitePath(n))) << n;
    }
    EXPECT_EQ(fileNamesIn(dir()), expected);
  }

  // The week as published: the complete archive on Sunday, the Sunday and
  // Monday files after it, the Tuesday to Saturday files of the week before.
  void publishWeek(const std::string& en, const std::string& hd) {
    publishFiles("l_amat.zip", en, hd, kSunday);
    publish("l_am_sun.zip", {licence("9000001", "K1SUN", "SUNNY", "12/06/2026")}, kSunday + kDay);
    publish("l_am_mon.zip", {licence("9000002", "K1MON", "MONA", "12/07/2026")}, kSunday + 2 * kDay);
    const char* before[] = {"tue", "wed", "thu", "fri", "sat"};
    for (int i = 0; i < 5; ++i)
      publish(std::string("l_am_") + before[i] + ".zip",
                {licence(std::to_string(8000001 + i), "K1OLD" + std::to_string(i), "OLD", "12/01/2026")},
                kSunday - (5 - i) * kDay);
  }

  TempDir tmp_;
  std::optional<ChildProcess> server_;
  std::string base_;
  std::size_t seen_ = 0;
};

TEST_F(CallbookdUpdate, FetchesWhatIsNewReloadsTheServiceAndDropsWhatTheCompleteArchiveOvertakes) {
  const GeneratedLicences generated = writeLicenceData(
      tmp_.file("EN.dat"), tmp_.file("HD.dat"), tmp_.file("daily-EN.dat"), tmp_.file("daily-HD.dat"), 3000);
  ASSERT_FALSE(generated.granted.empty());
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));

  // The first run: the complete archive and the two daily files after it.
  UpdateRun run = update({});
  ASSERT_EQ(run.status, 0) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip"});
  std::string log = requests();
  for (const char* n : {"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip"})
    EXPECT_NE(log.find(url(n).substr(base_.size()) + " 200"), std::string::npos) << n << "\n" << log;
  for (const char* d : {"tue", "wed", "thu", "fri", "sat"})
    EXPECT_NE(log.find(std::string("/daily/l_am_") + d + ".zip 304"), std::string::npos) << d << "\n" << log;
  EXPECT_NE(run.messages.find("3 fetched, 0 removed"), std::string::npos) << run.messages;

  // The second: nothing new, nothing downloaded, and it says so.
  run = update({});
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_NE(run.messages.find("nothing new"), std::string::npos) << run.messages;
  log = requests();
  EXPECT_EQ(log.find(" 200"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8) << log;

  // A running service, then Tuesday's file: fetched, and the service,
  // reloaded, answers the licence it grants.
  ChildProcess service(CALLBOOKD_PATH, {"--id", "0x5B", dir()}, {"XDG_RUNTIME_DIR=" + tmp_.file("run")},
                       tmp_.file("service.err"));
  ASSERT_TRUE(waitFor([&] { return callbookNameOf(tmp_.file("run"), 0x5B, "K1MON") == "MONA"; }))
      << tmp_.read("service.err");
  const std::string granted = generated.granted.front();
  EXPECT_EQ(callbookNameOf(tmp_.file("run"), 0x5B, granted), "<none>");
  publishFiles("l_am_tue.zip", tmp_.file("daily-EN.dat"), tmp_.file("daily-HD.dat"), kSunday + 3 * kDay);
  // A note claiming this test's own process reads the directory, with no
  // socket of that process beside it: passed over (a SIGHUP here would end
  // the test).
  tmp_.write("run/int2f/5C.pid", std::to_string(::getpid()) + "\n-\n" + fs::canonical(dir()).string() + "\n");
  run = update({"--reload"});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(run.messages.find("process " + std::to_string(::getpid())), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("asked callbookd (process " + std::to_string(service.pid())),
            std::string::npos) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip", "l_am_tue.zip"});
  ASSERT_TRUE(waitFor([&] { return tmp_.read("service.err").find("reloaded") != std::string::npos; }))
      << tmp_.read("service.err");
  EXPECT_NE(callbookNameOf(tmp_.file("run"), 0x5B, granted), "<none>") << tmp_.read("service.err");

  // A new complete archive: the daily files published before it go, the
  // next Sunday's file after it comes.
  publish("l_amat.zip", {licence("9000010", "K1NEW", "NEWTON", "12/12/2026")}, kSunday + 7 * kDay);
  publish("l_am_sun.zip", {licence("9000011", "K2SUN", "SUNDAE", "12/13/2026")}, kSunday + 8 * kDay);
  requests();
  run = update({});
  ASSERT_EQ(run.status, 0) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip"});
  for (const char* n : {"l_am_mon.zip", "l_am_tue.zip"})
    EXPECT_NE(run.messages.find(std::string(n) + ": removed"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("2 fetched, 2 removed"), std::string::npos) << run.messages;
}

TEST_F(CallbookdUpdate, AFailedDownloadLeavesTheDirectoryAsItWas) {
  const auto [en, hd] = licence("9000020", "K1ALL", "ALLAN", "12/06/2026");
  tmp_.write("EN.dat", en);
  tmp_.write("HD.dat", hd);
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));
  ASSERT_EQ(update({}).status, 0);
  // Wednesday's file is new; the complete archive as it was.
  publish("l_am_wed.zip", {licence("9000021", "K1WED", "WENDY", "12/10/2026")}, kSunday + 4 * kDay);
  const std::string good = tmp_.read(sitePath("l_am_wed.zip").substr(tmp_.path().size() + 1));
  std::string damaged = good;
  for (std::size_t i = 40; i < 60 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(~damaged[i]);

  struct Case {
    const char* what;
    std::string fault;      // a line of the server's fault file
    std::string published;  // the bytes of the Wednesday file, when not the good ones
    std::vector<std::string> options;
    std::string reason;
  } const cases[] = {
      {"a busy server", "/daily/l_am_wed.zip 503", "", {}, "503 Service Unavailable"},
      {"a body cut short", "/daily/l_am_wed.zip cut", "", {}, "cut short"},
      {"a server that stops answering", "/daily/l_am_wed.zip stall", "", {"--timeout", "1"},
       "fewer than 1024 bytes a second for 1 s (0 bytes received)"},
      {"a server that stops after a third", "/daily/l_am_wed.zip third", "", {"--timeout", "1"},
       "fewer than 1024 bytes a second for 1 s"},
      {"a server that trickles", "/daily/l_am_wed.zip trickle", "", {"--timeout", "1"},
       "fewer than 1024 bytes a second for 1 s"},
      {"a body that never ends", "/daily/l_am_wed.zip endless", "", {"--max-time", "1"}, "not done within 1 s"},
      {"a body announced past the bound", "/daily/l_am_wed.zip huge", "", {}, "refused: larger than"},
      {"a body growing past the bound", "/daily/l_am_wed.zip unbounded", "", {"--max-size", "1"},
       "refused: larger than 1048576 bytes"},
      {"a damaged archive", "", damaged, {}, "not loadable licence data"},
      {"a file that is no archive", "", "<html>Moved</html>\n", {}, "not loadable licence data"},
  };
  const auto before = snapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmp_.write("faults", c.fault + "\n");
    if (!c.published.empty()) {
      tmp_.write(sitePath("l_am_wed.zip").substr(tmp_.path().size() + 1), c.published);
      setTime(sitePath("l_am_wed.zip"), kSunday + 4 * kDay);
    }
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--retries", "0"});
    const UpdateRun run = update(options);
    EXPECT_EQ(run.status, 1) << run.messages;
    EXPECT_NE(run.messages.find(url("l_am_wed.zip") + ": "), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find(c.reason), std::string::npos) << run.messages;
    EXPECT_EQ(snapshot(dir()), before);
    tmp_.write(sitePath("l_am_wed.zip").substr(tmp_.path().size() + 1), good);
    setTime(sitePath("l_am_wed.zip"), kSunday + 4 * kDay);
  }

  // The complete archive failing stops the run before any daily: each
  // builds on it.
  tmp_.write("faults", "/complete/l_amat.zip 503\n");
  requests();
  UpdateRun run = update({"--retries", "0"});
  EXPECT_EQ(run.status, 1) << run.messages;
  EXPECT_NE(run.messages.find(url("l_amat.zip") + ": the server answered 503"), std::string::npos) << run.messages;
  EXPECT_EQ(requests(), "GET /complete/l_amat.zip 503\n");
  EXPECT_EQ(snapshot(dir()), before);

  // A server busy once, then slow once, tried again: the file comes.
  tmp_.write("faults", "/daily/l_am_wed.zip 503 1\n/daily/l_am_wed.zip stall 1\n");
  run = update({"--retries", "2", "--retry-wait", "0", "--timeout", "1"});
  EXPECT_EQ(run.status, 0) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip", "l_am_wed.zip"});
}

// A 404 for a daily is the site not publishing it that day: named, and the
// others are taken (status 0); a daily that fails fails alone: the good
// ones are still taken, and the run says it is not up to date (status 1).
TEST_F(CallbookdUpdate, AMissingDailyBlocksNothingAndAFailingOneOnlyItself) {
  const auto [en, hd] = licence("9000050", "K1ALL", "ALLAN", "12/06/2026");
  tmp_.write("EN.dat", en);
  tmp_.write("HD.dat", hd);
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));
  ASSERT_EQ(update({}).status, 0);
  publish("l_am_tue.zip", {licence("9000051", "K1TUE", "TUESDAY", "12/08/2026")}, kSunday + 3 * kDay);
  publish("l_am_thu.zip", {licence("9000052", "K1THU", "THEA", "12/10/2026")}, kSunday + 5 * kDay);
  tmp_.write("faults", "/daily/l_am_wed.zip 404\n");
  UpdateRun run = update({});
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_NE(run.messages.find("l_am_wed.zip: not published at " + url("l_am_wed.zip") + " (404 Not Found)"),
            std::string::npos) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip", "l_am_tue.zip", "l_am_thu.zip"});

  publish("l_am_fri.zip", {licence("9000053", "K1FRI", "FREDA", "12/11/2026")}, kSunday + 6 * kDay);
  publish("l_am_sat.zip", {licence("9000054", "K1SAT", "SATU", "12/12/2026")}, kSunday + 6 * kDay + 60);
  tmp_.write("faults", "/daily/l_am_fri.zip 503\n");
  run = update({"--retries", "0"});
  EXPECT_EQ(run.status, 1) << run.messages;
  EXPECT_NE(run.messages.find(url("l_am_fri.zip") + ": the server answered 503 Service Unavailable"),
            std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("1 fetched, 0 removed; not up to date"), std::string::npos) << run.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip", "l_am_tue.zip", "l_am_thu.zip",
                          "l_am_sat.zip"});
}

// SIGTERM or SIGINT during a download ends the run with 143 or 130: the
// partial download removed, what was put in place before kept, and the next
// run completes.
TEST_F(CallbookdUpdate, ASignalEndsARunAtOnceAndLeavesNoPartBehind) {
  const auto [en, hd] = licence("9000060", "K1SIG", "SIGNE", "12/06/2026");
  tmp_.write("EN.dat", en);
  tmp_.write("HD.dat", hd);
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));
  const struct {
    void (ChildProcess::*send)();
    int status;
    const char* name;
  } cases[] = {{&ChildProcess::terminate, 143, "SIGTERM"}, {&ChildProcess::interrupt, 130, "SIGINT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    tmp_.mkdir("data");
    tmp_.write("faults", "/daily/l_am_sun.zip third\n");
    requests();
    ChildProcess run(UPDATE_PATH, {"--base", base_, "--timeout", "600", dir()}, {}, tmp_.file("signal.err"));
    ASSERT_TRUE(waitFor([&] { return requests().find("/daily/l_am_sun.zip 200") != std::string::npos; }));
    (run.*c.send)();
    EXPECT_EQ(run.wait(60000), c.status) << tmp_.read("signal.err");
    EXPECT_NE(tmp_.read("signal.err").find(std::string("stopped by ") + c.name), std::string::npos)
        << tmp_.read("signal.err");
    EXPECT_EQ(fileNamesIn(dir()), (std::set<std::string>{"l_amat.zip", ".l_amat.zip.etag"}));
  }
  tmp_.write("faults", "");
  const UpdateRun again = update({});
  EXPECT_EQ(again.status, 0) << again.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip"});
}

// One run at a time on a directory; what a killed run leaves is cleared by
// the next.
TEST_F(CallbookdUpdate, ASecondRunWaitsForNoneAndAKilledRunLeavesNothingBehind) {
  const auto [en, hd] = licence("9000040", "K1ONE", "UNA", "12/06/2026");
  tmp_.write("EN.dat", en);
  tmp_.write("HD.dat", hd);
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));
  tmp_.write("faults", "/complete/l_amat.zip stall\n");
  std::optional<ChildProcess> first;
  first.emplace(UPDATE_PATH, std::vector<std::string>{"--base", base_, "--timeout", "600", dir()},
                std::vector<std::string>{}, tmp_.file("first.err"));
  ASSERT_TRUE(waitFor([&] { return requests().find("/complete/l_amat.zip 0") != std::string::npos; }));

  UpdateRun second = update({});
  EXPECT_EQ(second.status, 1) << second.messages;
  EXPECT_NE(second.messages.find("another callbookd-update is at work on it"), std::string::npos)
      << second.messages;

  first.reset();  // killed (SIGKILL): at most its scratch file stays
  for (const std::string& left : fileNamesIn(dir())) EXPECT_EQ(left, ".l_amat.zip.part");
  // As a run killed during a daily's download leaves it: the next removes it.
  tmp_.write("data/.l_am_sun.zip.part", "PK\x03\x04 half an archive");
  tmp_.write("faults", "");
  second = update({});
  EXPECT_EQ(second.status, 0) << second.messages;
  expectInDirAsPublished({"l_amat.zip", "l_am_sun.zip", "l_am_mon.zip"});
}

// A directory whose name holds what a shell would run is only a name.
TEST_F(CallbookdUpdate, ADirectoryNamedLikeACommandIsOnlyADirectory) {
  const auto [en, hd] = licence("9000030", "K1ODD", "ODETTE", "12/06/2026");
  tmp_.write("EN.dat", en);
  tmp_.write("HD.dat", hd);
  publishWeek(tmp_.file("EN.dat"), tmp_.file("HD.dat"));
  const std::string odd = tmp_.file("-d $(touch PWNED) `touch PWNED`;touch PWNED 'x\"*");
  const UpdateRun run = update({"--", }, odd);
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(fileNamesIn(odd), (std::set<std::string>{"l_amat.zip", ".l_amat.zip.etag", "l_am_sun.zip",
                                                      ".l_am_sun.zip.etag", "l_am_mon.zip",
                                                      ".l_am_mon.zip.etag"}));
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(tmp_.exists("PWNED"));
  EXPECT_FALSE(fs::exists(odd + "/PWNED"));
}

// A DIR that cannot be used is one message naming it with the reason in
// words (not the shell's own line), and status 1.
TEST_F(CallbookdUpdate, ADirectoryThatCannotBeUsedIsNamedWithTheReason) {
  tmp_.write("plain", "a file\n");
  const struct {
    std::string dir;
    const char* message;
  } cases[] = {
      {tmp_.file("plain"), ": cannot open the directory: Not a directory (error 76)\n"},
      {tmp_.file("plain/sub"), ": cannot open the directory: Not a directory (error 76)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const UpdateRun run = update({}, c.dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.messages, "callbookd-update: " + c.dir + c.message);
  }
  EXPECT_EQ(tmp_.read("plain"), "a file\n");
  EXPECT_EQ(requests(), "") << "nothing asked of the server";
}

TEST_F(CallbookdUpdate, AWrongCommandLineIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "give one directory"},
      {{"a", "b"}, "give one directory"},
      {{"--base", "ftp://example.org", "d"}, "bad base address"},
      {{"--base", "http://127.0.0.1 y", "d"}, "bad base address"},
      // Plain http only to this machine: a download from elsewhere comes
      // over https or not at all.
      {{"--base", "http://data.fcc.gov/download/pub/uls", "d"}, "bad base address"},
      {{"--base", "http://127.0.0.1@example.org/", "d"}, "bad base address"},
      {{"--base", "http://127.0.0.1.example.org/", "d"}, "bad base address"},
      {{"--base", "http://localhost.example.org/", "d"}, "bad base address"},
      {{"--timeout", "0", "d"}, "bad value \"0\" for --timeout"},
      {{"--retries=x", "d"}, "bad value \"x\" for --retries"},
      {{"--max-size", "0", "d"}, "bad value \"0\" for --max-size"},
      {{"--frob", "d"}, "unknown option --frob"},
      {{"--reload=yes", "d"}, "option --reload takes no value"},
      {{"d", "--base"}, "missing argument to --base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ChildProcess child(UPDATE_PATH, c.args, {}, tmp_.file("usage.err"));
    EXPECT_EQ(child.wait(30000), 2);
    const std::string err = tmp_.read("usage.err");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: callbookd-update"), std::string::npos) << err;
  }
  EXPECT_FALSE(tmp_.exists("d"));
}

}  // namespace
}  // namespace wp
