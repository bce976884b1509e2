#pragma once
// Test support: the scripted platform that keeps what the activities report
// (the lines an unattended run would print on standard output and standard
// error), for tests that read an activity's report.

#include <string>
#include <string_view>
#include <vector>

#include "testing/scripted_platform.h"

namespace wp {

class ReportingPlatform : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;
  void report(std::string_view line) override { reports.emplace_back(line); }
  void reportError(std::string_view line) override { errors.emplace_back(line); }
  std::vector<std::string> reports;
  std::vector<std::string> errors;
};

}  // namespace wp
