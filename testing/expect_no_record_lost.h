#pragma once
// Test support: the "no record lost" check of a test (see record_fate.h).
// Fails the test once for each record of `before` that is neither in
// `after` nor in `rejects`; returns how many records are in `rejects`.

#include <gtest/gtest.h>

#include <string_view>

#include "testing/record_fate.h"

namespace wp {

inline int expectNoRecordLost(std::string_view file, std::string_view before, std::string_view after,
                              std::string_view rejects) {
  const RecordFate fate = fateOfRecords(before, after, rejects);
  for (const std::string& line : fate.lost) ADD_FAILURE() << file << ": record lost: " << line;
  return fate.rejected;
}

}  // namespace wp
