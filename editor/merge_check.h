#pragma once
// Whether the check pass would keep a record a merge is about to store: the
// pass's own judgement (pass_judgement.h) of the record's line, as the
// plain check pass judges it when nothing is asked and nothing is filled.
// A bare home BBS is completed as the pass completes it (the board's
// lookup file, through `completeHome`); the completed record is the one to
// store, as the pass would store its repair.

#include <functional>
#include <optional>
#include <string>

#include "common/wp_file_set.h"

namespace wp {

// A bare home BBS callsign's completion, or the callsign as it was.
using HomeCompletion = std::function<std::string(const std::string& bareHome)>;

// Nothing when the pass would keep the record (its home BBS completed in
// place); otherwise why it would reject it.
std::optional<std::string> checkPassRejection(WpRecord& record, const HomeCompletion& completeHome);

}  // namespace wp
