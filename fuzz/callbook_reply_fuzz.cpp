// The editor's reading of callbook replies: arbitrary registers and reply
// areas from a service, arbitrary callsigns.
//
// Invariants beyond "no crash": a reply is taken only when the callsign
// occurs in the upper-cased area; the name holds at most 11 bytes, the zip
// at most 6, the location (city, blank, state) at most 23, none a zero byte;
// a service that does not answer the installation check (tried again while
// it is gone) ends the program with "*** Sampai not installed" and status 1;
// the cursor stays on screen.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_text.h"
#include "editor/callbook_client.h"
#include "fuzz/fuzz_check.h"
#include "testing/scripted_platform.h"

using wp::fuzz::require;

namespace {

// A service that answers each call with the registers and area bytes the
// input gives it, keeping the area at its 600 bytes as the socket does.
class FuzzedService : public wp::ScriptedPlatform {
 public:
  FuzzedService(wp::Files& files, FuzzedDataProvider& in) : ScriptedPlatform(files), in_(in) {}
  void multiplex(wp::Registers& regs, std::string_view, std::string* reply) override {
    ++calls;
    if (in_.ConsumeBool()) regs.ax = in_.ConsumeIntegral<std::uint16_t>();
    if (reply) {
      const std::string bytes = in_.ConsumeRandomLengthString(wp::kReplyAreaSize);
      const std::size_t at = in_.ConsumeIntegralInRange<std::size_t>(0, wp::kReplyAreaSize - bytes.size());
      reply->replace(at, bytes.size(), bytes);
    }
  }
  int calls = 0;

 private:
  FuzzedDataProvider& in_;
};

void checkTexts(const std::string& name, const std::string& zip, const std::string& location) {
  require(name.size() <= 11 && name.find('\0') == std::string::npos, "a name fits its field", name);
  require(zip.size() <= 6 && zip.find('\0') == std::string::npos, "a zip fits its field", zip);
  require(location.size() <= 23 && location.find('\0') == std::string::npos, "a location fits its fields",
          location);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string callsign = in.ConsumeRandomLengthString(40);
  std::string area = in.ConsumeRandomLengthString(700);

  // The cutting of an area as it stands.
  const auto answer = wp::cutReply(area, callsign);
  std::string padded = area;
  padded.resize(wp::kReplyAreaSize, ' ');
  const bool occurs = wp::upperCaseAscii(padded).find(callsign) != std::string::npos;
  require(answer.has_value() == occurs, "a reply is taken exactly when the callsign is in the area");
  if (answer) checkTexts(answer->name, answer->zip, answer->location);

  // A whole lookup against a service that answers anything.
  wp::Files files("/nonexistent-board-directory");
  FuzzedService pf(files, in);
  pf.setEnv("SAMAPI", in.ConsumeRandomLengthString(8));
  std::string call = callsign;
  std::string name = "OLD", zip = "OLD", location = "OLD PLACE";
  try {
    const bool found = wp::callbookLookup(pf, call, name, zip, location);
    require(pf.calls >= 2, "a lookup makes the check, tried again while the service is gone, and the lookup call");
    if (found) {
      checkTexts(name, zip, location);
    } else {
      require(name.empty() && zip.empty() && location == "OLD PLACE", "not found empties name and zip only");
    }
  } catch (const wp::ProgramEnd& end) {
    require(end.status == 1, "a service gone ends the program with status 1");
    require(pf.screen().rowTrimmed(1) == "*** Sampai not installed", "a service gone is reported",
            pf.screen().rowTrimmed(1));
  }
  require(pf.screen().row() >= 1 && pf.screen().row() <= 25, "cursor on the screen");
  return 0;
}
