#pragma once
// The White Pages queries of the network, answered from the board's files
// without writing anything:
//  - `varnel --list` with --call, --at, --area, --zip: every record of the
//    set that the selection takes (wp_query.h), one line each, or one JSON
//    object each (--json);
//  - `varnel --answer-queries FILE`: the body of a query message to the
//    board's WP server; each "CALL QTH?" line gets one answer line, the
//    record as --list prints it or "CALL not on file", for at most
//    kQueriesAnswered queries of a message, then one line saying the rest
//    were not answered. Other lines are passed over.
// Each line goes to the platform's report lines. A missing White Pages
// file is not created.

#include <string>

#include "common/parms.h"
#include "common/wp_query.h"
#include "platform/platform.h"
#include "platform/text/bounded_lines.h"

namespace wp {

inline constexpr int kQueriesAnswered = 100;

// The count of records listed.
long long listRecords(Platform& pf, const ParmsConfig& parms, const RecordSelection& selection, bool json);

// The count of queries answered.
int answerQueries(Platform& pf, const ParmsConfig& parms, ByteSource& message);

// The record of a callsign as a lookup finds it (its file by the naming
// rule, "C~" + callsign + " " in it), without creating a missing file.
std::optional<WpRecord> findOnBoard(Files& files, const ParmsConfig& parms, const std::string& callsign);

}  // namespace wp
