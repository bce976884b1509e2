#include "editor/callbook_client.h"

#include "common/byte_text.h"
#include "common/callbook_protocol.h"

namespace wp {

namespace {
bool installedAnswer(std::uint16_t ax) { return (ax & 0xFF) == kCallbookInstalled && (ax >> 8) != 0; }

bool installationCheck(Platform& pf, std::uint8_t id) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8 | kCallbookInstallationCheck);
  pf.multiplex(regs, {}, nullptr);
  return installedAnswer(regs.ax);
}

// A service restarted (by systemd, say) is back within moments: one found
// gone is tried again every kCallbookRetryEvery seconds, for
// kCallbookRetrySeconds of waiting in all, before it counts as gone.
bool reachCallbook(Platform& pf, std::uint8_t id) {
  for (double waited = 0;; waited += kCallbookRetryEvery) {
    if (installationCheck(pf, id)) return true;
    if (waited >= kCallbookRetrySeconds) return false;
    pf.wait(kCallbookRetryEvery);
  }
}
}  // namespace

std::uint8_t samapiIdentifier(Platform& pf) { return callbookIdFromSamapi(pf.env("SAMAPI")); }

bool probeCallbook(Platform& pf) { return installationCheck(pf, samapiIdentifier(pf)); }

std::optional<CallbookAnswer> cutReply(std::string area, std::string_view callsign) {
  area.resize(kReplyAreaSize, ' ');
  area = upperCaseAscii(area);
  if (area.find(callsign) == std::string::npos) return std::nullopt;
  CallbookAnswer answer;
  answer.name = replyFieldText(area, kReplyName);
  answer.zip = replyFieldText(area, kReplyZip);
  answer.location = replyFieldText(area, kReplyCity) + " " + replyFieldText(area, kReplyState);
  return answer;
}

bool callbookLookup(Platform& pf, std::string& callsign, std::string& name, std::string& zip,
                    std::string& location) {
  callsign = normaliseCallsign(callsign);
  name.clear();
  zip.clear();
  const std::uint8_t id = samapiIdentifier(pf);
  if (!reachCallbook(pf, id)) {
    pf.bell();
    pf.screen().print("*** Sampai not installed");
    pf.reportError("*** Sampai not installed");
    // A failure: a script or a timer that started the editor sees it.
    throw ProgramEnd{1};
  }
  const std::string request = callbookRequest(callsign);
  std::string reply(kReplyAreaSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>((id << 8) | kCallbookLookup);
  pf.multiplex(regs, request, &reply);
  std::optional<CallbookAnswer> answer = cutReply(std::move(reply), callsign);
  if (!answer) return false;
  name = std::move(answer->name);
  zip = std::move(answer->zip);
  location = std::move(answer->location);
  return true;
}

}  // namespace wp
