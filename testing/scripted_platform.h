#pragma once
// The platform of the tests: keys and typed lines come from a script, the
// clock is virtual (pauses take no time, the date is fixed), tones and bells
// are recorded, and the screen model is open for reading. When the script
// runs out, waitKey() throws ProgramEnd, so a test can stop a program at any
// screen and look at it. The environment is the script's own (empty at
// first): nothing of the real environment leaks into a test.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace wp {

struct ToneEvent {
  int hz = 0;     // 0 marks a bell
  int ticks = 0;  // 0 for a bell
  bool operator==(const ToneEvent&) const = default;
};

class ScriptedPlatform : public Platform {
 public:
  explicit ScriptedPlatform(Files& files);

  // Script building. Keys wait from the start unless given a later arrival:
  // a key added with afterLineEnds(n) becomes visible to pollKey() and
  // keyWaiting() only once the screen has seen n line ends in all (waitKey()
  // takes it regardless: waiting lets time pass).
  ScriptedPlatform& key(int k);
  ScriptedPlatform& keys(std::string_view ks);  // one key per byte
  ScriptedPlatform& line(std::string_view text);  // the bytes, then Enter
  ScriptedPlatform& keyAfterLineEnds(int k, std::uint64_t lineEnds);

  void setDate(Date d) { date_ = d; }
  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void unsetEnv(const std::string& name) { env_.erase(name); }

  const std::vector<ToneEvent>& tones() const { return tones_; }
  const std::vector<double>& pauses() const { return pauses_; }
  // The waits asked for (Platform::wait), none of which took any time.
  const std::vector<double>& waits() const { return waits_; }
  std::size_t keysLeft() const { return script_.size(); }
  // True once waitKey() found the script empty and ended the program (the
  // ProgramEnd it threw carries status 0).
  bool scriptRanOut() const { return scriptRanOut_; }

  int waitKey() override;
  std::optional<int> pollKey() override;
  bool keyWaiting() override;
  void tone(int hz, int ticks) override;
  void bell() override;
  void pause(double seconds) override;
  void wait(double seconds) override { waits_.push_back(seconds); }
  Date today() override { return date_; }
  std::optional<std::string> env(std::string_view name) override;
  // Reaches a service only under a runtime directory the test has set with
  // setEnv("XDG_RUNTIME_DIR", ...); without one no service is installed, so
  // a test never talks to a real service of the machine.
  void multiplex(Registers& regs, std::string_view request, std::string* reply) override;

 private:
  struct Scripted {
    int key;
    std::uint64_t arrivesAfter;
  };
  std::deque<Scripted> script_;
  std::map<std::string, std::string, std::less<>> env_;
  std::vector<ToneEvent> tones_;
  std::vector<double> pauses_;
  std::vector<double> waits_;
  Date date_{1991, 9, 6};
  bool scriptRanOut_ = false;
};

}  // namespace wp
