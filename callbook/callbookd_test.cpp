// The built daemon run as a child process: its start-up line, one service
// per identifier, the identifier from SAMAPI, and its socket removed when
// it is stopped or cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/callbook_lookup.h"
#include "testing/child_process.h"
#include "testing/licence_data_generator.h"
#include "platform/multiplex/multiplex.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace wp {
// True in the sanitizer build (gcc's macro; clang's feature test).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call even behind a defined() check on the same line.
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

namespace {

const std::string kDaemon = CALLBOOKD_PATH;

// An entity line and a header line of licence `id`, with their line ends.
std::string en(std::uint64_t id, const std::string& call, const std::string& first) {
  return enDatLine({.id = id, .callsign = call, .first = first, .city = "DOVER", .state = "DE", .zip = "19901"}) +
         "\r\n";
}
std::string hd(std::uint64_t id, const std::string& call, const std::string& status,
               const std::string& lastAction = "") {
  return hdDatLine({.id = id, .callsign = call, .status = status, .lastAction = lastAction}) + "\r\n";
}

// Asks with the identifier in the high byte of AX and 0 in the low byte, and counts the service as
// present only when the low byte comes back as 1: for 5Ah, 5A00h goes out and 5A01h must return. A
// register left as it was therefore reads as not installed.
bool installed(const std::string& xdg, std::uint8_t id) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8);
  multiplexCall(xdg, regs, {}, nullptr, 500);
  return regs.ax == (id << 8 | 0x01);
}

// Waits for the service to answer, within a bound no busy machine reaches.
bool waitInstalled(const std::string& xdg, std::uint8_t id, ChildProcess& child) {
  // The daemon makes its socket before it loads its files, so the socket's existence would not
  // show that it answers; only an answered call ends this wait with success.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (installed(xdg, id)) return true;
    // A daemon that failed to start ends the wait here, rather than after the full minute.
    if (!child.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class Callbookd : public ::testing::Test {
 protected:
  Callbookd() {
    dir_.write("EN.dat", enDatLine({.callsign = "N0CALL", .first = "JOHN"}) + "\r\n" +
                             enDatLine({.id = 2, .callsign = "W1AW", .first = "", .middle = "", .last = "ARRL",
                                        .city = "NEWINGTON", .state = "CT", .zip = "06111"}) +
                             "\r\n");
    dir_.write("update.dat", enDatLine({.callsign = "N0CALL", .first = "JACK"}) + "\n");
    dir_.mkdir("run");
    std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  }
  std::string xdg() const { return dir_.file("run"); }
  std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + xdg(), "SAMAPI="}; }
  std::string socket(std::uint8_t id) const { return multiplexSocketPath(xdg(), id); }

  TempDir dir_;
};

TEST_F(Callbookd, ServesUntilSignalledThenRemovesItsSocket) {
  // The second round starts on the identifier the first has just given up, so it also needs the
  // first socket to be out of the way.
  for (bool viaInterrupt : {false, true}) {
    SCOPED_TRACE(viaInterrupt ? "SIGINT" : "SIGTERM");
    ChildProcess daemon(kDaemon, {"--id", "0x5A", dir_.file("EN.dat"), dir_.file("update.dat")},
                        env(), dir_.file("first.err"));
    ASSERT_TRUE(waitInstalled(xdg(), 0x5A, daemon));
    EXPECT_EQ(callbookNameOf(xdg(), 0x5A, "N0CALL"), "JACK");  // the later file overrides
    // A call sign on file without a first name must still count as found, unlike K9NONE, which is
    // in neither file.
    EXPECT_EQ(callbookNameOf(xdg(), 0x5A, "W1AW"), "");
    EXPECT_EQ(callbookNameOf(xdg(), 0x5A, "K9NONE"), "<none>");
    const std::string line = dir_.read("first.err");
    EXPECT_NE(line.find("callbookd: 2 call signs answered from " + dir_.file("EN.dat") + ", " +
                        dir_.file("update.dat") + " (0 licences left out as not active) in "),
              std::string::npos)
        << line;
    // The start-up line is the only one expected: the lookups made above must not log anything.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

    // A second one on the same identifier refuses to start and leaves the
    // first one's socket alone.
    ChildProcess second(kDaemon, {"--id", "90", dir_.file("EN.dat")}, env(),
                        dir_.file("second.err"));
    // 90 is 5 * 16 + 10, the same identifier as 0x5A in the other notation. The refusal is an
    // exception that main() turns into status 1; status 2 is kept for a wrong command line.
    EXPECT_EQ(second.wait(30000), 1);
    const std::string refusal = dir_.read("second.err");
    EXPECT_NE(refusal.find("already answers on identifier 5Ah"), std::string::npos) << refusal;
    EXPECT_TRUE(installed(xdg(), 0x5A));

    // Checked before the signal, so that the socket's absence afterwards shows that it was removed
    // and not that it was looked for in the wrong place.
    ASSERT_TRUE(std::filesystem::exists(socket(0x5A)));
    if (viaInterrupt)
      daemon.interrupt();
    else
      daemon.terminate();
    EXPECT_EQ(daemon.wait(30000), 0);
    EXPECT_FALSE(std::filesystem::exists(socket(0x5A)));
    EXPECT_FALSE(installed(xdg(), 0x5A));
  }
}

TEST_F(Callbookd, TakesItsIdentifierFromSamapiLikeTheEditor) {
  struct Case {
    std::string samapi;
    std::uint8_t id;
  };
  // Without --id the identifier comes from SAMAPI. A leading blank is accepted, and 300, being
  // above 255, gives the default 99h just as a value without a number does.
  for (const Case& c : {Case{"SAMAPI= 9", 0x09}, Case{"SAMAPI=", 0x99}, Case{"SAMAPI=300", 0x99}}) {
    SCOPED_TRACE(c.samapi);
    ChildProcess daemon(kDaemon, {dir_.file("EN.dat")}, {"XDG_RUNTIME_DIR=" + xdg(), c.samapi});
    ASSERT_TRUE(waitInstalled(xdg(), c.id, daemon));
    EXPECT_EQ(callbookNameOf(xdg(), c.id, "N0CALL"), "JOHN");
    daemon.terminate();
    EXPECT_EQ(daemon.wait(30000), 0);
  }
}

TEST_F(Callbookd, BadStartsEndWithAMessageAndLeaveNoSocket) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"no file", {"--id", "0x42"}, 2, "no callbook file given"},
      {"bad identifier", {"--id", "300", "x"}, 2, "bad identifier \"300\""},
      {"bad identifier after =", {"--id=0x", "x"}, 2, "bad identifier \"0x\""},
      {"identifier without its value", {"x", "--id"}, 2, "missing argument to --id"},
      {"unknown option", {"--frobnicate=3", "x"}, 2, "unknown option --frobnicate"},
      {"unknown short option", {"-q", "x"}, 2, "unknown option -q"},
      {"option taking no value given one", {"--help=x", "x"}, 2, "option --help takes no value"},
      {"missing file", {"--id", "0x42", dir_.file("nonesuch.dat")}, 1,
       "error 53: stat " + dir_.file("nonesuch.dat") + ": No such file or directory"},
      {"truncated archive", {"--id", "0x42", dir_.file("cut.zip")}, 1, "cut short"},
      {"no licence data", {"--id", "0x42", dir_.file("EN.dat"), dir_.file("passwd")}, 1,
       "error 54: " + dir_.file("passwd") + ": no licence data"},
      {"a line longer than any licence line", {"--id", "0x42", dir_.file("long.dat")}, 1,
       "error 57: " + dir_.file("long.dat") + ": damaged data: a line of more than 65536 bytes"},
      {"no licence in force", {"--id", "0x42", dir_.file("expired.zip")}, 1,
       "no call sign to answer from " + dir_.file("expired.zip")},
  };
  dir_.write("cut.zip", std::string("PK\x03\x04", 4) + std::string(40, 'x'));
  dir_.write("passwd", "root:x:0:0:root:/root:/bin/bash\nbin:x:2:2:bin:/bin:/usr/sbin/nologin\n");
  dir_.write("long.dat", dir_.read("EN.dat") + std::string(70000, 'W') + "\n");
  writeZipArchive(dir_.file("expired.zip"), {{"EN.dat", en(8, "K1EXP", "EVE")}, {"HD.dat", hd(8, "K1EXP", "E")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess daemon(kDaemon, c.args, env(), dir_.file("err"));
    EXPECT_EQ(daemon.wait(30000), c.status);
    const std::string err = dir_.read("err");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // A wrong command line shows the usage line; a file that fails names it.
    if (c.status == 2)
      EXPECT_NE(err.find("\nUsage: callbookd [-C DIR] [--id N] FILE|DIRECTORY...\n"), std::string::npos) << err;
    else
      EXPECT_NE(err.find(c.args.back()), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(socket(0x42)));
  }
  ChildProcess help(kDaemon, {"--help"}, env(), dir_.file("err"));
  EXPECT_EQ(help.wait(30000), 0);
}

// A member of 1 GiB, one block of 300 entity lines over and over (an
// archive of a few megabytes): memory while loading follows the 300 call
// signs kept, not the size of the member. SIGTERM or SIGINT during a load
// (here the archive given 1,000 times: a load of a terabyte) ends the
// service at once, its socket removed.
TEST_F(Callbookd, AHugeMemberLoadsInLittleMemoryAndASignalEndsALoadAtOnce) {
  std::string block;
  for (int i = 0; i < 300; ++i) {
    std::string call = "K";
    call += std::to_string(i) + "ABC";
    block += en(static_cast<std::uint64_t>(i), call, "ANN");
  }
  writeZipArchiveOfRepeatedText(dir_.file("huge.zip"), "EN.dat", block, std::uint64_t{1} << 30);
  {
    ChildProcess daemon(kDaemon, {"--id", "0x5C", dir_.file("huge.zip")}, env(), dir_.file("huge.err"));
    ASSERT_TRUE(waitInstalled(xdg(), 0x5C, daemon)) << dir_.read("huge.err");
    EXPECT_NE(dir_.read("huge.err").find("callbookd: 300 call signs answered from "), std::string::npos)
        << dir_.read("huge.err");
    EXPECT_EQ(callbookNameOf(xdg(), 0x5C, "K299ABC"), "ANN");
    // Beside the program and its libraries, the 300 entries and a few chunks
    // of lines in flight; the whole member would be a thousand megabytes.
    // Not under AddressSanitizer, whose shadow memory and quarantine of freed
    // blocks (up to 256 MiB) measure the sanitizer, not the loader.
    const std::uint64_t peak = daemon.peakResidentBytes();
    EXPECT_GT(peak, 0u);
    if (!kAddressSanitized) {
      EXPECT_LT(peak, std::uint64_t{64} << 20) << "peak resident memory while loading";
    }
    daemon.terminate();
    EXPECT_EQ(daemon.wait(30000), 0);
  }
  const std::vector<std::string> thousand(1000, dir_.file("huge.zip"));
  for (bool viaInterrupt : {false, true}) {
    SCOPED_TRACE(viaInterrupt ? "SIGINT" : "SIGTERM");
    std::vector<std::string> args{"--id", "0x5D"};
    args.insert(args.end(), thousand.begin(), thousand.end());
    ChildProcess daemon(kDaemon, args, env(), dir_.file("stop.err"));
    // The socket is made before the load starts.
    for (int i = 0; i < 3000 && !std::filesystem::exists(socket(0x5D)) && daemon.running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(socket(0x5D))) << dir_.read("stop.err");
    if (viaInterrupt)
      daemon.interrupt();
    else
      daemon.terminate();
    EXPECT_EQ(daemon.wait(30000), 0) << "a load of a terabyte goes on";
    EXPECT_FALSE(std::filesystem::exists(socket(0x5D)));
    EXPECT_EQ(dir_.read("stop.err"), "");
  }
}

// --check loads the files as the service would and tells what they hold
// on standard output, serving nothing; a file that cannot be loaded is
// status 1 with a message naming it.
TEST_F(Callbookd, CheckLoadsTheFilesAndServesNothing) {
  writeZipArchive(dir_.file("l_amat.zip"),
                  {{"EN.dat", en(7, "K1ACT", "ANN") + en(8, "K1EXP", "EVE")},
                   {"HD.dat", hd(7, "K1ACT", "A") + hd(8, "K1EXP", "E")}});
  {
    std::string damaged = dir_.read("l_amat.zip");
    damaged[damaged.find("HD.dat") + 8] ^= 0x55;  // inside the deflated member data
    dir_.write("damaged.zip", damaged);
  }
  dir_.write("cut.zip", dir_.read("l_amat.zip").substr(0, 60));
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"plain entity files", {dir_.file("EN.dat"), dir_.file("update.dat")}, 0,
       "2 call signs answered from " + dir_.file("EN.dat") + ", " + dir_.file("update.dat") +
           " (0 licences left out as not active) in ",
       ""},
      {"an archive", {dir_.file("l_amat.zip")}, 0,
       "1 call signs answered from " + dir_.file("l_amat.zip") + " (1 licences left out as not active) in ",
       ""},
      {"a damaged archive", {dir_.file("l_amat.zip"), dir_.file("damaged.zip")}, 1, "",
       "callbookd: error 57: " + dir_.file("damaged.zip")},
      {"an archive cut short", {dir_.file("cut.zip")}, 1, "", "callbookd: error 57: " + dir_.file("cut.zip")},
      {"a missing file", {dir_.file("EN.dat"), dir_.file("gone.dat")}, 1, "",
       "callbookd: error 53: stat " + dir_.file("gone.dat") + ": No such file or directory"},
      {"no licence data", {dir_.file("l_amat.zip"), dir_.file("passwd")}, 1, "",
       "callbookd: error 54: " + dir_.file("passwd") + ": no licence data"},
      // A daily file that only cancels is good data that answers nothing.
      {"nothing in force", {dir_.file("expired.zip")}, 0,
       "0 call signs answered from " + dir_.file("expired.zip") + " (1 licences left out as not active) in ", ""},
  };
  dir_.write("passwd", "root:x:0:0:root:/root:/bin/bash\n");
  writeZipArchive(dir_.file("expired.zip"), {{"EN.dat", en(8, "K1EXP", "EVE")}, {"HD.dat", hd(8, "K1EXP", "E")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ChildProcess check(kDaemon, args, env(), dir_.file("check.err"), dir_.file("check.out"));
    EXPECT_EQ(check.wait(30000), c.status);
    const std::string out = dir_.read("check.out"), err = dir_.read("check.err");
    if (c.status == 0) {
      EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, "");
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(socket(0x99))) << "a check serves nothing";
  }
  // -C: the files are named from the directory changed to, as the other
  // programs of the board take it.
  ChildProcess board(kDaemon, {"-C", dir_.path(), "--check", "l_amat.zip"}, env(), dir_.file("check.err"),
                     dir_.file("check.out"));
  EXPECT_EQ(board.wait(30000), 0) << dir_.read("check.err");
  EXPECT_EQ(dir_.read("check.out").rfind("1 call signs answered from l_amat.zip (", 0), 0u) << dir_.read("check.out");
}

// The user unit's reload: new archives in the directory, SIGHUP, and the
// service answers from them; a broken archive keeps the old data, and says why.
TEST_F(Callbookd, HangUpReadsTheFilesAgainAndAFailedReloadKeepsTheOldData) {
  dir_.mkdir("uls");
  writeZipArchive(dir_.file("uls/l_amat.zip"),
                  {{"EN.dat", en(1, "K1ACT", "ANN") + en(2, "K1CAN", "CARL") + en(3, "K1EXP", "EVE")},
                   {"HD.dat", hd(1, "K1ACT", "A", "03/01/2020") + hd(2, "K1CAN", "A", "03/01/2020") +
                                  hd(3, "K1EXP", "E", "03/01/2020")}});
  ChildProcess daemon(kDaemon, {"--id", "0x5B", dir_.file("uls")}, env(), dir_.file("err"));
  ASSERT_TRUE(waitInstalled(xdg(), 0x5B, daemon));
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1ACT"), "ANN");
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1CAN"), "CARL");
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1EXP"), "<none>");
  EXPECT_NE(dir_.read("err").find("callbookd: 2 call signs answered from " +
                                  dir_.file("uls") + "/l_amat.zip (1 licences left out as not active)"),
            std::string::npos)
      << dir_.read("err");

  // Waits for the n-th line of standard error; it says how a reload went.
  auto line = [&](std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string err = dir_.read("err");
      std::size_t at = 0;
      for (std::size_t k = 1; k < n && at != std::string::npos; ++k) {
        at = err.find('\n', at);
        if (at != std::string::npos) ++at;
      }
      if (at != std::string::npos) {
        const std::size_t nl = err.find('\n', at);
        if (nl != std::string::npos) return err.substr(at, nl - at);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string("<no line ") + std::to_string(n) + ">";
  };

  writeZipArchive(dir_.file("uls/l_am_mon.zip"),
                  {{"HD.dat", hd(2, "K1CAN", "C", "12/14/2026") + hd(4, "K1NEW", "A", "12/14/2026")},
                   {"EN.dat", en(2, "K1CAN", "CARL") + en(4, "K1NEW", "NED")}});
  daemon.hangUp();
  EXPECT_EQ(line(2).rfind("callbookd: reloaded: 2 call signs answered from " + dir_.file("uls") +
                              "/l_am_mon.zip, " + dir_.file("uls") +
                              "/l_amat.zip (2 licences left out as not active) in ",
                          0),
            0u)
      << line(2);
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1NEW"), "NED");
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1CAN"), "<none>");
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1ACT"), "ANN");

  dir_.write("uls/l_am_tue.zip", std::string("PK\x03\x04", 4) + "cut short");
  daemon.hangUp();
  const std::string failed = line(3);
  EXPECT_NE(failed.find("callbookd: reload failed: "), std::string::npos) << failed;
  EXPECT_NE(failed.find(dir_.file("uls") + "/l_am_tue.zip"), std::string::npos) << failed;
  EXPECT_NE(failed.find("still answering the 2 call signs loaded before"), std::string::npos) << failed;
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1NEW"), "NED");
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1CAN"), "<none>");

  // A line longer than any licence line is damaged data: the same.
  std::filesystem::remove(dir_.file("uls/l_am_tue.zip"));
  writeZipArchive(dir_.file("uls/l_am_wed.zip"), {{"EN.dat", en(5, "K1LNG", std::string(70000, 'L'))},
                                                  {"HD.dat", hd(5, "K1LNG", "A", "12/16/2026")}});
  daemon.hangUp();
  const std::string tooLong = line(4);
  EXPECT_NE(tooLong.find("callbookd: reload failed: error 57: " + dir_.file("uls") +
                         "/l_am_wed.zip (EN.dat): damaged data"),
            std::string::npos)
      << tooLong;
  EXPECT_NE(tooLong.find("still answering the 2 call signs loaded before"), std::string::npos) << tooLong;
  EXPECT_EQ(callbookNameOf(xdg(), 0x5B, "K1NEW"), "NED");

  daemon.terminate();
  EXPECT_EQ(daemon.wait(30000), 0);
}

}  // namespace
}  // namespace wp
