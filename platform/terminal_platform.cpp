#include "platform/terminal_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#if defined(__linux__)
#include <linux/kd.h>
#endif

#include "platform/text/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_entry.h"
#include "platform/terminal/terminal_renderer.h"

namespace wp {
namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeTimeoutMs = 100;
// While output runs without a wait for a key (a listing polling the
// keyboard), the screen is drawn at most this often.
constexpr int kPollPresentMs = 30;
// The PC speaker's timer clock, divided by the frequency for KIOCSOUND.
constexpr long kSpeakerClock = 1193180;

// What the signal handlers need, kept outside the object so that they can
// reach it without locks. Only one TerminalPlatform exists at a time.
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gSpeakerOn = 0;
int gInFd = 0;
int gOutFd = 1;
int gWakeFd = -1;
struct termios gSaved;
// What the signal handlers write to hand the terminal back, made from the
// terminal's entry before any handler is set (renderer.resetFromAnywhere).
char gReset[256];
std::size_t gResetLength = 0;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

void writeAll(int fd, const std::string& s) { writeAll(fd, s.data(), s.size()); }

// Sets the terminal's settings, again when a signal interrupts the wait for
// pending output. Async-signal-safe.
bool setTerminal(const struct termios& t) {
  for (;;) {
    if (::tcsetattr(gInFd, TCSADRAIN, &t) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// What raw mode changes: no echo, no line editing, no flow control, no
// output processing, 8-bit characters, one byte per read. ISIG stays, so
// Ctrl-C still interrupts.
constexpr tcflag_t kRawOffInput = IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT;
constexpr tcflag_t kRawOffOutput = OPOST;
constexpr tcflag_t kRawOffLocal = ECHO | ICANON | IEXTEN;

struct termios rawOf(const struct termios& saved) {
  struct termios raw = saved;
  raw.c_iflag &= ~kRawOffInput;
  raw.c_oflag &= ~kRawOffOutput;
  raw.c_lflag &= ~kRawOffLocal;
  raw.c_lflag |= ISIG;
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Ctrl-Z is an ordinary key, as it was on DOS, rather than a stop that
  // would leave the terminal raw behind a suspended program.
#ifdef VSUSP
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#endif
  return raw;
}

// Puts the terminal in raw mode; false (errno set, 0 when the call itself
// succeeded) when it is not in raw mode afterwards. tcsetattr succeeds when
// any one of the changes could be made, so the settings are read back.
bool enterRawMode(const struct termios& raw) {
  if (!setTerminal(raw)) return false;
  struct termios now{};
  if (::tcgetattr(gInFd, &now) != 0) return false;
  bool taken = (now.c_iflag & kRawOffInput) == 0 && (now.c_oflag & kRawOffOutput) == 0 &&
               (now.c_lflag & (kRawOffLocal | ISIG)) == ISIG && (now.c_cflag & CSIZE) == CS8 &&
               now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0;
  if (!taken) errno = 0;
  return taken;
}

// Async-signal-safe: only write(), ioctl() and tcsetattr().
void restoreFromSignal() {
  if (!gActive) return;
  gActive = 0;
#if defined(__linux__)
  if (gSpeakerOn) ::ioctl(gOutFd, KIOCSOUND, 0);
#endif
  // CAN ends any escape sequence cut off by the signal; then default
  // colours, whole-screen scrolling, the cursor below the prompt row.
  writeAll(gOutFd, gReset, gResetLength);
  if (!setTerminal(gSaved)) {
    static const char kNotRestored[] =
        "The terminal settings could not be restored; \"stty sane\" restores them.\n";
    writeAll(STDERR_FILENO, kNotRestored, sizeof kNotRestored - 1);
  }
}

extern "C" void onEndSignal(int sig) {
  restoreFromSignal();
  ::_exit(128 + sig);
}

extern "C" void onCrashSignal(int sig) {
  restoreFromSignal();
  ::raise(sig);  // the handler was reset: the default action follows
}

extern "C" void onWinch(int) {
  int saved = errno;
  if (gWakeFd >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t w = ::write(gWakeFd, &c, 1);
  }
  errno = saved;
}

bool terminalSize(int fd, int& rows, int& cols) {
  struct winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), asked of the C library. The program itself stays in the "C"
// locale: its texts are bytes of code page 437, which no other locale's
// rules may touch.
bool localeWantsUtf8() {
  const char* named = ::setlocale(LC_CTYPE, "");
  const bool utf8 = named != nullptr && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  ::setlocale(LC_CTYPE, "C");
  return utf8;
}

// The terminal's codes from its entry (TERM); a terminal that cannot show
// the screens ends the program with why, before anything is sent to it.
TerminalCodes terminalCodesOrEnd() {
  const TerminalEntry entry = readTerminalEntry(std::getenv("TERM"));
  if (!entry.codes) {
    std::fprintf(stderr, "%s.\n", entry.why.c_str());
    throw ProgramEnd{1};
  }
  return *entry.codes;
}

}  // namespace

struct TerminalPlatform::Impl {
  Impl(ScreenModel& model, bool utf8, TerminalCodes codes)
      : model(model), renderer(utf8, std::move(codes)), decoder(utf8), utf8(utf8) {}

  ScreenModel& model;
  TerminalRenderer renderer;
  KeyDecoder decoder;
  bool utf8;
  int wakeRead = -1;
  int wakeWrite = -1;
  bool speaker = false;
  bool tooSmall = false;
  int rows = 0, cols = 0;
  bool shut = false;
  Clock::time_point lastPresent{};
  Clock::time_point pendingSince{};
  struct sigaction oldActions[NSIG];
  std::terminate_handler oldTerminate = nullptr;

  void present();
  void presentIfDue();
  void checkSize();
  void showTooSmall();
  enum class Input { kBytes, kWake, kTimeout };
  Input readInput(int timeoutMs);
  void finishEscapeIfDue();
  bool keyReady() { return !tooSmall && decoder.hasKey(); }
  int msUntilEscapeDue() const;
  void shutdown();

  // The steps of taking over the terminal, in the order the constructor
  // takes them; each prints why it fails to standard error and throws
  // ProgramEnd{1}.
  static void claimTerminal();
  void openWakePipe();
  void catchSignals();
  void enterRawModeOrEnd();
  void startRunning();

  // The one running terminal, for the exit and terminate hooks.
  static Impl* current;
  static void atExit() {
    if (current) current->shutdown();
  }
  static void onTerminate() {
    std::terminate_handler next = current ? current->oldTerminate : nullptr;
    if (current) current->shutdown();
    if (next) next();
    std::abort();
  }
};

TerminalPlatform::Impl* TerminalPlatform::Impl::current = nullptr;

void TerminalPlatform::Impl::checkSize() {
  int r = 0, c = 0;
  if (!terminalSize(gOutFd, r, c)) {
    r = ScreenModel::kRows;  // size unknown: assume it fits
    c = ScreenModel::kCols;
  }
  bool small = r < ScreenModel::kRows || c < ScreenModel::kCols;
  bool changed = r != rows || c != cols;
  rows = r;
  cols = c;
  if (small) {
    if (changed || !tooSmall) showTooSmall();
    tooSmall = true;
    return;
  }
  if (changed || tooSmall) {
    // A resize may reflow the terminal and resets its scroll region: draw
    // everything anew.
    writeAll(gOutFd, renderer.begin());
    tooSmall = false;
    writeAll(gOutFd, renderer.render(model));
    lastPresent = Clock::now();
  }
}

void TerminalPlatform::Impl::showTooSmall() {
  std::string s = renderer.plainScreen();
  s += "This program needs a terminal of 80 columns by 25 rows;\r\n";
  s += "this one has " + std::to_string(cols) + " columns and " + std::to_string(rows) +
       " rows.\r\nPlease make it larger (Ctrl-C ends the program).\r\n";
  writeAll(gOutFd, s);
}

void TerminalPlatform::Impl::present() {
  if (tooSmall) return;
  std::string bytes = renderer.render(model);
  if (!bytes.empty()) writeAll(gOutFd, bytes);
  lastPresent = Clock::now();
}

void TerminalPlatform::Impl::presentIfDue() {
  if (Clock::now() - lastPresent >= std::chrono::milliseconds(kPollPresentMs)) present();
}

int TerminalPlatform::Impl::msUntilEscapeDue() const {
  auto due = pendingSince + std::chrono::milliseconds(kEscapeTimeoutMs);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void TerminalPlatform::Impl::finishEscapeIfDue() {
  if (decoder.pending() && msUntilEscapeDue() == 0) decoder.timeout();
}

// Waits up to timeoutMs (-1: no limit) for terminal input or a resize.
// Bytes read go to the key decoder; while the terminal is too small to show
// the screen, typed keys are dropped, since the operator cannot see what
// they would answer.
TerminalPlatform::Impl::Input TerminalPlatform::Impl::readInput(int timeoutMs) {
  struct pollfd fds[2] = {{gInFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs);
  if (n < 0) return errno == EINTR ? Input::kWake : Input::kTimeout;
  if (n == 0) return Input::kTimeout;
  if (fds[1].revents & POLLIN) {
    char buf[64];
    while (::read(wakeRead, buf, sizeof buf) > 0) {
    }
    checkSize();
    return Input::kWake;
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[256];
    ssize_t r = ::read(gInFd, buf, sizeof buf);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return Input::kWake;
    if (r <= 0) {
      // The terminal hung up: end as SIGHUP would.
      shutdown();
      throw ProgramEnd{128 + SIGHUP};
    }
    bool wasPending = decoder.pending();
    decoder.feed(std::string_view(buf, static_cast<std::size_t>(r)));
    if (decoder.pending() && !wasPending) pendingSince = Clock::now();
    if (tooSmall) {
      while (decoder.take()) {
      }
    }
    return Input::kBytes;
  }
  return Input::kTimeout;
}

void TerminalPlatform::Impl::shutdown() {
  if (shut) return;
  shut = true;
  if (gActive) {
    std::string s;
    if (tooSmall) {
      // The screen could not be shown: leave its text as plain lines.
      s = renderer.plainScreen();
      int first = 0, last = 0;
      for (int r = 1; r <= ScreenModel::kRows; ++r) {
        if (!model.rowTrimmed(r).empty()) {
          if (!first) first = r;
          last = r;
        }
      }
      for (int r = first; first && r <= last; ++r) {
        for (unsigned char ch : model.rowTrimmed(r))
          s += utf8 ? std::string(cp437ToUtf8(ch)) : std::string(1, cp437ToAscii(ch));
        s += "\r\n";
      }
    } else {
      s = renderer.end(model);
    }
    writeAll(gOutFd, s);
    if (!setTerminal(gSaved)) {
      std::fprintf(stderr,
                   "The terminal settings could not be restored (%s); \"stty sane\" restores them.\n",
                   std::strerror(errno));
    }
    gActive = 0;
  }
  for (int sig : kEndSignals) ::sigaction(sig, &oldActions[sig], nullptr);
  for (int sig : kCrashSignals) ::sigaction(sig, &oldActions[sig], nullptr);
  ::sigaction(SIGWINCH, &oldActions[SIGWINCH], nullptr);
  ::sigaction(SIGXFSZ, &oldActions[SIGXFSZ], nullptr);
  gWakeFd = -1;
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
  if (oldTerminate) std::set_terminate(oldTerminate);
  if (current == this) current = nullptr;
}

// Refuses a second terminal platform and anything but a terminal on
// standard input and output, and keeps the terminal's settings to restore.
void TerminalPlatform::Impl::claimTerminal() {
  if (current) {
    std::fputs("only one terminal platform can run at a time\n", stderr);
    throw ProgramEnd{1};
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    // An unattended start's message, so it names the program as such
    // messages do.
    std::fprintf(stderr, "%s: This program runs on a terminal: standard input and output must be one.\n",
                 program_invocation_short_name);
    throw ProgramEnd{1};
  }
  gInFd = STDIN_FILENO;
  gOutFd = STDOUT_FILENO;
  if (::tcgetattr(gInFd, &gSaved) != 0) {
    std::fprintf(stderr, "Cannot read the terminal settings: %s\n", std::strerror(errno));
    throw ProgramEnd{1};
  }
}

// The pipe by which a signal handler wakes a wait for input.
void TerminalPlatform::Impl::openWakePipe() {
  int p[2];
  if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::fprintf(stderr, "Cannot set up the terminal: %s\n", std::strerror(errno));
    throw ProgramEnd{1};
  }
  wakeRead = p[0];
  wakeWrite = p[1];
  gWakeFd = p[1];
}

// The end signals restore the terminal and end the program, a crash
// restores it and crashes on, a resize wakes the wait; the old actions are
// kept for shutdown().
void TerminalPlatform::Impl::catchSignals() {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_handler = onEndSignal;
  for (int sig : kEndSignals) ::sigaction(sig, &sa, &oldActions[sig]);
  struct sigaction crash{};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = onCrashSignal;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kCrashSignals) ::sigaction(sig, &crash, &oldActions[sig]);
  struct sigaction winch{};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = onWinch;
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &oldActions[SIGWINCH]);
  // A write past the file-size limit is a full disk to the programs (error
  // 61 from the file layer), not a signal that kills them mid-work.
  struct sigaction ignore{};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &oldActions[SIGXFSZ]);
}

// Raw mode. The signal handlers are in place first, so that a signal from
// here on leaves the terminal as it was.
void TerminalPlatform::Impl::enterRawModeOrEnd() {
  gActive = 1;
  if (enterRawMode(rawOf(gSaved))) return;
  const int why = errno;
  // A refused or partly made change is taken back; nothing was drawn yet.
  setTerminal(gSaved);
  gActive = 0;
  shutdown();
  if (why != 0) {
    std::fprintf(stderr, "Cannot put the terminal in raw mode: %s\n", std::strerror(why));
  } else {
    std::fputs("Cannot put the terminal in raw mode: the terminal did not take the settings.\n",
               stderr);
  }
  throw ProgramEnd{1};
}

// The running terminal: its speaker found out, the exit and terminate hooks
// that restore it set, its size checked.
void TerminalPlatform::Impl::startRunning() {
#if defined(__linux__)
  // Stopping the sound is harmless and tells whether this is a virtual
  // console whose speaker this process may drive.
  speaker = ::ioctl(gOutFd, KIOCSOUND, 0) == 0;
#endif
  current = this;
  static bool atexitDone = false;
  if (!atexitDone) {
    std::atexit(atExit);
    atexitDone = true;
  }
  oldTerminate = std::set_terminate(onTerminate);
  checkSize();
}

TerminalPlatform::TerminalPlatform(Files& files) : Platform(files) {
  Impl::claimTerminal();
  impl_ = std::make_unique<Impl>(screen(), localeWantsUtf8(), terminalCodesOrEnd());
  const std::string reset = impl_->renderer.resetFromAnywhere(terminalString(std::getenv("TERM"), "cnorm"));
  gResetLength = std::min(reset.size(), sizeof gReset);
  std::memcpy(gReset, reset.data(), gResetLength);
  impl_->openWakePipe();
  impl_->catchSignals();
  impl_->enterRawModeOrEnd();
  impl_->startRunning();
}

TerminalPlatform::~TerminalPlatform() {
  if (impl_) impl_->shutdown();
}

void TerminalPlatform::present() { impl_->present(); }

int TerminalPlatform::waitKey() {
  Impl& im = *impl_;
  im.present();
  for (;;) {
    if (im.keyReady()) return *im.decoder.take();
    int timeout = im.decoder.pending() ? im.msUntilEscapeDue() : -1;
    if (im.readInput(timeout) == Impl::Input::kTimeout) im.finishEscapeIfDue();
  }
}

std::optional<int> TerminalPlatform::pollKey() {
  Impl& im = *impl_;
  im.presentIfDue();
  while (im.readInput(0) != Impl::Input::kTimeout) {
  }
  im.finishEscapeIfDue();
  if (!im.keyReady()) return std::nullopt;
  return im.decoder.take();
}

bool TerminalPlatform::keyWaiting() {
  Impl& im = *impl_;
  im.presentIfDue();
  while (im.readInput(0) != Impl::Input::kTimeout) {
  }
  im.finishEscapeIfDue();
  return im.keyReady();
}

void TerminalPlatform::tone(int hz, int ticks) {
  Impl& im = *impl_;
  if (!im.speaker || hz <= 0 || ticks <= 0) return;
  im.present();
#if defined(__linux__)
  long divisor = kSpeakerClock / hz;
  if (divisor < 1) divisor = 1;
  if (divisor > 65535) divisor = 65535;
  gSpeakerOn = 1;
  ::ioctl(gOutFd, KIOCSOUND, divisor);
  double seconds = ticks / 18.2;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  ::ioctl(gOutFd, KIOCSOUND, 0);
  gSpeakerOn = 0;
#endif
}

bool TerminalPlatform::tonesTakeTime() { return impl_->speaker; }

void TerminalPlatform::bell() {
  impl_->present();
  writeAll(gOutFd, "\a", 1);
}

void TerminalPlatform::pause(double seconds) {
  Impl& im = *impl_;
  im.present();
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  for (;;) {
    im.finishEscapeIfDue();
    if (im.keyReady()) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    int timeout = static_cast<int>(left);
    if (im.decoder.pending()) timeout = std::min(timeout, im.msUntilEscapeDue());
    im.readInput(timeout);
  }
}

}  // namespace wp
