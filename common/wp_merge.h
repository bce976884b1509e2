#pragma once
// The merge rule of the White Pages exchange: what one update line
// (wp_update_line.h) makes of the record a board holds for its callsign.
// A pure judgement: the performer (the merge run) reads the record, asks
// here, and writes what the verdict says.
//
//  - No record: a new one (callsign, home BBS, last-on = the line's date,
//    and the zip, name and location the line knows).
//  - A record: its blank home BBS, zip, name and location are filled from
//    the line's known values, whatever the date. When the line's date is
//    later than the record's last-on (a record without a readable last-on
//    is older than any date), last-on becomes that date and, for a line of
//    kind U, the line's known values replace the home BBS, zip, name and
//    location. G and I never overwrite a value that is there. The expiry
//    date is never touched.
//  - A line that changes nothing is already known.
//
// Applying a line again after it changes nothing: every value it knows is
// then there and last-on is at least its date.

#include <optional>
#include <string>

#include "common/wp_file_set.h"
#include "common/wp_update_line.h"

namespace wp {

struct MergeVerdict {
  enum class Kind { Add, Change, Known };
  Kind kind = Kind::Known;
  WpRecord record;  // Add, Change: the record to store
};

MergeVerdict mergeUpdate(const std::optional<WpRecord>& onBoard, const UpdateLine& line);

}  // namespace wp
