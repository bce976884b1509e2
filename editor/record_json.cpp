/*
 * Writes a record as one line of JSON; each field passes through utf8Of first, because dump()
 * throws on bytes that are not valid UTF-8.
 */
#include "editor/record_json.h"

#include <nlohmann/json.hpp>

#include "platform/text/cp437.h"

namespace wp {

namespace {

std::string utf8Of(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 128) out += c;
    else out += cp437ToUtf8(b);
  }
  return out;
}

}  // namespace

std::string recordJson(const WpRecord& r) {
  // The ordered type keeps the keys as inserted; nlohmann::json would sort them.
  nlohmann::ordered_json j;
  j["callsign"] = utf8Of(r.callsign);
  j["homeBoard"] = utf8Of(r.homeBoard);
  j["lastOn"] = utf8Of(r.lastOn);
  j["expires"] = utf8Of(r.expires);
  j["name"] = utf8Of(r.name);
  j["zip"] = utf8Of(r.zip);
  j["location"] = utf8Of(r.location);
  return j.dump();
}

}  // namespace wp
