// Interim: no service is ever reached, so every call comes back unchanged
// ("not installed"). Replaced by the socket client.
#include "platform/multiplex.h"

namespace wp {

std::string multiplexSocketDir(std::string_view) { return {}; }
std::string multiplexSocketPath(std::string_view, std::uint8_t) { return {}; }
void multiplexCall(std::string_view, Registers&, std::string_view, std::string*, int) {}

}  // namespace wp
