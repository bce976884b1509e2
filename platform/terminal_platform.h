#pragma once
// The platform on a real POSIX terminal: draws the ScreenModel with the
// terminal renderer, reads keys in raw mode, sounds tones on a Linux virtual
// console when allowed (silently elsewhere), uses the real clock and
// environment. The terminal is restored when the object goes, on exit, and
// on SIGINT, SIGTERM and SIGHUP. A terminal smaller than 80x25 gets a clear
// message until it is made large enough.

#include <memory>

#include "platform/platform.h"

namespace wp {

class TerminalPlatform : public Platform {
 public:
  // Takes over standard input and output, which must be a terminal; on
  // failure prints why to standard error and throws ProgramEnd{1}.
  explicit TerminalPlatform(Files& files);
  ~TerminalPlatform() override;

  void present() override;
  int waitKey() override;
  std::optional<int> pollKey() override;
  bool keyWaiting() override;
  void tone(int hz, int ticks) override;
  bool tonesTakeTime() override;
  void bell() override;
  void pause(double seconds) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wp
