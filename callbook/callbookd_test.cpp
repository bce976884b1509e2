// The built daemon run as a child process: its start-up line, one service
// per identifier, the identifier from SAMAPI, and its socket removed when
// it is stopped or cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/child_process.h"
#include "platform/multiplex.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

const std::string kDaemon = CALLBOOKD_PATH;

bool installed(const std::string& xdg, std::uint8_t id) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8);
  multiplexCall(xdg, regs, {}, nullptr, 500);
  return regs.ax == (id << 8 | 0x01);
}

bool waitInstalled(const std::string& xdg, std::uint8_t id, ChildProcess& child) {
  for (int i = 0; i < 500; ++i) {
    if (installed(xdg, id)) return true;
    if (!child.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string nameOf(const std::string& xdg, std::uint8_t id, const std::string& call) {
  std::string block("\x04\0\0\0\0?", 6);
  block += call;
  block.append(500, ' ');
  block += '\0';
  std::string area(kReplyAreaSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8 | 1);
  multiplexCall(xdg, regs, block, &area);
  if (area.find(call) == std::string::npos) return "<none>";
  return area.substr(70, area.find('\0', 70) - 70);
}

class Callbookd : public ::testing::Test {
 protected:
  Callbookd() {
    dir_.write("EN.dat", "EN|1|||N0CALL|L|L1|DOE, JOHN|JOHN|Q|DOE|||||1 MAIN ST|SPRINGFIELD|IL|62701||||1|I||||||\r\n"
                         "EN|2|||W1AW|L|L2|ARRL|||||||||NEWINGTON|CT|06111||||2|B||||||\r\n");
    dir_.write("update.dat", "EN|1|||N0CALL|L|L1|DOE, JACK|JACK|Q|DOE|||||1 MAIN ST|SPRINGFIELD|IL|62701\n");
    dir_.mkdir("run");
    std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  }
  std::string xdg() const { return dir_.file("run"); }
  std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + xdg(), "SAMAPI="}; }
  std::string socket(std::uint8_t id) const { return multiplexSocketPath(xdg(), id); }

  TempDir dir_;
};

TEST_F(Callbookd, ServesUntilSignalledThenRemovesItsSocket) {
  for (bool viaInterrupt : {false, true}) {
    SCOPED_TRACE(viaInterrupt ? "SIGINT" : "SIGTERM");
    ChildProcess daemon(kDaemon, {"--id", "0x5A", dir_.file("EN.dat"), dir_.file("update.dat")},
                        env(), dir_.file("first.err"));
    ASSERT_TRUE(waitInstalled(xdg(), 0x5A, daemon));
    EXPECT_EQ(nameOf(xdg(), 0x5A, "N0CALL"), "JACK");  // the later file overrides
    EXPECT_EQ(nameOf(xdg(), 0x5A, "W1AW"), "");
    EXPECT_EQ(nameOf(xdg(), 0x5A, "K9NONE"), "<none>");
    const std::string line = dir_.read("first.err");
    EXPECT_NE(line.find("callbookd: 2 callsigns loaded from " + dir_.file("EN.dat") + ", " +
                        dir_.file("update.dat") + " in "),
              std::string::npos)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

    // A second one on the same identifier refuses to start and leaves the
    // first one's socket alone.
    ChildProcess second(kDaemon, {"--id", "90", dir_.file("EN.dat")}, env(),
                        dir_.file("second.err"));
    EXPECT_EQ(second.wait(10000), 1);
    const std::string refusal = dir_.read("second.err");
    EXPECT_NE(refusal.find("already answers on identifier 5Ah"), std::string::npos) << refusal;
    EXPECT_TRUE(installed(xdg(), 0x5A));

    ASSERT_TRUE(std::filesystem::exists(socket(0x5A)));
    if (viaInterrupt)
      daemon.interrupt();
    else
      daemon.terminate();
    EXPECT_EQ(daemon.wait(5000), 0);
    EXPECT_FALSE(std::filesystem::exists(socket(0x5A)));
    EXPECT_FALSE(installed(xdg(), 0x5A));
  }
}

TEST_F(Callbookd, TakesItsIdentifierFromSamapiLikeTheEditor) {
  struct Case {
    std::string samapi;
    std::uint8_t id;
  };
  for (const Case& c : {Case{"SAMAPI= 9", 0x09}, Case{"SAMAPI=", 0x99}, Case{"SAMAPI=300", 0x99}}) {
    SCOPED_TRACE(c.samapi);
    ChildProcess daemon(kDaemon, {dir_.file("EN.dat")}, {"XDG_RUNTIME_DIR=" + xdg(), c.samapi});
    ASSERT_TRUE(waitInstalled(xdg(), c.id, daemon));
    EXPECT_EQ(nameOf(xdg(), c.id, "N0CALL"), "JOHN");
    daemon.terminate();
    EXPECT_EQ(daemon.wait(5000), 0);
  }
}

TEST_F(Callbookd, BadStartsEndWithAMessageAndLeaveNoSocket) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"no file", {"--id", "0x42"}, 2, "no callbook file given"},
      {"bad identifier", {"--id", "300", "x"}, 2, "bad identifier"},
      {"unknown option", {"--frobnicate", "x"}, 2, "unknown option --frobnicate"},
      {"missing file", {"--id", "0x42", dir_.file("nonesuch.dat")}, 1, "error 53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess daemon(kDaemon, c.args, env(), dir_.file("err"));
    EXPECT_EQ(daemon.wait(10000), c.status);
    EXPECT_NE(dir_.read("err").find(c.message), std::string::npos) << dir_.read("err");
    EXPECT_FALSE(std::filesystem::exists(socket(0x42)));
  }
  ChildProcess help(kDaemon, {"--help"}, env(), dir_.file("err"));
  EXPECT_EQ(help.wait(5000), 0);
}

}  // namespace
}  // namespace wp
