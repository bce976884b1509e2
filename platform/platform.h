#pragma once
// What MS-DOS gave the programs, as one narrow interface: the screen (a
// ScreenModel), the keyboard, the speaker, the clock, the environment, the
// files and the multiplex call. Two implementations: TerminalPlatform (the
// real terminal) and ScriptedPlatform (tests). Programs never call the
// operating system except through here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/multiplex/multiplex.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen_model.h"

namespace wp {

struct Date {
  int year = 2000;  // four digits
  int month = 1;
  int day = 1;
};

// Thrown by a platform to end the program at once (the keyboard script of a
// test ran out, or a terminal signal). The program's main loop lets it pass
// to its entry, which returns `status`.
struct ProgramEnd {
  int status = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  ScreenModel& screen() { return screen_; }
  Files& files() { return *files_; }

  // Draws what changed on the screen (a no-op in tests). Every wait for a
  // key draws first, so callers need not.
  virtual void present() {}

  // Waits for one key, without echo.
  virtual int waitKey() = 0;
  // Takes a waiting key without waiting; nothing when none is waiting.
  virtual std::optional<int> pollKey() = 0;
  // True when a key is waiting; the key stays waiting.
  virtual bool keyWaiting() = 0;

  // Reads a typed line with echo at the cursor: printable bytes are written
  // to the screen as typed, Backspace takes back the last one, Enter ends
  // the line (no line end is written). Keys that mean nothing are ignored.
  std::string readLine();

  // tone(hz, ticks): 18.2 ticks a second. bell(): the console bell.
  virtual void tone(int hz, int ticks) = 0;
  // True when tone() sounds a speaker and so takes its time (a program that
  // holds a lock while it beeps keeps its beeping short then).
  virtual bool tonesTakeTime() { return false; }
  virtual void bell() = 0;
  // Waits `seconds`, ended early by a waiting key (which stays waiting).
  virtual void pause(double seconds) = 0;
  // Waits `seconds` whatever the keyboard does: the pause between two tries
  // to reach a service. The default sleeps; a test's clock takes no time.
  virtual void wait(double seconds);

  // Today's date on the local clock; the default reads this machine's.
  virtual Date today();
  // An environment variable; nothing when it is not set. The default reads
  // this process's environment.
  virtual std::optional<std::string> env(std::string_view name);

  // Unattended runs. An activity reports what it did through these: on a
  // terminal (and in a scripted session) the screen is the report, so they
  // do nothing; the unattended platform writes each as one line, report()
  // to standard output and reportError() to standard error.
  virtual void report(std::string_view line) { (void)line; }
  virtual void reportError(std::string_view line) { (void)line; }
  // Seconds on a clock that only goes forward, for the time a run took
  // (0 where time is virtual).
  virtual double clockSeconds() { return 0; }

  // The multiplex interrupt (see multiplex.h). The default goes over the
  // socket under $XDG_RUNTIME_DIR as env() reports it.
  virtual void multiplex(Registers& regs, std::string_view request, std::string* reply);

 protected:
  explicit Platform(Files& files) : files_(&files) {}

 private:
  ScreenModel screen_;
  Files* files_;
};

}  // namespace wp
