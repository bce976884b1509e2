#pragma once
// Test support: a scripted platform (scripted_platform.h) that keeps the
// lines an unattended activity reports, standard output's and standard
// error's apart.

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
