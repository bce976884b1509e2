// The callbook's answers and the editor's side of the call together over a
// real socket: the request block and reply area as the editor builds and
// reads them, the service's table and answers as callbookd runs them.
#include "callbook/callbook_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "callbook/callbook_table.h"
#include "callbook/service_id.h"
#include "platform/multiplex_service.h"
#include "platform/temp_dir.h"

namespace wp {
namespace {

std::string enLine(const std::string& call, const std::string& first, const std::string& city,
                   const std::string& state, const std::string& zip) {
  return "EN|1|||" + call + "|L|L1|X|" + first + "|Q|DOE|||||1 MAIN ST|" + city + "|" + state +
         "|" + zip + "||||0001|I||||||\n";
}

const std::string kCallbook =
    enLine("N0CALL", "John", "Springfield", "il", "627011234") +
    enLine("K1LONG", "BARTHOLOMEWJR", "SOUTH SAN FRANCISCO BAY", "CA", "94080") +
    enLine("W1AW", "", "NEWINGTON", "CT", "06111") +
    enLine("K2NOZ", "ANN", "", "", "");

// What the editor sends and how it reads the answer: the request block
// 04h, four 00h, "?", the callsign, 500 blanks, 00h; 600 blanks as the
// reply area; the area upper-cased and searched for the callsign; each
// field up to its first zero byte inside its length (name 70/12, city
// 120/21, state 141/3, zip 144/7), the location being city, blank, state.
struct EditorReading {
  std::string name, zip, location;
};

struct Call {
  Registers regs;
  std::string area;
};

Call lookupCall(const std::string& xdg, std::uint8_t id, const std::string& callsign) {
  std::string block("\x04\0\0\0\0?", 6);
  block += callsign;
  block.append(500, ' ');
  block += '\0';
  Call c;
  c.regs.ax = static_cast<std::uint16_t>(id << 8 | 0x01);
  c.area.assign(kReplyAreaSize, ' ');
  multiplexCall(xdg, c.regs, block, &c.area);
  return c;
}

std::optional<EditorReading> editorReads(std::string area, const std::string& callsign) {
  for (char& ch : area)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (area.find(callsign) == std::string::npos) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t len) {
    const std::string f = area.substr(at, len);
    const std::size_t zero = f.find('\0');
    return zero == std::string::npos ? std::string() : f.substr(0, zero);
  };
  return EditorReading{field(70, 12), field(144, 7), field(120, 21) + " " + field(141, 3)};
}

class CallbookService : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kId = 0x63;
  CallbookService()
      : table_(CallbookTable::fromLines(kCallbook)),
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
  struct Case {
    const char* what;
    std::string sent;       // the callsign as it goes into the request block
    std::string normalised; // what the editor searches for
    std::optional<EditorReading> expected;
  };
  const Case cases[] = {
      {"found, nine-digit zip gives five", "N0CALL", "N0CALL",
       EditorReading{"JOHN", "62701", "SPRINGFIELD IL"}},
      {"lower case request", "n0call", "N0CALL", EditorReading{"JOHN", "62701", "SPRINGFIELD IL"}},
      {"long name cut to 11, long city to 20", "K1LONG", "K1LONG",
       EditorReading{"BARTHOLOMEW", "94080", "SOUTH SAN FRANCISCO CA"}},
      {"a club without first name", "W1AW", "W1AW", EditorReading{"", "06111", "NEWINGTON CT"}},
      {"empty city, state and zip", "K2NOZ", "K2NOZ", EditorReading{"ANN", "", " "}},
      {"unknown", "K9NONE", "K9NONE", std::nullopt},
      {"a prefix of a known one is unknown", "N0CAL", "N0CAL", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Call call = lookupCall(xdg(), kId, c.sent);
    ASSERT_EQ(call.area.size(), kReplyAreaSize);
    const auto got = editorReads(call.area, c.normalised);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!c.expected) {
      EXPECT_EQ(call.area, std::string(kReplyAreaSize, ' '));  // area left as it came
      continue;
    }
    EXPECT_EQ(got->name, c.expected->name);
    EXPECT_EQ(got->zip, c.expected->zip);
    EXPECT_EQ(got->location, c.expected->location);
    EXPECT_EQ(call.area.substr(1, c.normalised.size()), c.normalised);  // callsign at offset 1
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
  EXPECT_TRUE(editorReads(area, "W1AW"));
}

TEST_F(CallbookService, TwoClientsAtOnce) {
  std::vector<int> good(2, 0);
  std::thread a([&] {
    for (int i = 0; i < 200; ++i) {
      const auto r = editorReads(lookupCall(xdg(), kId, "N0CALL").area, "N0CALL");
      good[0] += r && r->name == "JOHN";
    }
  });
  std::thread b([&] {
    for (int i = 0; i < 200; ++i) {
      const auto r = editorReads(lookupCall(xdg(), kId, "w1aw").area, "W1AW");
      good[1] += r && r->location == "NEWINGTON CT";
    }
  });
  a.join();
  b.join();
  EXPECT_EQ(good[0], 200);
  EXPECT_EQ(good[1], 200);
}

TEST(CallbookId, SamapiRuleAndOption) {
  EXPECT_EQ(callbookIdFromSamapi(std::nullopt), 0x99);
  for (const char* none : {"", "0", "-5", "ABC", "256", "1000", "0.4"})
    EXPECT_EQ(callbookIdFromSamapi(none), 0x99) << none;
  EXPECT_EQ(callbookIdFromSamapi("153"), 0x99);
  EXPECT_EQ(callbookIdFromSamapi(" 9"), 0x09);
  EXPECT_EQ(callbookIdFromSamapi("200"), 0xC8);
  EXPECT_EQ(callbookIdFromSamapi("2.5"), 0x02);   // half to even
  EXPECT_EQ(callbookIdFromSamapi("3.5x"), 0x04);
  EXPECT_EQ(callbookIdFromSamapi("255"), 0xFF);

  EXPECT_EQ(parseCallbookIdOption("99"), 99);
  EXPECT_EQ(parseCallbookIdOption("0x63"), 0x63);
  EXPECT_EQ(parseCallbookIdOption("C8h"), 0xC8);
  for (const char* bad : {"", "0", "256", "0x100", "x", "12a", "-1", "0x", "h"})
    EXPECT_FALSE(parseCallbookIdOption(bad)) << bad;
}

}  // namespace
}  // namespace wp
