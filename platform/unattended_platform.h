#pragma once
// The platform of an unattended run (a timer, a script, cron): no terminal.
// The activities run exactly as on the terminal, but the screen model is
// never drawn, no tone or bell sounds, pauses take no time and no key ever
// waits: pollKey() finds none, so nothing is paused or aborted. Answers an
// activity would ask for come from the options the program was started
// with, never from here: waitKey() is a fault of the caller, reported on
// standard error, and ends the program with status 1. What the run did is
// reported line by line (report() on standard output, reportError() on
// standard error), each line ended by one "\n", any line end inside it
// turned into a blank. Given the program's name, every line on standard
// error starts with it and ": ", as Unix tools' messages do.

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace wp {

class UnattendedPlatform : public Platform {
 public:
  explicit UnattendedPlatform(Files& files, std::FILE* out = stdout, std::FILE* err = stderr,
                              std::string program = {});

  int waitKey() override;
  std::optional<int> pollKey() override { return std::nullopt; }
  bool keyWaiting() override { return false; }
  void tone(int, int) override {}
  void bell() override {}
  void pause(double) override {}
  void report(std::string_view line) override;
  void reportError(std::string_view line) override;
  double clockSeconds() override;

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::string program_;
};

}  // namespace wp
