// The callbook client and the blank-field fill, against a fake callbook
// service on a real socket in the test's own runtime directory.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "editor/callbook_client.h"
#include "editor/callbook_fill.h"
#include "testing/test_board.h"
#include "platform/multiplex/multiplex_service.h"

namespace wp {
namespace {

// One callbook entry as the fake service writes it into the reply area.
// Each text goes in with a zero byte after it unless it fills its field.
struct Entry {
  std::string name, city, state, zip;
};

void putField(std::string& area, std::size_t offset, std::size_t length, const std::string& text) {
  area.replace(offset, text.size(), text);
  if (text.size() < length) area[offset + text.size()] = '\0';
}

std::string replyFor(const std::string& writtenCallsign, const Entry& e) {
  std::string area(kReplyAreaSize, ' ');
  area.replace(10, writtenCallsign.size(), writtenCallsign);
  putField(area, 70, 12, e.name);
  putField(area, 120, 21, e.city);
  putField(area, 141, 3, e.state);
  putField(area, 144, 7, e.zip);
  return area;
}

struct Call {
  Registers regs;
  std::string request;
  std::string area;
};

// A callbook service that answers the installation check with `installedAx`
// and a lookup from its entries (keyed by the callsign in the request). It
// records every call it gets.
class FakeCallbook {
 public:
  FakeCallbook(const std::string& runtimeDir, std::uint8_t id,
               std::optional<std::uint16_t> installedAx = std::nullopt)
      : installedAx_(installedAx.value_or(static_cast<std::uint16_t>(id << 8 | 1))) {
    service_ = std::make_unique<MultiplexService>(
        runtimeDir, id, [this](Registers& regs, std::string_view request, std::string& area) {
          answer(regs, request, area);
        });
    thread_ = std::thread([this] { service_->serve(); });
  }
  ~FakeCallbook() { vanish(); }

  void add(const std::string& callsign, const Entry& e) {
    std::lock_guard lock(mu_);
    entries_[callsign] = replyFor(callsign, e);
  }
  // A reply area of the test's own making for a callsign.
  void addArea(const std::string& callsign, const std::string& area) {
    std::lock_guard lock(mu_);
    entries_[callsign] = area;
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The service goes away: its socket is removed.
  void vanish() {
    if (!service_) return;
    service_->stop();
    thread_.join();
    service_.reset();
  }

 private:
  void answer(Registers& regs, std::string_view request, std::string& area) {
    std::lock_guard lock(mu_);
    calls_.push_back({regs, std::string(request), area});
    if (request.empty()) {
      regs.ax = installedAx_;
      return;
    }
    const std::string callsign(request.substr(6, request.find(' ', 6) - 6));
    const auto it = entries_.find(callsign);
    if (it != entries_.end()) area = it->second;
  }

  std::uint16_t installedAx_;
  std::mutex mu_;
  std::map<std::string, std::string> entries_;
  std::vector<Call> calls_;
  std::unique_ptr<MultiplexService> service_;
  std::thread thread_;
};

TEST(CutReply, FieldsOfTheReplyArea) {
  // Found in lower case, and inside a longer callsign.
  auto a = cutReply(replyFor("n0call", {"joe", "springfield", "il", "12345"}), "N0CALL");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "JOE");
  EXPECT_EQ(a->zip, "12345");
  EXPECT_EQ(a->location, "SPRINGFIELD IL");
  auto b = cutReply(replyFor("N0CALLX", {"ANN", "X", "Y", "1"}), "N0CALL");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name, "ANN");
  EXPECT_FALSE(cutReply(replyFor("K0ABC", {"ANN", "X", "Y", "1"}), "N0CALL"));
  EXPECT_FALSE(cutReply(std::string(kReplyAreaSize, ' '), "N0CALL"));

  // Fields that fill their length hold no zero byte: empty. A zero byte
  // first: empty. City and state both empty: one blank.
  auto c = cutReply(replyFor("N0CALL", {"ABCDEFGHIJKL", "", "", "12345-6"}), "N0CALL");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "");
  EXPECT_EQ(c->zip, "");
  EXPECT_EQ(c->location, " ");
  auto d = cutReply(replyFor("N0CALL", {"ABCDEFGHIJK", "TWENTY-ONE CHARS CITY", "OH", ""}),
                    "N0CALL");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "ABCDEFGHIJK");
  EXPECT_EQ(d->location, " OH");
  EXPECT_EQ(d->zip, "");
}

TEST(UsCallsign, OnlyTheUnitedStatesBlocks) {
  for (const char* cs : {"N0CALL", "WA0XYZ", "KA0XYZ", "KZ0XYZ", "AA0XYZ", "AL0XYZ", "ALA", "K",
                         "A", "KZY9"})
    EXPECT_TRUE(usCallsign(cs)) << cs;
  for (const char* cs : {"AM0XYZ", "ALZ0X", "KZZ0X", "VE0XYZ", "4X0ABC", "", "n0call", "AL\xC0"})
    EXPECT_FALSE(usCallsign(cs)) << cs;
}

TEST(ProbeCallbook, InstalledOnlyWithAl01AndAhNotZero) {
  struct Case {
    std::uint16_t ax;
    bool installed;
  };
  const Case cases[] = {{0x9901, true},  {0x0101, true},  {0xC801, true}, {0x0001, false},
                        {0x9900, false}, {0x99FF, false}, {0x0000, false}};
  for (const Case& c : cases) {
    TestBoard b;
    FakeCallbook service(b.dir.file("run"), 0x99, c.ax);
    EXPECT_EQ(probeCallbook(b.pf), c.installed) << std::hex << c.ax;
    const std::vector<Call> calls = service.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].regs.ax, 0x9900);
    EXPECT_EQ(calls[0].regs.bx, 0);
    EXPECT_EQ(calls[0].regs.cx, 0);
    EXPECT_EQ(calls[0].regs.dx, 0);
    EXPECT_EQ(calls[0].request, "");
  }
  TestBoard none;
  EXPECT_FALSE(probeCallbook(none.pf));
}

TEST(ProbeCallbook, TheIdentifierComesFromSamapi) {
  TestBoard b;
  b.pf.setEnv("SAMAPI", "200");
  FakeCallbook atC8(b.dir.file("run"), 0xC8);
  FakeCallbook at99(b.dir.file("run"), 0x99);
  EXPECT_TRUE(probeCallbook(b.pf));
  ASSERT_EQ(atC8.calls().size(), 1u);
  EXPECT_EQ(atC8.calls()[0].regs.ax, 0xC800);
  EXPECT_TRUE(at99.calls().empty());
  b.pf.setEnv("SAMAPI", "153");
  EXPECT_TRUE(probeCallbook(b.pf));
  EXPECT_EQ(at99.calls().size(), 1u);
}

TEST(CallbookLookup, RequestAndReplyOverTheSocket) {
  TestBoard b;
  b.pf.setEnv("SAMAPI", " 9");
  FakeCallbook service(b.dir.file("run"), 0x09);
  service.add("n0call", {"joe", "springfield", "il", "12345"});
  service.add("N0CALL", {"joe", "springfield", "il", "12345"});

  std::string callsign = " n0call ", name = "x", zip = "y", location = "z";
  EXPECT_TRUE(callbookLookup(b.pf, callsign, name, zip, location));
  EXPECT_EQ(callsign, "N0CALL");
  EXPECT_EQ(name, "JOE");
  EXPECT_EQ(zip, "12345");
  EXPECT_EQ(location, "SPRINGFIELD IL");

  const std::vector<Call> calls = service.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].regs.ax, 0x0900);  // the installation check first
  EXPECT_EQ(calls[0].request, "");
  EXPECT_EQ(calls[1].regs.ax, 0x0901);
  EXPECT_EQ(calls[1].regs.bx, 0);
  EXPECT_EQ(calls[1].regs.cx, 0);
  EXPECT_EQ(calls[1].regs.dx, 0);
  EXPECT_EQ(calls[1].request, callbookRequest("N0CALL"));
  EXPECT_EQ(calls[1].area, std::string(kReplyAreaSize, ' '));

  // Not found: name and zip emptied, location as the caller passed it.
  callsign = "K0ABC";
  location = "KEPT";
  EXPECT_FALSE(callbookLookup(b.pf, callsign, name, zip, location));
  EXPECT_EQ(name, "");
  EXPECT_EQ(zip, "");
  EXPECT_EQ(location, "KEPT");
}

// The fill on an editor state, without a session around it.
struct FillCase {
  const char* what;
  std::optional<Entry> entry;  // nothing: the callbook does not know it
  WpRecord before;
  std::string name, zip, location;  // after
  bool findNot;
};

TEST(FillBlanks, OnlyBlankFieldsTakeTheCallbooksValues) {
  const auto rec = [](std::string name, std::string zip, std::string location) {
    WpRecord r;
    r.callsign = "N0CALL";
    r.name = std::move(name);
    r.zip = std::move(zip);
    r.location = std::move(location);
    return r;
  };
  const FillCase cases[] = {
      {"name kept", Entry{"FRED", "SPRINGFIELD", "IL", "12345"}, rec("JOE", "", ""), "JOE",
       "12345", "SPRINGFIELD IL", false},
      {"blank location filled", Entry{"FRED", "SPRINGFIELD", "IL", "12345"},
       rec("JOE", "9", "   "), "JOE", "9", "SPRINGFIELD IL", false},
      {"unknown", std::nullopt, rec("", " ", "   "), "", "", "", true},
      {"unknown keeps held fields", std::nullopt, rec("JOE", "9", "X"), "JOE", "9", "X", true},
      {"no name", Entry{"", "SPRINGFIELD", "IL", "12345"}, rec("", "", ""), "", "12345",
       "SPRINGFIELD IL", true},
      {"no city, no state", Entry{"FRED", "", "", "12345"}, rec("", "", ""), "FRED", "12345", " ",
       false},
  };
  for (const FillCase& c : cases) {
    TestBoard b;
    FakeCallbook service(b.dir.file("run"), 0x99);
    if (c.entry) service.add("N0CALL", *c.entry);
    EditorState ed(b.pf);
    ed.callbookPresent = true;
    ed.record = c.before;
    ed.lastRecordText = "C~N0CALL N~OLD \r ";
    ed.lastRecordTextValid = true;
    fillBlanksFromCallbook(ed);
    EXPECT_EQ(ed.record.name, c.name) << c.what;
    EXPECT_EQ(ed.record.zip, c.zip) << c.what;
    EXPECT_EQ(ed.record.location, c.location) << c.what;
    EXPECT_EQ(b.dir.exists("FIND.NOT"), c.findNot) << c.what;
    if (c.findNot) {
      EXPECT_EQ(b.dir.read("FIND.NOT"), "C~N0CALL N~OLD \r  \r\n") << c.what;
    }
    // The two screen lines, from the cursor (row 1): the CR of the record
    // text ends its screen line too.
    EXPECT_EQ(b.row(1), "CBlup C~N0CALL N~OLD") << c.what;
    EXPECT_EQ(b.row(2), "") << c.what;
    const std::string second = "N~" + c.name + " Z~" + c.zip + " L~" + c.location;
    EXPECT_EQ(b.at(3, 1, second.size()), second) << c.what;
    EXPECT_EQ(b.screen().row(), 3) << c.what;
    EXPECT_EQ(b.screen().col(), static_cast<int>(second.size()) + 1) << c.what;
  }
}

TEST(FillBlanks, NothingWithoutTheServiceOrForOtherCallsigns) {
  TestBoard b;
  FakeCallbook service(b.dir.file("run"), 0x99);
  service.add("VE0XYZ", {"FRED", "X", "Y", "1"});
  EditorState ed(b.pf);
  ed.record.callsign = "N0CALL";
  ed.callbookPresent = false;
  fillBlanksFromCallbook(ed);
  ed.callbookPresent = true;
  ed.record.callsign = "VE0XYZ";
  fillBlanksFromCallbook(ed);
  EXPECT_TRUE(service.calls().empty());
  EXPECT_EQ(ed.record.name, "");
  EXPECT_FALSE(b.dir.exists("FIND.NOT"));
  EXPECT_TRUE(b.screenBlank());
}

// A platform that runs a test's action when the script reaches kHook; the
// marker itself is not passed on.
class HookedPlatform : public ScriptedPlatform {
 public:
  static constexpr int kHook = 0x1FE;
  HookedPlatform(Files& files, std::function<void()> action)
      : ScriptedPlatform(files), action_(std::move(action)) {}
  int waitKey() override {
    int k = ScriptedPlatform::waitKey();
    if (k == kHook) {
      action_();
      k = ScriptedPlatform::waitKey();
    }
    return k;
  }

 private:
  std::function<void()> action_;
};

const std::string kStored = "C~K0ALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 N~ANN \r\n";

class CallbookSession : public TestBoard {
 public:
  CallbookSession() : service(dir.file("run"), 0x99) {
    dir.write("WP/5L.WP", kStored);
    service.add("K0ALL", {"FRED", "SPRINGFIELD", "IL", "12345"});
    service.add("N0NEW", {"MARY", "DENVER", "CO", "80202"});
  }
  FakeCallbook service;
};

TEST(CallbookSession, AddingAKnownCallsignFillsTheNewRecord) {
  CallbookSession b;
  b.pf.keys("A").line("n0new");
  b.run();
  EXPECT_EQ(b.row(7), "5. Name       - MARY");
  EXPECT_EQ(b.row(8), "6. Zipcode    - 80202");
  EXPECT_EQ(b.row(9), "7. Location   - DENVER CO");
  EXPECT_FALSE(b.dir.exists("FIND.NOT"));
  EXPECT_FALSE(b.dir.exists("WP/2W.WP"));  // nothing saved yet

  CallbookSession c;
  c.pf.keys("A").line("n0new").keys("SS");
  c.run();
  EXPECT_EQ(c.dir.read("WP/2W.WP"),
            "C~N0NEW Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~MARY Z~80202 L~DENVER CO \r\n");
}

TEST(CallbookSession, AnUnknownNewRecordWritesItsOwnTextToFindNot) {
  // The record looked up before must not stand in FIND.NOT for the new one.
  CallbookSession b;
  b.pf.keys("E").line("K0ALL").keys("A").line("A").line("kb0ml");
  b.run();
  EXPECT_EQ(b.dir.read("FIND.NOT"), "C~KB0ML Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r  \r\n");
  EXPECT_EQ(b.row(7), "5. Name       -");
  EXPECT_EQ(b.row(9), "7. Location   -");
}

TEST(CallbookSession, CallbookKeyFillsBlanksOfTheRecordShown) {
  CallbookSession b;
  b.pf.keys("E").line("K0ALL").keys("C");
  b.run();
  EXPECT_EQ(b.row(7), "5. Name       - ANN");
  EXPECT_EQ(b.row(8), "6. Zipcode    - 12345");
  EXPECT_EQ(b.row(9), "7. Location   - SPRINGFIELD IL");
  EXPECT_EQ(b.dir.read("WP/5L.WP"), kStored);  // the fill never saves

  // Without the service at start-up, "C" changes nothing, even when a
  // service has come up since.
  TestBoard c;
  c.dir.write("WP/5L.WP", kStored);
  std::unique_ptr<FakeCallbook> late;
  HookedPlatform pf(c.files, [&] {
    late = std::make_unique<FakeCallbook>(c.dir.file("run"), 0x99);
    late->add("K0ALL", {"FRED", "SPRINGFIELD", "IL", "12345"});
  });
  pf.setEnv("XDG_RUNTIME_DIR", c.dir.file("run"));
  pf.keys("E").line("K0ALL").key(HookedPlatform::kHook).keys("C");
  runEditor(pf);
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->calls().empty());
  EXPECT_EQ(pf.screen().rowTrimmed(8), "6. Zipcode    -");
  EXPECT_EQ(pf.screen().rowTrimmed(7), "5. Name       - ANN");
  EXPECT_FALSE(c.dir.exists("FIND.NOT"));
}

TEST(CallbookSession, ServiceGoneAtALookupEndsTheEditorWithStatusOne) {
  CallbookSession b;
  HookedPlatform pf(b.files, [&] { b.service.vanish(); });
  pf.setEnv("XDG_RUNTIME_DIR", b.dir.file("run"));
  pf.keys("E").line("K0ALL").keys("5").line("Fred").key(HookedPlatform::kHook).keys("C");
  pf.keys("SS");  // never reached
  EXPECT_EQ(runEditor(pf), 1);
  EXPECT_FALSE(pf.scriptRanOut());
  EXPECT_EQ(pf.keysLeft(), 2u);
  EXPECT_EQ(pf.tones(), (std::vector<ToneEvent>{{0, 0}}));
  // Written at the cursor of the record screen (row 24, column 20), then
  // the line end scrolled it up.
  EXPECT_EQ(pf.screen().rowTrimmed(23), std::string(19, ' ') + "*** Sampai not installed");
  EXPECT_EQ(pf.screen().row(), 24);
  EXPECT_EQ(pf.screen().col(), 1);
  EXPECT_EQ(b.dir.read("WP/5L.WP"), kStored);
  EXPECT_FALSE(b.dir.exists("FIND.NOT"));
  // Only after 5 seconds of trying again.
  EXPECT_EQ(pf.waits(), std::vector<double>(20, 0.25));
}

// A platform whose waits start the service at the n-th one, as a service
// restarted by systemd comes back while the editor tries again.
class RestartingPlatform : public ScriptedPlatform {
 public:
  RestartingPlatform(Files& files, std::size_t backAt, std::function<void()> start)
      : ScriptedPlatform(files), backAt_(backAt), start_(std::move(start)) {}
  void wait(double seconds) override {
    ScriptedPlatform::wait(seconds);
    if (waits().size() == backAt_) start_();
  }

 private:
  std::size_t backAt_;
  std::function<void()> start_;
};

TEST(CallbookLookup, AServiceBackWithinFiveSecondsAnswersTheLookup) {
  struct Case {
    std::size_t backAt;  // the wait after which the service is back; 0: never
    bool answered;
  };
  for (const Case c : {Case{1, true}, Case{12, true}, Case{20, true}, Case{0, false}}) {
    SCOPED_TRACE("back after wait " + std::to_string(c.backAt));
    TestBoard b;
    std::unique_ptr<FakeCallbook> service;
    RestartingPlatform pf(b.files, c.backAt, [&] {
      service = std::make_unique<FakeCallbook>(b.dir.file("run"), 0x99);
      service->add("N0CALL", {"JOE", "SPRINGFIELD", "IL", "12345"});
    });
    pf.setEnv("XDG_RUNTIME_DIR", b.dir.file("run"));
    std::string callsign = "N0CALL", name, zip, location;
    if (c.answered) {
      EXPECT_TRUE(callbookLookup(pf, callsign, name, zip, location));
      EXPECT_EQ(name, "JOE");
      EXPECT_EQ(pf.waits().size(), c.backAt);
      EXPECT_TRUE(pf.tones().empty());
    } else {
      EXPECT_THROW(callbookLookup(pf, callsign, name, zip, location), ProgramEnd);
      EXPECT_EQ(pf.waits(), std::vector<double>(20, 0.25));
      EXPECT_EQ(pf.tones(), (std::vector<ToneEvent>{{0, 0}}));
    }
  }
}

}  // namespace
}  // namespace wp
