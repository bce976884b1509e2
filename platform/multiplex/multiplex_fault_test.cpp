// The multiplex client and service with their system calls failing in turn
// through the fault seam: the client always comes back with a clear outcome
// (the right answer, or everything as it came in, which reads as "not
// installed"), never a wrong answer; the service goes on serving others; a
// service that cannot open leaves no socket file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex.h"
#include "platform/multiplex/multiplex_service.h"
#include "testing/fault_sweep.h"
#include "testing/step_faults.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

// Answers the installation check, and a lookup with the block's first 40
// bytes at offset 0 of the area.
void answer(Registers& regs, std::string_view request, std::string& area) {
  regs.ax = 0x9901;
  if (!request.empty()) area.replace(0, std::min<std::size_t>(request.size(), 40), request.substr(0, 40));
}

std::string block(const std::string& callsign) { return "\x04?" + callsign + std::string(500, ' '); }

enum class Outcome { answered, unchanged, wrong };

Outcome lookup(const std::string& runtimeDir, const std::string& callsign, SystemFaults* clientFaults = nullptr) {
  Registers regs;
  regs.ax = 0x9901;
  regs.bx = 7;
  std::string area(kReplyAreaSize, '.');
  const std::string request = block(callsign);
  multiplexCall(runtimeDir, regs, request, &area, kMultiplexAnswerWaitMs, clientFaults);
  if (area == std::string(kReplyAreaSize, '.') && regs.ax == 0x9901) return Outcome::unchanged;
  if (regs.ax == 0x9901 && area.substr(0, 40) == request.substr(0, 40)) return Outcome::answered;
  return Outcome::wrong;
}

class Serving {
 public:
  // The request's time limit is generous: on a machine with every core
  // busy a client may come to send its request late, and no outcome here
  // may depend on how late.
  Serving(const std::string& runtimeDir, SystemFaults* faults)
      : service_(runtimeDir, 0x99, answer, generousLimits(), faults), thread_([this] { service_.serve(); }) {}
  ~Serving() {
    service_.stop();
    thread_.join();
  }

 private:
  static MultiplexService::Limits generousLimits() {
    MultiplexService::Limits limits;
    limits.requestTimeoutMs = 120000;
    return limits;
  }
  MultiplexService service_;
  std::thread thread_;
};

constexpr auto kBound = std::chrono::seconds(30);

TEST(MultiplexFaults, EveryStepOfTheClientFailingInTurnGivesAClearOutcome) {
  TempDir rt;
  Serving service(rt.path(), nullptr);
  StepFaults faults;
  ASSERT_EQ(lookup(rt.path(), "K1ABC", &faults), Outcome::answered);
  const std::vector<std::string> steps = faults.names();
  for (const char* needed : {"lstat", "socket", "connect", "getsockopt", "send", "recv"})
    EXPECT_NE(std::find(steps.begin(), steps.end(), needed), steps.end()) << needed;

  for (const int e : {EIO, EACCES, EINTR, EAGAIN}) {
    for (const std::string& step : steps) {
      SCOPED_TRACE(step + " failing with " + std::to_string(e));
      faults.failNext(step, e);
      const Outcome outcome = lookup(rt.path(), "K2XYZ", &faults);
      EXPECT_NE(outcome, Outcome::wrong);
      // A hard failure of any step of the call is "not installed"; a call
      // interrupted or told to wait tries again within its time.
      if (faults.struck() && e != EINTR && e != EAGAIN) {
        EXPECT_EQ(outcome, Outcome::unchanged);
      }
      faults.failNext("", 0);
      EXPECT_EQ(lookup(rt.path(), "K3DEF"), Outcome::answered) << "the service goes on";
    }
  }
}

TEST(MultiplexFaults, EveryStepOfTheServiceFailingInTurnKeepsItServingOthers) {
  TempDir rt;
  StepFaults faults;
  Serving service(rt.path(), &faults);
  // Each fault is armed only once the service is back at its poll with
  // everything of the call before done, so it strikes a step of the next
  // call (or, for poll itself, the loop's wait during it), never a step
  // left over from the call before.
  const auto armWhenIdle = [&](const std::string& step, int e) {
    ASSERT_TRUE(faults.waitLastStep("poll", kBound));
    faults.failNext(step, e);
  };
  ASSERT_EQ(lookup(rt.path(), "K1ABC"), Outcome::answered);
  ASSERT_TRUE(faults.waitLastStep("poll", kBound));
  faults.forgetNames();
  ASSERT_EQ(lookup(rt.path(), "K1ABC"), Outcome::answered);
  ASSERT_TRUE(faults.waitLastStep("poll", kBound));
  const std::vector<std::string> steps = faults.names();
  for (const char* needed : {"poll", "accept4", "getsockopt", "recv", "send"})
    EXPECT_NE(std::find(steps.begin(), steps.end(), needed), steps.end()) << needed;

  for (const int e : {EIO, ENOMEM, EMFILE, EINTR}) {
    for (const std::string& step : steps) {
      SCOPED_TRACE(step + " failing with " + std::to_string(e));
      armWhenIdle(step, e);
      const Outcome outcome = lookup(rt.path(), "K2XYZ");
      EXPECT_TRUE(faults.waitStruck(kBound));
      EXPECT_NE(outcome, Outcome::wrong);
      // A step of this call's connection that fails hard costs it its
      // answer; an interrupted one is tried again, and a failing poll or
      // accept only delays the call.
      if (step != "poll" && step != "accept4" && e != EINTR) {
        EXPECT_EQ(outcome, Outcome::unchanged);
      }
      // Another client, and the same one again, are served.
      EXPECT_EQ(lookup(rt.path(), "K3DEF"), Outcome::answered);
    }
  }
}

TEST(MultiplexFaults, AServiceThatCannotOpenSaysSoAndLeavesNoSocketInTheWay) {
  TempDir rt;
  const std::string path = multiplexSocketPath(rt.path(), 0x99);
  FaultPlan faults;
  int goingAway = 0;
  const std::uint64_t steps = sweepFaults(
      faults, EACCES, [&] { fs::remove(path); },
      [&] { MultiplexService service(rt.path(), 0x99, answer, {}, &faults); },
      [&](const FaultRun& run) {
        SCOPED_TRACE("step " + std::to_string(run.step) + " of " + std::to_string(run.steps));
        EXPECT_TRUE(run.struck);
        if (run.escaped == 0) {
          // The fault struck as the service went away, where it cannot tell
          // the socket file is still its own: a file left then refuses
          // connections, and the next service takes its place.
          ++goingAway;
          Serving next(rt.path(), nullptr);
          EXPECT_EQ(lookup(rt.path(), "K1ABC"), Outcome::answered);
          return;
        }
        EXPECT_EQ(run.escaped, err::kPermissionDenied);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "a socket file was left behind";
      });
  EXPECT_GE(steps, 7u);  // directory, stale socket, pipe, socket, bind, its inode, listen
  EXPECT_EQ(goingAway, 1);
}

}  // namespace
}  // namespace wp
