// The callbook's answers and the editor's own callbook client together over
// a real socket: the service's table and answers as callbookd runs them,
// the request block, the reply area and its reading as the editor has them.
#include "callbook/callbook_answer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/licence_loader.h"
#include "callbook/live_callbook.h"
#include "callbook/service_id.h"
#include "editor/callbook_client.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/multiplex/multiplex_service.h"
#include "testing/licence_data_generator.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

std::string enLine(const std::string& call, const std::string& first, const std::string& city,
                   const std::string& state, const std::string& zip) {
  return enDatLine({.callsign = call, .first = first, .city = city, .state = state, .zip = zip}) + "\n";
}

const std::string kCallbook =
    enLine("N0CALL", "John", "Springfield", "il", "627011234") +
    enLine("K1LONG", "BARTHOLOMEWJR", "SOUTH SAN FRANCISCO BAY", "CA", "94080") +
    enLine("W1AW", "", "NEWINGTON", "CT", "06111") +
    enLine("K2NOZ", "ANN", "", "", "");

// The table of plain entity lines, built as callbookd builds it: written to
// a file and loaded.
CallbookTable tableOf(const std::string& lines) {
  TempDir dir;
  dir.write("EN.dat", lines);
  return loadCallbook({dir.file("EN.dat")});
}

// A raw lookup with the editor's own request block and a reply area of
// 600 blanks, for the checks that look at the area itself.
struct Call {
  Registers regs;
  std::string area;
};

Call lookupCall(const std::string& xdg, std::uint8_t id, const std::string& callsign) {
  Call c;
  c.regs.ax = static_cast<std::uint16_t>(id << 8 | 0x01);
  c.area.assign(kReplyAreaSize, ' ');
  multiplexCall(xdg, c.regs, callbookRequest(callsign), &c.area);
  return c;
}

// The editor's side: its platform with SAMAPI and the runtime directory
// set, and its lookup.
struct Editor {
  explicit Editor(const std::string& xdg, std::uint8_t id) : files(board.path()), pf(files) {
    pf.setEnv("XDG_RUNTIME_DIR", xdg);
    pf.setEnv("SAMAPI", std::to_string(id));
  }
  struct Answer {
    bool found;
    std::string callsign, name, zip, location;
  };
  Answer lookup(const std::string& callsign) {
    Answer a{false, callsign, "", "", ""};
    a.found = callbookLookup(pf, a.callsign, a.name, a.zip, a.location);
    return a;
  }
  TempDir board;
  Files files;
  ScriptedPlatform pf;
};

class CallbookService : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kId = 0x63;
  CallbookService()
      : table_(tableOf(kCallbook)),
        service_(runtime_.path(), kId,
                 [this](Registers& r, std::string_view req, std::string& reply) {
                   answerCallbookCall(table_, kId, r, req, reply);
                 }),
        thread_([this] { service_.serve(); }) {}
  ~CallbookService() override {
    service_.stop();
    thread_.join();
  }
  const std::string& xdg() const { return runtime_.path(); }

  TempDir runtime_;
  CallbookTable table_;
  MultiplexService service_;
  std::thread thread_;
};

TEST_F(CallbookService, AnswersTheInstallationCheckOnItsIdentifierOnly) {
  Registers check;
  check.ax = kId << 8;
  multiplexCall(xdg(), check, {}, nullptr);
  EXPECT_EQ(check.ax, kId << 8 | 0x01);

  // Its own socket, another function: registers unchanged ("not installed").
  Registers other;
  other.ax = kId << 8 | 0x07;
  multiplexCall(xdg(), other, {}, nullptr);
  EXPECT_EQ(other.ax, kId << 8 | 0x07);
}

TEST_F(CallbookService, LookupsAsTheEditorReadsThem) {
  Editor editor(xdg(), kId);
  EXPECT_TRUE(probeCallbook(editor.pf));
  struct Case {
    const char* what;
    std::string typed;
    bool found;
    std::string name, zip, location;
  };
  const Case cases[] = {
      {"found, nine-digit zip gives five", "N0CALL", true, "JOHN", "62701", "SPRINGFIELD IL"},
      {"lower case request", " n0call ", true, "JOHN", "62701", "SPRINGFIELD IL"},
      {"long name cut to 11, long city to 20", "K1LONG", true, "BARTHOLOMEW", "94080",
       "SOUTH SAN FRANCISCO CA"},
      {"a club without first name", "w1aw", true, "", "06111", "NEWINGTON CT"},
      {"empty city, state and zip", "K2NOZ", true, "ANN", "", " "},
      {"unknown", "K9NONE", false, "", "", ""},
      {"a prefix of a known one is unknown", "N0CAL", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Editor::Answer got = editor.lookup(c.typed);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.zip, c.zip);
    EXPECT_EQ(got.location, c.location);

    // The area itself: the callsign at offset 1 when found, untouched when not.
    const Call raw = lookupCall(xdg(), kId, got.callsign);
    if (c.found)
      EXPECT_EQ(raw.area.substr(1, got.callsign.size() + 1), got.callsign + '\0');
    else
      EXPECT_EQ(raw.area, std::string(kReplyAreaSize, ' '));
  }
}

TEST_F(CallbookService, MalformedLookupsLeaveTheAreaAlone) {
  struct Case {
    const char* what;
    std::string block;
  };
  const Case cases[] = {
      {"block ends before the callsign", std::string("\x04\0\0\0\0?", 6)},
      {"one byte", "\x04"},
      {"blank where the callsign should be", std::string("\x04\0\0\0\0? N0CALL", 13)},
      {"garbage", std::string(300, '\xff')},
      {"a callsign far too long", std::string("\x04\0\0\0\0?", 6) + std::string(3000, 'N')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registers regs;
    regs.ax = kId << 8 | 0x01;
    std::string area(kReplyAreaSize, ' ');
    multiplexCall(xdg(), regs, c.block, &area);
    EXPECT_EQ(area, std::string(kReplyAreaSize, ' '));
  }
  // A callsign that ends the block with no blank after it is still read.
  Registers regs;
  regs.ax = kId << 8 | 0x01;
  std::string area(kReplyAreaSize, ' ');
  multiplexCall(xdg(), regs, std::string("\x04\0\0\0\0?W1AW", 10), &area);
  EXPECT_TRUE(cutReply(area, "W1AW"));
}

TEST_F(CallbookService, TwoClientsAtOnce) {
  std::vector<int> good(2, 0);
  auto client = [&](int k, std::string callsign, std::string name) {
    Editor editor(xdg(), kId);
    for (int i = 0; i < 200; ++i) {
      const Editor::Answer a = editor.lookup(callsign);
      good[k] += a.found && a.name == name;
    }
  };
  std::thread a(client, 0, "N0CALL", "JOHN");
  std::thread b(client, 1, "k1long", "BARTHOLOMEW");
  a.join();
  b.join();
  EXPECT_EQ(good[0], 200);
  EXPECT_EQ(good[1], 200);
}

// A reload as callbookd does it on SIGHUP: the service's own hang-up hook
// starts it, lookups made while it loads (held here until the test lets it
// finish) are answered from the old table, lookups after it from the new
// one; a reload that fails keeps the table and says why.
TEST(LiveCallbookService, AnswersFromTheOldTableDuringAReloadAndFromTheNewOneAfter) {
  constexpr std::uint8_t kId = 0x64;
  std::mutex lock;
  std::condition_variable changed;
  bool loading = false, finish = false;
  std::vector<std::string> log;
  std::atomic<int> loads{0};
  LiveCallbook live(
      [&](const std::atomic<bool>&, bool) {
        const int n = ++loads;
        if (n == 1) return LiveCallbook::Loaded{tableOf(enLine("N0CALL", "OLD", "A", "IL", "1")), "first"};
        if (n == 2) {
          std::unique_lock<std::mutex> hold(lock);
          loading = true;
          changed.notify_all();
          changed.wait(hold, [&] { return finish; });
          return LiveCallbook::Loaded{
              tableOf(enLine("N0CALL", "NEW", "B", "IL", "2") +
                                       enLine("K1ADD", "ADDED", "C", "IL", "3")),
              "second"};
        }
        throw DosError(err::kDeviceIoError, "l_am_tue.zip: damaged archive");
      },
      [&](const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        log.push_back(line);
        changed.notify_all();
      });
  const std::atomic<bool> noStop{false};
  EXPECT_EQ(live.loadNow(noStop), "first");

  TempDir runtime;
  MultiplexService service(runtime.path(), kId,
                           [&live](Registers& r, std::string_view req, std::string& reply) {
                             answerCallbookCall(*live.current(), kId, r, req, reply);
                           });
  service.reloadOnHangUp([&live] { live.reload(); });
  std::thread serving([&service] { service.serve(); });
  Editor editor(runtime.path(), kId);
  EXPECT_EQ(editor.lookup("N0CALL").name, "OLD");

  std::raise(SIGHUP);
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return loading; });
  }
  for (int i = 0; i < 20; ++i) {  // the reload is under way, held
    EXPECT_TRUE(probeCallbook(editor.pf));
    EXPECT_EQ(editor.lookup("N0CALL").name, "OLD");
    EXPECT_FALSE(editor.lookup("K1ADD").found);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    finish = true;
    changed.notify_all();
  }
  live.waitIdle();
  EXPECT_EQ(editor.lookup("N0CALL").name, "NEW");
  EXPECT_EQ(editor.lookup("K1ADD").name, "ADDED");

  std::raise(SIGHUP);
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return log.size() == 2; });
    EXPECT_EQ(log[0], "reloaded: second");
    EXPECT_EQ(log[1], "reload failed: error 57: l_am_tue.zip: damaged archive; still answering the 2 "
                      "call signs loaded before");
  }
  EXPECT_EQ(editor.lookup("N0CALL").name, "NEW");
  EXPECT_EQ(loads, 3);
  service.stop();
  serving.join();
}

// The identifier from SAMAPI is one rule for the service and the editor
// (common/callbook_protocol_test.cpp); the option is the service's own.
TEST(CallbookId, OptionValue) {
  EXPECT_EQ(parseCallbookIdOption("99"), 99);
  EXPECT_EQ(parseCallbookIdOption("0x63"), 0x63);
  EXPECT_EQ(parseCallbookIdOption("C8h"), 0xC8);
  for (const char* bad : {"", "0", "256", "0x100", "x", "12a", "-1", "0x", "h"})
    EXPECT_FALSE(parseCallbookIdOption(bad)) << bad;
}

}  // namespace
}  // namespace wp
