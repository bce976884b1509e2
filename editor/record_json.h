#pragma once
// A record as one JSON object on one line (JSON Lines), for scripts and web
// pages: the keys are the record's fields (callsign, homeBoard, lastOn,
// expires, name, zip, location), every value a string. The board's texts
// are code page 437: every byte outside ASCII is decoded from it, so the
// line is valid UTF-8; control characters are escaped by the JSON writer.

#include <string>

#include "common/wp_file_set.h"

namespace wp {

std::string recordJson(const WpRecord& record);

}  // namespace wp
