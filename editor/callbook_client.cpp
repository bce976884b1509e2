#include "editor/callbook_client.h"

#include "common/byte_text.h"

namespace wp {

namespace {
constexpr std::uint8_t kDefaultIdentifier = 0x99;

// Offsets and lengths of the fields the editor takes from the reply area.
struct Field {
  std::size_t offset;
  std::size_t length;
};
constexpr Field kName{70, 12};
constexpr Field kCity{120, 21};
constexpr Field kState{141, 3};
constexpr Field kZip{144, 7};

std::string cutField(const std::string& area, Field f) {
  std::string_view bytes = std::string_view(area).substr(f.offset, f.length);
  std::size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos) return {};
  return std::string(bytes.substr(0, zero));
}

bool installedAnswer(std::uint16_t ax) { return (ax & 0xFF) == 0x01 && (ax >> 8) != 0; }

bool installationCheck(Platform& pf, std::uint8_t id) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8);
  pf.multiplex(regs, {}, nullptr);
  return installedAnswer(regs.ax);
}
}  // namespace

std::uint8_t samapiIdentifier(std::optional<std::string_view> samapi) {
  const long long n = roundHalfEven(leadingNumber(samapi.value_or(std::string_view{})));
  if (n >= 1 && n <= 255) return static_cast<std::uint8_t>(n);
  return kDefaultIdentifier;
}

std::uint8_t samapiIdentifier(Platform& pf) {
  std::optional<std::string> value = pf.env("SAMAPI");
  if (!value) return samapiIdentifier(std::nullopt);
  return samapiIdentifier(std::string_view(*value));
}

bool probeCallbook(Platform& pf) { return installationCheck(pf, samapiIdentifier(pf)); }

std::string callbookRequest(std::string_view callsign) {
  std::string block;
  block.reserve(507 + callsign.size());
  block.push_back('\x04');
  block.append(4, '\0');
  block.push_back('?');
  block.append(callsign);
  block.append(500, ' ');
  block.push_back('\0');
  return block;
}

std::optional<CallbookAnswer> cutReply(std::string area, std::string_view callsign) {
  area.resize(kReplyAreaSize, ' ');
  area = upperCaseAscii(area);
  if (area.find(callsign) == std::string::npos) return std::nullopt;
  CallbookAnswer answer;
  answer.name = cutField(area, kName);
  answer.zip = cutField(area, kZip);
  answer.location = cutField(area, kCity) + " " + cutField(area, kState);
  return answer;
}

bool callbookLookup(Platform& pf, std::string& callsign, std::string& name, std::string& zip,
                    std::string& location) {
  callsign = normaliseCallsign(callsign);
  name.clear();
  zip.clear();
  const std::uint8_t id = samapiIdentifier(pf);
  if (!installationCheck(pf, id)) {
    pf.bell();
    pf.screen().print("*** Sampai not installed");
    throw ProgramEnd{0};
  }
  const std::string request = callbookRequest(callsign);
  std::string reply(kReplyAreaSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>((id << 8) | 0x01);
  pf.multiplex(regs, request, &reply);
  std::optional<CallbookAnswer> answer = cutReply(std::move(reply), callsign);
  if (!answer) return false;
  name = std::move(answer->name);
  zip = std::move(answer->zip);
  location = std::move(answer->location);
  return true;
}

}  // namespace wp
