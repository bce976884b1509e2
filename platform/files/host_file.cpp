/*
 * Reads a whole small file through the fault seam and tells an absent file, which is an empty
 * result, from a failure, which throws.
 */
#include "platform/files/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files/file_descriptors.h"
#include "platform/system/system_calls.h"

namespace wp {

namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

}  // namespace

std::optional<std::string> readHostFile(const std::string& path) {
  const SystemCalls sys;
  // O_NONBLOCK keeps the open from waiting on a pipe with no writer; the S_ISREG check below then
  // refuses it.
  const int opened = sys.stepOr("open", path, -1, [&](Sys s) { return s.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (opened < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  if (opened < 0) file_layer::fail(errno, "open", path);
  file_layer::Fd fd(opened);
  const struct stat st = file_layer::statFd(sys, fd.fd, path);
  if (!S_ISREG(st.st_mode)) file_layer::fail(EISDIR, "open", path);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = sys.stepOr("read", path, ssize_t{-1}, [&](Sys s) { return s.read(fd.fd, buf, sizeof buf); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) file_layer::fail(errno, "read", path);
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after each piece: 65536 bytes pass, 65537 throw, and text never exceeds the limit by
    // more than one buffer.
    if (text.size() > kMaxSettingsBytes) throw DosError(err::kOutOfStringSpace, path + ": more than 64 KiB");
  }
}

}  // namespace wp
